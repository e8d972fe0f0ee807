#pragma once

// Recording killed with SIGKILL: a child process of the test executable
// records as fast as it can and prints the day's frame count after every
// kept frame; the test kills it at a moment of its choosing, then checks
// what a restart finds.

#include "databasemanager.h"
#include "kwincontrol.h"
#include "screenhistorytracker.h"
#include "segmentfixtures.h"
#include "storageroot.h"
#include "textrecognition_control.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace killfixture {

// Child side: frame n of the run is frameAt(n); never returns.
inline int recordUntilKilled(uint activePid, const std::function<QImage(int)> &frameAt)
{
    KWinStandInControl control;
    control.setActivePid(activePid);
    ScreenHistoryTracker tracker;
    QObject::connect(&tracker, &ScreenHistoryTracker::todayFrameNumberChanged, [](uint count) {
        std::printf("%u\n", count);
        std::fflush(stdout);
    });
    for (int frame = 0;; ++frame) {
        control.setNextImage(frameAt(frame), QImage::Format_RGB32);
        QMetaObject::invokeMethod(&tracker, "processScreenShot", Qt::DirectConnection);
        QCoreApplication::processEvents();
    }
}

// Parent side: the child running `mode`, its debug output silenced.
inline bool startRecorder(QProcess &child, const char *mode, uint activePid)
{
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), QString::number(activePid)});
    return child.waitForStarted();
}

// Reads the child's counts until `done` holds (checked after every line and
// every second) or the cap passes; returns the last count read.
inline uint readCountsUntil(QProcess &child, const std::function<bool(uint)> &done, int capMs)
{
    uint filed = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done(filed) && elapsed.elapsed() < capMs && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        while (child.canReadLine())
            filed = child.readLine().trimmed().toUInt();
    }
    return filed;
}

inline void kill(QProcess &child)
{
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
}

// Every month file is sound, and after a restart (whose recovery encodes
// what the killed run left) every row's frame is in a segment, showing the
// colour of its day index and, when frameSize is valid, of that size. The
// frame counted last may have been killed before its row.
inline void verifyEveryRowKeepsItsPixels(uint filed, const QSize &frameSize)
{
    const QString monthDir = frameIndexDirectoryPath();
    for (const QString &file : QDir(monthDir).entryList({QStringLiteral("*.db")}, QDir::Files)) {
        // Opened as the next run opens it: a run killed inside a transaction
        // leaves a hot journal, which only a connection that may write rolls
        // back; a read-only one refuses the file (SQLITE_READONLY).
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(monthDir + file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, &sqlite3_close);
        sqlite3_stmt *statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check;", -1, &statement, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        const QString verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        QCOMPARE(verdict, QStringLiteral("ok"));
    }

    ScreenHistoryTracker tracker;
    const QVector<ScreenShotData> rows = DatabaseManager::getInstance()->getOcrScreenShotData(SearchQuery());
    QVERIFY2(rows.size() >= int(filed) - 1, qPrintable(QString::number(rows.size())));
    for (const ScreenShotData &row : rows) {
        const QImage image = tracker.getImageFromVideoFile(row.videoName, row.frameIndexOfVideo);
        QVERIFY2(!image.isNull(), qPrintable(row.videoName + QLatin1Char(' ') + QString::number(row.frameIndexOfVideo)));
        if (frameSize.isValid())
            QCOMPARE(image.size(), frameSize);
        QCOMPARE(segmentfixtures::indexOfImage(image), int((row.frameIndexOfDay - 1) % MAX_FRAMES_PER_VIDEO));
    }
}

} // namespace killfixture
