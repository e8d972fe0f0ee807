#include "cellimage.h"
#include "lettercase.h"
#include "underscores.h"

#include <QtTest>

using namespace visionstandin::detail;

namespace {

struct DrawnWord
{
    QString family;
    int pixelSize = 0;
    bool bold = false;
    QString text;
};

// A word alone on a light ground, as a page's heading or label draws it.
QImage drawnWord(const DrawnWord &word)
{
    QFont font(word.family);
    font.setPixelSize(word.pixelSize);
    font.setBold(word.bold);
    const QFontMetrics metrics(font);
    QImage image(16 + metrics.horizontalAdvance(word.text), metrics.height() + 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(33, 37, 41));
    painter.drawText(QPoint(8, 1 + metrics.ascent()), word.text);
    return image;
}

// The glyph of the word read in the shape it shares with another: its
// first, a small letter, or its last, an s.
enum class Glyph { First, Last };

} // namespace

Q_DECLARE_METATYPE(DrawnWord)
Q_DECLARE_METATYPE(Glyph)

class TestLetterCase : public QObject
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

    void testLetterOfAWordAloneAsDrawn_data()
    {
        QTest::addColumn<DrawnWord>("word");
        QTest::addColumn<Glyph>("glyph");
        for (const char *family : {"Noto Sans", "DejaVu Sans"}) {
            for (const int size : {13, 15}) {
                for (const bool bold : {true, false}) {
                    for (const char *text : {"Summary", "Overview", "Contents", "Workers", "summary", "video",
                                             "showers", "overview"}) {
                        QTest::addRow("%s %d px%s: %s", family, size, bold ? " bold" : "", text)
                            << DrawnWord{QString::fromLatin1(family), size, bold, QString::fromLatin1(text)}
                            << Glyph::First;
                    }
                }
                for (const char *text : {"liblept5", "libgtk5", "Contents", "posts", "libs", "settings", "jobs"}) {
                    QTest::addRow("%s %d px: %s, its last glyph", family, size, text)
                        << DrawnWord{QString::fromLatin1(family), size, false, QString::fromLatin1(text)}
                        << Glyph::Last;
                }
            }
        }
    }

    // Read with its first letter small, as Tesseract reads a capital alone
    // on its line, the word takes the case its pixels draw: the capital
    // again where it stands taller than the small letters, the small letter
    // where it does not (the dot of an i beside a v is no part of the v).
    // Read with an s for its last glyph, as Tesseract reads a 5 after small
    // letters at times (a package's name alone in a table's cell), it ends
    // in the 5 again, as tall as a capital; a small s stays.
    void testLetterOfAWordAloneAsDrawn()
    {
        QFETCH(DrawnWord, word);
        QFETCH(Glyph, glyph);
        const PixPtr cell = cellAsRead(drawnWord(word));
        std::vector<LineBox> lines = linesRead(m_api.get(), cell.get());
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(int(lines[0].words.size()), 1);
        WordBox &read = lines[0].words[0];
        if (glyph == Glyph::First) {
            QCOMPARE(QString::fromStdString(read.text).toLower(), word.text.toLower());
            read.text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(read.text[0])));
            read.symbols.front().text[0] = read.text[0];
        } else {
            QCOMPARE(QString::fromStdString(read.text).chopped(1), word.text.chopped(1));
            read.text.back() = 's';
            read.symbols.back().text = "s";
        }
        tallSmallLettersToCapitals(&lines[0].words, cell.get());
        QCOMPARE(QString::fromStdString(lineText(lines[0].words, cell.get())), word.text);
    }
};

QTEST_MAIN(TestLetterCase)
#include "tst_lettercase.moc"
