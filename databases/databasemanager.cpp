#include "databasemanager.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>

#include <algorithm>
#include <climits>

namespace {

// Parses a "yyyy-MM-dd" day; an invalid one is reported and gives a null
// date, and the caller then touches neither store.
QDate checkedDay(const QString &day)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        qWarning() << "Invalid date string:" << day;
    return date;
}

} // namespace

DatabaseManager *DatabaseManager::getInstance()
{
    static DatabaseManager instance;
    return &instance;
}

DatabaseManager::DatabaseManager(const QString &frameIndexDirectory)
    : ocrDatabase(frameIndexDirectory)
    , embeddingDatabase(QDir(frameIndexDirectory).filePath(QStringLiteral("pending-vector-deletions")))
{
}

std::optional<DatabaseManager::DeletionSpan> DatabaseManager::userDeletionSpan(TimeRange range, const QDateTime &now)
{
    QDateTime start;
    switch (range) {
    case TimeRange::LastHour:
        start = now.addSecs(-3600);
        break;
    case TimeRange::LastDay:
        start = now.addDays(-1);
        break;
    case TimeRange::LastWeek:
        start = now.addDays(-7);
        break;
    case TimeRange::LastMonth:
        start = now.addMonths(-1);
        break;
    case TimeRange::All:
        return DeletionSpan{0, LONG_MAX};
    default:
        return std::nullopt;
    }
    return DeletionSpan{static_cast<long>(start.toSecsSinceEpoch()), static_cast<long>(now.toSecsSinceEpoch())};
}

bool DatabaseManager::saveScreenShotData(ScreenShotData data, QString *failure)
{
    return ocrDatabase.saveScreenshotData(std::move(data), failure);
}

bool DatabaseManager::updateScreenshotOCRText(ScreenShotData data)
{
    return ocrDatabase.updateScreenshotOCRText(std::move(data));
}

bool DatabaseManager::saveScreenShotEmbedding(QVector<float> embedding, ScreenShotData data)
{
    return embeddingDatabase.saveScreenShotEmbedding(std::move(embedding), std::move(data));
}

QVector<ScreenShotData> DatabaseManager::getOcrScreenShotData(const SearchQuery &query) const
{
    return ocrDatabase.getOcrScreenshotData(query);
}

QVector<ScreenShotData> DatabaseManager::getVisualScreenShotData(const SearchQuery &query) const
{
    // A vector can outlive its row (a deletion that failed half-way, a month
    // file that is gone). Such hits are dropped before the score window is
    // set: one that scored best would leave the real frames outside it.
    // Hits that no window lets through need no row.
    QVector<EmbeddingScreenshotDatabase::ScoredFrame> hits = embeddingDatabase.searchNearest(query);
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [](const EmbeddingScreenshotDatabase::ScoredFrame &hit) {
                                  return !EmbeddingScreenshotDatabase::isAboveScoreFloor(hit.score);
                              }),
               hits.end());
    QVector<ScreenShotData> frames;
    frames.reserve(hits.size());
    for (const auto &hit : hits)
        frames.append(hit.frame);
    const QVector<ScreenShotData> rows = ocrDatabase.getScreenShotDataOfVideos(frames);
    QVector<EmbeddingScreenshotDatabase::ScoredFrame> found;
    for (int i = 0; i < hits.size(); ++i) {
        if (!rows.at(i).videoName.isEmpty())
            found.append({rows.at(i), hits.at(i).score});
    }
    return EmbeddingScreenshotDatabase::keepScoreWindow(found);
}

QVector<OcrScreenshotDatabase::RowAnswer> DatabaseManager::lookUpScreenShotRows(const QVector<ScreenShotData> &frames) const
{
    return ocrDatabase.lookUpScreenShotRows(frames);
}

ScreenShotData DatabaseManager::getScreenShotDataOfDay(const QString &day, quint32 frameIndexOfDay)
{
    if (!checkedDay(day).isValid())
        return ScreenShotData();
    return ocrDatabase.getScreenShotDataOfDay(day, frameIndexOfDay);
}

QList<ActiveAppInfo> DatabaseManager::getAppListOfDay(const QString &day)
{
    if (!checkedDay(day).isValid())
        return {};
    return ocrDatabase.getAppListOfDay(day);
}

OcrScreenshotDatabase::DayTally DatabaseManager::tallyDay(const QString &day,
                                                         const QVector<ScreenShotData> &excluded) const
{
    return ocrDatabase.tallyDay(day, excluded);
}

quint32 DatabaseManager::getFrameNumOfDay(const QString &day)
{
    if (!checkedDay(day).isValid())
        return 0;
    return ocrDatabase.getFrameNumOfDay(day);
}

qint64 DatabaseManager::getLastScreenshotRealTime()
{
    return ocrDatabase.getLastScreenshotRealTime();
}

bool DatabaseManager::deleteDatabase(long start, long end)
{
    // What was stored when the deletion was asked for ends now, or at the
    // newest frame where a clock set behind the history stamped it later.
    // The vectors' span ends there too: the store may keep the deletion for
    // later (while it is away, or refusing), and then it must spare the
    // frames stored until it is carried out, which an end at the largest
    // time (all history) or at the end of today would reach.
    const long asked = std::max(static_cast<long>(QDateTime::currentSecsSinceEpoch()),
                                static_cast<long>(ocrDatabase.getLastScreenshotRealTime()));
    if (!ocrDatabase.deleteOcrDatabase(start, end)) {
        qWarning() << "Delete ocr database failed";
        return false;
    }
    const long vectorsEnd = std::min(end, asked);
    if (vectorsEnd >= start && !embeddingDatabase.deleteVectorDatabase(start, vectorsEnd)) {
        qWarning() << "Delete vector database failed";
        return false;
    }
    return true;
}

bool DatabaseManager::deleteFrames(const QVector<ScreenShotData> &frames, long end)
{
    if (frames.isEmpty())
        return true;
    if (!ocrDatabase.deleteScreenshotRows(frames)) {
        qWarning() << "Delete ocr database failed";
        return false;
    }
    // By second: a frame that shares the first one's second keeps its row
    // and pixels but not its vector, which the deletion asked for anyway.
    const auto earlier = [](const ScreenShotData &a, const ScreenShotData &b) { return a.realTime < b.realTime; };
    const qint64 first = std::min_element(frames.begin(), frames.end(), earlier)->realTime;
    if (!embeddingDatabase.deleteVectorDatabase(static_cast<long>(first), end)) {
        qWarning() << "Delete vector database failed";
        return false;
    }
    return true;
}

bool DatabaseManager::deleteUserData(const DeletionSpan &span)
{
    return deleteDatabase(span.start, span.end);
}

void DatabaseManager::deleteDataAtDate(const QString &day)
{
    // A checked day is the whole text, so the bounds read the same day.
    qint64 first = 0;
    qint64 last = 0;
    if (!checkedDay(day).isValid() || !OcrScreenshotDatabase::dayBounds(day, &first, &last))
        return;
    deleteDatabase(static_cast<long>(first), static_cast<long>(last));
}
