#include "cellimage.h"
#include "hexcodes.h"
#include "underscores.h"

#include <QtTest>

using namespace visionstandin::detail;

namespace {

// A word as Tesseract gives it: its glyphs one by one, side by side.
WordBox wordOf(const std::string &text, int left = 100)
{
    WordBox word;
    word.text = text;
    word.left = left;
    word.top = 10;
    word.bottom = 30;
    for (size_t i = 0; i < text.size();) {
        SymbolBox symbol;
        symbol.text = text.substr(i, characterBytes(static_cast<unsigned char>(text[i])));
        symbol.left = left;
        symbol.right = left + 8;
        symbol.top = 10;
        symbol.bottom = 30;
        left += 10;
        i += symbol.text.size();
        word.symbols.push_back(symbol);
    }
    word.right = left;
    return word;
}

std::vector<LineBox> lineOf(const std::vector<std::string> &texts)
{
    LineBox line;
    int left = 100;
    for (const std::string &text : texts) {
        line.words.push_back(wordOf(text, left));
        left = line.words.back().right + 20;
    }
    line.left = 100;
    line.right = left;
    line.top = 10;
    line.bottom = 30;
    return {line};
}

// A line of code as a highlighting theme draws it.
struct DrawnCode
{
    QString family;
    int pixelSize = 0;
    QColor ground, writing;
    bool bold = false;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(DrawnCode)

class TestHexCodes : public QObject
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

    void testMisreadCodesAreTold_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("misread");
        // git's short hashes as the English model reads them in a terminal.
        for (const char *text : {"24c2d@5", "alb317c", "Sec4c63", "7Oed865", "939da5®", "34c¢35ed", "£3160a7",
                                 "af6fecO", "cOeSdbd", "be@60e3", "abdSeab", "dl@dbad", "dcl3dfc"})
            QTest::newRow(text) << QString::fromUtf8(text) << true;
        // Read right, or words: letters alone, capitals in a name, too short,
        // a number with other signs.
        for (const char *text : {"d49a64f", "defaced", "labelled", "Seabed", "Sealable", "isOfficialSide", "v@.5",
                                 "0x00000001", "frame_id", "2026-03-14", "Scabbed", "Boldface"})
            QTest::newRow(text) << QString::fromUtf8(text) << false;
    }

    // A code that the English model took for letters and digits it is not
    // is told from a word by its glyphs.
    void testMisreadCodesAreTold()
    {
        QFETCH(QString, word);
        QFETCH(bool, misread);
        QCOMPARE(misreadCode(word.toStdString()), misread);
        const std::vector<CodeToRead> codes = codesToReadAgain(lineOf({"*", word.toStdString(), "Release"}), 1000, 60);
        QCOMPARE(codes.size(), size_t(misread ? 1 : 0));
        if (misread) {
            QCOMPARE(codes[0].word, size_t(1));
            // Up to its neighbours, and over its own box.
            QVERIFY(codes[0].left <= 130 && codes[0].right >= 130 + 10 * (characterCount(word.toStdString()) - 1));
        }
    }

    void testCodesAreMended_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("again");
        QTest::addColumn<QString>("code");
        QTest::newRow("glyph for glyph") << "Sec4c63" << QStringList{"5ec4c63"} << "5ec4c63";
        // The read again with digits alone may read a dotted zero as a d:
        // the first read's sign for a zero is the zero.
        QTest::newRow("the first read's sign") << "af6fec®" << QStringList{"af6fecd"} << "af6fec0";
        QTest::newRow("signs for c and f") << "£3160a7" << QStringList{"3160a7"} << "f3160a7";
        QTest::newRow("two glyphs read for one") << "34c¢35ed" << QStringList{"34c35ed"} << "34c35ed";
        QTest::newRow("two words read again") << "alb317c" << QStringList{"a1b3", "17c"} << "a1b317c";
        QTest::newRow("nothing read again") << "7Oed865" << QStringList{} << "70ed865";
    }

    void testCodesAreMended()
    {
        QFETCH(QString, first);
        QFETCH(QStringList, again);
        QFETCH(QString, code);
        WordBox word = wordOf(first.toStdString());
        std::vector<std::string> texts;
        for (const QString &text : again)
            texts.push_back(text.toStdString());
        QVERIFY(takeCode(&word, texts.empty() ? std::vector<LineBox>{} : lineOf(texts)));
        QCOMPARE(QString::fromStdString(word.text), code);
        std::string glyphs;
        for (const SymbolBox &symbol : word.symbols)
            glyphs += symbol.text;
        QCOMPARE(QString::fromStdString(glyphs), code);
    }

    void testDottedZerosOfNumbers_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("version") << "v@.5)" << "v0.5)";
        QTest::newRow("version, letter") << "vO.4" << "v0.4";
        QTest::newRow("number") << "®.3" << "0.3";
        QTest::newRow("after a digit") << "1@.25" << "10.25";
        QTest::newRow("an address") << "user@.host" << "user@.host";
        QTest::newRow("initials") << "O.K." << "O.K.";
        QTest::newRow("a name") << "Bo.5" << "Bo.5";
    }

    void testDottedZerosOfNumbers()
    {
        QFETCH(QString, read);
        QFETCH(QString, drawn);
        std::vector<WordBox> words{wordOf(read.toStdString())};
        dottedZerosInNumbers(&words);
        QCOMPARE(QString::fromStdString(words[0].text), drawn);
    }

    void testLoneSignsOfZero_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("drawn");
        // Boxes as the model gives them at 13 px, scaled by one and a half.
        QTest::newRow("registered sign, a zero's box") << "®" << 11 << 15 << "0";
        QTest::newRow("copyright sign, a zero's box") << "©" << 10 << 14 << "0";
        QTest::newRow("registered sign drawn") << "®" << 11 << 12 << "®";
        QTest::newRow("copyright sign drawn") << "©" << 16 << 16 << "©";
        QTest::newRow("at sign") << "@" << 12 << 16 << "@";
    }

    // A number's zero read as a sign alone is told from the sign by its box.
    void testLoneSignsOfZero()
    {
        QFETCH(QString, read);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, drawn);
        std::vector<WordBox> words{wordOf("FRAME_OK"), wordOf(read.toStdString(), 300)};
        SymbolBox &glyph = words[1].symbols.front();
        glyph.right = glyph.left + width - 1;
        glyph.bottom = glyph.top + height - 1;
        dottedZerosInNumbers(&words);
        QCOMPARE(QString::fromStdString(words[1].text), drawn);
        QCOMPARE(QString::fromStdString(words[1].symbols.front().text), drawn);
        QCOMPARE(QString::fromStdString(words[0].text), QStringLiteral("FRAME_OK"));
    }

    void testZerosOfHexLiterals_data()
    {
        QTest::addColumn<QStringList>("line");
        // How the model boxed the last word's glyphs, when not side by side
        // at one height, the x and the small letters lower: "wide x" for
        // a zero and its x as one glyph, "over N" for glyph N over the one
        // before it, "tall e" for an e as tall as the digits.
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("drawn");
        const QString apart;
        QTest::newRow("at sign for the zero") << QStringList{"@x00000001"} << apart << "0x00000001";
        QTest::newRow("registered sign, digits' zero as a sign") << QStringList{"®x@0000040"} << apart << "0x00000040";
        QTest::newRow("letter O, in brackets and a list") << QStringList{"(Ox1f,"} << apart << "(0x1f,";
        QTest::newRow("letter Q") << QStringList{"Qx00008000"} << apart << "0x00008000";
        QTest::newRow("capital digits kept") << QStringList{"@x00F0BD00"} << apart << "0x00F0BD00";
        QTest::newRow("f read as T") << QStringList{"=", "0x000000TT,"} << apart << "0x000000ff,";
        QTest::newRow("zero boxed with the x") << QStringList{"x00010000"} << "wide x" << "0x00010000";
        QTest::newRow("zero boxed with the x, a sign") << QStringList{"x@1000000"} << "wide x" << "0x01000000";
        QTest::newRow("short, boxed with the x") << QStringList{"x01"} << "wide x" << "0x01";
        QTest::newRow("the zero's dot a glyph of its own") << QStringList{"0©x00000010"} << "over 1" << "0x00000010";
        QTest::newRow("a digits' zero read as two digits") << QStringList{"0x090000020,"} << "over 3" << "0x00000020,";
        QTest::newRow("a zero read as a tall e") << QStringList{"@xe1"} << "tall e" << "0x01";
        QTest::newRow("a bold zero read as another digit") << QStringList{"6x00000010"} << apart << "0x00000010";
        QTest::newRow("letters O among literals") << QStringList{"0x52,", "OxOd,", "Oxla,"} << apart << "0x1a,";
        QTest::newRow("read right") << QStringList{"0x00000010"} << apart << "0x00000010";
        // Words, sizes, small letters, and x before digits without a zero.
        QTest::newRow("a word") << QStringList{"Oxide"} << apart << "Oxide";
        QTest::newRow("another") << QStringList{"lake", "Oxbow"} << apart << "Oxbow";
        QTest::newRow("in capitals") << QStringList{"OXIDE"} << apart << "OXIDE";
        QTest::newRow("a short e") << QStringList{"0xe1"} << apart << "0xe1";
        QTest::newRow("an architecture") << QStringList{"x86"} << apart << "x86";
        QTest::newRow("a size") << QStringList{"4x4"} << apart << "4x4";
        QTest::newRow("a longer size") << QStringList{"8x1000"} << apart << "8x1000";
        QTest::newRow("x before digits") << QStringList{"x00010000"} << apart << "x00010000";
        QTest::newRow("letters, boxed wide") << QStringList{"xfce"} << "wide x" << "xfce";
        QTest::newRow("two glyphs side by side") << QStringList{"0©x00000010"} << apart << "0©x00000010";
        QTest::newRow("an address") << QStringList{"me@x10.org"} << apart << "me@x10.org";
        QTest::newRow("a number, not a literal") << QStringList{"@12"} << apart << "@12";
        // A number's dotted zeros after its first digit, and a sign read
        // over one of its digits.
        QTest::newRow("number") << QStringList{"5@"} << apart << "50";
        QTest::newRow("a sign over a bold digit") << QStringList{"8&5"} << "over 1" << "85";
        QTest::newRow("a sign between digits") << QStringList{"8&5"} << apart << "8&5";
        QTest::newRow("a time") << QStringList{"10:05"} << "over 2" << "10:05";
        QTest::newRow("number, two signs") << QStringList{"1@®"} << apart << "100";
        QTest::newRow("a handle") << QStringList{"me@2"} << apart << "me@2";
    }

    // A literal's zeros, its 0x's above all, read as signs or letters or
    // left out, are zeros again; words and other numbers stay as read.
    void testZerosOfHexLiterals()
    {
        QFETCH(QStringList, line);
        QFETCH(QString, boxes);
        QFETCH(QString, drawn);
        std::vector<WordBox> words{wordOf("#define")};
        for (const QString &text : line)
            words.push_back(wordOf(text.toStdString(), words.back().right + 20));
        WordBox &last = words.back();
        const int left = last.left;
        std::vector<SymbolBox> &glyphs = last.symbols;
        for (SymbolBox &glyph : glyphs) {
            if (glyph.text == "x" || (glyph.text == "e" && boxes != QLatin1String("tall e")))
                glyph.top = 16;
        }
        if (boxes == QLatin1String("wide x")) {
            glyphs[0].right = glyphs[0].left + 18;
            for (size_t i = 1; i < glyphs.size(); ++i) {
                glyphs[i].left += 10;
                glyphs[i].right += 10;
            }
        } else if (boxes.startsWith(QLatin1String("over "))) {
            const size_t over = boxes.mid(5).toUInt();
            glyphs[over - 1].right = glyphs[over - 1].left + 6;
            for (size_t i = over; i < glyphs.size(); ++i) {
                glyphs[i].left -= 8;
                glyphs[i].right -= 8;
            }
        }
        dottedZerosInNumbers(&words);
        zerosOfHexLiterals(&words);
        QCOMPARE(QString::fromStdString(last.text), drawn);
        std::string text;
        for (const SymbolBox &symbol : glyphs)
            text += symbol.text;
        QCOMPARE(QString::fromStdString(text), drawn);
        QCOMPARE(last.left, left);
        QCOMPARE(QString::fromStdString(words[0].text), QStringLiteral("#define"));
        // Each glyph in its own box, left to right.
        for (size_t i = 1; i < glyphs.size(); ++i)
            QVERIFY(glyphs[i].left > glyphs[i - 1].left);
    }

    void testLiteralsAsDrawn_data()
    {
        QTest::addColumn<DrawnCode>("code");
        // The value columns of highlighted C headers: each theme's colour
        // for numbers (bold red where the whole line is one), dark and
        // light, in a terminal's and a page's monospace font.
        const struct
        {
            const char *name;
            QColor ground, writing;
            bool bold;
        } themes[] = {{"bold red on dark", QColor(0x20, 0x20, 0x20), QColor(0xcd, 0x28, 0x28), true},
                      {"purple on dark", QColor(0x27, 0x28, 0x22), QColor(0xae, 0x81, 0xff), false},
                      {"blue on dark", QColor(0x20, 0x20, 0x20), QColor(0x36, 0x77, 0xa9), false},
                      {"green on light", QColor(0xf0, 0xf0, 0xf0), QColor(0x40, 0xa0, 0x70), false}};
        for (const char *family : {"DejaVu Sans Mono", "Noto Sans Mono"}) {
            for (const int size : {13, 15}) {
                for (const auto &theme : themes) {
                    for (const char *text : {"0x00000010", "0x00008000", "#define FRAME_OPEN_EXCLUSIVE  0x00000010",
                                             "#define FRAME_OK          0"}) {
                        QTest::addRow("%s, %d px, %s: %s", family, size, theme.name, text)
                            << DrawnCode{QString::fromLatin1(family), size, theme.ground, theme.writing, theme.bold,
                                         QString::fromLatin1(text)};
                    }
                }
            }
        }
    }

    // A hexadecimal constant standing in its column of code, as drawn.
    void testLiteralsAsDrawn()
    {
        QFETCH(DrawnCode, code);
        const PixPtr cell =
            cellAsRead(drawnText(code.text, code.family, code.pixelSize, code.ground, code.writing, 8, code.bold));
        std::vector<LineBox> lines = linesRead(m_api.get(), cell.get());
        QCOMPARE(int(lines.size()), 1);
        dottedZerosInNumbers(&lines[0].words);
        zerosOfHexLiterals(&lines[0].words);
        // An at sign is as tall and narrow as a zero in a monospace font.
        for (const char *theme : {"bold red on dark", "purple on dark", "blue on dark", "green on light"}) {
            if (QByteArray(QTest::currentDataTag())
                == QByteArray("Noto Sans Mono, 15 px, ") + theme + ": #define FRAME_OK          0")
                QEXPECT_FAIL("", "a zero alone read as an at sign or a letter o stays", Continue);
        }
        QCOMPARE(QString::fromStdString(lines[0].words.back().text), code.text.split(QLatin1Char(' ')).last());
    }
};

QTEST_MAIN(TestHexCodes)
#include "tst_hexcodes.moc"
