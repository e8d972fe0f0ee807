#include "cellimage.h"
#include "recognisedwords.h"
#include "tessdatadir.h"
#include "underscores.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>

#include <tesseract/baseapi.h>

#include <cmath>
#include <memory>

using namespace visionstandin::detail;

namespace {

// A stroke drawn low beside the writing that is no underscore.
enum class Mark {
    None,
    LinkUnderline, // under the marked span, its trailing blank included
    RuleFromBlank, // from the marked span's trailing blank on to the end of the line
    RuleUnderLine, // the whole width, as low as an underscore
    Squiggle,      // a wavy spell-check underline under the marked span
    DottedGrid,    // a canvas's grid of pixel dots, 10 pixels apart, as low as an underscore
    DashedGrid,    // a dashed grid line as low as an underscore: dashes of 3 pixels, 3 apart
    Cursor,        // a terminal's underline cursor in the marked span's trailing blank
    FrameBelow,    // a window's frame, 5 rows thick, 2 rows below the underscores of a terminal's last line
    HighUnderscores, // the marked span's underscores two rows thick, from the row right below the feet (xterm's bold)
    PageLink,      // a page's link underline under the marked span, in its colour, left out around descenders
};

struct Span
{
    QString text;
    QString family;
    int pixelSize = 0;
    bool italic = false;
    QColor writing = QColor(); // invalid: the line's
    bool bold = false;
};

const ThemeColours kLight{"light", QColor(255, 255, 255), QColor(20, 20, 20)};
const ThemeColours kDark{"dark", QColor(0, 0, 0), QColor(229, 229, 229)};

struct DrawnLine
{
    QVector<Span> spans;
    ThemeColours colours = kLight;
    bool terminalPitch = true; // else a page's line, with room around it
    Mark mark = Mark::None;
    int markedSpan = 0;

    QString text() const
    {
        QString text;
        for (const Span &span : spans)
            text += span.text;
        return text;
    }
};

// The writing's distance from the left and right of the line.
constexpr int kMargin = 8;

QFont fontOf(const Span &span)
{
    QFont font(span.family);
    font.setPixelSize(span.pixelSize);
    font.setItalic(span.italic);
    font.setBold(span.bold);
    return font;
}

// The line as a screen shows it: a terminal's row is the font's height, a
// page leaves half a line above and below.
QImage drawn(const DrawnLine &line)
{
    int width = 2 * kMargin, ascent = 0, descent = 0, height = 0;
    for (const Span &span : line.spans) {
        const QFontMetrics metrics(fontOf(span));
        width += metrics.horizontalAdvance(span.text);
        ascent = std::max(ascent, metrics.ascent());
        descent = std::max(descent, metrics.descent());
        height = std::max(height, line.terminalPitch ? metrics.height() : span.pixelSize * 3 / 2 + 4);
    }
    const int baseline = line.terminalPitch ? ascent : (height + ascent - descent) / 2;
    constexpr int kFrameRows = 5, kFrameGap = 2;
    QImage image(width, height + (line.mark == Mark::FrameBelow ? kFrameGap + kFrameRows + 2 : 0), QImage::Format_RGB32);
    const QColor ground = line.colours.ground;
    const QColor writing = line.colours.writing;
    // A grid stands a third of the way from the ground to the writing.
    const auto between = [&](int g, int w) { return g + (w - g) / 3; };
    const QColor grid(between(ground.red(), writing.red()), between(ground.green(), writing.green()),
                      between(ground.blue(), writing.blue()));
    image.fill(ground);
    // Underlines a browser leaves out where glyph ink crosses them, drawn
    // once all the writing is there.
    QVector<QPair<QRect, QColor>> skippingInk;
    QPainter painter(&image);
    painter.setPen(writing);
    int x = kMargin;
    for (int i = 0; i < line.spans.size(); ++i) {
        const Span &span = line.spans[i];
        const QFont font = fontOf(span);
        const QFontMetrics metrics(font);
        const int advance = metrics.horizontalAdvance(span.text);
        painter.setFont(font);
        painter.setPen(span.writing.isValid() ? span.writing : writing);
        if (i == line.markedSpan && line.mark == Mark::HighUnderscores) {
            QString glyphs = span.text;
            painter.drawText(QPoint(x, baseline), glyphs.replace(QLatin1Char('_'), QLatin1Char(' ')));
            for (int at = 0; at < span.text.size(); ++at) {
                if (span.text[at] == QLatin1Char('_'))
                    painter.fillRect(x + metrics.horizontalAdvance(span.text.left(at)), baseline,
                                     metrics.horizontalAdvance(QLatin1Char('_')), 2, painter.pen().color());
            }
        } else {
            painter.drawText(QPoint(x, baseline), span.text);
        }
        if (i == line.markedSpan) {
            const int underline = baseline + std::max(1, metrics.underlinePos());
            const int thickness = std::max(1, metrics.lineWidth());
            const int toBlank = metrics.horizontalAdvance(span.text.trimmed());
            switch (line.mark) {
            case Mark::None:
                break;
            case Mark::LinkUnderline:
                painter.fillRect(x, underline, advance, thickness, writing);
                break;
            case Mark::PageLink:
                skippingInk.append({QRect(x, underline, advance, thickness), painter.pen().color()});
                break;
            case Mark::RuleFromBlank:
                painter.fillRect(x + toBlank, underline, image.width() - kMargin - x - toBlank, thickness, writing);
                break;
            case Mark::RuleUnderLine:
                painter.fillRect(0, baseline + metrics.descent() / 2, image.width(), thickness, writing);
                break;
            case Mark::DottedGrid:
            case Mark::DashedGrid: {
                const int step = line.mark == Mark::DottedGrid ? 10 : 6;
                const int length = line.mark == Mark::DottedGrid ? 1 : 3;
                for (int dot = 0; dot < image.width(); dot += step)
                    painter.fillRect(dot, underline, length, 1, grid);
                break;
            }
            case Mark::HighUnderscores:
            case Mark::FrameBelow:
                if (line.mark == Mark::FrameBelow)
                    painter.fillRect(0, underline + thickness + kFrameGap, image.width(), kFrameRows, grid);
                break;
            case Mark::Cursor:
                painter.fillRect(x + toBlank, underline, advance - toBlank, std::max(2, thickness), writing);
                break;
            case Mark::Squiggle: {
                QPainterPath wave(QPointF(x, underline + 1));
                for (double t = 0; t <= toBlank; t += 1)
                    wave.lineTo(x + t, underline + 1 + 1.5 * std::sin(t * M_PI / 2));
                painter.setRenderHint(QPainter::Antialiasing);
                painter.strokePath(wave, QPen(QColor(220, 40, 40), 1));
                break;
            }
            }
        }
        x += advance;
    }
    painter.end();
    const auto inked = [&](int x, int y) {
        return x >= 0 && x < image.width() && y >= 0 && y < image.height()
            && std::abs(qGray(image.pixel(x, y)) - qGray(ground.rgb())) > 40;
    };
    for (const auto &[rect, colour] : skippingInk) {
        QVector<bool> crossed(rect.width(), false);
        for (int dx = 0; dx < rect.width(); ++dx) {
            for (int y = rect.top() - 1; y <= rect.bottom() + 1; ++y) {
                for (int near = -1; near <= 1; ++near)
                    crossed[dx] = crossed[dx] || inked(rect.left() + dx + near, y);
            }
        }
        for (int dx = 0; dx < rect.width(); ++dx) {
            for (int y = rect.top(); y <= rect.bottom() && !crossed[dx]; ++y)
                image.setPixelColor(rect.left() + dx, y, colour);
        }
    }
    return image;
}

Span mono(const QString &text, int pixelSize) { return {text, QStringLiteral("DejaVu Sans Mono"), pixelSize}; }
// A comment as highlighted code shows it: slanted, in the comment's colour.
Span comment(const QString &text, const QString &family, int pixelSize, const QColor &writing = QColor())
{
    return {text, family, pixelSize, true, writing};
}
Span prose(const QString &text) { return {text, QStringLiteral("DejaVu Sans"), 15}; }

} // namespace

Q_DECLARE_METATYPE(DrawnLine)

class TestUnderscores : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;

    QString read(const DrawnLine &line)
    {
        const PixPtr cell = cellAsRead(drawn(line));
        const std::vector<LineBox> lines = linesRead(m_api.get(), cell.get());
        QStringList texts;
        for (const LineBox &box : lines)
            texts << QString::fromStdString(lineText(box.words, cell.get()));
        return texts.join(QLatin1Char('\n'));
    }

    static void addRows(const char *name, const QVector<Span> &spans, bool terminalPitch)
    {
        for (const ThemeColours &colours : {kLight, kDark}) {
            DrawnLine line{spans, colours, terminalPitch};
            QTest::addRow("%s, %s: %s", name, colours.name, qPrintable(line.text())) << line;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_api = lineReader("eng");
        QVERIFY(m_api);
    }

    void testUnderscoresAsDrawn_data()
    {
        QTest::addColumn<DrawnLine>("line");
        // Tesseract itself reads a lone "__a" at 11 px as "__3", and the
        // X of "__X" as "x".
        const QStringList code{"__all__",
                               "a__b",
                               "a__",
                               "def __init__(self):",
                               "#ifdef __USE_GNU",
                               "_a b",
                               "a _b",
                               "{o.__class__.__name__}",
                               "def _make_iterencode(markers, _default, _encoder"};
        for (const int size : {11, 13}) {
            for (const QString &text : code)
                addRows(qPrintable(QStringLiteral("terminal %1 px").arg(size)), {mono(text, size)}, true);
        }
        for (const QString &text : code)
            addRows("page, 14 px", {mono(text, 14)}, false);
        // Glyphs that touch just after a run: Tesseract's box of the first
        // one lies over the run, off the blob of ink that holds it.
        for (const int size : {11, 12}) {
            for (const char *text : {"# if defined __USE_LARGEFILE64 && !defined __off64_t_defined",
                                     "#ifdef __USE_LARGEFILE64"}) {
                addRows(qPrintable(QStringLiteral("touching after a run, terminal %1 px").arg(size)),
                        {mono(QString::fromLatin1(text), size)}, true);
            }
        }
        // Descenders that touch a run beside them (the stem of the p after
        // it, of the q before it, the hook of a j), and the flat tail of a g
        // or the foot of an @ beside no run.
        for (const char *family : {"DejaVu Sans Mono", "Noto Sans Mono"}) {
            for (const auto &[size, terminal] : {std::pair{11, true}, {13, true}, {13, false}, {14, false}}) {
                for (const char *text : {"int frame_store_put(seq_no, _pid, obj_json, q.get(arg), using);", "@dataclass"}) {
                    const Span span{QString::fromLatin1(text), QString::fromLatin1(family), size};
                    addRows(qPrintable(QStringLiteral("descenders, %1 %2 px %3").arg(family).arg(size).arg(terminal ? "terminal" : "page")),
                            {span}, terminal);
                }
            }
        }
        // Code inside prose: the pitch of each part is its own.
        addRows("code in prose", {prose("Call "), mono("__init__", 14), prose(" with "), mono("_default", 14)}, false);
        addRows("proportional", {prose("Set max_frame_count and call _reset before __main__ runs")}, false);
        // ls's names of executables, bold: the bold underscore lies right
        // below the feet, its rim on their row.
        for (const ThemeColours &colours : {kDark, kLight, ThemeColours{"bold green", QColor(0, 0, 0), QColor(0, 0xff, 0)}}) {
            for (const char *name : {"make_release", "run_tests.sh"}) {
                for (const int size : {13, 16}) {
                    Span bold = mono(QString::fromLatin1(name), size);
                    bold.bold = true;
                    DrawnLine line{{mono("10 2026-03-14 09:12 ", size), bold}, colours, true, Mark::HighUnderscores, 1};
                    QTest::addRow("bold name, %s, terminal %d px: %s", colours.name, size, name) << line;
                }
            }
        }
        // A pager's prompt on a terminal's last line, right above the
        // window's frame: the frame is no underline of the line.
        for (const ThemeColours &colours : {kDark, kLight}) {
            for (const int size : {13, 16}) {
                QTest::addRow("last line above a frame, %s, terminal %d px", colours.name, size)
                    << DrawnLine{{mono("hits of __wur in the header", size)}, colours, true, Mark::FrameBelow};
            }
        }
        // Every colour, in a terminal's and a page's code.
        for (const ThemeColours &colours : themeColours()) {
            for (const char *text : {"strm.next_in and Z_NULL", "self._release_save()",
                                     "#define SQLITE_OPEN_EXCLUSIVE", "def __init__(self):"}) {
                for (const int size : {11, 13}) {
                    QTest::addRow("%s, terminal %d px: %s", colours.name, size, text)
                        << DrawnLine{{mono(QString::fromLatin1(text), size)}, colours, true};
                }
                QTest::addRow("%s, page 14 px: %s", colours.name, text)
                    << DrawnLine{{mono(QString::fromLatin1(text), 14)}, colours, false};
            }
        }
    }

    // Comments of highlighted code: capitals slanted over the underscores
    // between them, and a dim comment's thin underscores after the bright
    // code of its line. With blanks where the underscores were, no
    // underscore comes back.
    void testUnderscoresInComments_data()
    {
        QTest::addColumn<DrawnLine>("line");
        const ThemeColours greyOnDark{"grey on dark", QColor(0x20, 0x20, 0x20), QColor(0xab, 0xab, 0xab)};
        const ThemeColours tealOnLight{"teal on light", QColor(0xf0, 0xf0, 0xf0), QColor(0x60, 0xa0, 0xb0)};
        for (const char *text : {"/* FRAME_OK is zero, see FRAME_STORE_OPEN_*. */",
                                 "/* below MAX_SEGMENTS, as CLOCK_REALTIME says */",
                                 "/* FRAME OK is zero, see FRAME STORE OPEN *. */"}) {
            for (const ThemeColours &colours : {greyOnDark, tealOnLight, themeColours().front()}) {
                for (const char *family : {"Noto Sans Mono", "DejaVu Sans Mono"}) {
                    QTest::addRow("italic, %s 13 px, %s: %s", family, colours.name, text)
                        << DrawnLine{{comment(QString::fromLatin1(text), QString::fromLatin1(family), 13)}, colours, false};
                }
            }
        }
        const ThemeColours code{"terminal", QColor(0x1e, 0x1e, 0x1e), QColor(0xd0, 0xd0, 0xd0)};
        const QColor dim(0x80, 0x80, 0x80);
        for (const char *text : {"/* number of bytes available at next_in */", "/* valid if extra != Z_NULL */",
                                 "/* number of bytes available at next in */"}) {
            for (const int size : {11, 12, 13}) {
                Span dimComment = mono(QString::fromLatin1(text), size);
                dimComment.writing = dim;
                QTest::addRow("dim comment after code, terminal %d px: %s", size, text)
                    << DrawnLine{{mono("uInt     avail_in;  ", size), dimComment}, code, true};
            }
        }
    }

    void testUnderscoresInComments()
    {
        QFETCH(DrawnLine, line);
        // Tesseract now and then reads a blank as a glyph of a word.
        QCOMPARE(read(line).simplified(), line.text().simplified());
    }

    // A run's underscores, and the blanks beside it, are those the line
    // shows, however Tesseract read them.
    void testUnderscoresAsDrawn()
    {
        QFETCH(DrawnLine, line);
        // At 16 px the run, scaled, touches the frame below it, and is cut
        // out of it nowhere: Tesseract's own reading of it stays.
        const QByteArray tag(QTest::currentDataTag());
        if (tag == "last line above a frame, light, terminal 16 px")
            QEXPECT_FAIL("", "underscores that touch a frame below them", Continue);
        // As Qt draws it at 13 px, the bold run between n and t is still
        // taken for no underscore; xterm's run_tests.sh reads right.
        if (tag.startsWith("bold name, dark, terminal 13 px: run_tests") || tag.startsWith("bold name, light, terminal 13 px: run_tests"))
            QEXPECT_FAIL("", "a bold run between n and t at 13 px", Continue);
        QCOMPARE(read(line), line.text());
    }

    void testLowStrokesThatAreNoUnderscores_data()
    {
        QTest::addColumn<DrawnLine>("line");
        const auto add = [](const char *name, Mark mark, const QVector<Span> &spans, int markedSpan) {
            // Tesseract misreads dim writing at 11 px in other ways.
            std::vector<ThemeColours> themes{kLight, kDark};
            if (spans[0].pixelSize > 11)
                themes.push_back(themeColours().front());
            for (const ThemeColours &colours : themes) {
                QTest::addRow("%s, %s %d px, %s", name, qPrintable(spans[0].family), spans[0].pixelSize, colours.name)
                    << DrawnLine{spans, colours, true, mark, markedSpan};
            }
        };
        for (const Span &font : {mono({}, 11), mono({}, 13), prose({})}) {
            const auto span = [&font](const char *text) {
                return Span{QString::fromLatin1(text), font.family, font.pixelSize};
            };
            add("link of two words", Mark::LinkUnderline, {span("or "), span("Retry now"), span(" later")}, 1);
            add("dotted grid", Mark::DottedGrid, {span("which is not otherwise based on the Library")}, 0);
            add("dashed grid", Mark::DashedGrid, {span("which is not otherwise based on the Library")}, 0);
            add("link that takes its trailing blank", Mark::LinkUnderline,
                {span("run "), span("make "), span("install now")}, 1);
            add("rule from the blank on", Mark::RuleFromBlank, {span("make "), span("install")}, 0);
            add("rule under the whole line", Mark::RuleUnderLine, {span("make install")}, 0);
            add("squiggle under a word", Mark::Squiggle, {span("we "), span("recieve "), span("it")}, 1);
        }
    }

    // A page's link underline, left out around the descenders that cross
    // it: between "privacy" and "policy" what is left of it lies under the
    // blank alone, between a y and a p, in any colour of link.
    void testPageLinkUnderlineIsNoUnderscore_data()
    {
        QTest::addColumn<DrawnLine>("line");
        const ThemeColours blueOnWhite{"blue on white", QColor(255, 255, 255), QColor(0x1a, 0x55, 0xc4)};
        const ThemeColours lightBlueOnDark{"light blue on dark", QColor(0x20, 0x21, 0x24), QColor(0x8a, 0xb4, 0xf8)};
        const ThemeColours redOnWhite{"red on white", QColor(255, 255, 255), QColor(0xc0, 0x20, 0x20)};
        for (const char *text : {"Read the privacy policy", "Copy your key", "Manage your subscription"}) {
            for (const auto &[family, size] : {std::pair<const char *, int>{"Noto Sans", 15}, {"Noto Sans", 13},
                                               {"DejaVu Sans", 16}, {"DejaVu Sans", 14}}) {
                for (const ThemeColours &colours : {blueOnWhite, lightBlueOnDark, redOnWhite}) {
                    const Span before{QStringLiteral("Please "), QString::fromLatin1(family), size};
                    const Span link{QString::fromLatin1(text), QString::fromLatin1(family), size};
                    const Span after{QStringLiteral(" first"), QString::fromLatin1(family), size};
                    QTest::addRow("%s %d px, %s: %s", family, size, colours.name, text)
                        << DrawnLine{{before, link, after}, colours, false, Mark::PageLink, 1};
                }
            }
        }
    }

    void testPageLinkUnderlineIsNoUnderscore()
    {
        QFETCH(DrawnLine, line);
        QCOMPARE(read(line), line.text());
    }

    // An underline cursor in a blank looks like an underscore there, and
    // may be read as one; the glyphs around it stay where they stand, also
    // in a proportional font, whose wide letters ("m", "ke" touching) are no
    // two glyphs each.
    void testUnderlineCursorMovesNoLetter_data()
    {
        QTest::addColumn<DrawnLine>("line");
        for (const int size : {15, 18}) {
            const QString family = QStringLiteral("Liberation Sans");
            const QVector<Span> spans{{"make ", family, size}, {"install ", family, size}, {"now", family, size}};
            for (const ThemeColours &colours : {kLight, kDark}) {
                for (const int blank : {0, 1}) {
                    QTest::addRow("in the blank after \"%s\", %d px, %s", qPrintable(spans[blank].text.trimmed()), size,
                                  colours.name)
                        << DrawnLine{spans, colours, true, Mark::Cursor, blank};
                }
            }
        }
    }

    void testUnderlineCursorMovesNoLetter()
    {
        QFETCH(DrawnLine, line);
        QString text = read(line);
        QCOMPARE(text.replace(QLatin1Char('_'), QLatin1Char(' ')), line.text().trimmed());
    }

    // The underline of a link, a rule or a squiggle runs on under the
    // glyphs beside it: no part of it is an underscore.
    void testLowStrokesThatAreNoUnderscores()
    {
        QFETCH(DrawnLine, line);
        const QString text = read(line);
        const QString expected = line.text();
        // Tesseract reads parts of a squiggle as dots: its words, the
        // underscores they hold included, are what is compared there.
        if (line.mark == Mark::Squiggle) {
            const QRegularExpression between(QStringLiteral("[^A-Za-z0-9_]+"));
            QCOMPARE(text.split(between, Qt::SkipEmptyParts), expected.split(between, Qt::SkipEmptyParts));
        } else {
            QCOMPARE(text, expected);
        }
    }
};

QTEST_MAIN(TestUnderscores)
#include "tst_underscores.moc"
