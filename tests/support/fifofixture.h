#pragma once

#include <QFile>
#include <QString>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fifofixture {

// Puts a FIFO that no one writes to at path, in place of a file.
inline bool makeFifo(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    return ::mkfifo(name.constData(), 0600) == 0;
}

// Whether call returns, on a thread of its own, within capMs while the FIFO
// has no writer. A call that waits on the FIFO is let go afterwards by
// opening and closing the writing end, so that a failing test still ends.
inline bool returnsWithoutWriter(const QString &fifo, const std::function<void()> &call, int capMs = 10000)
{
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    const bool returned = QTest::qWaitFor([&] { return done.load(); }, capMs);
    while (!done) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        QTest::qWait(20);
    }
    caller.join();
    return returned;
}

} // namespace fifofixture
