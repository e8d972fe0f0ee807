#include "fakehistory.h"
#include "frameextractor.h"
#include "ocrprobe.h"
#include "retrypause.h"
#include "segmentfixtures.h"
#include "textrecognition_control.h"
#include "videocomposer.h"
#include "videoreader.h"
#include "visiontesthelpers.h"

#include <QDateTime>
#include <QIcon>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <thread>

namespace {

const QString day1 = QStringLiteral("2024-03-08");
const QString day2 = QStringLiteral("2024-03-09");
const QString day3 = QStringLiteral("2024-03-10");

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The red channel of a numbered frame: the frame number it was served for.
int frameNumberOf(const QImage &image)
{
    return image.isNull() ? -1 : qRed(image.pixel(0, 0));
}

QString writeDesktopFile(const QTemporaryDir &dir, const QString &name, const QString &body)
{
    const QString path = dir.filePath(name + QStringLiteral(".desktop"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("[Desktop Entry]\nType=Application\nExec=true\n");
    file.write(body.toUtf8());
    return path;
}

} // namespace

class TestVideoReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir iconThemeDir;

    // A reader whose map holds the 3-, 2- and 4-frame day (widths 24, 16, 32).
    void loadSampleDay(FakeHistory &history, VideoReader &reader)
    {
        history.days.insert(day2, runsOf({3, 2, 4}));
        history.frameOfDay = [](const QString &, uint n) { return numberedFrame(n); };
        reader.getDayAppInfo(day2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerSharedMetaTypes();
        setRetryPauseForTesting([] {});
        visionstandin::reset();
        visionstandin::setLanguages("eng");
        // A theme of our own: "tavex-startmenu" and "known-app" exist in it.
        QVERIFY(iconThemeDir.isValid());
        QDir root(iconThemeDir.path());
        QVERIFY(root.mkpath(QStringLiteral("lumentrac-test/32x32/apps")));
        QFile index(root.filePath(QStringLiteral("lumentrac-test/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=lumentrac-test\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\n");
        index.close();
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        for (const char *name : {"tavex-startmenu", "known-app"})
            QVERIFY(icon.save(root.filePath(QStringLiteral("lumentrac-test/32x32/apps/%1.png").arg(QLatin1String(name)))));
        QIcon::setThemeSearchPaths({iconThemeDir.path()});
        QIcon::setThemeName(QStringLiteral("lumentrac-test"));
    }

    void testDayWidthAddsGapsBetweenSegments_data()
    {
        QTest::addColumn<QList<int>>("frameCounts");
        QTest::addColumn<int>("width");
        QTest::newRow("no segments") << QList<int>{} << 0;
        QTest::newRow("one segment") << QList<int>{5} << 40;
        QTest::newRow("three segments") << QList<int>{3, 2, 4} << 88;
    }

    void testDayWidthAddsGapsBetweenSegments()
    {
        QFETCH(QList<int>, frameCounts);
        QFETCH(int, width);
        FakeHistory history;
        history.days.insert(day1, runsOf(frameCounts));
        VideoReader reader(&history);
        const QList<AppItemInfo> segments = reader.getDayAppInfo(day1);
        QCOMPARE(segments.size(), frameCounts.size());
        for (int i = 0; i < segments.size(); ++i)
            QCOMPARE(segments.at(i).timeLength, frameCounts.at(i) * 8);
        QCOMPARE(reader.getDayAppWidth(segments), width);
    }

    void testLoadingDaysOrdersDateIndexByDate()
    {
        FakeHistory history;
        history.days.insert(day1, runsOf({1}));
        history.days.insert(day3, runsOf({1}));
        VideoReader reader(&history);
        reader.getDayAppInfo(day3);
        QVERIFY(reader.getDayAppInfo(day2).isEmpty());
        reader.getDayAppInfo(day1);
        QCOMPARE(reader.getImageDateIndex(day1), 0);
        QCOMPARE(reader.getImageDateIndex(day3), 1);
        QCOMPARE(reader.getImageDateIndex(day2), -1);
    }

    void testStripPositionGivesFrame_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("frame"); // -1: no frame
        QTest::newRow("x 0") << 0 << 1;
        QTest::newRow("x 8") << 8 << 1;
        QTest::newRow("x 9") << 9 << 2;
        QTest::newRow("x 24, end of first segment") << 24 << 3;
        QTest::newRow("x 25, gap") << 25 << -1;
        QTest::newRow("x 31, gap") << 31 << -1;
        QTest::newRow("x 32, second segment") << 32 << 4;
        QTest::newRow("x 88, end of the day") << 88 << 9;
        QTest::newRow("x 89, gap after the day") << 89 << -1;
        QTest::newRow("x 95, gap after the day") << 95 << -1;
        QTest::newRow("x 96, past the day") << 96 << 9;
        QTest::newRow("x 500, past the day") << 500 << 9;
        QTest::newRow("x -1") << -1 << -1;
    }

    void testStripPositionGivesFrame()
    {
        QFETCH(int, x);
        QFETCH(int, frame);
        FakeHistory history;
        VideoReader reader(&history);
        loadSampleDay(history, reader);

        const VideoPreviewImageItem hover = reader.getVideoPreviewImgItem(0, x, 17);
        const VideoPreviewImageItem large = reader.getCurShowImageSource(0, x, 18);
        if (frame < 0) {
            QCOMPARE(hover.imageSource, QStringLiteral("videoImageProvider/previewImg"));
            QVERIFY(hover.date.isEmpty());
            QVERIFY(reader.getPreviewImage().isNull());
            QVERIFY(large.imageSource.isEmpty()); // the unchanged initial item
            QVERIFY(reader.getCurShowImage().isNull());
            QVERIFY(history.requestedFrames.isEmpty());
        } else {
            QCOMPARE(hover.imageSource, QStringLiteral("videoImageProvider/previewImg17"));
            QCOMPARE(frameNumberOf(reader.getPreviewImage()), frame);
            QCOMPARE(large.imageSource, QStringLiteral("videoImageProvider/curShowImg18"));
            QCOMPARE(frameNumberOf(reader.getCurShowImage()), frame);
            QCOMPARE(history.requestedFrames.size(), 2);
            QCOMPARE(history.requestedFrames.at(0), qMakePair(day2, uint(frame)));
            QCOMPARE(hover.date, reader.getStringDate(1000 + frame));
            QCOMPARE(hover.time, reader.getStringTime(1000 + frame));
            QCOMPARE(hover.frameLengthOfDay, 0);
            QCOMPARE(hover.imageDateIndex, 0);
        }
    }

    void testSegmentPositionGivesFrame_data()
    {
        QTest::addColumn<int>("appIndex");
        QTest::addColumn<int>("lengthOfApp");
        QTest::addColumn<int>("frame");
        QTest::newRow("first segment, left edge") << 0 << 0 << 1;
        QTest::newRow("first segment, x 17") << 0 << 17 << 3;
        QTest::newRow("second segment, left edge") << 1 << 0 << 4;
        QTest::newRow("second segment, x 9") << 1 << 9 << 5;
        QTest::newRow("third segment, x 32") << 2 << 32 << 9;
        QTest::newRow("negative segment counts none") << -1 << 8 << 1;
        QTest::newRow("past the day") << 5 << 0 << 10;
    }

    void testSegmentPositionGivesFrame()
    {
        QFETCH(int, appIndex);
        QFETCH(int, lengthOfApp);
        QFETCH(int, frame);
        FakeHistory history;
        VideoReader reader(&history);
        loadSampleDay(history, reader);
        // Only frames 1 to 9 exist.
        history.frameOfDay = [](const QString &, uint n) { return n <= 9 ? numberedFrame(n) : DayFrameImage(); };

        const VideoPreviewImageItem item = reader.getVideoPreviewImgItem(0, appIndex, lengthOfApp, 3);
        QCOMPARE(history.lastRequestedFrame(), uint(frame));
        QCOMPARE(item.imageSource, QStringLiteral("videoImageProvider/previewImg3"));
        if (frame <= 9) {
            QCOMPARE(frameNumberOf(reader.getPreviewImage()), frame);
        } else {
            // A missing frame: second 0, no application.
            QVERIFY(reader.getPreviewImage().isNull());
            QCOMPARE(item.date, reader.getStringDate(0));
            QCOMPARE(item.time, reader.getStringTime(0));
            QCOMPARE(item.appName, QString());
            QCOMPARE(item.appIcon, QStringLiteral("application-x-desktop"));
        }
    }

    void testFramePositionIsFrameCentre_data()
    {
        QTest::addColumn<QList<int>>("frameCounts");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("x");
        const QList<int> sample{3, 2, 4};
        QTest::newRow("frame 3, last of first segment") << sample << 3 << 20;
        QTest::newRow("frame 4, first of second") << sample << 4 << 36;
        QTest::newRow("frame 5, last of second") << sample << 5 << 44;
        QTest::newRow("frame 6, first of third") << sample << 6 << 60;
        QTest::newRow("frame 9, last of the day") << sample << 9 << 84;
        QTest::newRow("frame 10, past the day") << sample << 10 << 92;
        QTest::newRow("frame 0") << sample << 0 << -12;
        QTest::newRow("one segment, frame 1") << QList<int>{6} << 1 << 4;
        QTest::newRow("one segment, frame 6") << QList<int>{6} << 6 << 44;
    }

    void testFramePositionIsFrameCentre()
    {
        QFETCH(QList<int>, frameCounts);
        QFETCH(int, frame);
        QFETCH(int, x);
        FakeHistory history;
        history.days.insert(day1, runsOf(frameCounts));
        VideoReader reader(&history);
        reader.getDayAppInfo(day1);
        QCOMPARE(reader.getLengthByDayFrameNumber(day1, frame), x);
    }

    void testFramePositionOfUnloadedDayIsMinusOne()
    {
        FakeHistory history;
        VideoReader reader(&history);
        QTest::ignoreMessage(QtWarningMsg, "getLengthByDayFrameNumber Failed to get length by frame number: date not exist!");
        QCOMPARE(reader.getLengthByDayFrameNumber(day1, 1), -1);
    }

    // Over random days: each frame's centre maps back to that frame through
    // both the strip walk and the segment walk, and every strip position
    // maps to a frame of its segment or to a gap.
    void testGeometryRoundTripsOverRandomDays()
    {
        QRandomGenerator random(20240310);
        for (int round = 0; round < 60; ++round) {
            const int segmentCount = 1 + random.bounded(10);
            QList<int> frameCounts;
            for (int i = 0; i < segmentCount; ++i)
                frameCounts.append(1 + random.bounded(20));
            FakeHistory history;
            history.days.insert(day1, runsOf(frameCounts));
            history.frameOfDay = [](const QString &, uint n) { return numberedFrame(n); };
            VideoReader reader(&history);
            const QList<AppItemInfo> segments = reader.getDayAppInfo(day1);

            int frame = 0;
            int start = 0;
            for (int j = 0; j < segmentCount; ++j) {
                for (int f = 1; f <= frameCounts.at(j); ++f) {
                    ++frame;
                    const int centre = reader.getLengthByDayFrameNumber(day1, frame);
                    QCOMPARE(centre, start + (f - 1) * 8 + 4);
                    reader.getVideoPreviewImgItem(0, centre, 0);
                    QCOMPARE(history.lastRequestedFrame(), uint(frame));
                    reader.getVideoPreviewImgItem(0, j, centre - start, 0);
                    QCOMPARE(history.lastRequestedFrame(), uint(frame));
                }
                const int end = start + frameCounts.at(j) * 8;
                for (int x = start; x < end + 8; ++x) {
                    reader.getVideoPreviewImgItem(0, x, 0);
                    const int expected = x <= end ? frame - frameCounts.at(j) + qMax(1, (x - start + 7) / 8) : -1;
                    QCOMPARE(frameNumberOf(reader.getPreviewImage()), expected);
                }
                start = end + 8;
            }
            QCOMPARE(reader.getDayAppWidth(segments), start - 8);
        }
    }

    void testInvalidDateIndexClearsHoverImage_data()
    {
        QTest::addColumn<int>("dateIndex");
        QTest::newRow("negative") << -1;
        QTest::newRow("past the loaded days") << 1;
    }

    void testInvalidDateIndexClearsHoverImage()
    {
        QFETCH(int, dateIndex);
        FakeHistory history;
        VideoReader reader(&history);
        loadSampleDay(history, reader);

        reader.getVideoPreviewImgItem(0, 1, 0, 1);
        QVERIFY(!reader.getPreviewImage().isNull());
        QTest::ignoreMessage(QtWarningMsg, "Get image frame error: date index is invalid !");
        VideoPreviewImageItem item = reader.getVideoPreviewImgItem(dateIndex, 1, 0, 2);
        QCOMPARE(item.imageSource, QStringLiteral("videoImageProvider/previewImg"));
        QVERIFY(item.date.isEmpty() && item.time.isEmpty() && item.appName.isEmpty() && item.appIcon.isEmpty());
        QCOMPARE(item.frameLengthOfDay, 0);
        QCOMPARE(item.imageDateIndex, 0);
        QVERIFY(reader.getPreviewImage().isNull());

        reader.getVideoPreviewImgItem(0, 40, 3);
        QVERIFY(!reader.getPreviewImage().isNull());
        QTest::ignoreMessage(QtWarningMsg, "Get image frame error: date index is invalid !");
        item = reader.getVideoPreviewImgItem(dateIndex, 40, 4);
        QCOMPARE(item.imageSource, QStringLiteral("videoImageProvider/previewImg"));
        QVERIFY(reader.getPreviewImage().isNull());
    }

    void testLargeImageKeepsLastItemWhereNoFrameIsShown()
    {
        FakeHistory history;
        VideoReader reader(&history);
        loadSampleDay(history, reader);

        const VideoPreviewImageItem shown = reader.getCurShowImageSource(0, 40, 7);
        QCOMPARE(shown.imageSource, QStringLiteral("videoImageProvider/curShowImg7"));
        QCOMPARE(frameNumberOf(reader.getCurShowImage()), 4);

        // A gap and a negative position: the last item again, image kept.
        QCOMPARE(reader.getCurShowImageSource(0, 28, 8).imageSource, shown.imageSource);
        QCOMPARE(reader.getCurShowImageSource(5, -1, 9).imageSource, shown.imageSource);
        QCOMPARE(frameNumberOf(reader.getCurShowImage()), 4);

        // An unknown day: an empty item, but the large image stays.
        QTest::ignoreMessage(QtWarningMsg, "Get image frame error: date index is invalid !");
        const VideoPreviewImageItem invalid = reader.getCurShowImageSource(3, 40, 10);
        QVERIFY(invalid.imageSource.isEmpty());
        QCOMPARE(invalid.imageDateIndex, 0);
        QCOMPARE(frameNumberOf(reader.getCurShowImage()), 4);
        QCOMPARE(reader.getCurShowImageSource(0, 28, 11).imageSource, shown.imageSource);
    }

    void testTodayStripGrowsFromTrackerSignals()
    {
        FakeHistory history;
        VideoReader reader(&history);
        QSignalSpy dayAdded(&reader, &VideoReader::addDayAppItem);
        QSignalSpy appAdded(&reader, &VideoReader::addAppItem);
        QSignalSpy grown(&reader, &VideoReader::updateAppLength);

        QTest::ignoreMessage(QtWarningMsg, "Update frame number of day failed: the map is empty!");
        reader.updateFrameNumberOfDay(1);
        QCOMPARE(grown.count(), 0);

        // The tracker reports a new application before the count that includes its frame.
        reader.addNewAppData(QStringLiteral("/nowhere/a.desktop"));
        QCOMPARE(dayAdded.count(), 1);
        QCOMPARE(dayAdded.at(0).at(0).value<AppItemInfo>().timeLength, 8);
        reader.updateFrameNumberOfDay(1);
        QCOMPARE(grown.count(), 0);
        reader.updateFrameNumberOfDay(2);
        reader.updateFrameNumberOfDay(3);
        QCOMPARE(grown.count(), 2);
        QCOMPARE(grown.at(1).at(0).toInt(), 24);

        reader.addNewAppData(QStringLiteral("/nowhere/b.desktop"));
        QCOMPARE(appAdded.count(), 1);
        QCOMPARE(dayAdded.count(), 1);
        reader.updateFrameNumberOfDay(4);
        QCOMPARE(grown.count(), 2);
        // A count several frames ahead still grows one frame per call.
        reader.updateFrameNumberOfDay(7);
        QCOMPARE(grown.count(), 3);
        QCOMPARE(grown.at(2).at(0).toInt(), 16);
        QCOMPARE(reader.getImageDateIndex(today()), 0);
        QCOMPARE(reader.getLengthByDayFrameNumber(today(), 5), 32 + 8 + 4);
    }

    void testFrameCountGrowsNewestDayOnly()
    {
        FakeHistory history;
        history.days.insert(day1, runsOf({2}));
        history.days.insert(day2, runsOf({3, 2}));
        VideoReader reader(&history);
        reader.getDayAppInfo(day2);
        reader.getDayAppInfo(day1);
        QSignalSpy grown(&reader, &VideoReader::updateAppLength);
        reader.updateFrameNumberOfDay(5);
        QCOMPARE(grown.count(), 0);
        reader.updateFrameNumberOfDay(7);
        QCOMPARE(grown.count(), 1);
        QCOMPARE(grown.at(0).at(0).toInt(), 24);
        QCOMPARE(reader.getLengthByDayFrameNumber(day2, 6), 32 + 2 * 8 + 4);
        QCOMPARE(reader.getLengthByDayFrameNumber(day1, 2), 12);
    }

    void testHoverImageOfStoredFrameFromRealSegment()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString segment = dir.filePath(QStringLiteral("2024-03-09_10-00-00.mp4"));
        VideoComposer composer;
        QVERIFY(segmentfixtures::writeSegment(composer, segmentfixtures::indexedBatch(6), segment));
        const QString app = writeDesktopFile(dir, QStringLiteral("editor"),
                                             QStringLiteral("Name=Editor\nIcon=known-app\n"));

        // Frames 1 to 6 of the day are frames 1 to 6 of the segment; the day
        // claims a seventh that was never stored.
        FakeHistory history;
        history.days.insert(day2, {{app, 7}});
        FrameExtractor extractor;
        history.frameOfDay = [&](const QString &, uint n) {
            DayFrameImage frame;
            if (n < 1 || n > 6)
                return frame;
            frame.realTime = QDateTime(QDate(2024, 3, 9), QTime(10, 0, 0)).toSecsSinceEpoch() + n - 1;
            frame.desktopFilePath = app;
            extractor.setAbsoluteVideoName(segment);
            frame.image = extractor.requestGetFrame(int(n) - 1);
            return frame;
        };
        VideoReader reader(&history);
        reader.getDayAppInfo(day2);

        const VideoPreviewImageItem item = reader.getVideoPreviewImgItem(0, 4 * 8, 21);
        QCOMPARE(item.imageSource, QStringLiteral("videoImageProvider/previewImg21"));
        QCOMPARE(segmentfixtures::indexOfImage(reader.getPreviewImage()), 3);
        QCOMPARE(item.date, QStringLiteral("2024/03/09"));
        QCOMPARE(item.time, QStringLiteral("10:00:03"));
        QCOMPARE(item.appName, QStringLiteral("Editor"));
        QCOMPARE(item.appIcon, QStringLiteral("known-app"));

        const VideoPreviewImageItem missing = reader.getVideoPreviewImgItem(0, 7 * 8, 22);
        QCOMPARE(missing.imageSource, QStringLiteral("videoImageProvider/previewImg22"));
        QVERIFY(reader.getPreviewImage().isNull());
        QCOMPARE(missing.date, QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyy/MM/dd")));
        QCOMPARE(missing.time, QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("HH:mm:ss")));
        QVERIFY(missing.appName.isEmpty());
        QCOMPARE(missing.appIcon, QStringLiteral("application-x-desktop"));
    }

    void testAppNameAndIconFromDesktopFile_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        const QString localizedKey = QStringLiteral("Name[") + QLocale::system().name() + QLatin1Char(']');
        QTest::newRow("localized name first") << QStringLiteral("Name=Plain\n%1=Local\nIcon=known-app\n").arg(localizedKey)
                                              << "Local" << "known-app";
        QTest::newRow("plain name") << "Name=Plain\nIcon=known-app\n" << "Plain" << "known-app";
        QTest::newRow("menu icon under its new name") << "Name=Menu\nIcon=vemo-menu\n" << "Menu" << "tavex-startmenu";
        QTest::newRow("absolute icon path, even missing") << "Name=A\nIcon=/opt/app icons/a.png\n" << "A"
                                                          << "file:///opt/app icons/a.png";
        QTest::newRow("icon the theme lacks") << "Name=B\nIcon=no-such-icon\n" << "B" << "application-x-desktop";
        QTest::newRow("empty icon") << "Name=C\nIcon=\n" << "C" << "application-x-desktop";
        QTest::newRow("no icon, no name") << "Comment=x\n" << "" << "application-x-desktop";
    }

    void testAppNameAndIconFromDesktopFile()
    {
        QFETCH(QString, body);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QTemporaryDir dir;
        const QString path = writeDesktopFile(dir, QStringLiteral("app"), body);
        FakeHistory history;
        VideoReader reader(&history);
        QCOMPARE(reader.getAppName(path), name);
        QCOMPARE(reader.getAppIconName(path), icon);
    }

    void testMenuIconFallsBackWhenThemeLacksItsNewName()
    {
        QTemporaryDir dir;
        const QString path = writeDesktopFile(dir, QStringLiteral("menu"), QStringLiteral("Icon=vemo-menu\n"));
        FakeHistory history;
        VideoReader reader(&history);
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QString icon = reader.getAppIconName(path);
        QIcon::setThemeName(QStringLiteral("lumentrac-test"));
        QCOMPARE(icon, QStringLiteral("application-x-desktop"));
        QCOMPARE(reader.getAppIconName(path), QStringLiteral("tavex-startmenu"));
    }

    // The search worker's thread never touches the icon theme: it gets what
    // the GUI thread resolved, or the unresolved name that the GUI thread
    // resolves later.
    void testOtherThreadsGetCachedOrUnresolvedIcon()
    {
        QTemporaryDir dir;
        const QString loaded = writeDesktopFile(dir, QStringLiteral("loaded"), QStringLiteral("Icon=vemo-menu\n"));
        const QString live = writeDesktopFile(dir, QStringLiteral("live"), QStringLiteral("Icon=known-app\n"));
        const QString unknown = writeDesktopFile(dir, QStringLiteral("unknown"), QStringLiteral("Icon=no-such-icon\n"));
        const QString file = writeDesktopFile(dir, QStringLiteral("file"), QStringLiteral("Icon=/icons/f.png\n"));
        FakeHistory history;
        history.days.insert(day1, {{loaded, 2}});
        VideoReader reader(&history);
        reader.getDayAppInfo(day1);
        reader.addNewAppData(live);

        QStringList icons;
        std::thread worker([&] {
            for (const QString &path : {loaded, live, unknown, file})
                icons.append(reader.getAppIconName(path));
        });
        worker.join();
        QCOMPARE(icons, (QStringList{"tavex-startmenu", "known-app", "no-such-icon", "file:///icons/f.png"}));
        QStringList resolved;
        for (const QString &icon : qAsConst(icons))
            resolved.append(VideoReader::resolveAppIcon(icon));
        QCOMPARE(resolved, (QStringList{"tavex-startmenu", "known-app", "application-x-desktop", "file:///icons/f.png"}));
    }

    void testStartAndEndDateOfHistory_data()
    {
        QTest::addColumn<QStringList>("firstAndLast");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("two days") << QStringList{day1, day3} << day1 << day3;
        QTest::newRow("nothing recorded") << QStringList{"", ""} << "" << "";
        QTest::newRow("empty list") << QStringList{} << "" << "";
        QTest::newRow("one entry") << QStringList{day1} << day1 << "";
        QTest::newRow("not days") << QStringList{"lost+found", "2024-3-09"} << "" << "";
        QTest::newRow("not a calendar day") << QStringList{"2024-13-45", day3} << "" << day3;
    }

    void testStartAndEndDateOfHistory()
    {
        QFETCH(QStringList, firstAndLast);
        QFETCH(QString, start);
        QFETCH(QString, end);
        FakeHistory history;
        history.firstAndLastDay = firstAndLast;
        VideoReader reader(&history);
        QCOMPARE(reader.getStartDate(), start);
        QCOMPARE(reader.getEndDate(), end);
    }

    void testClearUserData_data()
    {
        QTest::addColumn<int>("timeRange");
        QTest::addColumn<bool>("deletionSucceeds");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("mapEmptied");
        QTest::newRow("last hour empties the whole map") << 0 << true << true << true;
        QTest::newRow("all time") << 4 << true << true << true;
        QTest::newRow("refused deletion") << 4 << false << false << true;
        QTest::newRow("range 5 is refused") << 5 << true << false << false;
        QTest::newRow("negative range is refused") << -1 << true << false << false;
    }

    void testClearUserData()
    {
        QFETCH(int, timeRange);
        QFETCH(bool, deletionSucceeds);
        QFETCH(bool, result);
        QFETCH(bool, mapEmptied);
        FakeHistory history;
        history.deleteResult = deletionSucceeds;
        VideoReader reader(&history);
        loadSampleDay(history, reader);
        history.days.insert(day1, runsOf({1}));
        reader.getDayAppInfo(day1);

        QCOMPARE(reader.clearUserData(timeRange), result);
        QCOMPARE(reader.getImageDateIndex(day2), mapEmptied ? -1 : 1);
        QCOMPARE(history.deletedRanges, mapEmptied ? QList<int>{timeRange} : QList<int>{});
    }

    void testPageLoadFollowsStopRule_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("fresh list of 100") << 100 << 0 << 0 << 36;
        QTest::newRow("page at 36") << 100 << 36 << 36 << 12;
        QTest::newRow("page at 30") << 100 << 30 << 30 << 12;
        QTest::newRow("page at 6") << 100 << 6 << 6 << 24;
        QTest::newRow("page at 10") << 100 << 10 << 10 << 24;
        QTest::newRow("page at 20") << 100 << 20 << 20 << 12;
        QTest::newRow("last page ends at the list's end") << 100 << 96 << 96 << 4;
        QTest::newRow("past the end") << 100 << 100 << 0 << 0;
        QTest::newRow("list of 30") << 30 << 0 << 0 << 30;
        QTest::newRow("negative start") << 30 << -1 << 0 << 0;
    }

    void testPageLoadFollowsStopRule()
    {
        QFETCH(int, total);
        QFETCH(int, start);
        QFETCH(int, first);
        QFETCH(int, count);
        FakeHistory history;
        history.textResults = searchResultsOf(total);
        VideoReader reader(&history);
        const int generation = reader.beginSearchGeneration();
        QCOMPARE(reader.getTextSearchResultCount(QStringLiteral("word"), generation), total);
        QSignalSpy items(&reader, &VideoReader::resetTextSearchModel);
        reader.getTextSearchResult(start, generation);
        QCOMPARE(items.count(), count);
        for (int i = 0; i < count; ++i) {
            const auto item = items.at(i).at(0).value<VideoPreviewImageItem>();
            const QString id = QStringLiteral("textsearch%1g%2").arg(first + i).arg(generation);
            QCOMPARE(item.imageSource, QStringLiteral("videoImageProvider/") + id);
            // Result i shows frame i + 1 of its segment.
            QCOMPARE(frameNumberOf(reader.getTextSearchResultImage(id)), first + i + 1);
        }
        if (count > 0)
            QCOMPARE(reader.nextTextSearchPosition(), first + count);
    }

    void testResultCarriesDayIndexAndFramePosition()
    {
        FakeHistory history;
        VideoReader reader(&history);
        loadSampleDay(history, reader);
        // Frame 5 of the sample day and a frame of a day that is not loaded.
        history.textResults = searchResultsOf(1, day2);
        history.textResults[0].frameIndexOfDay = 5;
        history.textResults += searchResultsOf(1, day3);
        const int generation = reader.beginSearchGeneration();
        reader.getTextSearchResultCount(QStringLiteral("word"), generation);
        QSignalSpy items(&reader, &VideoReader::resetTextSearchModel);
        reader.getTextSearchResult(0, generation);
        QCOMPARE(items.count(), 2);
        const auto loaded = items.at(0).at(0).value<VideoPreviewImageItem>();
        QCOMPARE(loaded.imageDateIndex, 0);
        QCOMPARE(loaded.frameLengthOfDay, 44);
        QCOMPARE(loaded.date, reader.getStringDate(1000));
        const auto unloaded = items.at(1).at(0).value<VideoPreviewImageItem>();
        QCOMPARE(unloaded.imageDateIndex, -1);
        QCOMPARE(unloaded.frameLengthOfDay, -1);
    }

    void testStaleGenerationStoresAndHandsOverNothing()
    {
        FakeHistory history;
        history.textResults = searchResultsOf(5);
        history.visualResults = searchResultsOf(3);
        VideoReader reader(&history);
        const int stale = reader.beginSearchGeneration();
        QCOMPARE(reader.getTextSearchResultCount(QStringLiteral("word"), stale), 5);
        const int current = reader.beginSearchGeneration();
        QVERIFY(current != stale);
        // The old worker's counts return after the new search began.
        QCOMPARE(reader.getImageSearchResultCount(QStringLiteral("word"), stale), 3);
        QSignalSpy textItems(&reader, &VideoReader::resetTextSearchModel);
        QSignalSpy imageItems(&reader, &VideoReader::resetImageSearchModel);
        reader.getTextSearchResult(0, stale);
        reader.getTextSearchResult(0, current);
        reader.getImageSearchResult(0, current);
        QCOMPARE(textItems.count(), 0);
        QCOMPARE(imageItems.count(), 0);
        QVERIFY(reader.getTextSearchResultImage(QStringLiteral("textsearch0g%1").arg(stale)).isNull());
    }

    void testNewGenerationDropsImagesButKeepsPinned()
    {
        FakeHistory history;
        history.textResults = searchResultsOf(5);
        VideoReader reader(&history);
        const int first = reader.beginSearchGeneration();
        reader.getTextSearchResultCount(QStringLiteral("word"), first);
        reader.getTextSearchResult(0, first);
        const QString pinned = QStringLiteral("textsearch3g%1").arg(first);
        const QString other = QStringLiteral("textsearch4g%1").arg(first);
        ScreenShotData row;
        QVERIFY(reader.pinSearchResultImage(2, pinned, &row));
        QCOMPARE(row.frameIndexOfVideo, 4u);
        QVERIFY(!reader.pinSearchResultImage(3, other, &row));
        QVERIFY(reader.pinSearchResultImage(2, pinned, &row));

        const int second = reader.beginSearchGeneration();
        reader.getTextSearchResultCount(QStringLiteral("word"), second);
        reader.getTextSearchResult(0, second);
        QCOMPARE(frameNumberOf(reader.getTextSearchResultImage(pinned)), 4);
        QVERIFY(reader.getTextSearchResultImage(other).isNull());
        // The next pin lets the old one go.
        QVERIFY(reader.pinSearchResultImage(2, QStringLiteral("textsearch0g%1").arg(second), &row));
        QVERIFY(reader.getTextSearchResultImage(pinned).isNull());
        reader.clearSearchResults();
        QVERIFY(reader.getTextSearchResultImage(QStringLiteral("textsearch0g%1").arg(second)).isNull());
    }

    void testCardsHoldCardSizedImagesAndAnOpenedOneItsWholeFrame_data()
    {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QSize>("cardSize");
        QTest::addColumn<QSize>("cardImageSize");
        QTest::newRow("full-HD frame, full-HD card") << QSize(1920, 1080) << QSize(234, 138) << QSize(234, 131);
        QTest::newRow("4K frame, card at twice the pixels") << QSize(3840, 2160) << QSize(468, 276) << QSize(468, 263);
        QTest::newRow("tall frame") << QSize(1080, 1920) << QSize(234, 138) << QSize(77, 138);
        QTest::newRow("frame smaller than the card") << QSize(200, 100) << QSize(234, 138) << QSize(200, 100);
        QTest::newRow("no card size") << QSize(1920, 1080) << QSize() << QSize(1920, 1080);
    }

    void testCardsHoldCardSizedImagesAndAnOpenedOneItsWholeFrame()
    {
        QFETCH(QSize, frameSize);
        QFETCH(QSize, cardSize);
        QFETCH(QSize, cardImageSize);
        FakeHistory history;
        history.videoFrameSize = frameSize;
        history.textResults = searchResultsOf(3);
        history.visualResults = searchResultsOf(2);
        VideoReader reader(&history);
        reader.setSearchImageSize(cardSize);
        const int generation = reader.beginSearchGeneration();
        reader.getTextSearchResultCount(QStringLiteral("word"), generation);
        reader.getImageSearchResultCount(QStringLiteral("word"), generation);
        reader.getTextSearchResult(0, generation);
        reader.getImageSearchResult(0, generation);
        const QString opened = QStringLiteral("textsearch1g%1").arg(generation);
        const QString other = QStringLiteral("textsearch2g%1").arg(generation);
        const QString otherTab = QStringLiteral("imagesearch1g%1").arg(generation);
        for (const QString &id : {opened, other}) {
            const QImage card = reader.getTextSearchResultImage(id);
            QCOMPARE(card.size(), cardImageSize);
            QCOMPARE(frameNumberOf(card), id == opened ? 2 : 3);
        }
        QCOMPARE(reader.getImageSearchResultImage(otherTab).size(), cardImageSize);

        ScreenShotData row;
        QVERIFY(reader.pinSearchResultImage(2, opened, &row));
        QCOMPARE(row.frameIndexOfVideo, 2u);
        const QImage whole = reader.getTextSearchResultImage(opened);
        QCOMPARE(whole.size(), frameSize);
        QCOMPARE(frameNumberOf(whole), 2);
        QCOMPARE(reader.getTextSearchResultImage(other).size(), cardImageSize);

        // The next pin lets the whole frame go; the card keeps its image.
        QVERIFY(reader.pinSearchResultImage(3, otherTab, &row));
        QCOMPARE(reader.getImageSearchResultImage(otherTab).size(), frameSize);
        QCOMPARE(reader.getTextSearchResultImage(opened).size(), cardImageSize);
    }

    void testOpenedResultWhoseFrameIsGoneKeepsItsCardImage()
    {
        FakeHistory history;
        history.videoFrameSize = QSize(1920, 1080);
        history.textResults = searchResultsOf(2);
        VideoReader reader(&history);
        reader.setSearchImageSize(QSize(234, 138));
        const int generation = reader.beginSearchGeneration();
        reader.getTextSearchResultCount(QStringLiteral("word"), generation);
        reader.getTextSearchResult(0, generation);
        history.videoFramesAvailable = false;
        const QString opened = QStringLiteral("textsearch0g%1").arg(generation);
        ScreenShotData row;
        QVERIFY(reader.pinSearchResultImage(2, opened, &row));
        const QImage shown = reader.getTextSearchResultImage(opened);
        QCOMPARE(shown.size(), QSize(234, 131));
        QCOMPARE(frameNumberOf(shown), 1);
    }

    void testGenerationOfSearchImageId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("generation");
        QTest::newRow("text") << "textsearch12g3" << 3;
        QTest::newRow("image") << "imagesearch0g41" << 41;
        QTest::newRow("with provider prefix") << "videoImageProvider/textsearch1g3" << -1;
        QTest::newRow("old suffix") << "textsearch12one" << -1;
        QTest::newRow("hover") << "previewImg3" << -1;
        QTest::newRow("no position") << "textsearchg3" << -1;
    }

    void testGenerationOfSearchImageId()
    {
        QFETCH(QString, id);
        QFETCH(int, generation);
        QCOMPARE(VideoReader::generationOfSearchImageId(id), generation);
    }

    void testUnknownSearchImageIdWarnsAndIsNull()
    {
        FakeHistory history;
        VideoReader reader(&history);
        QTest::ignoreMessage(QtWarningMsg, "Failed to obtain image results for text search:image id not exists !");
        QVERIFY(reader.getTextSearchResultImage(QStringLiteral("textsearch0g1")).isNull());
        QTest::ignoreMessage(QtWarningMsg, "Failed to obtain image results for image search:image id not exists !");
        QVERIFY(reader.getImageSearchResultImage(QStringLiteral("imagesearch0g1")).isNull());
    }

    void testDateAndTimeTextsAreLocalTime()
    {
        FakeHistory history;
        VideoReader reader(&history);
        const qint64 seconds = QDateTime(QDate(2024, 3, 9), QTime(13, 5, 9)).toSecsSinceEpoch();
        QCOMPARE(reader.getStringDate(seconds), QStringLiteral("2024/03/09"));
        QCOMPARE(reader.getStringTime(seconds), QStringLiteral("13:05:09"));
    }

    void testRegionOcrEmitsRecognisedLines()
    {
        FakeHistory history;
        VideoReader reader(&history);
        QVERIFY(waitUntilOcrReady(reader));
        QSignalSpy ready(&reader, &VideoReader::screenshotOCRTextDataReady);
        OCRTask task;
        task.image = renderedText({QStringLiteral("Copy this line")});
        task.taskID = QStringLiteral("task-1");
        reader.requestOcrResult(task);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(textsOf(ready.at(0).at(0).value<QVector<OCRTextData>>()), QStringList{"Copy this line"});
    }

    void testCancelledRegionOcrEmitsNoLines()
    {
        FakeHistory history;
        VideoReader reader(&history);
        QVERIFY(waitUntilOcrReady(reader));
        QSignalSpy ready(&reader, &VideoReader::screenshotOCRTextDataReady);
        // Held results would keep the request waiting for good: only the
        // cancellation can end it.
        visionstandin::holdResults(true);
        OCRTask task;
        task.image = renderedText({QStringLiteral("never read")});
        task.taskID = QStringLiteral("task-2");
        QTimer::singleShot(100, &reader, [&] { reader.cancelRecognizeTextInImage(QStringLiteral("task-2")); });
        reader.requestOcrResult(task);
        visionstandin::holdResults(false);
        QCOMPARE(ready.count(), 1);
        QVERIFY(ready.at(0).at(0).value<QVector<OCRTextData>>().isEmpty());
    }
};

QTEST_MAIN(TestVideoReader)
#include "tst_videoreader.moc"
