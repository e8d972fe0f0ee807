#include "dataencryptor.h"
#include "screenshotdirectory.h"
#include "storageroot.h"

#include <lokradm_testcontrol.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <memory>

class TestScreenshotDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void testDayDirectoryFollowsTheBoxDecision();
    void testLatestDayDirectory_data();
    void testLatestDayDirectory();
    void testLatestDayOfMissingRootWarns();
    void testDirectorySizeCountsOnlyTheStoresFiles();
    void testDirectorySizeOfMissingDirectoryIsZero();
    void testStorageSizeIsTheSizeBelowTheRoot();

private:
    static void writeFile(const QString &path, qint64 size);
    QTemporaryDir m_home;
    std::unique_ptr<DataEncryptor> m_box;
};

void TestScreenshotDirectory::writeFile(const QString &path, qint64 size)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(QByteArray(static_cast<int>(size), 'x')), size);
}

void TestScreenshotDirectory::initTestCase()
{
    // The store is written to: never the real one.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".cache"))));
    // A process-wide decision without the box, and one instance whose box
    // the tool stand-in opened.
    LokradmTestControl::setBoxEnabled(false);
    QVERIFY(!DataEncryptor::getInstance()->isSafeDirectoryMounted());
    LokradmTestControl::setBoxEnabled(true);
    qputenv("LOKRD_STANDIN_UPGRADE_MKDIR", QFile::encodeName(boxDirectoryPath()));
    m_box = std::make_unique<DataEncryptor>(LokrdClient(LokradmTestControl::toolPath().toStdString()));
    QVERIFY(m_box->isSafeDirectoryMounted());
    LokradmTestControl::setBoxEnabled(false);
}

void TestScreenshotDirectory::testDayDirectoryFollowsTheBoxDecision()
{
    const QDate date(2024, 5, 1);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const ScreenshotDirectory plain(DataEncryptor::getInstance());
    QVERIFY(!plain.hasEncryption());
    QCOMPARE(plain.getScreenshotDirByDate(date), cache + QStringLiteral("/tavex-ai-lumentrac/screenshots/2024-05/2024-05-01"));
    QVERIFY(!QFileInfo::exists(cache + QStringLiteral("/tavex-ai-lumentrac")));

    const ScreenshotDirectory boxed(m_box.get());
    QVERIFY(boxed.hasEncryption());
    QCOMPARE(boxed.getScreenshotDirByDate(date),
             QDir::homePath() + QStringLiteral("/.box/tavex-ai-lumentrac/screenshots/2024-05/2024-05-01"));
    QCOMPARE(boxed.getVideoStorageDir(), boxed.getScreenshotDirByDate(QDate::currentDate()));
}

void TestScreenshotDirectory::testLatestDayDirectory_data()
{
    QTest::addColumn<QStringList>("directories");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");

    QTest::newRow("newest month, newest day")
        << QStringList{"2024-12/2024-12-31", "2025-01/2025-01-02", "2025-01/2025-01-10"} << QStringList()
        << "2025-01/2025-01-10" << "";
    QTest::newRow("empty newest month hides older days")
        << QStringList{"2024-12/2024-12-05", "2025-01"} << QStringList() << ""
        << "No date folders found in the latest month.";
    QTest::newRow("no month") << QStringList() << QStringList{"2025-01"} << "" << "No month folders found.";
    QTest::newRow("stray names are not months or days")
        << QStringList{"backup/2099-01-01", "2025-13/2025-13-01", "zz", ".2099-01", "2025-01/2025-01-03",
                       "2025-01/notes", "2025-01/2025-01-32", "2025-01/2025-01-04x"}
        << QStringList{"2025-02", "2025-01/2025-01-09"} << "2025-01/2025-01-03" << "";
    QTest::newRow("only stray months") << QStringList{"backup/2025-01-01", "latest"} << QStringList() << ""
                                       << "No month folders found.";
}

void TestScreenshotDirectory::testLatestDayDirectory()
{
    QFETCH(QStringList, directories);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QFETCH(QString, warning);

    QTemporaryDir root;
    for (const QString &directory : directories)
        QVERIFY(QDir(root.path()).mkpath(directory));
    for (const QString &file : files)
        writeFile(root.filePath(file), 1);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    const QString latest = ScreenshotDirectory::findLatestFolder(root.path());
    if (expected.isEmpty())
        QVERIFY(latest.isNull());
    else
        QCOMPARE(latest, QDir(root.path()).absoluteFilePath(expected));
}

void TestScreenshotDirectory::testLatestDayOfMissingRootWarns()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("screenshots/"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("screenshots directory does not exist: ") + root));
    QVERIFY(ScreenshotDirectory::findLatestFolder(root).isNull());
}

void TestScreenshotDirectory::testDirectorySizeCountsOnlyTheStoresFiles()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("screenshots"));
    writeFile(root + QStringLiteral("/2025-01/2025-01-02/2025-01-02_10-00-00.mp4"), 1000);
    writeFile(root + QStringLiteral("/2025-01/2025-01-02/2025-01-02_10-00-00.mp4_001.png"), 200);
    writeFile(root + QStringLiteral("/2025-01/2025-01-03/2025-01-03_09-00-00.mp4"), 30);
    writeFile(root + QStringLiteral("/2025-01/2025-01-03/.hidden"), 5000);
    writeFile(root + QStringLiteral("/.trash/old.mp4"), 7000);
    writeFile(dir.filePath(QStringLiteral("outside/big")), 9000);
    // Links below the root are not followed: neither a loop back up nor a
    // file or directory outside the store is counted.
    QVERIFY(QFile::link(QStringLiteral(".."), root + QStringLiteral("/2025-01/loop")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside")), root + QStringLiteral("/2025-01/2025-01-03/outside")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside/big")), root + QStringLiteral("/2025-01/2025-01-03/big")));

    QCOMPARE(ScreenshotDirectory::getDirectorySize(root), qint64(1230));
    // The root itself may be a link.
    const QString linkedRoot = dir.filePath(QStringLiteral("linked"));
    QVERIFY(QFile::link(root, linkedRoot));
    QCOMPARE(ScreenshotDirectory::getDirectorySize(linkedRoot), qint64(1230));
}

void TestScreenshotDirectory::testDirectorySizeOfMissingDirectoryIsZero()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Directory does not exist: ") + missing));
    QCOMPARE(ScreenshotDirectory::getDirectorySize(missing), qint64(0));
}

void TestScreenshotDirectory::testStorageSizeIsTheSizeBelowTheRoot()
{
    const ScreenshotDirectory plain(DataEncryptor::getInstance());
    const QString root = screenshotRootPath(false);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Directory does not exist: ") + root));
    QCOMPARE(plain.getScreenshotsStorageSize(), qint64(0));

    writeFile(plain.getScreenshotDirByDate(QDate(2024, 5, 1)) + QStringLiteral("/2024-05-01_10-00-00.mp4"), 4096);
    writeFile(plain.getVideoStorageDir() + QStringLiteral("/a.mp4_001.png"), 100);
    QCOMPARE(plain.getScreenshotsStorageSize(), qint64(4196));

    const ScreenshotDirectory boxed(m_box.get());
    writeFile(boxed.getVideoStorageDir() + QStringLiteral("/b.mp4"), 7);
    QCOMPARE(boxed.getScreenshotsStorageSize(), qint64(7));
    QCOMPARE(plain.getScreenshotsStorageSize(), qint64(4196));
}

QTEST_GUILESS_MAIN(TestScreenshotDirectory)
#include "tst_screenshotdirectory.moc"
