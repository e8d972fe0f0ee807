#pragma once

// What the text recognition benchmarks share: the text-dense screen and a
// callback that waits for the stand-in's answers.

#include "screenfixtures.h"
#include "textrecognition.h"

#include <condition_variable>
#include <mutex>

// Two columns of 60 rows of 110 monospaced characters: about 13,000
// characters, as a maximised terminal or log viewer with small text shows.
QImage denseScreen(int firstRow, int changedRow = -1)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(fixtureFont("DejaVu Sans Mono", 14));
    painter.setPen(QColor(20, 20, 20));
    const QString words = QStringLiteral("return the recognised lines of every captured frame in order %1 ");
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 60; ++row) {
            const int n = (firstRow + row) * 2 + column;
            QString line;
            while (line.size() < 110)
                line += row == changedRow ? QStringLiteral("this line changed since the last frame %1 ").arg(n)
                                          : words.arg(n);
            painter.drawText(10 + column * 960, 18 + row * 17, line.left(110));
        }
    }
    return image;
}

struct Waiter
{
    std::mutex mutex;
    std::condition_variable done;
    int answers = 0;
    int lines = 0;

    static void callback(TextRecognitionResult *result, void *userData)
    {
        auto *self = static_cast<Waiter *>(userData);
        int count = 0;
        if (result)
            text_recognition_result_get_text_lines(result, &count);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->answers;
        self->lines = count;
        self->done.notify_all();
    }
};

