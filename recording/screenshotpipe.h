#pragma once

// The window manager's screenshot exchange: the program hands the write end
// of a pipe to "screenshotFullscreen" and reads a 12-byte header (width,
// height, QImage::Format as native 32-bit integers) and the pixel rows from
// the read end. Pixels never travel through the message bus.

#include <QImage>
#include <QList>

#include <cstddef>

class QScreen;

namespace ScreenshotPipe {

// How long a writer may keep the reader waiting. The first data must come
// within firstDataMs; afterwards every read waits at most perReadMs, and the
// whole transfer ends at totalMs, so a writer that trickles bytes cannot hold
// the GUI thread.
struct Timing
{
    int firstDataMs = 5000;
    int perReadMs = 5000;
    int totalMs = 10000;
};

constexpr int MaxSide = 16384;
constexpr qint64 MaxPixelBytes = qint64(1) << 30;

// The pixel byte count a header announces: height rows of the width's bit
// count rounded up to 32 bits. False for a header that must not be trusted
// (unknown or invalid format, a side outside 1..MaxSide, more than
// MaxPixelBytes).
bool pixelByteCount(qint32 width, qint32 height, qint32 format, qint64 *byteCount);

// Position of the primary screen in the screen list, -1 when it is not there.
int screenIndex(const QScreen *primary, const QList<QScreen *> &screens);

// Reads one header and its pixels from the read end of a pipe; a null image
// on any failure. Does not close the descriptor. The pixels are read into a
// buffer of an earlier frame that is gone, when there is one of the size.
QImage readFrame(int readFd, const Timing &timing = Timing());

// Releases the buffers kept for the next frames, for a pause in capturing.
void releaseSpareBuffers();

// The whole exchange with the window manager on the session bus.
QImage requestScreenshot(int screenIndex, const Timing &timing = Timing());

} // namespace ScreenshotPipe
