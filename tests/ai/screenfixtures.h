#pragma once

// Screens drawn the way desktops show text, with the place of every line
// drawn, for the text recognition tests and benchmarks.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

#include <algorithm>

inline QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

struct DrawnLine
{
    QString text;
    QRect rect; // where its glyphs are, in frame pixels
};

struct Screen
{
    QImage image;
    QVector<DrawnLine> lines;
};

// The texts of a screen's lines, top to bottom.
inline QStringList drawnTexts(const Screen &screen)
{
    QStringList texts;
    for (const DrawnLine &line : screen.lines)
        texts << line.text;
    return texts;
}

class ScreenPainter
{
public:
    ScreenPainter(Screen *screen, const QColor &background)
        : m_screen(screen)
    {
        m_painter.begin(&screen->image);
        m_painter.fillRect(screen->image.rect(), background);
    }
    void fill(const QRect &rect, const QColor &color) { m_painter.fillRect(rect, color); }
    QPainter *painter() { return &m_painter; }
    void text(const QFont &font, const QColor &color, QPoint baseline, const QString &text)
    {
        m_painter.setFont(font);
        m_painter.setPen(color);
        m_painter.drawText(baseline, text);
        m_screen->lines.append({text, QFontMetrics(font).boundingRect(text).translated(baseline)});
    }

private:
    Screen *m_screen;
    QPainter m_painter;
};

inline QFont fixtureFont(const char *family, int pixelSize)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    return font;
}

inline Screen blankScreen(int width, int height)
{
    Screen screen;
    screen.image = QImage(width, height, QImage::Format_RGB32);
    return screen;
}

// A line of terminal text that no other line of the same screen repeats.
inline QString terminalLine(int n)
{
    static const char *const words[] = {"build", "queue", "frame", "index", "search", "render", "window", "memory",
                                        "segment", "decode", "vector", "thread", "signal", "cursor", "column",
                                        "history", "capture", "storage", "session", "result"};
    QStringList line{QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'))};
    for (int k = 0; k < 8; ++k)
        line << QString::fromLatin1(words[(n * 7 + k * 3 + n / 5) % 20]);
    return line.join(QLatin1Char(' '));
}

// A terminal showing lines first .. first + count - 1, shifted right by `dx`.
inline Screen terminalScreen(int width, int count, int first = 0, int dx = 0, int pixelSize = 14, int lineGap = 8)
{
    const int pitch = pixelSize + lineGap;
    Screen screen = blankScreen(width, 12 + count * pitch);
    ScreenPainter painter(&screen, Qt::white);
    const QFont font = fixtureFont("DejaVu Sans Mono", pixelSize);
    for (int i = 0; i < count; ++i)
        painter.text(font, QColor(20, 20, 20), QPoint(10 + dx, 6 + pixelSize + i * pitch), terminalLine(first + i));
    return screen;
}

inline Screen sparseDesktop()
{
    Screen screen = blankScreen(1280, 720);
    ScreenPainter painter(&screen, QColor(236, 239, 244));
    painter.fill(QRect(0, 0, 1280, 40), QColor(40, 44, 52));
    painter.fill(QRect(0, 40, 240, 680), QColor(250, 250, 250));
    painter.fill(QRect(1000, 620, 200, 60), QColor(0, 120, 215));
    painter.text(fixtureFont("DejaVu Sans", 15), Qt::white, QPoint(20, 26), QStringLiteral("Files - Documents"));
    const char *entries[] = {"Home", "Documents", "Downloads", "Pictures", "Music"};
    for (int i = 0; i < 5; ++i)
        painter.text(fixtureFont("DejaVu Sans", 15), Qt::black, QPoint(24, 90 + 36 * i), QString::fromLatin1(entries[i]));
    painter.text(fixtureFont("DejaVu Sans", 22), Qt::black, QPoint(420, 300), QStringLiteral("No recent files"));
    painter.text(fixtureFont("DejaVu Sans", 18), Qt::white, QPoint(1060, 657), QStringLiteral("Open"));
    return screen;
}

inline Screen twoColumns()
{
    Screen screen = blankScreen(1200, 300);
    ScreenPainter painter(&screen, Qt::white);
    const QFont font = fixtureFont("DejaVu Sans", 15);
    for (int i = 0; i < 11; ++i) {
        painter.text(font, Qt::black, QPoint(20, 30 + i * 24), terminalLine(i));
        painter.text(font, Qt::black, QPoint(620, 30 + i * 24), terminalLine(40 + i));
    }
    return screen;
}

// A dark editor: a side panel with a border that runs the whole height,
// file names at the panel's own row pitch beside the code lines.
inline Screen darkEditor()
{
    Screen screen = blankScreen(1100, 420);
    ScreenPainter painter(&screen, QColor(30, 30, 30));
    painter.fill(QRect(0, 0, 220, 420), QColor(37, 37, 38));
    painter.fill(QRect(220, 0, 1, 420), QColor(80, 80, 80));
    const char *files[] = {"main.cpp", "window.cpp", "capture.h", "storage.cpp", "README.md", "settings.json"};
    for (int i = 0; i < 6; ++i)
        painter.text(fixtureFont("DejaVu Sans", 13), QColor(204, 204, 204), QPoint(24, 36 + i * 30),
                     QString::fromLatin1(files[i]));
    const char *code[] = {"int main(int argc, char **argv)", "{", "    QApplication app(argc, argv);",
                          "    CaptureWindow window;", "    window.showMaximized();", "    return app.exec();",
                          "}", "", "static void flushStorage(Storage *storage)", "{",
                          "    storage->writePendingSegments();", "    storage->close();", "}"};
    for (int i = 0; i < 13; ++i) {
        if (*code[i])
            painter.text(fixtureFont("DejaVu Sans Mono", 14), QColor(212, 212, 212), QPoint(240, 30 + i * 22),
                         QString::fromLatin1(code[i]));
    }
    return screen;
}

// Black writing on a ground darker than mid-grey, as a grey theme's
// toolbar or a selected row shows: dark writing, though the ground is dark.
inline Screen darkWritingOnGrey()
{
    Screen screen = blankScreen(900, 200);
    ScreenPainter painter(&screen, QColor(112, 112, 112));
    const char *lines[] = {"File Edit View Selection Terminal Help", "Recording paused until the screen is unlocked",
                           "Search the history for frames that hold this text"};
    for (int i = 0; i < 3; ++i)
        painter.text(fixtureFont("DejaVu Sans", 15), Qt::black, QPoint(20, 40 + i * 50), QString::fromLatin1(lines[i]));
    return screen;
}

inline Screen chineseText()
{
    Screen screen = blankScreen(900, 220);
    ScreenPainter painter(&screen, Qt::white);
    const QStringList texts{QStringLiteral("屏幕记录会保存每一帧的文字"), QStringLiteral("搜索历史里出现过的内容"),
                            QStringLiteral("删除全部数据之前请确认"), QStringLiteral("设置存储空间的上限")};
    for (int i = 0; i < texts.size(); ++i)
        painter.text(fixtureFont("WenQuanYi Micro Hei", 24), Qt::black, QPoint(30, 50 + i * 44), texts.at(i));
    return screen;
}

// Lines of one font, one under the other, on a white screen; with
// `terminalPitch`, as close together as a terminal draws them (the font's
// height apart), else with a gap as a page leaves, or `linePitch` apart.
inline Screen linesScreen(const char *family, int pixelSize, const QStringList &texts, int width = 900,
                          bool terminalPitch = false, int linePitch = 0)
{
    const int pitch = linePitch > 0 ? linePitch
        : terminalPitch             ? QFontMetrics(fixtureFont(family, pixelSize)).height()
                                    : pixelSize * 3 / 2 + 4;
    Screen screen = blankScreen(width, 16 + texts.size() * pitch);
    ScreenPainter painter(&screen, Qt::white);
    const QFont font = fixtureFont(family, pixelSize);
    for (int i = 0; i < texts.size(); ++i)
        painter.text(font, QColor(20, 20, 20), QPoint(12, 8 + pixelSize + i * pitch), texts.at(i));
    return screen;
}

// Lines as a terminal draws them, in its grid of cells: a Latin letter, a
// digit, a mark or a blank in the middle of one cell (DejaVu Sans Mono), a
// Chinese character from the start of two (WenQuanYi Micro Hei, whose
// advance is less than two cells), the lines the font's height apart.
inline Screen terminalCellsScreen(int pixelSize, const QStringList &texts, bool dark = false)
{
    const QFont latin = fixtureFont("DejaVu Sans Mono", pixelSize);
    const QFont chinese = fixtureFont("WenQuanYi Micro Hei", pixelSize);
    const QFontMetrics metrics(latin);
    const int cell = metrics.horizontalAdvance(QLatin1Char('M'));
    Screen screen = blankScreen(1200, 16 + texts.size() * metrics.height());
    ScreenPainter painter(&screen, dark ? QColor(30, 30, 30) : Qt::white);
    QPainter *p = painter.painter();
    p->setPen(dark ? QColor(220, 220, 220) : QColor(20, 20, 20));
    for (int i = 0; i < texts.size(); ++i) {
        const int baseline = 8 + metrics.ascent() + i * metrics.height();
        int column = 0;
        for (const QChar c : texts.at(i)) {
            const bool wide = c.unicode() >= 0x2e80;
            p->setFont(wide ? chinese : latin);
            p->drawText(QPoint(12 + column * cell, baseline), QString(c));
            column += wide ? 2 : 1;
        }
        screen.lines.append({texts.at(i), QRect(12, baseline - metrics.ascent(), column * cell, metrics.height())});
    }
    return screen;
}

// Two columns of prose side by side, their lines on the same rows, with a
// gutter of `gutter` pixels and no rule between them, as a page laid out in
// columns shows them.
inline Screen columnsScreen(const QStringList &left, const QStringList &right, int gutter)
{
    const QFont font = fixtureFont("DejaVu Sans", 15);
    int leftWidth = 0;
    for (const QString &text : left)
        leftWidth = std::max(leftWidth, QFontMetrics(font).horizontalAdvance(text));
    Screen screen = blankScreen(1400, 30 + 26 * std::max(left.size(), right.size()));
    ScreenPainter painter(&screen, Qt::white);
    for (int i = 0; i < left.size(); ++i)
        painter.text(font, Qt::black, QPoint(20, 28 + i * 26), left.at(i));
    for (int i = 0; i < right.size(); ++i)
        painter.text(font, Qt::black, QPoint(20 + leftWidth + gutter, 28 + i * 26), right.at(i));
    return screen;
}

// What a reader compares: words, and each Chinese character on its own.
inline QStringList readingUnits(const QString &text)
{
    QStringList units;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("[\\s,.;:(){}*>\\-]+")), Qt::SkipEmptyParts)) {
        if (word.at(0).unicode() >= 0x2e80) {
            for (const QChar c : word)
                units << QString(c);
        } else {
            units << word;
        }
    }
    return units;
}

// How many of the drawn units the recognised text holds (each counted as
// often as it was drawn, at most).
inline int unitsFound(const QVector<DrawnLine> &drawn, const QStringList &recognised)
{
    QStringList pool;
    for (const QString &line : recognised)
        pool << readingUnits(line);
    int found = 0;
    for (const DrawnLine &line : drawn) {
        for (const QString &unit : readingUnits(line.text)) {
            const int at = pool.indexOf(unit);
            if (at >= 0) {
                pool.removeAt(at);
                ++found;
            }
        }
    }
    return found;
}

inline int unitCount(const QVector<DrawnLine> &drawn)
{
    int count = 0;
    for (const DrawnLine &line : drawn)
        count += readingUnits(line.text).size();
    return count;
}

// A run of a line in its own colour, on its own ground where it has one (a
// search hit in reverse video, a selection).
struct ColouredSpan
{
    QString text;
    QColor writing;
    QColor ground = QColor(); // invalid: the screen's
};

// Lines of one monospace font, each of runs in their own colours, on a
// ground of another, as a highlighted code block or a terminal's coloured
// output shows them; with `terminalPitch` the font's height apart, so that
// the grounds of runs on neighbouring lines meet, as in a terminal.
inline Screen colouredSpansScreen(const char *family, int pixelSize, const QColor &ground,
                                  const QVector<QVector<ColouredSpan>> &lines, bool bold = false,
                                  bool terminalPitch = false, int width = 900)
{
    QFont font = fixtureFont(family, pixelSize);
    font.setBold(bold);
    const QFontMetrics metrics(font);
    const int pitch = metrics.height() + (terminalPitch ? 0 : 4);
    Screen screen = blankScreen(width, 16 + lines.size() * pitch);
    ScreenPainter painter(&screen, ground);
    for (int i = 0; i < lines.size(); ++i) {
        const int baseline = 8 + pixelSize + i * pitch;
        int x = 12;
        QString text;
        QRect rect;
        for (const ColouredSpan &span : lines.at(i)) {
            const int advance = metrics.horizontalAdvance(span.text);
            if (span.ground.isValid())
                painter.fill(QRect(x, baseline - metrics.ascent(), advance, metrics.height()), span.ground);
            painter.text(font, span.writing, QPoint(x, baseline), span.text);
            rect |= screen.lines.takeLast().rect;
            text += span.text;
            x += advance;
        }
        screen.lines.append({text, rect});
    }
    return screen;
}

// Lines of one colour on a ground of another.
inline Screen colouredLinesScreen(const char *family, int pixelSize, const QColor &ground, const QColor &writing,
                                  const QStringList &texts, bool bold = false)
{
    QVector<QVector<ColouredSpan>> lines;
    for (const QString &text : texts)
        lines.append({{text, writing}});
    return colouredSpansScreen(family, pixelSize, ground, lines, bold);
}

// A light page with a line of dark writing and, below it, a row of buttons
// in one colour with bold white words, as a form or a dashboard shows them.
inline Screen buttonsScreen(const QColor &button, const QStringList &words)
{
    Screen screen = blankScreen(900, 120);
    ScreenPainter painter(&screen, QColor(248, 249, 250));
    painter.text(fixtureFont("DejaVu Sans", 15), QColor(33, 37, 41), QPoint(20, 30),
                 QStringLiteral("Your changes have not been saved yet"));
    QFont font = fixtureFont("DejaVu Sans", 14);
    font.setBold(true);
    int x = 20;
    for (const QString &word : words) {
        const int width = QFontMetrics(font).horizontalAdvance(word) + 32;
        painter.fill(QRect(x, 56, width, 36), button);
        painter.text(font, Qt::white, QPoint(x + 16, 79), word);
        x += width + 12;
    }
    return screen;
}

// A row of outlined buttons as a page draws them: each word in a box of a
// thin border, on the page's own ground, side by side a little apart, below
// a sentence.
struct OutlinedButtons
{
    QColor ground, writing, border;
    int borderWidth = 1;
    int radius = 0;
    const char *family = "Noto Sans";
    QStringList words;
    QString label = {}; // written before the buttons on their row
};

inline Screen outlinedButtonsScreen(const OutlinedButtons &buttons)
{
    Screen screen = blankScreen(900, 120);
    ScreenPainter painter(&screen, buttons.ground);
    const QFont font = fixtureFont(buttons.family, 15);
    painter.text(font, buttons.writing, QPoint(20, 30), QStringLiteral("Your changes have not been saved yet"));
    QPainter *p = painter.painter();
    p->setRenderHint(QPainter::Antialiasing);
    int x = 20;
    if (!buttons.label.isEmpty()) {
        painter.text(font, buttons.writing, QPoint(x, 78), buttons.label);
        x += QFontMetrics(font).horizontalAdvance(buttons.label) + 12;
    }
    for (const QString &word : buttons.words) {
        const int width = QFontMetrics(font).horizontalAdvance(word) + 32;
        const double inset = buttons.borderWidth / 2.0;
        p->setPen(QPen(buttons.border, buttons.borderWidth));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(x + inset, 56 + inset, width - 2 * inset, 34 - 2 * inset), buttons.radius, buttons.radius);
        painter.text(font, buttons.writing, QPoint(x + 16, 78), word);
        x += width + 12;
    }
    return screen;
}

// The parts of a form page in a proportional font (Noto Sans, as pages
// draw it): a bold label alone on its line above a sentence, and a grey
// placeholder inside its input field's bordered box, which makes the box's
// band far taller than its line.
enum class FormPart { BoldLabel, Sentence, Placeholder };

inline Screen formPartScreen(FormPart part, const QString &text)
{
    Screen screen = blankScreen(700, 90);
    ScreenPainter painter(&screen, Qt::white);
    QFont font = fixtureFont("Noto Sans", 13);
    const QColor dark(33, 37, 41);
    switch (part) {
    case FormPart::BoldLabel: {
        QFont bold = font;
        bold.setBold(true);
        painter.text(bold, dark, QPoint(30, 30), text);
        painter.text(font, dark, QPoint(30, 64), QStringLiteral("Read the terms before you accept them."));
        break;
    }
    case FormPart::Sentence:
        painter.text(font, dark, QPoint(30, 40), text);
        break;
    case FormPart::Placeholder: {
        font.setPixelSize(14);
        QPainter *p = painter.painter();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QColor(0xce, 0xd4, 0xda));
        p->setBrush(Qt::white);
        p->drawRoundedRect(QRectF(30, 20, 420, 38), 4, 4);
        painter.text(font, QColor(0xb0, 0xb0, 0xb0), QPoint(44, 45), text);
        break;
    }
    }
    return screen;
}

// The ground a form editor draws under a form: none, a pixel dot every 10
// pixels, or a grid of dashed lines every 20 pixels (dashes of 3 pixels, 2
// apart), in the shades such editors give them.
enum class Canvas { Plain, Dotted, Dashed };

inline void drawCanvas(QImage *image, Canvas canvas)
{
    const QRgb dot = qRgb(153, 153, 153);
    const QRgb dash = qRgb(192, 192, 192);
    for (int y = 0; y < image->height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            if (canvas == Canvas::Dotted && x % 10 == 0 && y % 10 == 0)
                row[x] = dot;
            if (canvas == Canvas::Dashed && ((y % 20 == 0 && x % 5 < 3) || (x % 20 == 0 && y % 5 < 3)))
                row[x] = dash;
        }
    }
}

// A form on such a ground: a sentence, dots that are writing (an i's and a
// j's, a colon, full stops, an ellipsis, a version's), a field's label and
// a button that covers the canvas with its own fill.
inline Screen canvasFormScreen(Canvas canvas)
{
    Screen screen = blankScreen(900, 230);
    screen.image.fill(Qt::white);
    drawCanvas(&screen.image, canvas);
    QPainter painter(&screen.image);
    const auto text = [&](const QFont &font, const QColor &colour, QPoint baseline, const QString &line) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(baseline, line);
        screen.lines.append({line, QFontMetrics(font).boundingRect(line).translated(baseline)});
    };
    const QFont font = fixtureFont("DejaVu Sans", 14);
    text(font, QColor(33, 37, 41), QPoint(30, 36), QStringLiteral("A work that uses the Library is not a derivative work of it."));
    text(font, QColor(33, 37, 41), QPoint(30, 70), QStringLiteral("Joining is simple: it takes a minute... or two."));
    text(font, QColor(33, 37, 41), QPoint(30, 104), QStringLiteral("Version 2.1, i.e. the one in use."));
    QFont label = fixtureFont("DejaVu Sans", 14);
    label.setBold(true);
    text(label, QColor(33, 37, 41), QPoint(30, 138), QStringLiteral("Your name"));
    const QString button = QStringLiteral("Accept");
    painter.fillRect(QRect(30, 164, QFontMetrics(label).horizontalAdvance(button) + 32, 36), QColor(0x1a, 0x73, 0xe8));
    text(label, Qt::white, QPoint(46, 187), button);
    return screen;
}
