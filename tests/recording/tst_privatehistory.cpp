// The whole history as a user's recording leaves it under the usual umask:
// segments, recovery copies, month files, the vector store and the log are
// the owner's alone after recording, trimming, start-up recovery and
// deleting everything, and history of an earlier version is tightened at
// start-up without following a link out of it.

#include "trackerfixture.h"

#include "datahandler.h"
#include "filemodes.h"
#include "storageroot.h"
#include "vemolog4qt.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace segmentfixtures;
using namespace trackerfixture;

namespace {

const QString applicationId = QStringLiteral("tavex-ai-lumentrac");

// An earlier version's entry: the mode the umask gave it.
void makeOldDirectory(const QString &path)
{
    QVERIFY(QDir().mkpath(path));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
}

void makeOldFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, qPrintable(path));
    QCOMPARE(::write(fd, "old", 3), ssize_t(3));
    ::close(fd);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
}

// Every directory and file below the root, the root included, with its own
// mode. Links are not followed, and not listed: their own mode means nothing.
// An entry gone between the listing and its look-up (a recovery copy that
// the recorder removes once its segment is written) is not listed either.
QMap<QString, int> entriesBelow(const QString &root)
{
    QMap<QString, int> entries;
    if (!QFileInfo::exists(root))
        return entries;
    entries.insert(root, modeOf(root));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const int mode = modeOf(path);
        if (!it.fileInfo().isSymLink() && mode >= 0)
            entries.insert(path, mode);
    }
    return entries;
}

QString segmentNameAt(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4");
}

} // namespace

class TestPrivateHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void testStartupMakesOlderHistoryPrivateAndFollowsNoLink();
    void testRecordingTrimRecoveryAndDeleteAllLeaveNothingReadable();

private:
    std::unique_ptr<ScreenHistoryTracker> makeTracker() { return m_clock.makeTracker(); }
    void captureFrames(ScreenHistoryTracker &tracker, int count, int firstColour = 0)
    {
        m_clock.captureFrames(m_env, tracker, count, firstColour);
    }
    QString dayDir(const QDate &date) const { return dayDirectory(m_root, date); }
    // The program's cache directory (screenshots, frame index, log) and the
    // vector store's directory.
    QStringList historyRoots() const
    {
        return {QFileInfo(QDir::cleanPath(m_root)).path(),
                QFileInfo(QDir::cleanPath(frameIndexDirectoryPath())).path(),
                QFileInfo(QString::fromStdString(vectordbstandin::defaultDirectory())).path()};
    }
    // Fails with the entries that group or others can use.
    void verifyNothingReadableByOthers(const QString &step) const
    {
        QStringList open;
        for (const QString &root : historyRoots()) {
            const QMap<QString, int> entries = entriesBelow(root);
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                if (it.value() & 077)
                    open.append(QStringLiteral("%1 %2").arg(it.value(), 4, 8, QLatin1Char('0')).arg(it.key()));
            }
        }
        QVERIFY2(open.isEmpty(), qPrintable(step + QStringLiteral(": ") + open.join(QStringLiteral(", "))));
    }

    Environment m_env;
    TestClock m_clock;
    QString m_root;
};

void TestPrivateHistory::initTestCase()
{
    ::umask(022);
    initVemoLog4qt(applicationId);
    QString reason;
    if (!m_env.setUp(&reason))
        QSKIP(qPrintable(reason));
    m_root = makeTracker()->screenshotRoot();
}

void TestPrivateHistory::init()
{
    m_env.kwinControl().reset();
    clearHistory(m_root);
    m_clock.now = QDateTime(QDate(2030, 3, 14), QTime(9, 0, 0));
}

// The older month file is no frame index of this run.
void TestPrivateHistory::cleanup()
{
    QFile::remove(frameIndexDirectoryPath() + QStringLiteral("2030-02.db"));
}

void TestPrivateHistory::testStartupMakesOlderHistoryPrivateAndFollowsNoLink()
{
    const QString day = dayDir(QDate(2030, 3, 10));
    const QString indexDir = frameIndexDirectoryPath();
    const QString logDir = QFileInfo(vemoLogFilePath(applicationId)).absolutePath();
    const QString outside = QDir::homePath() + QStringLiteral("/Documents");
    const QStringList directories = {QFileInfo(QDir::cleanPath(m_root)).path(), m_root,
                                     QFileInfo(day).absolutePath(), day, indexDir, logDir};
    for (const QString &directory : directories)
        makeOldDirectory(directory);
    makeOldDirectory(outside);
    const QStringList files = {day + QStringLiteral("/2030-03-10_09-00-00.mp4"),
                               day + QStringLiteral("/2030-03-10_09-05-00.mp4"),
                               indexDir + QStringLiteral("2030-02.db"),
                               logDir + QStringLiteral("/tavex-ai-lumentrac.log.1")};
    for (const QString &file : files)
        makeOldFile(file);
    makeOldFile(outside + QStringLiteral("/letter.txt"));
    QVERIFY(QFile::link(outside + QStringLiteral("/letter.txt"), day + QStringLiteral("/letter")));
    QVERIFY(QFile::link(outside, QFileInfo(day).absolutePath() + QStringLiteral("/Documents")));

    auto tracker = makeTracker();

    for (const QString &directory : directories)
        QCOMPARE(modeOf(directory), 0700);
    for (const QString &file : files)
        QCOMPARE(modeOf(file), 0600);
    QCOMPARE(modeOf(outside), 0755);
    QCOMPARE(modeOf(outside + QStringLiteral("/letter.txt")), 0644);
    QVERIFY(QFileInfo(day + QStringLiteral("/letter")).isSymLink());
    QVERIFY(QFileInfo(QFileInfo(day).absolutePath() + QStringLiteral("/Documents")).isSymLink());
}

void TestPrivateHistory::testRecordingTrimRecoveryAndDeleteAllLeaveNothingReadable()
{
    // Segment A: 60 frames before the last hour, 40 inside it; B opens with
    // the 101st frame.
    auto tracker = makeTracker();
    auto handler = std::make_unique<DataHandler>(*tracker);
    captureFrames(*tracker, 60);
    const QString segmentA = dayDir(m_clock.now.date()) + QLatin1Char('/') + allRows().last().videoName;
    const QString firstPng = segmentA + QStringLiteral("_001.png");
    QVERIFY(QFileInfo::exists(firstPng));
    verifyNothingReadableByOthers(QStringLiteral("recording"));

    m_clock.now = QDateTime(QDate(2030, 3, 14), QTime(9, 40, 0));
    captureFrames(*tracker, 41, 60);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(segmentA) && !QFileInfo::exists(firstPng), 60000);
    verifyNothingReadableByOthers(QStringLiteral("segment written"));

    // The month file's journal takes the file's mode.
    {
        const QString monthFile = frameIndexDirectoryPath() + QStringLiteral("2030-03.db");
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(monthFile).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, &sqlite3_close);
        QCOMPARE(sqlite3_exec(db.get(), "BEGIN; INSERT INTO screenshots (video_name, frame_index_of_video, frame_index_of_day, "
                                              "real_time) VALUES ('journal', 0, 0, 0);", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        QCOMPARE(modeOf(monthFile + QStringLiteral("-journal")), 0600);
        QCOMPARE(sqlite3_exec(db.get(), "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The vector store keeps its WAL files while it is connected.
    const QString vectors = QString::fromStdString(vectordbstandin::defaultDirectory()) + QStringLiteral("/vectors.db");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(vectors + QStringLiteral("-wal")), 30000);
    QVERIFY(QFileInfo::exists(vectors + QStringLiteral("-shm")));

    // The trim writes a copy and moves the segment aside through a backup.
    m_clock.now = QDateTime(QDate(2030, 3, 14), QTime(10, 30, 0));
    QVERIFY(handler->deleteUserData(TimeRange::LastHour));
    QCOMPARE(indicesOf(decodeAll(segmentA)).size(), 60);
    verifyNothingReadableByOthers(QStringLiteral("trim"));

    // A run that ended before its frames were encoded left these copies,
    // and their rows.
    handler.reset();
    tracker.reset();
    const QDateTime crashed(QDate(2030, 3, 14), QTime(10, 45, 0));
    const QString leftover = dayDir(crashed.date()) + QLatin1Char('/') + segmentNameAt(crashed);
    for (int index = 1; index <= 3; ++index) {
        QVERIFY(solidImage(indexColour(index), Environment::frameSize())
                    .save(leftover + QStringLiteral("_%1.png").arg(index, 3, 10, QLatin1Char('0'))));
        storeRow(segmentNameAt(crashed), uint(index), m_env.xtermDesktop());
    }
    tracker = makeTracker();
    handler = std::make_unique<DataHandler>(*tracker);
    QCOMPARE(indicesOf(decodeAll(leftover)), QVector<int>({1, 2, 3}));
    verifyNothingReadableByOthers(QStringLiteral("start-up recovery"));

    QVERIFY(handler->deleteUserData(TimeRange::All));
    m_clock.now = QDateTime(QDate(2030, 3, 15), QTime(8, 0, 0));
    captureFrames(*tracker, 3, 10);
    const QString again = dayDir(m_clock.now.date()) + QLatin1Char('/') + allRows().first().videoName;
    QVERIFY(QFileInfo::exists(again + QStringLiteral("_003.png")));
    handler.reset();
    tracker.reset();
    QVERIFY(QFileInfo::exists(again));

    QStringList kinds;
    for (const QString &root : historyRoots()) {
        for (const QString &path : entriesBelow(root).keys())
            kinds.append(QFileInfo(path).fileName());
    }
    for (const QString &expected : {QFileInfo(again).fileName(), QStringLiteral("2030-03.db"),
                                    QStringLiteral("vectors.db"), QStringLiteral("tavex-ai-lumentrac.log")})
        QVERIFY2(kinds.contains(expected), qPrintable(expected));
    verifyNothingReadableByOthers(QStringLiteral("delete all and recording again"));
}

QTEST_MAIN(TestPrivateHistory)
#include "tst_privatehistory.moc"
