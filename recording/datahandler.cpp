#include "datahandler.h"

#include "databasemanager.h"
#include "dataencryptor.h"
#include "screenhistorytracker.h"
#include "screenshotdirectory.h"
#include "storageroot.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

DataHandler::DataHandler(ScreenHistoryTracker &tracker, QObject *parent)
    : QObject(parent)
    , screenHistoryTracker(tracker)
    , databaseManager(DatabaseManager::getInstance())
    , dataEncryptor(DataEncryptor::getInstance())
{
    connect(&screenHistoryTracker, &ScreenHistoryTracker::todayFrameNumberChanged, this,
            &DataHandler::todayFrameNumberChanged);
    connect(&screenHistoryTracker, &ScreenHistoryTracker::activeAppChanged, this, &DataHandler::activeAppChanged);
    connect(&screenHistoryTracker, &ScreenHistoryTracker::requestCheckStorage, this,
            &DataHandler::adjustLumentracStorage);
}

DataHandler::~DataHandler() = default;

void DataHandler::setScreenshotStorageSize(qulonglong size)
{
    qDebug() << "Lumentrac storage size changed:" << size;
    screenshotStorageSize = size;
    adjustLumentracStorage();
}

QVector<ScreenShotData> DataHandler::getOcrScreenShotData(const SearchQuery &query) const
{
    return databaseManager->getOcrScreenShotData(query);
}

QVector<ScreenShotData> DataHandler::getVisualScreenShotData(const SearchQuery &query) const
{
    return databaseManager->getVisualScreenShotData(query);
}

QImage DataHandler::getScreenShotImageFromVideo(const QString &videoName, uint frameIndexOfVideo)
{
    if (frameIndexOfVideo == 0) {
        qWarning() << "frameIndexOfVideo has to be greater than 0";
        return QImage();
    }
    return screenHistoryTracker.getImageFromVideoFile(videoName, frameIndexOfVideo);
}

bool DataHandler::deleteUserData(TimeRange range)
{
    // One span for files, rows and vectors: read separately, the clock moved
    // on while a segment was re-encoded and rows outlived their frames.
    const auto span = DatabaseManager::userDeletionSpan(range, screenHistoryTracker.currentDateTime());
    if (!span)
        return false;
    QVector<ScreenShotData> gone;
    if (!screenHistoryTracker.deleteVideosWithinTime(span->start, span->end, &gone)) {
        // The files stopped part-way: the rows of the frames that lost their
        // pixels go, the others stay with their frames.
        databaseManager->deleteFrames(gone, span->end);
        return false;
    }
    return databaseManager->deleteUserData(*span);
}

bool DataHandler::backInTimeDetected()
{
    const qint64 last = databaseManager->getLastScreenshotRealTime();
    const QDateTime stored = QDateTime::fromSecsSinceEpoch(last);
    const QDateTime now = screenHistoryTracker.currentDateTime();
    if (stored.secsTo(now) < 0) {
        qWarning() << "back in time detected";
        return true;
    }
    return false;
}

bool DataHandler::isStorageOverLimit() const
{
    const quint64 bytes = screenHistoryTracker.getScreenshotsStorageSize();
    const double sizeInGb = double(bytes >> 20) * 0.0009765625;
    qDebug() << "Lumentrac storage: " << sizeInGb << "GB";
    qDebug() << "Lumentrac storage limit: " << screenshotStorageSize << "GB";
    return sizeInGb > double(screenshotStorageSize);
}

bool DataHandler::isValidDayFormat(const QString &day)
{
    static const QRegularExpression dayPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"));
    const QRegularExpressionMatch match = dayPattern.match(day);
    return match.hasMatch() && match.capturedLength() == day.length();
}

QList<ActiveAppInfo> DataHandler::getAppListOfDay(const QString &day)
{
    if (!isValidDayFormat(day))
        return {};
    return databaseManager->getAppListOfDay(day);
}

bool DataHandler::deleteDataAtDate(const QString &day)
{
    if (!isValidDayFormat(day)) {
        qWarning() << "Invalid date format:" << day;
        return false;
    }
    screenHistoryTracker.deleteDataAtDate(day);
    databaseManager->deleteDataAtDate(day);
    return true;
}

QStringList DataHandler::getFirstAndLastDay()
{
    QStringList days{QString(), QString()};
    const QString root = screenshotRootPath(dataEncryptor->isSafeDirectoryMounted());
    if (!QFileInfo::exists(root)) {
        qWarning() << root << "not exist !";
        return days;
    }
    for (const QString &dayPath : ScreenshotDirectory::dayDirectories(root)) {
        if (QDir(dayPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
            continue;
        const QString day = QFileInfo(dayPath).fileName();
        if (days[0].isEmpty())
            days[0] = day;
        days[1] = day;
    }
    return days;
}

bool DataHandler::freeSomeSpace()
{
    const QStringList days = getFirstAndLastDay();
    if (days[0].isEmpty()) {
        qWarning() << "No data to delete";
        return false;
    }
    // The day being recorded holds the open segment's recovery files and the
    // rows of frames still to be encoded; removing it loses them.
    if (days[0] == screenHistoryTracker.currentDay()) {
        qWarning() << "Storage limit cannot be met: only today's data is left";
        return false;
    }
    return deleteDataAtDate(days[0]);
}

void DataHandler::adjustLumentracStorage()
{
    while (isStorageOverLimit()) {
        const QString oldest = getFirstAndLastDay()[0];
        if (!freeSomeSpace())
            break;
        if (getFirstAndLastDay()[0] == oldest)
            break;
    }
}

DayFrameImage DataHandler::getScreenShotImageOfDay(const QString &day, uint frameIndexOfDay)
{
    DayFrameImage result;
    if (!isValidDayFormat(day))
        return result;
    const ScreenShotData data = databaseManager->getScreenShotDataOfDay(day, frameIndexOfDay);
    result.desktopFilePath = data.desktopFilePath;
    result.realTime = data.realTime;
    if (!data.videoName.isEmpty())
        result.image = screenHistoryTracker.getImageFromVideoFile(data.videoName, data.frameIndexOfVideo);
    return result;
}
