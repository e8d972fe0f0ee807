#include "vemolog4qt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>
#include <vector>

namespace {

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestVemoLog4qt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testEveryLineOfEveryThreadReachesTheFile()
    {
        const QString id = QStringLiteral("log-test");
        initVemoLog4qt(id);

        constexpr int threads = 8;
        constexpr int lines = 500;
        std::vector<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers.push_back(QThread::create([t] {
                for (int i = 0; i < lines; ++i)
                    qDebug() << "worker" << t << "line" << i << "multi\nline";
            }));
            workers.back()->start();
        }
        for (QThread *worker : workers) {
            QVERIFY(worker->wait(30000));
            delete worker;
        }
        qInstallMessageHandler(nullptr);

        QFile file(vemoLogFilePath(id));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> written = file.readAll().split('\n');
        QSet<QByteArray> seen;
        int records = 0;
        for (const QByteArray &line : written) {
            if (line.isEmpty())
                continue;
            ++records;
            const int at = line.indexOf("worker ");
            QVERIFY2(at > 0, line.constData());
            QVERIFY(line.endsWith("multi line"));
            seen.insert(line.mid(at));
        }
        QCOMPARE(records, threads * lines);
        QCOMPARE(seen.size(), threads * lines);
    }

    // The log tells what the owner did: under the usual umask its directories
    // are the owner's alone, and the cache directory above them keeps its mode.
    void testLogDirectoriesArePrivate()
    {
        const mode_t saved = ::umask(022);
        const QString id = QStringLiteral("private-log-test");
        initVemoLog4qt(id);
        qInstallMessageHandler(nullptr);
        ::umask(saved);

        const QString logDir = QFileInfo(vemoLogFilePath(id)).absolutePath();
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QCOMPARE(QFileInfo(logDir).absolutePath(), QDir(cache).absoluteFilePath(id));
        QCOMPARE(modeOf(logDir), 0700);
        QCOMPARE(modeOf(QFileInfo(logDir).absolutePath()), 0700);
        QCOMPARE(modeOf(vemoLogFilePath(id)), 0600);
    }
};

QTEST_GUILESS_MAIN(TestVemoLog4qt)
#include "tst_vemolog4qt.moc"
