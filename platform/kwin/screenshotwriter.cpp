#include "screenshotwriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false; // the reader went away (EPIPE; SIGPIPE is ignored)
        }
        data += n;
        size -= n;
    }
    return true;
}

void writePlan(int fd, WritePlan plan)
{
    qint64 total = plan.payload.size();
    if (plan.truncateAfter >= 0)
        total = std::min(total, plan.truncateAfter);
    qint64 done = 0;
    bool stalled = false;
    bool first = true;
    while (done < total) {
        qint64 piece = total - done;
        if (first && plan.headerSplit > 0)
            piece = std::min<qint64>(piece, plan.headerSplit);
        else if (plan.chunkSize > 0)
            piece = std::min<qint64>(piece, plan.chunkSize);
        if (!stalled && plan.stallAfter >= 0 && done < plan.stallAfter)
            piece = std::min(piece, plan.stallAfter - done);
        if (!first && plan.chunkDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(plan.chunkDelayMs));
        if (!stalled && plan.stallAfter >= 0 && done == plan.stallAfter) {
            stalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(plan.stallMs));
        }
        if (!writeAll(fd, plan.payload.constData() + done, piece))
            break;
        done += piece;
        first = false;
    }
    ::close(fd);
}

} // namespace

void startScreenshotWriter(int fd, const WritePlan &plan)
{
    std::thread(writePlan, fd, plan).detach();
}
