#include "videoreader.h"

#include "imagehelpers.h"
#include "screenhistorysource.h"
#include "timelinegeometry.h"
#include "videoimageprovider.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <iterator>

namespace {

const QString dayFormat = QStringLiteral("yyyy-MM-dd");
const QString imageProviderPrefix = QLatin1String(VideoImageProvider::PROVIDER_ID) + QLatin1Char('/');
const QString previewImageSource = imageProviderPrefix + QStringLiteral("previewImg");
const QString curShowImageSourcePrefix = imageProviderPrefix + QStringLiteral("curShowImg");
const QString fallbackIcon = QStringLiteral("application-x-desktop");
const char *invalidDateIndexWarning = "Get image frame error: date index is invalid !";

// An item whose strings are empty and whose integers are 0.
VideoPreviewImageItem emptyItem(const QString &imageSource = QString())
{
    VideoPreviewImageItem item;
    item.imageSource = imageSource;
    item.frameLengthOfDay = 0;
    item.imageDateIndex = 0;
    return item;
}

// A day as the history names it; anything else is answered with "".
QString validDayOrEmpty(const QString &day)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(day).hasMatch() || !QDate::fromString(day, dayFormat).isValid())
        return QString();
    return day;
}

} // namespace

VideoReader::VideoReader(ScreenHistorySource *dataHandler, QObject *parent)
    : QObject(parent)
    , dataHandler(dataHandler)
    , searchGeneration(0)
    , frameWidth(TIMELINE_FRAME_WIDTH)
    , appSpacing(TIMELINE_APP_SPACING)
    , localizedNameKey(QStringLiteral("Name[") + QLocale::system().name() + QLatin1Char(']'))
    , iconKey(QStringLiteral("Icon"))
    , nameKey(QStringLiteral("Name"))
    , curShowImageItem(emptyItem())
{
}

VideoReader::~VideoReader() = default;

bool VideoReader::onGuiThread() const
{
    return QThread::currentThread() == thread();
}

QString VideoReader::getStartDate()
{
    QString start;
    getStartAndEndDate(&start, nullptr);
    return start;
}

QString VideoReader::getEndDate()
{
    QString end;
    getStartAndEndDate(nullptr, &end);
    return end;
}

void VideoReader::getStartAndEndDate(QString *start, QString *end)
{
    // Each answer scans the whole history folder: one scan serves both days.
    const QStringList days = dataHandler->getFirstAndLastDay();
    if (start)
        *start = days.isEmpty() ? QString() : validDayOrEmpty(days.at(0));
    if (end)
        *end = days.size() < 2 ? QString() : validDayOrEmpty(days.at(1));
}

AppItemInfo VideoReader::appItemOf(const QString &desktopFile, int timeLength)
{
    AppItemInfo item;
    item.appName = getAppName(desktopFile);
    item.appIcon = getAppIconName(desktopFile);
    item.timeLength = timeLength;
    return item;
}

QList<AppItemInfo> VideoReader::getDayAppInfo(const QString &day)
{
    const QList<ActiveAppInfo> runs = dataHandler->getAppListOfDay(day);
    QList<AppItemInfo> segments;
    // A day has hundreds of runs of a few applications: each desktop file
    // is read once per day.
    QHash<QString, AppItemInfo> applications;
    for (const ActiveAppInfo &run : runs) {
        auto application = applications.find(run.desktopFilePath);
        if (application == applications.end())
            application = applications.insert(run.desktopFilePath, appItemOf(run.desktopFilePath, 0));
        AppItemInfo segment = application.value();
        segment.timeLength = run.frameCount * frameWidth;
        segments.append(segment);
    }
    if (!segments.isEmpty()) {
        QMutexLocker locker(&dataMutex);
        dayAppInfoMap.insert(day, segments);
        for (auto it = applications.cbegin(); it != applications.cend(); ++it)
            appIconCache.insert(it.key(), it.value().appIcon);
    }
    return segments;
}

int VideoReader::getDayAppWidth(const QList<AppItemInfo> &appItems)
{
    return timelinegeometry::dayWidth(appItems);
}

QString VideoReader::getAppName(const QString &desktopFile)
{
    const QString localized = getValueFromDesktopFile(desktopFile, localizedNameKey);
    if (!localized.isEmpty())
        return localized;
    return getValueFromDesktopFile(desktopFile, nameKey);
}

QString VideoReader::unresolvedAppIcon(const QString &icon)
{
    if (icon.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(icon).toString();
    if (icon == QLatin1String("vemo-menu"))
        return QStringLiteral("tavex-startmenu");
    return icon;
}

QString VideoReader::resolveAppIcon(const QString &icon)
{
    // A file URL is final; only a name needs the theme.
    if (icon.startsWith(QLatin1String("file:")))
        return icon;
    if (!icon.isEmpty() && QIcon::hasThemeIcon(icon))
        return icon;
    return fallbackIcon;
}

QString VideoReader::getAppIconName(const QString &desktopFile)
{
    if (onGuiThread())
        return resolveAppIcon(unresolvedAppIcon(getValueFromDesktopFile(desktopFile, iconKey)));
    {
        // The icon theme's cache is not thread-safe. A search page asks for
        // the same few applications over and over: a known one costs no
        // file read.
        QMutexLocker locker(&dataMutex);
        const auto cached = appIconCache.constFind(desktopFile);
        if (cached != appIconCache.cend())
            return cached.value();
    }
    return unresolvedAppIcon(getValueFromDesktopFile(desktopFile, iconKey));
}

void VideoReader::addNewAppData(QString desktopFile)
{
    const AppItemInfo item = appItemOf(desktopFile, frameWidth);
    const QString today = QDate::currentDate().toString(dayFormat);
    bool dayKnown = false;
    {
        QMutexLocker locker(&dataMutex);
        appIconCache.insert(desktopFile, item.appIcon);
        auto day = dayAppInfoMap.find(today);
        dayKnown = day != dayAppInfoMap.end();
        if (dayKnown)
            day->append(item);
        else
            dayAppInfoMap.insert(today, {item});
    }
    if (dayKnown)
        Q_EMIT addAppItem(item);
    else
        Q_EMIT addDayAppItem(item);
}

void VideoReader::updateFrameNumberOfDay(unsigned int frameNumber)
{
    int newLength = -1;
    {
        QMutexLocker locker(&dataMutex);
        if (dayAppInfoMap.isEmpty() || dayAppInfoMap.last().isEmpty()) {
            locker.unlock();
            qWarning() << "Update frame number of day failed: the map is empty!";
            return;
        }
        QList<AppItemInfo> &newestDay = dayAppInfoMap.last();
        unsigned int covered = 0;
        for (const AppItemInfo &segment : qAsConst(newestDay))
            covered += unsigned(segment.timeLength / frameWidth);
        if (frameNumber > covered) {
            newestDay.last().timeLength += frameWidth;
            newLength = newestDay.last().timeLength;
        }
    }
    if (newLength >= 0)
        Q_EMIT updateAppLength(newLength);
}

bool VideoReader::dayAt(int dateIndex, QString *day, QList<AppItemInfo> *segments)
{
    QMutexLocker locker(&dataMutex);
    if (dateIndex < 0 || dateIndex >= dayAppInfoMap.size())
        return false;
    auto it = dayAppInfoMap.cbegin() + dateIndex;
    *day = it.key();
    *segments = it.value();
    return true;
}

VideoPreviewImageItem VideoReader::frameItem(const QString &day, int frame, const QString &imageSource, QImage *image)
{
    // A frame before the first is no frame; the history answers it as missing.
    const uint frameIndexOfDay = frame > 0 ? uint(frame) : 0;
    const DayFrameImage found = dataHandler->getScreenShotImageOfDay(day, frameIndexOfDay);
    *image = found.image;
    VideoPreviewImageItem item = emptyItem(imageSource);
    item.date = getStringDate(found.realTime);
    item.time = getStringTime(found.realTime);
    item.appIcon = getAppIconName(found.desktopFilePath);
    item.appName = getAppName(found.desktopFilePath);
    return item;
}

VideoPreviewImageItem VideoReader::getVideoPreviewImgItem(int dateIndex, int appIndex, int lengthOfApp, int imageId)
{
    QString day;
    QList<AppItemInfo> segments;
    if (!dayAt(dateIndex, &day, &segments)) {
        qWarning() << invalidDateIndexWarning;
        // No card may answer from the image of an earlier one.
        previewImage = QImage();
        return emptyItem(previewImageSource);
    }
    const int frame = timelinegeometry::frameAtSegmentPosition(segments, appIndex, lengthOfApp);
    return frameItem(day, frame, previewImageSource + QString::number(imageId), &previewImage);
}

VideoPreviewImageItem VideoReader::getVideoPreviewImgItem(int dateIndex, int dayAppTimeAxisX, int imageId)
{
    QString day;
    QList<AppItemInfo> segments;
    int frame = -1;
    if (dayAppTimeAxisX >= 0) {
        if (dayAt(dateIndex, &day, &segments))
            frame = timelinegeometry::frameAtStripPosition(segments, dayAppTimeAxisX);
        else
            qWarning() << invalidDateIndexWarning;
    }
    if (frame < 0) {
        previewImage = QImage();
        return emptyItem(previewImageSource);
    }
    return frameItem(day, frame, previewImageSource + QString::number(imageId), &previewImage);
}

VideoPreviewImageItem VideoReader::getCurShowImageSource(int dateIndex, int dayAppTimeAxisX, int imageId)
{
    if (dayAppTimeAxisX < 0)
        return curShowImageItem;
    QString day;
    QList<AppItemInfo> segments;
    if (!dayAt(dateIndex, &day, &segments)) {
        qWarning() << invalidDateIndexWarning;
        return emptyItem();
    }
    const int frame = timelinegeometry::frameAtStripPosition(segments, dayAppTimeAxisX);
    if (frame < 0)
        return curShowImageItem;
    curShowImageItem = frameItem(day, frame, curShowImageSourcePrefix + QString::number(imageId), &curShowImage);
    return curShowImageItem;
}

int VideoReader::getLengthByDayFrameNumber(const QString &day, int frameNumber)
{
    QList<AppItemInfo> segments;
    {
        QMutexLocker locker(&dataMutex);
        const auto it = dayAppInfoMap.constFind(day);
        if (it == dayAppInfoMap.cend()) {
            locker.unlock();
            qWarning() << "getLengthByDayFrameNumber" << "Failed to get length by frame number: date not exist!";
            return -1;
        }
        segments = it.value();
    }
    return timelinegeometry::centreOfFrame(segments, frameNumber);
}

int VideoReader::getImageDateIndex(const QString &day)
{
    QMutexLocker locker(&dataMutex);
    const auto it = dayAppInfoMap.constFind(day);
    if (it == dayAppInfoMap.cend())
        return -1;
    return int(std::distance(dayAppInfoMap.cbegin(), it));
}

QImage VideoReader::getPreviewImage()
{
    return previewImage;
}

QImage VideoReader::getCurShowImage()
{
    return curShowImage;
}

QString VideoReader::getStringDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy/MM/dd"));
}

QString VideoReader::getStringTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm:ss"));
}

void VideoReader::requestOcrResult(const OCRTask &task)
{
    const QVector<OCRTextData> lines = ocrModule.getOCRTextDataSync(task);
    Q_EMIT screenshotOCRTextDataReady(lines);
}

void VideoReader::cancelRecognizeTextInImage(const QString &taskID)
{
    ocrModule.cancelRecognizeTextInImage(taskID);
}

bool VideoReader::clearUserData(int timeRange)
{
    // Only the five ranges exist; anything else deletes nothing and keeps
    // the timeline as it is.
    if (timeRange < TimeRange::LastHour || timeRange > TimeRange::All)
        return false;
    {
        QMutexLocker locker(&dataMutex);
        dayAppInfoMap.clear();
    }
    return dataHandler->deleteUserData(TimeRange(timeRange));
}

void VideoReader::resetShownImages()
{
    previewImage = QImage();
    curShowImage = QImage();
    curShowImageItem = emptyItem();
}

namespace {

// Paging: a fresh list hands over positions 0 to 35, each later page 12.
constexpr int SEARCH_STOP_INDEX = 29;
constexpr int SEARCH_BATCH_STEP = 12;

const QString textSearchPrefix = QStringLiteral("textsearch");
const QString imageSearchPrefix = QStringLiteral("imagesearch");

// "textsearch12g3": the prefix, the position and, after a separator that is
// no digit, the generation.
QString searchImageId(const QString &prefix, int position, int generation)
{
    return prefix + QString::number(position) + QLatin1Char('g') + QString::number(generation);
}

// The image scaled down to fit `size`; unchanged when it fits already or the
// size is empty.
QImage fittedInto(const QImage &image, const QSize &size)
{
    if (size.isEmpty() || image.isNull() || (image.width() <= size.width() && image.height() <= size.height()))
        return image;
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

bool VideoReader::parseSearchImageId(const QString &id, SearchImageId *parsed)
{
    static const QRegularExpression pattern(QStringLiteral("^(textsearch|imagesearch)(\\d+)g(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(id);
    if (!match.hasMatch())
        return false;
    // A number too large for an int names no position or generation.
    bool ok = false;
    parsed->prefix = match.captured(1);
    parsed->position = match.captured(2).toInt(&ok);
    if (!ok)
        parsed->position = -1;
    parsed->generation = match.captured(3).toInt(&ok);
    if (!ok)
        parsed->generation = -1;
    return true;
}

int VideoReader::generationOfSearchImageId(const QString &id)
{
    SearchImageId parsed;
    return parseSearchImageId(id, &parsed) ? parsed.generation : -1;
}

int VideoReader::beginSearchGeneration()
{
    QMutexLocker locker(&dataMutex);
    ++searchGeneration;
    textSearchResults.clear();
    imageSearchResults.clear();
    textSearchResultImages.clear();
    imageSearchResultImages.clear();
    textNextPosition = 0;
    imageNextPosition = 0;
    return searchGeneration;
}

int VideoReader::currentSearchGeneration()
{
    QMutexLocker locker(&dataMutex);
    return searchGeneration;
}

void VideoReader::clearSearchResults()
{
    beginSearchGeneration();
    QMutexLocker locker(&dataMutex);
    pinnedImageId.clear();
    pinnedImage = QImage();
    pinnedRow = ScreenShotData();
}

int VideoReader::storeSearchResults(SearchList list, const QVector<ScreenShotData> &results, int generation)
{
    QMutexLocker locker(&dataMutex);
    if (generation == searchGeneration) {
        if (list == SearchList::Text) {
            textSearchResults = results;
            textNextPosition = 0;
        } else {
            imageSearchResults = results;
            imageNextPosition = 0;
        }
    }
    return results.size();
}

int VideoReader::getTextSearchResultCount(const QString &keyword, int generation)
{
    SearchQuery query;
    query.keyword = keyword;
    return storeSearchResults(SearchList::Text, dataHandler->getOcrScreenShotData(query), generation);
}

int VideoReader::getImageSearchResultCount(const QString &keyword, int generation)
{
    SearchQuery query;
    query.keyword = keyword;
    return storeSearchResults(SearchList::Image, dataHandler->getVisualScreenShotData(query), generation);
}

void VideoReader::loadSearchPage(SearchList list, int start, int generation)
{
    const bool text = list == SearchList::Text;
    QVector<ScreenShotData> &results = text ? textSearchResults : imageSearchResults;
    QMap<QString, QImage> &images = text ? textSearchResultImages : imageSearchResultImages;
    int &nextPosition = text ? textNextPosition : imageNextPosition;
    const QString &prefix = text ? textSearchPrefix : imageSearchPrefix;
    QThread *worker = QThread::currentThread();
    if (start < 0)
        return;

    for (int i = start;; ++i) {
        const int handled = i - start;
        if (worker->isInterruptionRequested())
            return;
        if (i > SEARCH_STOP_INDEX && handled >= 1 && handled % SEARCH_BATCH_STEP == 0)
            return;
        ScreenShotData row;
        int total = 0;
        {
            QMutexLocker locker(&dataMutex);
            if (generation != searchGeneration || i >= results.size())
                return;
            row = results.at(i);
            total = results.size();
        }
        QSize cardSize;
        {
            QMutexLocker locker(&dataMutex);
            cardSize = searchImageSize;
        }
        // A card is a fraction of the screen: holding whole frames for every
        // loaded card would cost 8 MB each at 1080p.
        const QImage image =
            fittedInto(dataHandler->getScreenShotImageFromVideo(row.videoName, row.frameIndexOfVideo), cardSize);
        const QString id = searchImageId(prefix, i, generation);
        VideoPreviewImageItem item;
        item.imageSource = imageProviderPrefix + id;
        item.date = getStringDate(row.realTime);
        item.time = getStringTime(row.realTime);
        item.appIcon = getAppIconName(row.desktopFilePath);
        item.appName = getAppName(row.desktopFilePath);
        item.frameLengthOfDay = getLengthByDayFrameNumber(row.date, int(row.frameIndexOfDay));
        item.imageDateIndex = getImageDateIndex(row.date);
        {
            QMutexLocker locker(&dataMutex);
            if (generation != searchGeneration)
                return;
            images.insert(id, image);
        }
        if (worker->isInterruptionRequested())
            return;
        {
            QMutexLocker locker(&dataMutex);
            if (generation != searchGeneration)
                return;
            nextPosition = i + 1;
        }
        if (text)
            Q_EMIT resetTextSearchModel(item);
        else
            Q_EMIT resetImageSearchModel(item);
        if (i + 1 >= total)
            return;
    }
}

void VideoReader::getTextSearchResult(int start, int generation)
{
    loadSearchPage(SearchList::Text, start, generation);
}

void VideoReader::getImageSearchResult(int start, int generation)
{
    loadSearchPage(SearchList::Image, start, generation);
}

int VideoReader::nextTextSearchPosition()
{
    QMutexLocker locker(&dataMutex);
    return textNextPosition;
}

int VideoReader::nextImageSearchPosition()
{
    QMutexLocker locker(&dataMutex);
    return imageNextPosition;
}

QImage VideoReader::searchResultImage(SearchList list, const QString &id)
{
    {
        QMutexLocker locker(&dataMutex);
        // The opened result serves its full frame, on its card too.
        if (!pinnedImageId.isEmpty() && id == pinnedImageId)
            return pinnedImage;
        const QMap<QString, QImage> &images = list == SearchList::Text ? textSearchResultImages : imageSearchResultImages;
        const auto found = images.constFind(id);
        if (found != images.cend())
            return found.value();
    }
    if (list == SearchList::Text)
        qWarning() << "Failed to obtain image results for text search:image id not exists !";
    else
        qWarning() << "Failed to obtain image results for image search:image id not exists !";
    return QImage();
}

QImage VideoReader::getTextSearchResultImage(const QString &id)
{
    return searchResultImage(SearchList::Text, id);
}

QImage VideoReader::getImageSearchResultImage(const QString &id)
{
    return searchResultImage(SearchList::Image, id);
}

bool VideoReader::pinSearchResultImage(int type, const QString &id, ScreenShotData *row)
{
    const bool text = type == 2;
    const QString &prefix = text ? textSearchPrefix : imageSearchPrefix;
    QImage cardImage;
    {
        QMutexLocker locker(&dataMutex);
        if ((type == 2 || type == 3) && id == pinnedImageId) {
            *row = pinnedRow;
            return true;
        }
        pinnedImageId.clear();
        pinnedImage = QImage();
        pinnedRow = ScreenShotData();
        SearchImageId parsed;
        if ((type != 2 && type != 3) || !parseSearchImageId(id, &parsed) || parsed.generation != searchGeneration
            || parsed.prefix != prefix)
            return false;
        const QMap<QString, QImage> &images = text ? textSearchResultImages : imageSearchResultImages;
        const QVector<ScreenShotData> &results = text ? textSearchResults : imageSearchResults;
        const auto found = images.constFind(id);
        const int position = parsed.position;
        if (found == images.cend() || position < 0 || position >= results.size())
            return false;
        cardImage = found.value();
        *row = results.at(position);
    }
    // Generations only change on this thread, so the row is still current
    // once its frame is decoded.
    QImage frame = dataHandler->getScreenShotImageFromVideo(row->videoName, row->frameIndexOfVideo);
    // A frame that went away meanwhile still shows what its card showed.
    if (frame.isNull())
        frame = cardImage;
    QMutexLocker locker(&dataMutex);
    pinnedImageId = id;
    pinnedImage = frame;
    pinnedRow = *row;
    return true;
}

void VideoReader::setSearchImageSize(const QSize &size)
{
    QMutexLocker locker(&dataMutex);
    searchImageSize = size;
}
