#include "appinfohelper.h"
#include "fifofixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <string>

namespace {

std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace

// A package database, programs and desktop files in a temporary directory:
// each package of the list files below owns its program and its desktop
// files, and the fixture's bin directory comes first in PATH (GIO refuses a
// desktop file whose program it cannot find).
class TestAppInfoHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void testCmdlineFromProcEntry_data();
    void testCmdlineFromProcEntry();
    void testUnreadableProcEntryWarns();
    void testFifoInPlaceOfAFileDoesNotBlock_data();
    void testFifoInPlaceOfAFileDoesNotBlock();

    void testFullCommandLine_data();
    void testFullCommandLine();

    void testPackageOfFile_data();
    void testPackageOfFile();
    void testDesktopFilesOfPackageInListOrder();

    void testDesktopFileFromCmdline_data();
    void testDesktopFileFromCmdline();
    void testEmptyCmdlineGivesEmptyResult();
    void testHiddenOnlyResultIsCachedForTheRun();
    void testUnresolvedCmdlineIsSearchedAgainAfterItsLifetime();

    void testRealXtermResolvesToItsDesktopFile();

private:
    QString path(const QString &relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    QString expand(QString text) const { return text.replace(QLatin1Char('@'), m_dir.path()); }
    void writeFile(const QString &relative, const QByteArray &content) const;
    void writeProgram(const QString &relative) const;
    void writeDesktopFile(const QString &relative, const QString &exec, bool hidden = false) const;
    void writeList(const QString &package, const QStringList &lines) const;
    AppInfoHelper fixtureHelper() const;

    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};

void TestAppInfoHelper::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString file = path(relative);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(content), qint64(content.size()));
}

void TestAppInfoHelper::writeProgram(const QString &relative) const
{
    writeFile(relative, "#!/bin/sh\nexit 0\n");
    QVERIFY(QFile::setPermissions(path(relative), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
}

void TestAppInfoHelper::writeDesktopFile(const QString &relative, const QString &exec, bool hidden) const
{
    QByteArray content = "[Desktop Entry]\nType=Application\nName=Fixture\nExec=" + expand(exec).toUtf8() + "\n";
    if (hidden)
        content += "NoDisplay=true\n";
    writeFile(relative, content);
}

void TestAppInfoHelper::writeList(const QString &package, const QStringList &lines) const
{
    QByteArray content;
    for (const QString &line : lines)
        content += expand(line).toUtf8() + '\n';
    writeFile(QStringLiteral("info/") + package + QStringLiteral(".list"), content);
}

AppInfoHelper TestAppInfoHelper::fixtureHelper() const
{
    return AppInfoHelper(toStd(path(QStringLiteral("proc"))), toStd(path(QStringLiteral("info"))));
}

void TestAppInfoHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(!m_dir.path().contains(QLatin1Char(' ')));
    m_savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(path(QStringLiteral("bin"))) + ":" + m_savedPath);

    for (const char *program : {"plainapp", "twoapp", "twoother", "hiddenapp", "hiddencache", "autoapp", "autoother",
                                "matcha", "matchb", "matchc", "fakepython3", "libtoolapp", "unknownapp",
                                "unknownlater", "multiapp", "fifoapp"})
        writeProgram(QStringLiteral("bin/") + QLatin1String(program));
    for (const char *program : {"real/linkapp-real", "real/unlisted", "real/abs-real", "opt/My App/app"})
        writeProgram(QLatin1String(program));
    writeFile(QStringLiteral("opt/app/main.py"), "print()\n");
    writeFile(QStringLiteral("opt/My App/main.py"), "print()\n");
    QVERIFY(QFile::link(QStringLiteral("../real/linkapp-real"), path(QStringLiteral("bin/linkapp"))));
    QVERIFY(QFile::link(QStringLiteral("../real/unlisted"), path(QStringLiteral("bin/linkonly"))));
    QVERIFY(QFile::link(path(QStringLiteral("real/abs-real")), path(QStringLiteral("bin/abslink"))));

    writeDesktopFile(QStringLiteral("apps/plain.desktop"), QStringLiteral("plainapp %U"));
    writeList(QStringLiteral("plain"), {QStringLiteral("@/bin/plainapp"), QStringLiteral("@/apps/plain.desktop")});

    writeDesktopFile(QStringLiteral("apps/two-hidden.desktop"), QStringLiteral("twoapp"), true);
    writeDesktopFile(QStringLiteral("apps/two-visible.desktop"), QStringLiteral("twoother"));
    writeList(QStringLiteral("twoentries"), {QStringLiteral("@/bin/twoapp"), QStringLiteral("@/apps/two-hidden.desktop"),
                                             QStringLiteral("@/apps/two-visible.desktop")});

    writeDesktopFile(QStringLiteral("apps/hidden.desktop"), QStringLiteral("hiddenapp"), true);
    writeList(QStringLiteral("hiddenonly"), {QStringLiteral("@/bin/hiddenapp"), QStringLiteral("@/apps/hidden.desktop")});
    writeDesktopFile(QStringLiteral("apps/hiddencache.desktop"), QStringLiteral("hiddencache"), true);
    writeList(QStringLiteral("hiddencache"), {QStringLiteral("@/bin/hiddencache"), QStringLiteral("@/apps/hiddencache.desktop")});

    writeDesktopFile(QStringLiteral("etc/xdg/autostart/auto.desktop"), QStringLiteral("autoapp"), true);
    writeDesktopFile(QStringLiteral("apps/auto-other.desktop"), QStringLiteral("autoother"));
    writeList(QStringLiteral("autostart"), {QStringLiteral("@/bin/autoapp"), QStringLiteral("@/etc/xdg/autostart/auto.desktop"),
                                            QStringLiteral("@/apps/auto-other.desktop")});

    writeDesktopFile(QStringLiteral("apps/match-a.desktop"), QStringLiteral("matcha"));
    writeDesktopFile(QStringLiteral("apps/match-b.desktop"), QStringLiteral("matchb --flag"));
    writeDesktopFile(QStringLiteral("apps/match-c.desktop"), QStringLiteral("matchc"));
    writeList(QStringLiteral("exactmatch"), {QStringLiteral("@/bin/matchb"), QStringLiteral("@/apps/match-a.desktop"),
                                             QStringLiteral("@/apps/match-b.desktop"), QStringLiteral("@/apps/match-c.desktop")});

    // Never read: the Windows rule takes the package's first desktop file as it is.
    writeList(QStringLiteral("winapp"), {QStringLiteral("@/wine/drive_c/Program Files/App/app.exe"),
                                         QStringLiteral("@/apps/winapp.desktop")});

    writeDesktopFile(QStringLiteral("apps/pyapp.desktop"), QStringLiteral("fakepython3 @/opt/app/main.py"));
    writeList(QStringLiteral("pyapp"), {QStringLiteral("@/opt/app/main.py"), QStringLiteral("@/apps/pyapp.desktop")});

    writeDesktopFile(QStringLiteral("apps/libtool.desktop"), QStringLiteral("libtoolapp"));
    writeList(QStringLiteral("libfixture"), {QStringLiteral("@/bin/libtoolapp"), QStringLiteral("@/apps/libtool.desktop")});

    writeDesktopFile(QStringLiteral("apps/blank.desktop"), QStringLiteral("\"@/opt/My App/app\""));
    writeList(QStringLiteral("blankapp"), {QStringLiteral("@/opt/My App/app"), QStringLiteral("@/opt/My App/main.py"),
                                           QStringLiteral("@/apps/blank.desktop")});

    writeDesktopFile(QStringLiteral("apps/link.desktop"), QStringLiteral("linkapp"));
    writeList(QStringLiteral("linkpkg"), {QStringLiteral("@/real/linkapp-real"), QStringLiteral("@/apps/link.desktop")});
    writeDesktopFile(QStringLiteral("apps/linkself.desktop"), QStringLiteral("linkonly"));
    writeList(QStringLiteral("linkself"), {QStringLiteral("@/bin/linkonly"), QStringLiteral("@/apps/linkself.desktop")});
    writeDesktopFile(QStringLiteral("apps/abs.desktop"), QStringLiteral("abslink"));
    writeList(QStringLiteral("abspkg"), {QStringLiteral("@/real/abs-real"), QStringLiteral("@/apps/abs.desktop")});
    // The link itself is listed too, by a later package than its target's.
    writeList(QStringLiteral("zz-abslinkowner"), {QStringLiteral("@/bin/abslink")});

    writeDesktopFile(QStringLiteral("apps/fifo-real.desktop"), QStringLiteral("fifoapp"));
    writeList(QStringLiteral("fifoapp"), {QStringLiteral("@/bin/fifoapp"), QStringLiteral("@/apps/fifo.desktop"),
                                          QStringLiteral("@/apps/fifo-real.desktop")});

    writeList(QStringLiteral("multi:amd64"), {QStringLiteral("@/bin/multiapp")});
    writeFile(QStringLiteral("info/plain.md5sums"), expand(QStringLiteral("@/bin/unknownapp\n")).toUtf8());
}

void TestAppInfoHelper::cleanupTestCase()
{
    qputenv("PATH", m_savedPath);
}

void TestAppInfoHelper::testCmdlineFromProcEntry_data()
{
    QTest::addColumn<uint>("pid");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("arguments separated by NUL") << 4242u << QByteArray("a\0b\0", 4) << QStringLiteral("a b");
    QTest::newRow("one argument") << 4243u << QByteArray("/usr/bin/app\0", 13) << QStringLiteral("/usr/bin/app");
    QTest::newRow("kernel thread") << 4244u << QByteArray() << QString();
    QTest::newRow("process id 0 is not read") << 0u << QByteArray("zero\0", 5) << QString();
}

void TestAppInfoHelper::testCmdlineFromProcEntry()
{
    QFETCH(uint, pid);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    writeFile(QStringLiteral("proc/%1/cmdline").arg(pid), content);
    AppInfoHelper helper = fixtureHelper();
    QCOMPARE(QString::fromStdString(helper.getCmdlineFromPid(pid)), expected);
}

void TestAppInfoHelper::testUnreadableProcEntryWarns()
{
    AppInfoHelper helper = fixtureHelper();
    QTest::ignoreMessage(QtWarningMsg, "cmdlineFile open failed! 777");
    QCOMPARE(helper.getCmdlineFromPid(777), std::string());
}

void TestAppInfoHelper::testFifoInPlaceOfAFileDoesNotBlock_data()
{
    QTest::addColumn<QString>("fifo");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("expected");

    // The command line of process 4300 is asked for by its process id.
    QTest::newRow("process command line") << "proc/4300/cmdline" << "" << "";
    // The package's first desktop file is a FIFO; its second one is used.
    QTest::newRow("desktop file") << "apps/fifo.desktop" << "fifoapp" << "@/apps/fifo-real.desktop";
}

void TestAppInfoHelper::testFifoInPlaceOfAFileDoesNotBlock()
{
    QFETCH(QString, fifo);
    QFETCH(QString, cmd);
    QFETCH(QString, expected);

    QVERIFY(QDir().mkpath(QFileInfo(path(fifo)).path()));
    QVERIFY(fifofixture::makeFifo(path(fifo)));
    AppInfoHelper helper = fixtureHelper();
    std::string answer = "not answered";
    QVERIFY(fifofixture::returnsWithoutWriter(path(fifo), [&] {
        answer = cmd.isEmpty() ? helper.getCmdlineFromPid(4300) : helper.getDesktopFileFromCmdline(toStd(cmd));
    }));
    QCOMPARE(QString::fromStdString(answer), expand(expected));
}

void TestAppInfoHelper::testFullCommandLine_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dot slash searched in PATH") << "./plainapp --x" << "@/bin/plainapp";
    QTest::newRow("existing absolute program kept") << "@/bin/plainapp ./bar" << "@/bin/plainapp";
    QTest::newRow("field code dropped") << "plainapp %U" << "@/bin/plainapp";
    QTest::newRow("only a field code") << "%U" << "";
    QTest::newRow("python script") << "@/bin/fakepython3 @/opt/app/main.py --x" << "@/opt/app/main.py";
    QTest::newRow("lone python") << "@/bin/fakepython3" << "";
    QTest::newRow("program path with a blank") << "@/opt/My App/app --x" << "@/opt/My App/app";
    QTest::newRow("python script path with a blank") << "fakepython3 @/opt/My App/main.py" << "@/opt/My App/main.py";
    QTest::newRow("directory prefix is no program") << "@/opt/My App --x" << "";
    QTest::newRow("unknown program") << "nosuchprogram --x" << "";
    QTest::newRow("5000 characters") << QString(5000, QLatin1Char('a')) << "";
    QTest::newRow("5000 characters of path") << QStringLiteral("/a").repeated(2500) << "";
}

void TestAppInfoHelper::testFullCommandLine()
{
    QFETCH(QString, cmd);
    QFETCH(QString, expected);

    AppInfoHelper helper = fixtureHelper();
    QCOMPARE(QString::fromStdString(helper.getFullCommandLine(toStd(expand(cmd)))), expand(expected));
}

void TestAppInfoHelper::testPackageOfFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole line") << "@/bin/plainapp" << "plain";
    QTest::newRow("list file named lib...") << "@/bin/libtoolapp" << "libfixture";
    QTest::newRow("multi-architecture name") << "@/bin/multiapp" << "multi:amd64";
    QTest::newRow("Windows program inside a line") << "Program Files/App/app.exe" << "winapp";
    QTest::newRow("part of a line is no match") << "@/bin/plain" << "";
    QTest::newRow("relative link by its target") << "@/bin/linkapp" << "linkpkg";
    QTest::newRow("absolute link by its target first") << "@/bin/abslink" << "abspkg";
    QTest::newRow("link by its own path") << "@/bin/linkonly" << "linkself";
    QTest::newRow("only list files count") << "@/bin/unknownapp" << "";
    QTest::newRow("nothing") << "" << "";
}

void TestAppInfoHelper::testPackageOfFile()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    AppInfoHelper helper = fixtureHelper();
    QCOMPARE(QString::fromStdString(helper.findDebPackageForFile(toStd(expand(file)))), expected);
}

void TestAppInfoHelper::testDesktopFilesOfPackageInListOrder()
{
    AppInfoHelper helper = fixtureHelper();
    const std::vector<std::string> expected{toStd(path(QStringLiteral("apps/match-a.desktop"))),
                                            toStd(path(QStringLiteral("apps/match-b.desktop"))),
                                            toStd(path(QStringLiteral("apps/match-c.desktop")))};
    QCOMPARE(helper.getDesktopFileFromDebPackage("exactmatch"), expected);
    QVERIFY(helper.getDesktopFileFromDebPackage("no-such-package").empty());
    QVERIFY(helper.getDesktopFileFromDebPackage("").empty());
}

void TestAppInfoHelper::testDesktopFileFromCmdline_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("expected");

    QTest::newRow("program from PATH") << "plainapp --x" << "@/apps/plain.desktop";
    QTest::newRow("dot slash") << "./plainapp --x" << "@/apps/plain.desktop";
    QTest::newRow("absolute program") << "@/bin/plainapp ./bar" << "@/apps/plain.desktop";
    QTest::newRow("hidden first, visible last") << "twoapp" << "@/apps/two-visible.desktop";
    QTest::newRow("only hidden") << "hiddenapp" << "";
    QTest::newRow("hidden autostart entry that matches") << "autoapp" << "@/etc/xdg/autostart/auto.desktop";
    QTest::newRow("first exact Exec match") << "matchb" << "@/apps/match-b.desktop";
    QTest::newRow("Windows program") << "C:\\Program Files\\App\\app.exe" << "@/apps/winapp.desktop";
    QTest::newRow("python script") << "@/bin/fakepython3 @/opt/app/main.py --x" << "@/apps/pyapp.desktop";
    QTest::newRow("lone python") << "@/bin/fakepython3" << "";
    QTest::newRow("package named lib...") << "libtoolapp" << "@/apps/libtool.desktop";
    QTest::newRow("program path with a blank") << "@/opt/My App/app --x" << "@/apps/blank.desktop";
    QTest::newRow("python script path with a blank") << "fakepython3 @/opt/My App/main.py" << "@/apps/blank.desktop";
    QTest::newRow("relative link") << "linkapp" << "@/apps/link.desktop";
    QTest::newRow("link owned itself") << "linkonly" << "@/apps/linkself.desktop";
    QTest::newRow("absolute link") << "abslink" << "@/apps/abs.desktop";
    QTest::newRow("volume applet") << "/usr/bin/vemo-volume-control-applet-qt --x"
                                   << "/etc/xdg/autostart/vemo-volume-control-applet.desktop";
    QTest::newRow("file manager") << "/usr/bin/tulvo" << "/usr/share/applications/tulvo.desktop";
    QTest::newRow("program of no package") << "unknownapp" << "";
    QTest::newRow("no program") << "nosuchprogram --x" << "";
    QTest::newRow("5000 characters") << QString(5000, QLatin1Char('x')) << "";
}

void TestAppInfoHelper::testDesktopFileFromCmdline()
{
    QFETCH(QString, cmd);
    QFETCH(QString, expected);

    AppInfoHelper helper = fixtureHelper();
    const std::string command = toStd(expand(cmd));
    QCOMPARE(QString::fromStdString(helper.getDesktopFileFromCmdline(command)), expand(expected));
    // Asked again, the answer is the same whether or not it was remembered.
    QCOMPARE(QString::fromStdString(helper.getDesktopFileFromCmdline(command)), expand(expected));
}

void TestAppInfoHelper::testEmptyCmdlineGivesEmptyResult()
{
    AppInfoHelper helper = fixtureHelper();
    QTest::ignoreMessage(QtDebugMsg, "Warning: procCmdline is empty!");
    QCOMPARE(helper.getDesktopFileFromCmdline(""), std::string());
}

void TestAppInfoHelper::testHiddenOnlyResultIsCachedForTheRun()
{
    AppInfoHelper helper = fixtureHelper();
    QCOMPARE(helper.getDesktopFileFromCmdline("hiddencache"), std::string());

    writeDesktopFile(QStringLiteral("apps/hiddencache.desktop"), QStringLiteral("hiddencache"));
    QCOMPARE(helper.getDesktopFileFromCmdline("hiddencache"), std::string());
    AppInfoHelper fresh = fixtureHelper();
    QCOMPARE(QString::fromStdString(fresh.getDesktopFileFromCmdline("hiddencache")), path(QStringLiteral("apps/hiddencache.desktop")));
}

void TestAppInfoHelper::testUnresolvedCmdlineIsSearchedAgainAfterItsLifetime()
{
    AppInfoHelper helper(toStd(path(QStringLiteral("proc"))), toStd(path(QStringLiteral("info"))), std::chrono::milliseconds(300));
    QCOMPARE(helper.getDesktopFileFromCmdline("unknownlater --x"), std::string());

    writeDesktopFile(QStringLiteral("apps/later.desktop"), QStringLiteral("unknownlater"));
    writeList(QStringLiteral("later"), {QStringLiteral("@/bin/unknownlater"), QStringLiteral("@/apps/later.desktop")});
    // Inside its lifetime the empty answer is remembered: no new scan.
    QCOMPARE(helper.getDesktopFileFromCmdline("unknownlater --x"), std::string());
    QThread::msleep(400);
    QCOMPARE(QString::fromStdString(helper.getDesktopFileFromCmdline("unknownlater --x")), path(QStringLiteral("apps/later.desktop")));
}

void TestAppInfoHelper::testRealXtermResolvesToItsDesktopFile()
{
    if (!QFileInfo::exists(QStringLiteral("/var/lib/dpkg/info/xterm.list")))
        QSKIP("xterm is not installed from a package");
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("60")});
    QVERIFY2(xterm.waitForStarted(), qPrintable(xterm.errorString()));

    AppInfoHelper &helper = AppInfoHelper::getInstance();
    QCOMPARE(&helper, &AppInfoHelper::getInstance());
    std::string cmd = helper.getCmdlineFromPid(static_cast<unsigned int>(xterm.processId()));
    QVERIFY2(QString::fromStdString(cmd).endsWith(QStringLiteral("xterm -e sleep 60")), cmd.c_str());
    QCOMPARE(QString::fromStdString(helper.getDesktopFileFromCmdline(cmd)),
             QStringLiteral("/usr/share/applications/debian-xterm.desktop"));

    xterm.kill();
    xterm.waitForFinished();
}

QTEST_GUILESS_MAIN(TestAppInfoHelper)
#include "tst_appinfohelper.moc"
