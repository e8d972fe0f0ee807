#pragma once

// A recorded history on disk for the search tests and benchmarks: a real
// frame index (monthly SQLite files) in a directory of the test's, and real
// MP4 segments whose frames show the colour of their index in the segment.
// Text matches come from the frame index's text search; semantic matches
// are the frames whose text carries visualTag(keyword), so a test chooses
// both lists. A gate can hold every search query, as a slow store would.

#include "frameextractor.h"
#include "ocrscreenshotdatabase.h"
#include "screenhistorysource.h"
#include "segmentfixtures.h"
#include "videocomposer.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <condition_variable>
#include <functional>
#include <mutex>

class SearchStore : public ScreenHistorySource
{
public:
    explicit SearchStore(const QString &directory)
        : root(directory)
        , index(QDir(directory).filePath(QStringLiteral("frameindex")))
        , desktopFile(QDir(directory).filePath(QStringLiteral("editor.desktop")))
    {
        index.initDatabase();
        // The frame index counts a day's runs by application: every frame
        // belongs to this one.
        QFile entry(desktopFile);
        if (entry.open(QIODevice::WriteOnly))
            entry.write("[Desktop Entry]\nType=Application\nName=Editor\nIcon=text-editor\nExec=true\n");
    }

    // What a frame's text must hold to be a semantic match of the keyword;
    // it never contains the keyword itself.
    static QString visualTag(const QString &keyword)
    {
        QString reversed;
        for (auto it = keyword.crbegin(); it != keyword.crend(); ++it)
            reversed.append(*it);
        return QStringLiteral("vis_") + reversed;
    }

    // A day of `frames` frames of one application, in segments of up to 100,
    // from 10:00 on, one every 5 s. Frame n (1-based) carries textOf(n); its
    // picture is imageOf(n), by default the colour of its index in the
    // segment (segmentfixtures::indexOfImage reads it back).
    void addDay(const QDate &day, int frames, const std::function<QString(int)> &textOf,
                const std::function<QImage(int)> &imageOf = {})
    {
        const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
        const QDateTime first(day, QTime(10, 0));
        for (int segmentStart = 1; segmentStart <= frames; segmentStart += MAX_FRAMES_PER_VIDEO) {
            const int count = qMin(MAX_FRAMES_PER_VIDEO, frames - segmentStart + 1);
            const QString video = QDir(root).filePath(
                dayText + first.addSecs(5 * (segmentStart - 1)).toString(QStringLiteral("_HH-mm-ss")) + ".mp4");
            QVector<QImage> images = segmentfixtures::indexedBatch(count, {}, frameSize);
            if (imageOf) {
                for (int inSegment = 1; inSegment <= count; ++inSegment)
                    images[inSegment - 1] = imageOf(segmentStart + inSegment - 1);
            }
            segmentfixtures::writeSegment(composer, images, video);
            for (int inSegment = 1; inSegment <= count; ++inSegment) {
                const int n = segmentStart + inSegment - 1;
                ScreenShotData row;
                row.videoName = video;
                row.frameIndexOfVideo = uint(inSegment);
                row.frameIndexOfDay = uint(n);
                row.realTime = first.addSecs(5 * (n - 1)).toSecsSinceEpoch();
                row.desktopFilePath = desktopFile;
                row.ocrText = textOf(n) + QStringLiteral("; ");
                index.saveScreenshotData(row);
            }
        }
        days.insert(dayText, frames);
    }

    void closeGate()
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        gateOpen = false;
    }
    void openGate()
    {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            gateOpen = true;
        }
        gateChanged.notify_all();
    }
    // Queries that wait at the closed gate right now.
    int waitingQueries()
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        return waiting;
    }
    int queriesMade()
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        return queries;
    }

    bool deleteResult = true;
    QSize frameSize = QSize(320, 180);

    QStringList getFirstAndLastDay() override
    {
        if (days.isEmpty())
            return {QString(), QString()};
        return {days.firstKey(), days.lastKey()};
    }
    QList<ActiveAppInfo> getAppListOfDay(const QString &day) override { return index.getAppListOfDay(day); }
    DayFrameImage getScreenShotImageOfDay(const QString &day, uint frameIndexOfDay) override
    {
        DayFrameImage frame;
        const ScreenShotData row = index.getScreenShotDataOfDay(day, frameIndexOfDay);
        frame.realTime = row.realTime;
        frame.desktopFilePath = row.desktopFilePath;
        if (!row.videoName.isEmpty())
            frame.image = getScreenShotImageFromVideo(row.videoName, row.frameIndexOfVideo);
        return frame;
    }
    bool deleteUserData(TimeRange) override
    {
        if (!deleteResult)
            return false;
        days.clear();
        return index.deleteAllDatabase();
    }
    QVector<ScreenShotData> getOcrScreenShotData(const SearchQuery &query) const override
    {
        passGate();
        return index.getOcrScreenshotData(query);
    }
    QVector<ScreenShotData> getVisualScreenShotData(const SearchQuery &query) const override
    {
        passGate();
        SearchQuery visual = query;
        visual.keyword = visualTag(query.keyword);
        return index.getOcrScreenshotData(visual);
    }
    QImage getScreenShotImageFromVideo(const QString &videoName, uint frameIndexOfVideo) override
    {
        // One decoder, as the capture engine has, shared by the GUI thread
        // and the search worker.
        QMutexLocker locker(&decoderMutex);
        if (frameIndexOfVideo == 0)
            return QImage();
        decoder.setAbsoluteVideoName(videoName);
        return decoder.requestGetFrame(int(frameIndexOfVideo) - 1);
    }

private:
    void passGate() const
    {
        std::unique_lock<std::mutex> lock(gateMutex);
        ++queries;
        ++waiting;
        gateChanged.wait(lock, [this] { return gateOpen; });
        --waiting;
    }

    QString root;
    mutable OcrScreenshotDatabase index;
    QString desktopFile;
    VideoComposer composer;
    FrameExtractor decoder;
    QMutex decoderMutex;
    QMap<QString, int> days;

    mutable std::mutex gateMutex;
    mutable std::condition_variable gateChanged;
    bool gateOpen = true;
    mutable int waiting = 0;
    mutable int queries = 0;
};
