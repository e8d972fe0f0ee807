#pragma once

// A searchable history for the search benchmarks: real segments of editor
// frames whose text changes with the frame, and a real frame index, written
// by SearchStore.

#include "searchstore.h"

#include <QFont>
#include <QPainter>
#include <QThread>

#include <functional>
#include <memory>

// An editor whose lines change with the frame.
inline QImage editorFrame(const QSize &size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 110));
    QPainter painter(&image);
    painter.fillRect(40, 40, size.width() - 80, size.height() - 80, Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 11));
    painter.setPen(Qt::black);
    for (int line = 0; 70 + line * 18 < size.height() - 40; ++line)
        painter.drawText(60, 70 + line * 18,
                         QStringLiteral("line %1 of frame %2: QString word = segment;").arg(line + index).arg(index));
    return image;
}

// `days` days up to 2024-05-30 of `framesPerDay` frames each; frame n of a
// day carries textOf(n).
inline void writeSearchHistory(SearchStore &store, int days, int framesPerDay,
                               const std::function<QString(int)> &textOf)
{
    QVector<QImage> frames;
    for (int index = 0; index < framesPerDay; ++index)
        frames.append(editorFrame(store.frameSize, index));
    // Encoded off the GUI thread, where no screen is asked, so segments keep
    // the frames' size.
    std::unique_ptr<QThread> writer(QThread::create([&] {
        const QDate newest(2024, 5, 30);
        for (int back = days - 1; back >= 0; --back)
            store.addDay(newest.addDays(-back), framesPerDay, textOf,
                         [&frames](int n) { return frames.at((n - 1) % frames.size()); });
    }));
    writer->start();
    writer->wait();
}
