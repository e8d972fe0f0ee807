#include "alikeglyphs.h"
#include "cellimage.h"
#include "underscores.h"

#include <QtTest>

using namespace visionstandin::detail;

namespace {

// A line as a terminal draws it: each character in a cell of its own,
// every cell as wide as the font's advance rounded to the pixel.
QImage terminalLine(const QString &text, const QString &family, int pixelSize, bool lightWriting)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    const QFontMetricsF exact(font);
    const QFontMetrics metrics(font);
    const int cell = static_cast<int>(std::lround(exact.horizontalAdvance(QLatin1Char('M'))));
    constexpr int kMargin = 8;
    QImage image(2 * kMargin + cell * text.size(), metrics.height() + 2, QImage::Format_RGB32);
    image.fill(lightWriting ? Qt::black : Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(lightWriting ? QColor(229, 229, 229) : QColor(20, 20, 20));
    for (int i = 0; i < text.size(); ++i)
        painter.drawText(QPoint(kMargin + i * cell, 1 + metrics.ascent()), QString(text[i]));
    return image;
}

struct Misread
{
    QString text;       // the line drawn
    int glyph = -1;     // the glyph of the text given another reading, or none
    char reading = 0;   // what Tesseract read for it
};

} // namespace

Q_DECLARE_METATYPE(Misread)

class TestAlikeGlyphs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;

private Q_SLOTS:
    void initTestCase()
    {
        m_api = lineReader("eng");
        QVERIFY(m_api);
    }

    void testGlyphsDrawnAlikeReadAlike_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("lightWriting");
        QTest::addColumn<Misread>("misread");
        // Tesseract's misreadings of ls's lines in DejaVu Sans Mono: the r
        // with its foot serif as I, the l of the long listing as 1.
        const QString mode = QStringLiteral("-rw-r--r-- 1 root root 4096 notes.txt");
        const QString executable = QStringLiteral("-rwxr-xr-x 1 root root 10 make_release");
        const QString listing = QStringLiteral("$ ls -l --color --time-style=+%Y");
        const std::vector<std::pair<const char *, Misread>> misreads{
            {"the first r of a mode as I", {mode, 1, 'I'}},
            {"the last r of a mode as I", {mode, 7, 'I'}},
            {"an executable's r as I", {executable, 1, 'I'}},
            {"the option's l as 1", {listing, 6, '1'}},
            {"the command's l as 1", {listing, 2, '1'}},
            // Drawn as they are and read so: a one beside l's stays a one.
            {"a one among l's", {QStringLiteral("$ ls -1 --color --time-style=+%Y"), -1, 0}},
            {"ones and l's of file names", {QStringLiteral("cp lib1.so file1 file11 all1 l1"), -1, 0}},
        };
        for (const char *family : {"DejaVu Sans Mono", "Liberation Mono"}) {
            for (const int size : {11, 13, 16}) {
                for (const bool light : {true, false}) {
                    for (const auto &[name, misread] : misreads) {
                        QTest::addRow("%s %d px, %s: %s", family, size, light ? "light on dark" : "dark on light", name)
                            << QString::fromLatin1(family) << size << light << misread;
                    }
                }
            }
        }
    }

    // A thin glyph read as another character than the same glyph drawn
    // elsewhere on its line takes that reading: the word comes back as
    // drawn, and no other word of the line changes.
    void testGlyphsDrawnAlikeReadAlike()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, lightWriting);
        QFETCH(Misread, misread);
        const PixPtr cell = cellAsRead(terminalLine(misread.text, family, pixelSize, lightWriting));
        std::vector<LineBox> lines = linesRead(m_api.get(), cell.get());
        QCOMPARE(int(lines.size()), 1);
        std::vector<WordBox> &words = lines[0].words;
        const QStringList drawn = misread.text.split(QLatin1Char(' '));
        if (int(words.size()) != drawn.size())
            QSKIP("Tesseract split the line otherwise");
        // The glyph to misread, by its place in its word.
        int word = -1, at = misread.glyph;
        if (misread.glyph >= 0)
            word = 0;
        while (misread.glyph >= 0 && at > drawn[word].size())
            at -= drawn[word++].size() + 1;
        std::vector<std::string> asRead;
        for (const WordBox &each : words)
            asRead.push_back(each.text);
        if (misread.glyph >= 0) {
            WordBox &target = words[word];
            if (target.text != drawn[word].toStdString() || int(target.symbols.size()) != drawn[word].size())
                QSKIP("Tesseract read the word otherwise");
            target.text[at] = misread.reading;
            target.symbols[at].text = std::string(1, misread.reading);
        }
        alikeGlyphsReadAlike(&words, cell.get());
        // Words that were read as drawn stay so.
        for (size_t i = 0; i < words.size(); ++i) {
            if (int(i) != word && asRead[i] == drawn[int(i)].toStdString())
                QCOMPARE(QString::fromStdString(words[i].text), drawn[int(i)]);
        }
        if (misread.glyph < 0)
            return;
        // Known limits: at 11 and 13 px, as Qt draws DejaVu Sans Mono, the
        // first r's arm touches the w after it, and Tesseract's box of that
        // r takes in the hyphen before it: its ink is no other r's. In
        // Liberation Mono at 11 and 13 px Tesseract reads the option's l
        // as 1 itself, and the line's l's and 1's stand even.
        const QByteArray tag(QTest::currentDataTag());
        if ((tag.startsWith("DejaVu Sans Mono 11 px") || tag.startsWith("DejaVu Sans Mono 13 px"))
            && (tag.endsWith("the first r of a mode as I") || tag.endsWith("an executable's r as I")))
            QEXPECT_FAIL("", "an r touching the w beside it", Continue);
        if ((tag.startsWith("Liberation Mono 11 px") || tag.startsWith("Liberation Mono 13 px"))
            && tag.endsWith("the command's l as 1"))
            QEXPECT_FAIL("", "as many l's read as 1 as l's read as l", Continue);
        // The misread one is mended.
        QCOMPARE(QString::fromStdString(words[word].text), drawn[word]);
    }

    // On a page, glyphs of one character differ with where they fall
    // between pixels, and a proportional font may draw I and l alike:
    // nothing is read again.
    void testPageLinesKeepTheirReading_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("text");
        for (const char *family : {"DejaVu Sans", "Noto Sans"}) {
            for (const char *text : {"Illinois lilies fill 11 little bills in 1911",
                                     "We collect anonymous crash reports only when you allow it",
                                     "All search indexes were switched off"}) {
                QTest::addRow("%s: %s", family, text) << QString::fromLatin1(family) << QString::fromLatin1(text);
            }
        }
    }

    void testPageLinesKeepTheirReading()
    {
        QFETCH(QString, family);
        QFETCH(QString, text);
        const PixPtr cell = cellAsRead(drawnText(text, family, 13, false));
        std::vector<LineBox> lines = linesRead(m_api.get(), cell.get());
        QCOMPARE(int(lines.size()), 1);
        const QString before = textOf(lines[0]);
        // Every thin glyph read as a one, as it might be.
        for (WordBox &word : lines[0].words) {
            for (size_t i = 0; i < word.symbols.size() && word.symbols.size() == word.text.size(); ++i) {
                if (word.symbols[i].text == "l")
                    word.symbols[i].text = "1", word.text[i] = '1';
            }
        }
        const QString misread = textOf(lines[0]);
        alikeGlyphsReadAlike(&lines[0].words, cell.get());
        QCOMPARE(textOf(lines[0]), misread);
        Q_UNUSED(before);
    }
};

QTEST_MAIN(TestAlikeGlyphs)
#include "tst_alikeglyphs.moc"
