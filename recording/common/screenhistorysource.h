#pragma once

// The recorded history as the timeline and the search workers reach it.
// DataHandler implements it over the capture engine and the frame index;
// tests hand the timeline a source of their own.

#include "sharedtypes.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class ScreenHistorySource
{
public:
    virtual ~ScreenHistorySource() = default;

    // The oldest and the newest recorded day ("yyyy-MM-dd"), exactly two
    // entries, both empty when nothing is recorded. GUI thread.
    virtual QStringList getFirstAndLastDay() = 0;

    // The day's runs of one application each, in recorded order; empty for
    // a text that is not a "yyyy-MM-dd" day. GUI thread.
    virtual QList<ActiveAppInfo> getAppListOfDay(const QString &day) = 0;

    // Frame n (1-based) of a day: capture time, desktop file and image. Time
    // 0, an empty path and a null image when the day has no such frame.
    // GUI thread.
    virtual DayFrameImage getScreenShotImageOfDay(const QString &day, uint frameIndexOfDay) = 0;

    // Deletes the history of a range; false when anything was refused. GUI thread.
    virtual bool deleteUserData(TimeRange range) = 0;

    // Text matches (newest first) and semantic matches of a query. Search
    // worker threads.
    virtual QVector<ScreenShotData> getOcrScreenShotData(const SearchQuery &query) const = 0;
    virtual QVector<ScreenShotData> getVisualScreenShotData(const SearchQuery &query) const = 0;

    // Frame n (1-based) of a segment; null when it cannot be had. Search
    // worker threads, while the GUI thread may fetch frames too.
    virtual QImage getScreenShotImageFromVideo(const QString &videoName, uint frameIndexOfVideo) = 0;
};
