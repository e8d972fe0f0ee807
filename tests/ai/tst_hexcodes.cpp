#include "hexcodes.h"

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

} // namespace

class TestHexCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
};

QTEST_MAIN(TestHexCodes)
#include "tst_hexcodes.moc"
