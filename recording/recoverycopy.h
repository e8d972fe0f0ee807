#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QImage;

// The PNG recovery copy of a kept frame. It lives only until its segment is
// written, so it is made for speed (encodeFastPng).

// Writes the bytes as a private file at path and forces them and its entry
// in its directory to the disk; a partly written file is removed again.
bool writeRecoveryFile(const QString &path, const QByteArray &bytes);

struct RecoveryCopy
{
    // Empty when the frame could not be encoded.
    QByteArray png;
    bool saved = false;
};

// Encodes and writes the frame's copy on a thread of its own while
// `meanwhile` runs on the calling thread, and returns once both are done:
// whatever the caller does next, the copy is on disk or known to be missing.
RecoveryCopy writeRecoveryCopy(const QImage &image, const QString &path, const std::function<void()> &meanwhile);
