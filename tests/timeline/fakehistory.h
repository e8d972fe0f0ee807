#pragma once

// A recorded history held in memory, for the timeline tests: days of
// application runs, and frames served by a function the test chooses.

#include "screenhistorysource.h"

#include <QColor>
#include <QImage>
#include <QMap>

#include <functional>

// Frame n of any day: an image (small by default) whose red channel is n,
// captured at second 1000 + n, of the given desktop file.
inline DayFrameImage numberedFrame(uint n, const QString &desktopFile = QString(), const QSize &size = QSize(4, 4))
{
    DayFrameImage frame;
    frame.realTime = 1000 + n;
    frame.desktopFilePath = desktopFile;
    frame.image = QImage(size, QImage::Format_RGB32);
    frame.image.fill(QColor(int(n % 256), 0, 0));
    return frame;
}

class FakeHistory : public ScreenHistorySource
{
public:
    QStringList firstAndLastDay{QString(), QString()};
    QMap<QString, QList<ActiveAppInfo>> days;
    // Frame n of a day; the default answers "no such frame".
    std::function<DayFrameImage(const QString &, uint)> frameOfDay = [](const QString &, uint) {
        return DayFrameImage();
    };
    bool deleteResult = true;
    QList<int> deletedRanges;
    QList<QPair<QString, uint>> requestedFrames;

    QStringList getFirstAndLastDay() override { return firstAndLastDay; }
    QList<ActiveAppInfo> getAppListOfDay(const QString &day) override { return days.value(day); }
    DayFrameImage getScreenShotImageOfDay(const QString &day, uint frameIndexOfDay) override
    {
        requestedFrames.append({day, frameIndexOfDay});
        return frameOfDay(day, frameIndexOfDay);
    }
    bool deleteUserData(TimeRange range) override
    {
        deletedRanges.append(range);
        return deleteResult;
    }
    // Search answers, whatever the keyword; a segment's frame n is numberedFrame(n).
    QVector<ScreenShotData> textResults;
    QVector<ScreenShotData> visualResults;
    QVector<ScreenShotData> getOcrScreenShotData(const SearchQuery &) const override { return textResults; }
    QVector<ScreenShotData> getVisualScreenShotData(const SearchQuery &) const override { return visualResults; }
    // The size of the frames segments give; while false, they give none.
    QSize videoFrameSize{4, 4};
    bool videoFramesAvailable = true;
    QImage getScreenShotImageFromVideo(const QString &, uint frameIndexOfVideo) override
    {
        if (!videoFramesAvailable)
            return QImage();
        return numberedFrame(frameIndexOfVideo, QString(), videoFrameSize).image;
    }

    uint lastRequestedFrame() const { return requestedFrames.isEmpty() ? 0 : requestedFrames.last().second; }
};

// Runs of the given frame counts, each of its own desktop file.
inline QList<ActiveAppInfo> runsOf(const QList<int> &frameCounts, const QString &desktopFile = QString())
{
    QList<ActiveAppInfo> runs;
    for (int count : frameCounts)
        runs.append({desktopFile, count});
    return runs;
}

// n search results of one day, result i showing frame i + 1 of its segment.
inline QVector<ScreenShotData> searchResultsOf(int n, const QString &day = QStringLiteral("2024-03-09"))
{
    QVector<ScreenShotData> results;
    for (int i = 0; i < n; ++i) {
        ScreenShotData row;
        row.videoName = QStringLiteral("segment.mp4");
        row.frameIndexOfVideo = uint(i + 1);
        row.date = day;
        row.frameIndexOfDay = uint(i + 1);
        row.realTime = 1000 + i;
        results.append(row);
    }
    return results;
}
