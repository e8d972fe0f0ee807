#include "cellimage.h"
#include "chineselooks.h"

#include <QSet>
#include <QtTest>

using namespace visionstandin::detail;

namespace {

constexpr int kGlyph = 20; // pixels per glyph of the lines built here

// A line of glyphs kGlyph wide, one after the other, each read with the
// confidence given for it (or 99); a blank ends a word and takes no glyph.
LineBox lineOf(const QString &text, const QVector<int> &confidences = {})
{
    LineBox line;
    int x = 0, k = 0;
    WordBox *word = nullptr;
    for (const QString &glyph : text.split(QString(), Qt::SkipEmptyParts)) {
        if (glyph == QLatin1String(" ")) {
            word = nullptr;
            continue;
        }
        if (!word) {
            line.words.emplace_back();
            word = &line.words.back();
            word->left = x;
            word->top = 0;
            word->bottom = kGlyph;
            word->confidence = 90;
        }
        SymbolBox symbol;
        symbol.text = glyph.toStdString();
        symbol.left = x, symbol.right = x + kGlyph - 1, symbol.top = 0, symbol.bottom = kGlyph;
        symbol.confidence = static_cast<float>(confidences.value(k++, 99));
        word->text += symbol.text;
        word->right = symbol.right;
        word->symbols.push_back(symbol);
        x += kGlyph;
    }
    line.right = x;
    line.bottom = kGlyph;
    return line;
}

// A look's glyphs over the same line, moved by `shift` pixels; "·" reads
// nothing there.
std::vector<SymbolBox> lookOf(const QString &text, int shift = 0)
{
    std::vector<SymbolBox> symbols;
    LineBox line = lineOf(text);
    for (WordBox &word : line.words) {
        for (SymbolBox symbol : word.symbols) {
            if (symbol.text == "·")
                continue;
            symbol.left += shift, symbol.right += shift;
            symbols.push_back(symbol);
        }
    }
    return symbols;
}

IsWord wordsOf(const QStringList &words)
{
    const QSet<QString> set(words.begin(), words.end());
    return [set](const std::string &word) { return set.contains(QString::fromStdString(word)); };
}

} // namespace

class TestChineseLooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testWorthAnotherLook_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("confidences");
        QTest::addColumn<bool>("worth");
        QTest::addColumn<int>("wordsBeside");
        QTest::newRow("an unsure character")
            << QString::fromUtf8("搜宗历史") << QVector<int>{99, 80, 99, 99} << true << 0;
        QTest::newRow("an unsure character in a word")
            << QString::fromUtf8("在厨房里") << QVector<int>{99, 99, 42, 99} << false << 0;
        QTest::newRow("an unsure character that ends a word")
            << QString::fromUtf8("看历史") << QVector<int>{99, 99, 60} << false << 0;
        QTest::newRow("an unsure character beside a word")
            << QString::fromUtf8("历史宗") << QVector<int>{99, 99, 60} << true << 0;
        QTest::newRow("every character sure")
            << QString::fromUtf8("搜索历史") << QVector<int>{99, 96, 99, 97} << false << 0;
        // The Chinese model is often unsure of a small full stop.
        QTest::newRow("only its full stop unsure") << QString::fromUtf8("搜索历史。") << QVector<int>{99, 99, 99, 99, 40}
                                                   << false << 0;
        QTest::newRow("only its Latin word unsure")
            << QString::fromUtf8("运行 make 之前") << QVector<int>{99, 99, 30, 30, 30, 30, 99, 99} << false << 0;
        QTest::newRow("no Chinese character") << QStringLiteral("make install") << QVector<int>(11, 20) << false << 0;
        // A tab's or a window's title, read again at every change around it.
        QTest::newRow("a short title read surely") << QString::fromUtf8("醉翁亭记") << QVector<int>{92, 93, 91, 94}
                                                   << false << 0;
        QTest::newRow("a short title read unsurely") << QString::fromUtf8("醉翁亭记") << QVector<int>{92, 60, 91, 94}
                                                     << true << 0;
        QTest::newRow("a long line read surely")
            << QString::fromUtf8("环滁皆山也其西南诸峰林壑尤美") << QVector<int>(14, 92) << true << 0;
        // A stretch of an English sentence read again alone is short by
        // itself; a title's few Latin words beside it keep it a title.
        QTest::newRow("two characters of a long English line")
            << QString::fromUtf8("组存") << QVector<int>{91, 99} << true << 12;
        QTest::newRow("a short title beside a few Latin words")
            << QString::fromUtf8("醉翁亭记") << QVector<int>{92, 93, 91, 94} << false << 3;
    }

    void testWorthAnotherLook()
    {
        QFETCH(QString, text);
        QFETCH(QVector<int>, confidences);
        QFETCH(bool, worth);
        QFETCH(int, wordsBeside);
        const IsWord isWord = wordsOf({QString::fromUtf8("厨房"), QString::fromUtf8("历史"), QString::fromUtf8("搜索")});
        QCOMPARE(worthAnotherLook(lineOf(text, confidences), isWord, static_cast<size_t>(wordsBeside)), worth);
    }

    void testCharactersThatMakeWords_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("looks");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("changed");
        const auto u = [](const char *text) { return QString::fromUtf8(text); };
        QTest::newRow("the look that makes a word")
            << u("搜宗历史时") << QStringList{u("搜索历史时"), u("搜宗历史时")} << QStringList{u("搜索"), u("历史")}
            << u("搜索历史时") << 1;
        QTest::newRow("a sure misreading set right") << u("外套和国巾") << QStringList{u("外套和围巾")}
                                                     << QStringList{u("外套"), u("围巾")} << u("外套和围巾") << 1;
        QTest::newRow("two characters of one word")
            << u("回到家苑葡正在") << QStringList{u("回到家区爸正在"), u("回到家爸区正在")}
            << QStringList{u("爸爸"), u("正在")} << u("回到家爸爸正在") << 2;
        QTest::newRow("the first read's word stays") << u("搜索历史") << QStringList{u("搜宗历史"), u("搜宗历史")}
                                                     << QStringList{u("搜索"), u("历史")} << u("搜索历史") << 0;
        QTest::newRow("the longer word") << u("太极党") << QStringList{u("太极拳")}
                                         << QStringList{u("太极"), u("太极拳")} << u("太极拳") << 1;
        // Where no word tells: what more looks read.
        QTest::newRow("two looks against the first read")
            << u("甲乙丙") << QStringList{u("甲丁丙"), u("甲丁丙")} << QStringList{} << u("甲丁丙") << 1;
        QTest::newRow("one look against the first read")
            << u("甲乙丙") << QStringList{u("甲丁丙"), u("甲戊丙")} << QStringList{} << u("甲乙丙") << 0;
        // A look that reads nothing over a glyph, or a sign, or a Latin
        // letter there, offers nothing for it.
        QTest::newRow("a look that reads nothing there")
            << u("搜宗") << QStringList{u("搜·")} << QStringList{u("搜索")} << u("搜宗") << 0;
        QTest::newRow("a look that reads a letter there")
            << u("搜宗") << QStringList{u("搜A")} << QStringList{u("搜A")} << u("搜宗") << 0;
        // A word reaches over Tesseract's blanks between Chinese
        // characters, not over punctuation.
        QTest::newRow("a word over a blank") << u("宗 历") << QStringList{u("索 历")} << QStringList{u("索历")}
                                             << u("索 历") << 1;
        QTest::newRow("no word over a comma") << u("宗，历") << QStringList{u("索，历")} << QStringList{u("索历")}
                                              << u("宗，历") << 0;
    }

    // Each character is the reading that makes the longest dictionary word
    // with its neighbours, else the one most looks read, else the first
    // read's; the words' texts follow their glyphs.
    void testCharactersThatMakeWords()
    {
        QFETCH(QString, first);
        QFETCH(QStringList, looks);
        QFETCH(QStringList, words);
        QFETCH(QString, taken);
        QFETCH(int, changed);
        LineBox line = lineOf(first);
        std::vector<std::vector<SymbolBox>> seen;
        for (const QString &look : looks)
            seen.push_back(lookOf(look));
        QCOMPARE(takeCharactersThatMakeWords(&line, seen, wordsOf(words)), changed);
        QCOMPARE(textOf(line), taken);
    }

    void testLineSettledByTheLooksSoFar_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QVector<int>>("confidences");
        QTest::addColumn<QStringList>("looks");
        QTest::addColumn<bool>("stillWorth");
        const auto u = [](const char *text) { return QString::fromUtf8(text); };
        const QVector<int> unsure{99, 80, 99, 99, 99};
        QTest::newRow("a look that makes a word") << u("搜宗历史时") << unsure << QStringList{u("搜索历史时")} << false;
        QTest::newRow("a look that reads the character alike")
            << u("搜宗历史时") << unsure << QStringList{u("搜宗历史时")} << false;
        QTest::newRow("a look that reads it otherwise, making no word")
            << u("搜宗历史时") << unsure << QStringList{u("搜宋历史时")} << true;
        QTest::newRow("a look that reads nothing there") << u("搜宗历史时") << unsure << QStringList{u("搜·历史时")}
                                                         << true;
        QTest::newRow("two looks, the second alike")
            << u("搜宗历史时") << unsure << QStringList{u("搜宋历史时"), u("搜宗历史时")} << false;
        QTest::newRow("one of two unsure characters settled")
            << u("搜宗历史时") << QVector<int>{99, 80, 99, 99, 70} << QStringList{u("搜索历史吋")} << true;
    }

    // Looks are taken one after another until the line holds no unsure
    // character outside a word that no look reads as it is now taken.
    void testLineSettledByTheLooksSoFar()
    {
        QFETCH(QString, first);
        QFETCH(QVector<int>, confidences);
        QFETCH(QStringList, looks);
        QFETCH(bool, stillWorth);
        std::vector<std::vector<SymbolBox>> seen;
        for (const QString &look : looks)
            seen.push_back(lookOf(look));
        const IsWord isWord = wordsOf({QString::fromUtf8("搜索"), QString::fromUtf8("历史")});
        QVERIFY(worthAnotherLook(lineOf(first, confidences), isWord));
        QCOMPARE(stillWorthAnotherLook(lineOf(first, confidences), seen, isWord), stillWorth);
    }

    // A look's glyphs are matched by where they stand, not by their order:
    // a look that read one glyph more at the start still offers each of the
    // others for the glyph it lies over, and one shifted by a glyph's width
    // offers them for the neighbour.
    void testLooksAreMatchedByPlace()
    {
        LineBox line = lineOf(QString::fromUtf8("搜宗历史"));
        const IsWord isWord = wordsOf({QString::fromUtf8("搜索")});
        QCOMPARE(takeCharactersThatMakeWords(&line, {lookOf(QString::fromUtf8("搜索历史"), 3)}, isWord), 1);
        QCOMPARE(textOf(line), QString::fromUtf8("搜索历史"));
        line = lineOf(QString::fromUtf8("搜宗历史"));
        QCOMPARE(takeCharactersThatMakeWords(&line, {lookOf(QString::fromUtf8("索历史"), 0)}, isWord), 0);
    }

    // A long line's unsure characters, close together, are read first in
    // a narrow look with two glyphs of their neighbours either side; where
    // they lie far apart, where words around them are read unsurely too
    // (their characters the whole line's looks would also mend), or where
    // the line is short, it is looked at whole at once.
    void testNarrowLook_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("confidences");
        QTest::addColumn<int>("unsureWord"); // read at 45 as a whole word, or -1
        QTest::addColumn<QString>("glyphs");  // "first-last", or empty: none
        const QString preview = QString::fromUtf8("周五的会议改到下午三点了");
        QTest::newRow("at the line's start") << preview << QVector<int>{0} << -1 << "0-2";
        QTest::newRow("within the line") << preview << QVector<int>{99, 99, 99, 99, 99, 20} << -1 << "3-7";
        QTest::newRow("at its end") << preview << QVector<int>{99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 30} << -1
                                    << "9-11";
        QTest::newRow("two close together") << preview << QVector<int>{99, 99, 99, 99, 20, 30} << -1 << "2-7";
        QTest::newRow("far apart") << preview << QVector<int>{10, 99, 99, 99, 99, 99, 99, 99, 99, 99, 30} << -1
                                   << QString();
        QTest::newRow("a word read unsurely far off") << QString::fromUtf8("周五的会议改到下午 三点了")
                                                      << QVector<int>{0} << 1 << QString();
        QTest::newRow("in a dictionary word") << preview << QVector<int>{99, 99, 99, 99, 99, 99, 99, 20} << -1
                                              << QString();
        QTest::newRow("a short line") << QString::fromUtf8("王芳星期三") << QVector<int>{14} << -1 << QString();
    }

    void testNarrowLook()
    {
        QFETCH(QString, text);
        QFETCH(QVector<int>, confidences);
        QFETCH(int, unsureWord);
        QFETCH(QString, glyphs);
        LineBox line = lineOf(text, confidences);
        if (unsureWord >= 0)
            line.words[static_cast<size_t>(unsureWord)].confidence = 45;
        const auto look = narrowLookAt(line, wordsOf({QString::fromUtf8("下午")}));
        QCOMPARE(look ? QStringLiteral("%1-%2").arg(look->first).arg(look->last) : QString(), glyphs);
        if (!look)
            return;
        // Cut halfway to the glyphs beyond it, or at the line's own ends.
        QCOMPARE(look->toLineStart, look->first == 0);
        QCOMPARE(look->toLineEnd, look->last + 1 == static_cast<size_t>(text.size()));
        QCOMPARE(look->left, look->first == 0 ? 0 : static_cast<int>(look->first) * kGlyph - 1);
        QCOMPARE(look->right, static_cast<int>(look->last + 1) * kGlyph - 1);
    }

    // A narrow look settles its unsure characters only when it reads its
    // glyphs' characters as the line does, in their order; what it read
    // beyond them, and signs that are not characters, do not count.
    void testNarrowLookAgrees_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("agrees");
        QTest::newRow("as the line") << QString::fromUtf8("周五的") << true;
        QTest::newRow("and a glyph beyond") << QString::fromUtf8("周五的会") << true;
        QTest::newRow("and a mark") << QString::fromUtf8("周五，的|") << true;
        QTest::newRow("another character") << QString::fromUtf8("周丑的") << false;
        QTest::newRow("one glyph lost") << QString::fromUtf8("周的") << false;
        QTest::newRow("nothing") << QString() << false;
    }

    void testNarrowLookAgrees()
    {
        QFETCH(QString, read);
        QFETCH(bool, agrees);
        const LineBox line = lineOf(QString::fromUtf8("周五的会议改到下午三点了"), {0});
        const auto look = narrowLookAt(line, wordsOf({}));
        QVERIFY(look);
        QCOMPARE(narrowLookAgrees(line, *look, lookOf(read)), agrees);
    }

    // The Chinese model holds a dictionary of its own, which the pool asks
    // through Tesseract; a model without one would set nothing right.
    void testTheChineseModelsDictionary()
    {
        const std::unique_ptr<tesseract::TessBaseAPI> api = lineReader("chi_sim");
        QVERIFY(api);
        LineBox line = lineOf(QString::fromUtf8("回到家苑葡正在厨房里"));
        const int changed = takeCharactersThatMakeWords(
            &line, {lookOf(QString::fromUtf8("回到家区爸正在厨房里")), lookOf(QString::fromUtf8("回到家爸区正在厨房里"))},
            [&](const std::string &word) { return api->IsValidWord(word.c_str()) != 0; });
        QCOMPARE(textOf(line), QString::fromUtf8("回到家爸爸正在厨房里"));
        QCOMPARE(changed, 2);
    }
};

QTEST_GUILESS_MAIN(TestChineseLooks)
#include "tst_chineselooks.moc"
