// Directories and files of the history are created for the owner alone
// whatever the umask, and the start-up walk takes group and other access
// away from what earlier versions left, without following a link.

#include "filemodes.h"
#include "messagerecorder.h"
#include "privatestorage.h"
#include "storageroot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

bool isLink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// What an earlier version left: entries with the modes it gave them.
void makeDirectory(const QString &path, mode_t mode)
{
    QVERIFY2(::mkdir(QFile::encodeName(path).constData(), mode) == 0 || errno == EEXIST, qPrintable(path));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

void makeFile(const QString &path, mode_t mode, const QByteArray &contents = QByteArrayLiteral("frame"))
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    QVERIFY2(fd >= 0, qPrintable(path));
    QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
    ::close(fd);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

void makeLink(const QString &target, const QString &link)
{
    QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs call on a thread that has given up the capabilities with which root
// opens and changes any file whatever its mode (CI runs as root), so that it
// meets the modes as their plain owner does. Capabilities belong to a
// thread: the rest of the test keeps them. What the thread can still open
// of `probe` is told back, so that a test sees the refusal is real.
bool withoutOverride(const std::function<void()> &call, const QString &probe)
{
    bool probeRefused = false;
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) == 0) {
            for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                data[capability / 32].effective &= ~(1u << (capability % 32));
            ::syscall(SYS_capset, &header, data);
        }
        const int fd = ::open(QFile::encodeName(probe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        probeRefused = fd < 0 && errno == EACCES;
        if (fd >= 0)
            ::close(fd);
        call();
    }).join();
    return probeRefused;
}

// Lowers the process's descriptor limit so that exactly `spare` more
// descriptors can be opened, and puts it back.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(int spare)
    {
        m_saved.rlim_cur = m_saved.rlim_max = RLIM_INFINITY;
        m_lowered = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        // A new descriptor takes the lowest free number: below the limit
        // there are then as many as there are free numbers.
        rlim_t limit = 0;
        for (int free = 0;; ++limit) {
            if (::fcntl(int(limit), F_GETFD) == -1 && errno == EBADF && free++ == spare)
                break;
        }
        const rlimit lowered{limit, m_saved.rlim_max};
        m_lowered = m_lowered && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool isLowered() const { return m_lowered; }

private:
    rlimit m_saved;
    bool m_lowered = false;
};

class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_saved(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace

class TestPrivateStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The usual umask, under which the store was readable by everyone.
    void initTestCase() { ::umask(022); }

    void testCreatedPrivateWhateverTheUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("022") << 022;
        QTest::newRow("002") << 002;
        QTest::newRow("000") << 0;
    }

    void testCreatedPrivateWhateverTheUmask()
    {
        QFETCH(int, mask);
        QTemporaryDir dir;
        const UmaskScope scope{mode_t(mask)};
        makeDirectory(dir.filePath(QStringLiteral("existing")), 0755);

        const QString nested = dir.filePath(QStringLiteral("existing/2024-05/2024-05-01"));
        QVERIFY(makePrivatePath(nested));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("existing"))), 0755);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("existing/2024-05"))), 0700);
        QCOMPARE(modeOf(nested), 0700);
        QVERIFY(makePrivatePath(nested));

        const QString segment = nested + QStringLiteral("/2024-05-01_10-00-00.mp4.part.mp4");
        QVERIFY(createPrivateFile(segment));
        QCOMPARE(modeOf(segment), 0600);
        QCOMPARE(QFileInfo(segment).size(), 0);

        const QString png = nested + QStringLiteral("/2024-05-01_10-00-00.mp4_001.png");
        const int fd = openPrivateFile(png, O_WRONLY | O_TRUNC);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "png", 3), ssize_t(3));
        ::close(fd);
        QCOMPARE(modeOf(png), 0600);
        QCOMPARE(contentsOf(png), QByteArrayLiteral("png"));
    }

    void testExistingFileIsMadePrivateBeforeItIsWritten()
    {
        QTemporaryDir dir;
        const QString month = dir.filePath(QStringLiteral("2024-05.db"));
        makeFile(month, 0644, QByteArrayLiteral("rows"));
        // A writer that opens by name keeps what is there.
        QVERIFY(createPrivateFile(month));
        QCOMPARE(modeOf(month), 0600);
        QCOMPARE(contentsOf(month), QByteArrayLiteral("rows"));

        const QString png = dir.filePath(QStringLiteral("frame.png"));
        makeFile(png, 0664, QByteArrayLiteral("old frame"));
        const int fd = openPrivateFile(png, O_WRONLY | O_TRUNC);
        QVERIFY(fd >= 0);
        QCOMPARE(modeOf(png), 0600);
        ::close(fd);
        QCOMPARE(QFileInfo(png).size(), 0);
    }

    void testMakePrivatePathRefusesAFile()
    {
        QTemporaryDir dir;
        makeFile(dir.filePath(QStringLiteral("2024-05")), 0644);
        QVERIFY(!makePrivatePath(dir.filePath(QStringLiteral("2024-05"))));
        QVERIFY(!makePrivatePath(dir.filePath(QStringLiteral("2024-05/2024-05-01"))));
    }

    void testWalkTakesAwayGroupAndOtherAccess_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("directory 0755") << true << 0755 << 0700;
        QTest::newRow("directory 0775") << true << 0775 << 0700;
        QTest::newRow("directory 0777") << true << 0777 << 0700;
        QTest::newRow("directory 0711") << true << 0711 << 0700;
        QTest::newRow("directory 0700") << true << 0700 << 0700;
        QTest::newRow("setgid directory 02775") << true << 02775 << 02700;
        QTest::newRow("file 0644") << false << 0644 << 0600;
        QTest::newRow("file 0664") << false << 0664 << 0600;
        QTest::newRow("file 0666") << false << 0666 << 0600;
        QTest::newRow("file 0604") << false << 0604 << 0600;
        QTest::newRow("executable 0755") << false << 0755 << 0700;
        QTest::newRow("file 0600") << false << 0600 << 0600;
        QTest::newRow("file 0400") << false << 0400 << 0400;
    }

    void testWalkTakesAwayGroupAndOtherAccess()
    {
        QFETCH(bool, directory);
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("tavex-ai-lumentrac"));
        makeDirectory(root, 0700);
        makeDirectory(root + QStringLiteral("/screenshots"), 0700);
        const QString entry = root + QStringLiteral("/screenshots/2024-05");
        if (directory)
            makeDirectory(entry, mode_t(before));
        else
            makeFile(entry, mode_t(before));

        const PrivateTreeWalk walk = tightenPrivateTree(root);
        QCOMPARE(modeOf(entry), after);
        QCOMPARE(walk.entries, qint64(3));
        QCOMPARE(walk.tightened, qint64(before == after ? 0 : 1));
    }

    void testWalkTightensOlderHistoryAndFollowsNoLink()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("tavex-ai-lumentrac"));
        const QString day = root + QStringLiteral("/screenshots/2024-05/2024-05-01");
        const QString index = root + QStringLiteral("/traditional_database");
        const QString outside = dir.filePath(QStringLiteral("documents"));
        for (const QString &path : {root, root + QStringLiteral("/screenshots"),
                                    root + QStringLiteral("/screenshots/2024-05"), day, index, outside})
            makeDirectory(path, 0755);
        const QStringList files = {day + QStringLiteral("/2024-05-01_10-00-00.mp4"),
                                   day + QStringLiteral("/2024-05-01_10-05-00.mp4_001.png"),
                                   day + QStringLiteral("/2024-05-01_10-05-00.mp4.bak"),
                                   day + QStringLiteral("/.hidden"),
                                   index + QStringLiteral("/2024-05.db"),
                                   index + QStringLiteral("/2024-05.db-journal")};
        for (const QString &file : files)
            makeFile(file, 0644);
        makeFile(outside + QStringLiteral("/letter.txt"), 0644);
        makeLink(outside + QStringLiteral("/letter.txt"), day + QStringLiteral("/linked-file"));
        makeLink(outside, index + QStringLiteral("/linked-directory"));
        makeLink(dir.filePath(QStringLiteral("nowhere")), day + QStringLiteral("/dangling"));

        const PrivateTreeWalk walk = tightenPrivateTree(root);
        for (const QString &path : {root, root + QStringLiteral("/screenshots"),
                                    root + QStringLiteral("/screenshots/2024-05"), day, index})
            QCOMPARE(modeOf(path), 0700);
        for (const QString &file : files) {
            QCOMPARE(modeOf(file), 0600);
            QCOMPARE(contentsOf(file), QByteArrayLiteral("frame"));
        }
        QCOMPARE(walk.tightened, qint64(5 + files.size()));
        QCOMPARE(walk.entries, qint64(5 + files.size() + 3));

        // What the links lead to is outside the history and stays as it was.
        QCOMPARE(modeOf(outside), 0755);
        QCOMPARE(modeOf(outside + QStringLiteral("/letter.txt")), 0644);
        QVERIFY(isLink(day + QStringLiteral("/linked-file")));
        QVERIFY(isLink(index + QStringLiteral("/linked-directory")));
        QVERIFY(isLink(day + QStringLiteral("/dangling")));

        // A private tree costs the pass and changes nothing.
        const PrivateTreeWalk again = tightenPrivateTree(root);
        QCOMPARE(again.tightened, qint64(0));
        QCOMPARE(again.entries, walk.entries);
    }

    void testWalkDoesNotFollowARootThatIsALink()
    {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        makeDirectory(elsewhere, 0755);
        makeFile(elsewhere + QStringLiteral("/notes.txt"), 0644);
        const QString root = dir.filePath(QStringLiteral("tavex-ai-lumentrac"));
        makeLink(elsewhere, root);

        const PrivateTreeWalk walk = tightenPrivateTree(root);
        QCOMPARE(walk.entries, qint64(0));
        QCOMPARE(modeOf(elsewhere), 0755);
        QCOMPARE(modeOf(elsewhere + QStringLiteral("/notes.txt")), 0644);

        const PrivateTreeWalk missing = tightenPrivateTree(dir.filePath(QStringLiteral("missing")));
        QCOMPARE(missing.entries, qint64(0));
    }

    // The owner's own modes refuse the walk's open of a file 0266 and of a
    // directory 0377; the walk changes them by name and goes on below.
    void testWalkReachesWhatItsOwnerMayNotOpen()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("tavex-ai-lumentrac"));
        const QString month = root + QStringLiteral("/2024-05");
        const QString day = month + QStringLiteral("/2024-05-01");
        const QString unreadable = root + QStringLiteral("/2024-04-30_10-00-00.mp4");
        const QString inside = month + QStringLiteral("/2024-05-01_09-00-00.mp4");
        const QString below = day + QStringLiteral("/2024-05-01_10-00-00.mp4_001.png");
        const QString belowUnreadable = day + QStringLiteral("/2024-05-01_10-00-00.mp4_002.png");
        makeDirectory(root, 0755);
        makeFile(unreadable, 0266);
        makeDirectory(month, 0755);
        makeFile(inside, 0644);
        makeDirectory(day, 0755);
        makeFile(below, 0644);
        makeFile(belowUnreadable, 0266);
        makeDirectory(month, 0377);

        MessageRecorder messages;
        PrivateTreeWalk walk;
        QVERIFY2(withoutOverride([&] { walk = tightenPrivateTree(root); }, month),
                 "the walking thread could open a directory 0377");

        QCOMPARE(modeOf(root), 0700);
        QCOMPARE(modeOf(month), 0700);
        QCOMPARE(modeOf(day), 0700);
        QCOMPARE(modeOf(unreadable), 0200);
        QCOMPARE(modeOf(inside), 0600);
        QCOMPARE(modeOf(below), 0600);
        QCOMPARE(modeOf(belowUnreadable), 0200);
        QCOMPARE(contentsOf(below), QByteArrayLiteral("frame"));
        QCOMPARE(walk.entries, qint64(7));
        QCOMPARE(walk.tightened, qint64(7));
        QCOMPARE(messages.countStartingWith(QtWarningMsg, QStringLiteral("History")), 0);
    }

    // The walk holds a descriptor for each level it is in, and one more for
    // the entry it opens. Short of them it still makes each entry private
    // by name and walks later what it could not open then; what stays out
    // of its reach even so is named in the log, once.
    void testWalkShortOfDescriptorsLeavesNothingOpenAndUnnamed_data()
    {
        QTest::addColumn<int>("spare");
        QTest::addColumn<int>("rootMode");
        QTest::addColumn<QStringList>("named"); // below the root; "." is the root
        QTest::newRow("none") << 0 << 0755 << QStringList{QStringLiteral(".")};
        QTest::newRow("none, root private already") << 0 << 0700 << QStringList{QStringLiteral(".")};
        QTest::newRow("one") << 1 << 0755
                             << QStringList{QStringLiteral("closed"), QStringLiteral("screenshots"),
                                            QStringLiteral("traditional_database")};
        QTest::newRow("two") << 2 << 0755 << QStringList();
        QTest::newRow("three") << 3 << 0755 << QStringList();
        QTest::newRow("plenty") << 64 << 0755 << QStringList();
    }

    void testWalkShortOfDescriptorsLeavesNothingOpenAndUnnamed()
    {
        QFETCH(int, spare);
        QFETCH(int, rootMode);
        QFETCH(QStringList, named);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("tavex-ai-lumentrac"));
        const QStringList directories = {QString(),
                                         QStringLiteral("/screenshots"),
                                         QStringLiteral("/screenshots/2024-05"),
                                         QStringLiteral("/screenshots/2024-05/2024-05-01"),
                                         QStringLiteral("/closed"),
                                         QStringLiteral("/closed/below"),
                                         QStringLiteral("/traditional_database")};
        const QStringList files = {QStringLiteral("/2024-04-30_10-00-00.mp4"),
                                   QStringLiteral("/screenshots/2024-05/2024-05-01/2024-05-01_10-00-00.mp4"),
                                   QStringLiteral("/screenshots/2024-05/2024-05-01/2024-05-01_10-05-00.mp4_001.png"),
                                   QStringLiteral("/closed/2024-05-02_09-00-00.mp4"),
                                   QStringLiteral("/closed/below/2024-05-02_09-00-00.mp4_001.png"),
                                   QStringLiteral("/traditional_database/2024-05.db")};
        for (const QString &directory : directories)
            makeDirectory(root + directory, 0755);
        for (const QString &file : files)
            makeFile(root + file, 0644);
        // One its owner may not read, and a folder closed to its owner.
        const QString unreadable = QStringLiteral("/screenshots/2024-05/2024-05-01/2024-05-01_10-05-00.mp4");
        makeFile(root + unreadable, 0266);
        makeDirectory(root + QStringLiteral("/closed"), 0377);
        makeDirectory(root, mode_t(rootMode));

        MessageRecorder messages;
        PrivateTreeWalk walk;
        bool lowered = false;
        QVERIFY(withoutOverride(
            [&] {
                const DescriptorLimit limit(spare);
                lowered = limit.isLowered();
                walk = tightenPrivateTree(root);
            },
            root + QStringLiteral("/closed")));
        QVERIFY(lowered);

        const QString reason = QString::fromLocal8Bit(::strerror(EMFILE));
        QStringList reported;
        for (const QString &name : named) {
            const QString path = name == QLatin1String(".") ? root : root + QLatin1Char('/') + name;
            reported << path;
            const int open =
                messages.count(QtWarningMsg, QStringLiteral("History entry not made private: %1 %2").arg(path, reason));
            const int unwalked =
                messages.count(QtWarningMsg, QStringLiteral("History folder not walked: %1 %2").arg(path, reason));
            QCOMPARE(open + unwalked, 1);
            // An entry said to be open is.
            QCOMPARE(open == 1, (modeOf(path) & 077) != 0);
        }
        QCOMPARE(messages.countStartingWith(QtWarningMsg, QStringLiteral("History")), named.size());
        QCOMPARE(walk.reported, qint64(named.size()));

        // Each entry is private, or it or a folder above it is named.
        const auto isNamed = [&reported](const QString &path) {
            for (const QString &name : reported) {
                if (path == name || path.startsWith(name + QLatin1Char('/')))
                    return true;
            }
            return false;
        };
        for (const QString &entry : directories + files + QStringList{unreadable}) {
            const QString path = root + entry;
            QVERIFY2((modeOf(path) & 077) == 0 || isNamed(path), qPrintable(path));
        }
        if (named.isEmpty()) {
            QCOMPARE(modeOf(root + QStringLiteral("/closed")), 0700);
            QCOMPARE(modeOf(root + QStringLiteral("/closed/below/2024-05-02_09-00-00.mp4_001.png")), 0600);
            QCOMPARE(modeOf(root + unreadable), 0200);
        }
    }

    // Entries of another user in the history: their modes cannot be changed
    // by the owner of the history, and each is named in the log.
    void testWalkLogsWhatStaysOpen()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("tavex-ai-lumentrac"));
        const QString file = root + QStringLiteral("/2024-05-01_10-00-00.mp4");
        const QString directory = root + QStringLiteral("/2024-05");
        makeDirectory(root, 0700);
        makeFile(file, 0660);
        makeDirectory(directory, 0770);
        makeFile(directory + QStringLiteral("/2024-05-01_11-00-00.mp4"), 0644);
        const uid_t nobody = 65534;
        if (::geteuid() != 0 || ::chown(QFile::encodeName(file).constData(), nobody, nobody) != 0
            || ::chown(QFile::encodeName(directory).constData(), nobody, nobody) != 0)
            QSKIP("needs to give entries to another user");

        MessageRecorder messages;
        QVERIFY(withoutOverride([&] { tightenPrivateTree(root); }, file));
        QCOMPARE(modeOf(file), 0660);
        QCOMPARE(modeOf(directory), 0770);
        QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("History entry not made private: ") + file
                                                 + QStringLiteral(" Operation not permitted")), 1);
        QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("History entry not made private: ") + directory
                                                 + QStringLiteral(" Operation not permitted")), 1);
    }

    // Without the box the program's cache directories hold everything; with
    // it, the box's own directory keeps the tool's mode and only the stores
    // inside it are walked.
    void testHistoryRootsCoverEveryStore_data()
    {
        QTest::addColumn<bool>("boxMounted");
        QTest::newRow("cache directory") << false;
        QTest::newRow("encrypted box") << true;
    }

    void testHistoryRootsCoverEveryStore()
    {
        QFETCH(bool, boxMounted);
        QTemporaryDir home;
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // A moved cache location separates the screenshots from the frame index.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("moved-cache"))));

        QStringList history;
        const auto addStore = [&history](const QString &store) {
            const QString clean = QDir::cleanPath(store);
            QVERIFY(QDir().mkpath(clean));
            makeDirectory(clean, 0755);
            makeFile(clean + QStringLiteral("/data"), 0644);
            history << clean << clean + QStringLiteral("/data");
        };
        addStore(screenshotRootPath(false));
        addStore(frameIndexDirectoryPath(false));
        addStore(QFileInfo(QDir::cleanPath(screenshotRootPath(false))).path() + QStringLiteral("/log"));
        const QString box = QDir::cleanPath(boxDirectoryPath());
        if (boxMounted) {
            QVERIFY(QDir().mkpath(box));
            makeDirectory(box, 0755);
            addStore(screenshotRootPath(true));
            addStore(frameIndexDirectoryPath(true));
        }

        for (const QString &root : privateHistoryRoots(boxMounted))
            tightenPrivateTree(root);
        qputenv("HOME", savedHome);
        qputenv("XDG_CACHE_HOME", savedCache);

        for (const QString &path : history)
            QVERIFY2((modeOf(path) & 077) == 0, qPrintable(path));
        if (boxMounted)
            QCOMPARE(modeOf(box), 0755);
        QCOMPARE(modeOf(home.path() + QStringLiteral("/moved-cache")) & 077, 0755 & 077);
    }
};

QTEST_GUILESS_MAIN(TestPrivateStorage)
#include "tst_privatestorage.moc"
