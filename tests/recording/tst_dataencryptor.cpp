#include "dataencryptor.h"
#include "lokrdclient.h"
#include "storageroot.h"

#include <lokradm_testcontrol.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Collects the warnings logged while it lives.
class WarningCapture
{
public:
    WarningCapture()
    {
        s_warnings.clear();
        m_previous = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList warnings() const { return s_warnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            s_warnings << message;
    }
    static QStringList s_warnings;
    QtMessageHandler m_previous = nullptr;
};
QStringList WarningCapture::s_warnings;

const QString boxName = QStringLiteral("tavex-ai-lumentrac");

} // namespace

// The box decision with the box-tool stand-in, which logs each run's
// arguments and exits as the environment says.
class TestDataEncryptor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void testBoxDecision_data();
    void testBoxDecision();
    void testMissingToolRunsNothing();
    void testHungToolIsStoppedAndCountsAsFailure();
    void testToolThatCannotStartFails();
    void testToolOperationsPassTheirArguments_data();
    void testToolOperationsPassTheirArguments();
    void testProcessWideDecisionIsTakenOnce();

    void testStorageRootFollowsTheBoxDecision_data();
    void testStorageRootFollowsTheBoxDecision();
    void testMovedCacheMovesOnlyTheScreenshots();

private:
    QStringList toolCalls() const;
    std::string toolPath() const { return LokradmTestControl::toolPath().toStdString(); }

    QTemporaryDir m_dir;
    QString m_log;
};

void TestDataEncryptor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(LokradmTestControl::toolPath()));
    // The box directory is removed between scenarios: never the real one.
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home/.cache"))));
    m_log = m_dir.filePath(QStringLiteral("lokrd.log"));
    qputenv("LOKRD_STANDIN_LOG", QFile::encodeName(m_log));
}

void TestDataEncryptor::init()
{
    QFile::remove(m_log);
    QDir(QDir::homePath() + QStringLiteral("/.box")).removeRecursively();
    for (const char *name : {"LOKRD_STANDIN_EXIT_INFO", "LOKRD_STANDIN_EXIT_CREATE", "LOKRD_STANDIN_EXIT_UPGRADE",
                             "LOKRD_STANDIN_EXIT_MOUNT", "LOKRD_STANDIN_EXIT_UMOUNT", "LOKRD_STANDIN_HANG",
                             "LOKRD_STANDIN_UPGRADE_MKDIR"})
        qunsetenv(name);
    LokradmTestControl::setBoxEnabled(false);
}

QStringList TestDataEncryptor::toolCalls() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestDataEncryptor::testBoxDecision_data()
{
    QTest::addColumn<bool>("supported");
    QTest::addColumn<int>("infoExit");
    QTest::addColumn<int>("createExit");
    QTest::addColumn<int>("upgradeExit");
    QTest::addColumn<bool>("upgradeOpensBox");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<bool>("mounted");

    const QString info = QStringLiteral("-i ") + boxName;
    const QString create = QStringLiteral("-c ") + boxName;
    const QString upgrade = QStringLiteral("--upgrade");
    const QString createFailed = QStringLiteral("SafeBox failed to create, running without safebox");

    QTest::newRow("boxes not supported") << false << 0 << 0 << 0 << true << QStringList()
                                         << QStringList{QStringLiteral("safebox not supported in this system. running with no encryption.")}
                                         << false;
    QTest::newRow("box present") << true << 0 << 1 << 0 << true << QStringList{info, upgrade} << QStringList() << true;
    QTest::newRow("box created") << true << 1 << 0 << 0 << true << QStringList{info, create, upgrade} << QStringList() << true;
    QTest::newRow("box neither found nor created") << true << 1 << 1 << 0 << true << QStringList{info, create}
                                                   << QStringList{createFailed} << false;
    QTest::newRow("upgrade fails") << true << 0 << 0 << 1 << true << QStringList{info, upgrade} << QStringList() << false;
    QTest::newRow("upgrade succeeds without a box directory")
        << true << 0 << 0 << 0 << false << QStringList{info, upgrade}
        << QStringList{QStringLiteral("SafeBox directory is not usable, running without safebox: ") + boxDirectoryPath()} << false;
}

void TestDataEncryptor::testBoxDecision()
{
    QFETCH(bool, supported);
    QFETCH(int, infoExit);
    QFETCH(int, createExit);
    QFETCH(int, upgradeExit);
    QFETCH(bool, upgradeOpensBox);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, warnings);
    QFETCH(bool, mounted);

    LokradmTestControl::setBoxEnabled(supported);
    qputenv("LOKRD_STANDIN_EXIT_INFO", QByteArray::number(infoExit));
    qputenv("LOKRD_STANDIN_EXIT_CREATE", QByteArray::number(createExit));
    qputenv("LOKRD_STANDIN_EXIT_UPGRADE", QByteArray::number(upgradeExit));
    if (upgradeOpensBox)
        qputenv("LOKRD_STANDIN_UPGRADE_MKDIR", QFile::encodeName(boxDirectoryPath()));

    WarningCapture capture;
    DataEncryptor encryptor{LokrdClient(toolPath())};
    QCOMPARE(toolCalls(), calls);
    QCOMPARE(capture.warnings(), warnings);
    QCOMPARE(encryptor.isSafeDirectoryMounted(), mounted);
}

void TestDataEncryptor::testMissingToolRunsNothing()
{
    LokradmTestControl::setBoxEnabled(true);
    const std::string missing = m_dir.filePath(QStringLiteral("no-such-tool")).toStdString();
    LokrdClient client(missing);
    QVERIFY(!client.isLokrdInstalled());

    WarningCapture capture;
    DataEncryptor encryptor{LokrdClient(missing)};
    QCOMPARE(capture.warnings(), QStringList{QStringLiteral("SafeBox failed to create, running without safebox")});
    QVERIFY(!encryptor.isSafeDirectoryMounted());
}

void TestDataEncryptor::testHungToolIsStoppedAndCountsAsFailure()
{
    qputenv("LOKRD_STANDIN_HANG", "30");
    LokrdClient client(toolPath(), std::chrono::milliseconds(300));

    WarningCapture capture;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.getBoxInfo(boxName.toStdString()));
    QVERIFY2(timer.elapsed() < 10000, "the hung tool was waited for");
    QCOMPARE(capture.warnings().size(), 1);
    QVERIFY(capture.warnings().front().startsWith(QStringLiteral("box tool did not finish in time")));
}

void TestDataEncryptor::testToolThatCannotStartFails()
{
    const QString plainFile = m_dir.filePath(QStringLiteral("not-a-program"));
    QFile file(plainFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no program\n");
    file.close();

    LokrdClient client(plainFile.toStdString());
    QVERIFY(client.isLokrdInstalled());
    WarningCapture capture;
    QVERIFY(!client.upgradeBox());
    QCOMPARE(capture.warnings().size(), 1);
    QVERIFY(capture.warnings().front().startsWith(QStringLiteral("box tool could not be started")));
}

void TestDataEncryptor::testToolOperationsPassTheirArguments_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("exitVariable");
    QTest::addColumn<QString>("arguments");

    QTest::newRow("info") << "info" << QByteArray("LOKRD_STANDIN_EXIT_INFO") << "-i box";
    QTest::newRow("create, second text not passed") << "create" << QByteArray("LOKRD_STANDIN_EXIT_CREATE") << "-c box";
    QTest::newRow("upgrade") << "upgrade" << QByteArray("LOKRD_STANDIN_EXIT_UPGRADE") << "--upgrade";
    QTest::newRow("mount, second text not passed") << "mount" << QByteArray("LOKRD_STANDIN_EXIT_MOUNT") << "-m box";
    QTest::newRow("unmount") << "umount" << QByteArray("LOKRD_STANDIN_EXIT_UMOUNT") << "-t box";
}

void TestDataEncryptor::testToolOperationsPassTheirArguments()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, exitVariable);
    QFETCH(QString, arguments);

    const LokrdClient client(toolPath());
    const auto run = [&] {
        if (operation == QLatin1String("info"))
            return client.getBoxInfo("box");
        if (operation == QLatin1String("create"))
            return client.createBox("box", "secret");
        if (operation == QLatin1String("upgrade"))
            return client.upgradeBox();
        if (operation == QLatin1String("mount"))
            return client.mountBox("box", "secret");
        return client.umountBox("box");
    };
    QVERIFY(run());
    qputenv(exitVariable.constData(), "3");
    QVERIFY(!run());
    QCOMPARE(toolCalls(), QStringList({arguments, arguments}));
}

void TestDataEncryptor::testProcessWideDecisionIsTakenOnce()
{
    WarningCapture capture;
    DataEncryptor *first = DataEncryptor::getInstance();
    QVERIFY(first);
    LokradmTestControl::setBoxEnabled(true);
    QCOMPARE(DataEncryptor::getInstance(), first);
    QCOMPARE(capture.warnings(), QStringList{QStringLiteral("safebox not supported in this system. running with no encryption.")});
    QVERIFY(!first->isSafeDirectoryMounted());
    QCOMPARE(screenshotRootPath(), screenshotRootPath(false));
    QCOMPARE(frameIndexDirectoryPath(), frameIndexDirectoryPath(false));
}

void TestDataEncryptor::testStorageRootFollowsTheBoxDecision_data()
{
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<QString>("screenshots");
    QTest::addColumn<QString>("frameIndex");

    const QString home = QDir::homePath();
    QTest::newRow("box") << true << home + "/.box/tavex-ai-lumentrac/screenshots/"
                         << home + "/.box/tavex-ai-lumentrac/traditional_database/";
    QTest::newRow("cache") << false << home + "/.cache/tavex-ai-lumentrac/screenshots/"
                           << home + "/.cache/tavex-ai-lumentrac/traditional_database/";
}

void TestDataEncryptor::testStorageRootFollowsTheBoxDecision()
{
    QFETCH(bool, mounted);
    QFETCH(QString, screenshots);
    QFETCH(QString, frameIndex);

    QCOMPARE(screenshotRootPath(mounted), screenshots);
    QCOMPARE(frameIndexDirectoryPath(mounted), frameIndex);
}

void TestDataEncryptor::testMovedCacheMovesOnlyTheScreenshots()
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    const QString moved = m_dir.filePath(QStringLiteral("moved-cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(moved));
    const QString screenshots = screenshotRootPath(false);
    const QString frameIndex = frameIndexDirectoryPath(false);
    qputenv("XDG_CACHE_HOME", saved);

    QCOMPARE(screenshots, moved + QStringLiteral("/tavex-ai-lumentrac/screenshots/"));
    QCOMPARE(frameIndex, QDir::homePath() + QStringLiteral("/.cache/tavex-ai-lumentrac/traditional_database/"));
}

QTEST_GUILESS_MAIN(TestDataEncryptor)
#include "tst_dataencryptor.moc"
