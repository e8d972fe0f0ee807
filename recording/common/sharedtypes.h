#pragma once

// Value records that cross component and thread boundaries. They are plain
// structs so queued signals can copy them; registerSharedMetaTypes() makes
// them known to the meta-type system.

#include <QImage>
#include <QMetaType>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QVector>

// One captured frame's record. `date` is filled only by the text search and
// the lookup by segment and index; `ocrText` is every recognised line followed
// by "; " once OCR has answered.
struct ScreenShotData
{
    QString videoName;
    uint frameIndexOfVideo = 0;
    QString date;
    uint frameIndexOfDay = 0;
    qint64 realTime = 0;
    QString desktopFilePath;
    QString ocrText;
};

// One recognised text line; the corner points are pixels of the recognised image.
struct OCRTextData
{
    QString text;
    QPolygonF cornerPoints;
};

// One region-recognition request from the UI; the task id is a UUID string.
struct OCRTask
{
    QImage image;
    QString taskID;
    bool cancelled = false;
};

// One application segment of a day on the timeline; timeLength is its width
// in pixels (frames x 8).
struct AppItemInfo
{
    QString appName;
    QString appIcon;
    int timeLength = 0;
};

// One run of consecutive frames of one application in a day.
struct ActiveAppInfo
{
    QString desktopFilePath;
    int frameCount = 0;
};

// What the UI shows for one frame. imageDateIndex is the day's position among
// the loaded days (0 = oldest), or -1 when the day is not loaded.
struct VideoPreviewImageItem
{
    QString imageSource;
    QString date;
    QString time;
    QString appIcon;
    QString appName;
    int frameLengthOfDay = 0;
    int imageDateIndex = -1;
};

// A search request; endTime 0 means no time filter, count 0 means all.
struct SearchQuery
{
    QString keyword;
    uint startTime = 0;
    uint endTime = 0;
    QStringList appList;
    uint count = 0;
};

// How much history to delete.
enum TimeRange {
    LastHour = 0,
    LastDay = 1,
    LastWeek = 2,
    LastMonth = 3,
    All = 4,
};

// The answer to "frame n of day d".
struct DayFrameImage
{
    qint64 realTime = 0;
    QString desktopFilePath;
    QImage image;
};

// Pause after every failed attempt to initialise an SDK session or to connect
// the vector store, the last attempt included.
constexpr int RETRY_SLEEP_SECONDS = 5;
// Length of image and query-text embeddings.
constexpr int EMBEDDING_DIMENSION = 1024;

Q_DECLARE_METATYPE(ScreenShotData)
Q_DECLARE_METATYPE(OCRTextData)
Q_DECLARE_METATYPE(OCRTask)
Q_DECLARE_METATYPE(AppItemInfo)
Q_DECLARE_METATYPE(ActiveAppInfo)
Q_DECLARE_METATYPE(VideoPreviewImageItem)
Q_DECLARE_METATYPE(SearchQuery)
Q_DECLARE_METATYPE(DayFrameImage)

// Registers every record above for queued signals, under the names that the
// signals use ("ScreenShotData&" is the by-reference form). Safe to call more
// than once; the application and the tests call it.
void registerSharedMetaTypes();
