// A file renamed over its target is on the disk before the rename, and the
// rename is on the disk before the caller goes on: after a power cut the
// target holds its old contents or all of the new ones.

#include "disksync.h"
#include "filereplacement.h"
#include "uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// What the target held at each sync: the path synced, then the target's
// contents ("<none>" while there is no target) and whether the written file
// was still beside it.
struct SyncMoment
{
    QString path;
    QByteArray target;
    bool writtenThere = false;
};
QString watchedTarget;
QString watchedWritten;
QVector<SyncMoment> moments;

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<none>");
}

void recordMoment(const QString &path)
{
    moments.append({path, contentsOf(watchedTarget), QFileInfo::exists(watchedWritten)});
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

// A socket's name in the file system, kept while the descriptor lives.
UniqueFd boundSocket(const QString &path)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (!fd.isValid() || size_t(name.size()) >= sizeof address.sun_path)
        return UniqueFd();
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return UniqueFd();
    return fd;
}

class ObserverScope
{
public:
    ObserverScope() { setSyncObserverForTesting(recordMoment); }
    ~ObserverScope() { setSyncObserverForTesting(nullptr); }
};

} // namespace

class TestFileReplacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        watchedTarget = m_dir->filePath(QStringLiteral("pending-vector-deletions"));
        watchedWritten = watchedTarget + QStringLiteral(".new");
        moments.clear();
    }

    void testDataBeforeTheRenameAndTheDirectoryAfter_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("syncFirst");
        QTest::newRow("replaces a file") << QByteArray("100 200\n") << false;
        QTest::newRow("first of its name") << QByteArray() << false;
        // The trim's way: its copy is synced before the segment moves aside.
        QTest::newRow("synced before the commit") << QByteArray("100 200\n") << true;
    }

    void testDataBeforeTheRenameAndTheDirectoryAfter()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, syncFirst);
        if (!before.isEmpty())
            writeFile(watchedTarget, before);
        writeFile(watchedWritten, "100 200\n300 400\n");
        const QByteArray old = before.isEmpty() ? QByteArrayLiteral("<none>") : before;

        FileReplacement::Outcome outcome;
        {
            const ObserverScope observer;
            FileReplacement replacement(watchedWritten, watchedTarget);
            if (syncFirst) {
                QVERIFY(replacement.syncWritten());
                QCOMPARE(moments.size(), 1);
            }
            outcome = replacement.commit();
        }

        QCOMPARE(outcome, FileReplacement::Outcome::Durable);
        QCOMPARE(contentsOf(watchedTarget), QByteArray("100 200\n300 400\n"));
        QVERIFY(!QFileInfo::exists(watchedWritten));
        // One sync of each, in this order: the new data while the old file
        // still has the name, the directory once the new one has it.
        QCOMPARE(moments.size(), 2);
        QCOMPARE(moments.at(0).path, watchedWritten);
        QCOMPARE(moments.at(0).target, old);
        QVERIFY(moments.at(0).writtenThere);
        QCOMPARE(QFileInfo(moments.at(1).path).canonicalFilePath(), QFileInfo(m_dir->path()).canonicalFilePath());
        QCOMPARE(moments.at(1).target, QByteArray("100 200\n300 400\n"));
        QVERIFY(!moments.at(1).writtenThere);
    }

    void testFailureLeavesTheTargetAsItWas_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("syncs");
        // A socket renames like a file but cannot be opened to be synced:
        // data that could not be synced are not renamed.
        QTest::newRow("data not synced") << QStringLiteral("socket") << 0;
        // A directory in the target's place refuses the rename.
        QTest::newRow("rename refused") << QStringLiteral("directory") << 1;
    }

    void testFailureLeavesTheTargetAsItWas()
    {
        QFETCH(QString, setUp);
        QFETCH(int, syncs);
        writeFile(watchedTarget, "100 200\n");
        if (setUp == QLatin1String("directory")) {
            QVERIFY(QFile::remove(watchedTarget));
            QVERIFY(QDir().mkpath(watchedTarget + QStringLiteral("/held")));
            writeFile(watchedWritten, "100 200\n300 400\n");
        }
        UniqueFd socket;
        if (setUp == QLatin1String("socket"))
            socket = boundSocket(watchedWritten);

        FileReplacement::Outcome outcome;
        {
            const ObserverScope observer;
            outcome = replaceFile(watchedWritten, watchedTarget);
        }

        QCOMPARE(outcome, FileReplacement::Outcome::NotReplaced);
        QCOMPARE(moments.size(), syncs);
        QVERIFY(QFileInfo::exists(watchedWritten));
        if (setUp == QLatin1String("directory"))
            QVERIFY(QFileInfo(watchedTarget + QStringLiteral("/held")).isDir());
        else
            QCOMPARE(contentsOf(watchedTarget), QByteArray("100 200\n"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestFileReplacement)
#include "tst_filereplacement.moc"
