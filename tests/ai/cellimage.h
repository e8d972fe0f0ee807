#pragma once

// A line drawn by a test as the recogniser pool hands a cell of small text
// to Tesseract: the frame's grey, turned into dark writing on a light
// ground as a cell is, in a margin of its ground, scaled by one and a half
// and sharpened as the pool does.

#include "grayframe.h"
#include "ink.h"
#include "pixholder.h"
#include "recognisedwords.h"
#include "recognizerpool.h"
#include "tessdatadir.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <tesseract/baseapi.h>

#include <memory>
#include <vector>

// One line of text in one font, as a terminal draws it: the font's height,
// writing of one colour on a ground of another, `margin` pixels before and
// after.
inline QImage drawnText(const QString &text, const QString &family, int pixelSize, const QColor &ground,
                        const QColor &writing, int margin = 8, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    const QFontMetrics metrics(font);
    QImage image(2 * margin + metrics.horizontalAdvance(text), metrics.height() + 2, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(writing);
    painter.drawText(QPoint(margin, 1 + metrics.ascent()), text);
    return image;
}

// Light writing on black or dark writing on white.
inline QImage drawnText(const QString &text, const QString &family, int pixelSize, bool lightWriting, int margin = 8)
{
    return drawnText(text, family, pixelSize, lightWriting ? QColor(Qt::black) : QColor(Qt::white),
                     lightWriting ? QColor(229, 229, 229) : QColor(20, 20, 20), margin);
}

// Grounds and writings that stand less far apart than black and white:
// comments of dark themes, a terminal's red and green, white on a button.
struct ThemeColours
{
    const char *name;
    QColor ground, writing;
};

inline const std::vector<ThemeColours> &themeColours()
{
    static const std::vector<ThemeColours> colours{
        {"dim grey on dark", QColor(0x1e, 0x1e, 0x1e), QColor(0x6c, 0x6c, 0x6c)},
        {"olive grey on dark", QColor(0x27, 0x28, 0x22), QColor(0x75, 0x71, 0x5e)},
        {"red on dark", QColor(0x20, 0x20, 0x20), QColor(0xcd, 0x28, 0x28)},
        {"terminal red", QColor(0, 0, 0), QColor(0xcd, 0, 0)},
        {"terminal green", QColor(0, 0, 0), QColor(0, 0xcd, 0)},
        {"terminal yellow", QColor(0, 0, 0), QColor(0xcd, 0xcd, 0)},
        {"grey on white", QColor(255, 255, 255), QColor(0x6c, 0x75, 0x7d)},
        {"white on blue", QColor(0x0d, 0x6e, 0xfd), QColor(255, 255, 255)},
        {"white on orange", QColor(0xfd, 0x7e, 0x14), QColor(255, 255, 255)}};
    return colours;
}

inline visionstandin::detail::PixPtr cellAsRead(const QImage &image)
{
    using visionstandin::detail::PixPtr;
    constexpr int kBorder = 10;
    constexpr double kSmallTextScale = 1.5;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG");
    const PixPtr pix = visionstandin::detail::grayFrameOf(reinterpret_cast<const unsigned char *>(png.constData()),
                                                          static_cast<size_t>(png.size()));
    if (!pix)
        return nullptr;
    const int ground = visionstandin::detail::toWritingOnLight(pix.get());
    const PixPtr framed(pixAddBorder(pix.get(), kBorder, static_cast<l_uint32>(ground)));
    return visionstandin::detail::preparedForReading(framed.get(), kSmallTextScale);
}

// A model that reads one line of dark writing on a light ground, as the
// pool reads small text; null when it does not load.
inline std::unique_ptr<tesseract::TessBaseAPI> lineReader(const char *language)
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(platformstandin::tessdataDir().c_str(), language) != 0)
        return nullptr;
    api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api->SetVariable("tessedit_do_invert", "0");
    return api;
}

// What the model reads of a cell made by cellAsRead.
inline std::vector<visionstandin::detail::LineBox> linesRead(tesseract::TessBaseAPI *api, Pix *cell)
{
    api->SetImage(cell);
    api->SetSourceResolution(144); // 96 dpi at the cell's scale
    std::vector<visionstandin::detail::LineBox> lines;
    if (api->Recognize(nullptr) == 0)
        lines = visionstandin::detail::recognisedLines(api);
    api->Clear();
    return lines;
}

// A line's words as they were read, a blank between each two.
inline QString textOf(const visionstandin::detail::LineBox &line)
{
    QStringList words;
    for (const visionstandin::detail::WordBox &word : line.words)
        words << QString::fromStdString(word.text);
    return words.join(QLatin1Char(' '));
}
