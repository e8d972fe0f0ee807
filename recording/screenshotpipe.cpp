#include "screenshotpipe.h"

#include "bufferrecycler.h"
#include "uniquefd.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QDebug>
#include <QScreen>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ScreenshotPipe {

namespace {

const char windowManagerService[] = "org.vemo.KWin";
const char screenshotPath[] = "/Screenshot";
const char screenshotInterface[] = "org.vemo.kwin.Screenshot";

// The most an unprivileged process may ask for by default
// (/proc/sys/fs/pipe-max-size).
const int PIPE_BYTES = 1024 * 1024;

// The screenshots' pixel buffers. A capture's frame is freed a moment later
// when it is not kept, or a capture later when the next one is: the same
// one or two buffers then serve every capture, instead of 8 MiB mapped and
// faulted in afresh every second. Lives as long as the process, as the
// frames it gave out may.
BufferRecycler &frameBuffers()
{
    static BufferRecycler *const buffers = new BufferRecycler;
    return *buffers;
}

struct FrameBuffer
{
    void *data;
    size_t bytes;
};

// Called by Qt when the last copy of a frame is gone, on whichever thread.
void giveBackFrameBuffer(void *info)
{
    const auto *buffer = static_cast<FrameBuffer *>(info);
    frameBuffers().give(buffer->data, buffer->bytes);
    delete buffer;
}

// An image whose rows are `byteCount / height` bytes, over a recycled
// buffer; a null image when none could be had.
QImage recycledImage(qint32 width, qint32 height, QImage::Format format, qint64 byteCount)
{
    BufferRecycler &buffers = frameBuffers();
    buffers.beginRound();
    auto *buffer = new FrameBuffer{buffers.take(size_t(byteCount)), size_t(byteCount)};
    buffers.endRound();
    if (!buffer->data) {
        delete buffer;
        return QImage();
    }
    QImage image(static_cast<uchar *>(buffer->data), width, height, int(byteCount / height), format,
                 giveBackFrameBuffer, buffer);
    if (image.isNull()) // Qt did not take the buffer, so it never calls back.
        giveBackFrameBuffer(buffer);
    return image;
}

enum class WaitResult { Readable, TimedOut, Failed };

// Waits until the descriptor is readable (data or end of file). An
// interrupted wait goes on with the time that remains.
WaitResult waitReadable(int fd, int boundMs, const QDeadlineTimer &transferDeadline)
{
    const QDeadlineTimer readDeadline(boundMs);
    for (;;) {
        const qint64 remaining = std::min(readDeadline.remainingTime(), transferDeadline.remainingTime());
        if (remaining <= 0)
            return WaitResult::TimedOut;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(remaining));
        if (ready > 0)
            return WaitResult::Readable;
        if (ready == 0)
            return WaitResult::TimedOut;
        if (errno != EINTR)
            return WaitResult::Failed;
    }
}

enum class ReadResult { Done, EndOfFile, TimedOut, Failed };

// Fills the whole buffer, each read asking for the bytes still missing.
ReadResult readFully(int fd, char *buffer, size_t size, int firstBoundMs, const Timing &timing,
                     const QDeadlineTimer &transferDeadline, int *error)
{
    size_t done = 0;
    int bound = firstBoundMs;
    while (done < size) {
        switch (waitReadable(fd, bound, transferDeadline)) {
        case WaitResult::Readable: break;
        case WaitResult::TimedOut: *error = ETIMEDOUT; return ReadResult::TimedOut;
        case WaitResult::Failed: *error = errno; return ReadResult::Failed;
        }
        bound = timing.perReadMs;
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0) {
            return ReadResult::EndOfFile;
        } else if (errno != EAGAIN && errno != EINTR) {
            *error = errno;
            return ReadResult::Failed;
        }
    }
    return ReadResult::Done;
}

void warnWithError(const char *text, int error)
{
    qWarning().noquote() << QString::fromLatin1(text) + QString::fromLocal8Bit(strerror(error));
}

QImage metadataFailure()
{
    qWarning() << "Failed to load image metadata.";
    return QImage();
}

} // namespace

bool pixelByteCount(qint32 width, qint32 height, qint32 format, qint64 *byteCount)
{
    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return false;
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
        return false;
    const int depth = QImage(1, 1, static_cast<QImage::Format>(format)).depth();
    if (depth <= 0)
        return false;
    const qint64 bytesPerLine = ((qint64(width) * depth + 31) / 32) * 4;
    const qint64 total = bytesPerLine * height;
    if (total > MaxPixelBytes)
        return false;
    *byteCount = total;
    return true;
}

int screenIndex(const QScreen *primary, const QList<QScreen *> &screens)
{
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i) == primary)
            return i;
    }
    return -1;
}

QImage readFrame(int readFd, const Timing &timing)
{
    const QDeadlineTimer transferDeadline(timing.totalMs);

    qint32 header[3] = {0, 0, 0};
    int error = 0;
    switch (readFully(readFd, reinterpret_cast<char *>(header), sizeof header, timing.firstDataMs, timing,
                      transferDeadline, &error)) {
    case ReadResult::Done:
        break;
    case ReadResult::EndOfFile:
        qWarning() << "Reached EOF before reading all metadata.";
        return metadataFailure();
    case ReadResult::TimedOut:
        qWarning() << "select() timeout, no data available";
        return metadataFailure();
    case ReadResult::Failed:
        warnWithError("Error reading metadata: ", error);
        return metadataFailure();
    }

    const qint32 width = header[0];
    const qint32 height = header[1];
    const qint32 format = header[2];
    qint64 byteCount = 0;
    // The header comes from another process: nothing is allocated or sized
    // from it before it has been checked.
    if (!pixelByteCount(width, height, format, &byteCount)) {
        qWarning() << "Failed to create QImage.";
        return QImage();
    }

    // QImage's own rows use the same 32-bit padding rule as the pipe, so the
    // pixels are read straight into the image that is returned.
    QImage image = recycledImage(width, height, static_cast<QImage::Format>(format), byteCount);
    if (image.isNull() || image.sizeInBytes() != byteCount) {
        qWarning() << "Failed to create QImage.";
        return QImage();
    }
    switch (readFully(readFd, reinterpret_cast<char *>(image.bits()), static_cast<size_t>(byteCount),
                      timing.perReadMs, timing, transferDeadline, &error)) {
    case ReadResult::Done:
        return image;
    case ReadResult::EndOfFile:
        qWarning() << "Reached EOF before reading all image data.";
        return QImage();
    case ReadResult::TimedOut:
    case ReadResult::Failed:
        warnWithError("Error reading image data: ", error);
        return QImage();
    }
    return QImage();
}

void releaseSpareBuffers()
{
    frameBuffers().releaseKept();
}

QImage requestScreenshot(int screenIndex, const Timing &timing)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        qWarning() << "pipe2 failed";
        return QImage();
    }
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    // A frame is 8 MiB: through the default 64 KiB the two sides would take
    // turns some 130 times. Where the system allows less, the pipe keeps
    // the size it has.
    ::fcntl(readEnd.get(), F_SETPIPE_SZ, PIPE_BYTES);

    {
        // Every holder of the write end (descriptor object, message, reply)
        // lives only in this block: once the window manager has closed its
        // copy, the read end must see end of file.
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(windowManagerService),
                                                           QLatin1String(screenshotPath),
                                                           QLatin1String(screenshotInterface),
                                                           QStringLiteral("screenshotFullscreen"));
        call << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get())) << true << screenIndex;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        Q_UNUSED(reply)
    }
    writeEnd.reset();

    return readFrame(readEnd.get(), timing);
}

} // namespace ScreenshotPipe
