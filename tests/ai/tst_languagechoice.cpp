#include "cellimage.h"
#include "languagechoice.h"
#include "pixholder.h"
#include "recognisedwords.h"

#include <QFontMetrics>
#include <QtTest>

#include <memory>

using namespace visionstandin::detail;

namespace {

// A line as a terminal or a page shows it: runs of text, some of them
// Chinese, drawn in one font.
struct DrawnLine
{
    QString family;
    int pixelSize = 0;
    bool dark = false;
    QStringList runs;
    QColor ground = QColor(), writing = QColor(); // valid: in their colours
    // A rule along the writing: a link's underline, or a button's border
    // around it.
    enum Rule { None, Underlined, Framed } rule = None;
};

constexpr int kMargin = 8;
// As drawnText draws and cellAsRead frames and scales a line.
constexpr int kBorder = 10;
constexpr double kScale = 1.5;

bool isChineseRun(const QString &run)
{
    return std::any_of(run.begin(), run.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
}

QFont fontOf(const DrawnLine &line)
{
    QFont font(line.family);
    font.setPixelSize(line.pixelSize);
    return font;
}

// Dark writing on white, underlined or framed as a button with a solid
// border is, its padding inside the border.
QImage drawnWithRule(const QString &text, const DrawnLine &line)
{
    QFont font = fontOf(line);
    font.setUnderline(line.rule == DrawnLine::Underlined);
    const QFontMetrics metrics(font);
    const int padding = line.rule == DrawnLine::Framed ? 12 : 0;
    QImage image(2 * (kMargin + padding) + metrics.horizontalAdvance(text), metrics.height() + 2 + 2 * padding,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (line.rule == DrawnLine::Framed) {
        painter.setPen(QColor(0x33, 0x33, 0x33));
        painter.drawRect(kMargin / 2, 2, image.width() - kMargin, image.height() - 5);
    }
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(QPoint(kMargin + padding, 1 + padding + metrics.ascent()), text);
    return image;
}

// The line as the pool hands a cell of it to Tesseract.
PixPtr cellOf(const DrawnLine &line)
{
    const QString text = line.runs.join(QString());
    if (line.rule != DrawnLine::None)
        return cellAsRead(drawnWithRule(text, line));
    return cellAsRead(line.ground.isValid() ? drawnText(text, line.family, line.pixelSize, line.ground, line.writing, kMargin)
                                            : drawnText(text, line.family, line.pixelSize, line.dark, kMargin));
}

// The columns of each run in the image read.
QVector<QPair<int, int>> runColumns(const DrawnLine &line)
{
    const QFontMetrics metrics(fontOf(line));
    QVector<QPair<int, int>> columns;
    QString before;
    for (const QString &run : line.runs) {
        const int left = kMargin + metrics.horizontalAdvance(before);
        const int right = kMargin + metrics.horizontalAdvance(before + run);
        columns.append({static_cast<int>((left + kBorder) * kScale), static_cast<int>((right + kBorder) * kScale)});
        before += run;
    }
    return columns;
}

// A window's title bar as a window manager draws it: the program's icon at
// its left end, the title far from it in the middle, bold, white with a
// darker shadow a pixel right and down, on a blue ground.
constexpr int kIconLeft = 3, kIconSize = 14, kTitleLeft = 400;

QImage titleBar(const QString &title, const QString &family)
{
    QFont font(family);
    font.setPixelSize(11);
    font.setBold(true);
    const QFontMetrics metrics(font);
    QImage image(kTitleLeft + metrics.horizontalAdvance(title) + 40, 18, QImage::Format_RGB32);
    image.fill(QColor(0x8b, 0xaf, 0xdb));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xf0, 0x48, 0x08), 2));
    painter.drawLine(kIconLeft, 2, kIconLeft + kIconSize, 2 + kIconSize);
    painter.drawLine(kIconLeft + kIconSize, 2, kIconLeft, 2 + kIconSize);
    painter.fillRect(kIconLeft + kIconSize / 2 - 1, 4, 3, kIconSize - 4, QColor(0x10, 0x1e, 0xe0));
    painter.setFont(font);
    const int baseline = 13;
    painter.setPen(QColor(0x74, 0x8c, 0xb0));
    painter.drawText(QPoint(kTitleLeft + 1, baseline + 1), title);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(kTitleLeft, baseline), title);
    return image;
}

// A browser's toolbar as it draws it: icons of some 14 pixels of ink, twice
// that apart, each read alone as an unsure word, or its menu
// button's three dots read surely as a colon.
enum class ToolbarIcon { Back, Forward, Reload, Star, Profile, MenuDots };
constexpr int kToolbarIcon = 12, kToolbarHeight = 28;

QImage toolbar(const QVector<ToolbarIcon> &icons, int pitch)
{
    QImage image(pitch * icons.size() + 20, kToolbarHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0x47, 0x47, 0x47);
    painter.setPen(QPen(grey, 2));
    for (int i = 0; i < icons.size(); ++i) {
        const QRectF box(10 + i * pitch, (kToolbarHeight - kToolbarIcon) / 2, kToolbarIcon, kToolbarIcon);
        const QPointF c = box.center();
        switch (icons[i]) {
        case ToolbarIcon::Back:
        case ToolbarIcon::Forward: {
            const double to = icons[i] == ToolbarIcon::Back ? box.left() : box.right();
            const double from = icons[i] == ToolbarIcon::Back ? box.right() : box.left();
            const double head = icons[i] == ToolbarIcon::Back ? 6 : -6;
            painter.drawLine(QPointF(from, c.y()), QPointF(to, c.y()));
            painter.drawLine(QPointF(to, c.y()), QPointF(to + head, box.top()));
            painter.drawLine(QPointF(to, c.y()), QPointF(to + head, box.bottom()));
            break;
        }
        case ToolbarIcon::Reload:
            painter.drawArc(box, 30 * 16, 300 * 16);
            painter.drawLine(QPointF(box.right(), box.top()), QPointF(box.right(), c.y() - 2));
            break;
        case ToolbarIcon::Star: {
            QPolygonF star;
            for (int k = 0; k < 10; ++k) {
                const double r = (k % 2 ? 0.4 : 1.0) * kToolbarIcon / 2, a = M_PI * (k / 5.0 - 0.5);
                star << c + QPointF(r * std::cos(a), r * std::sin(a));
            }
            painter.drawPolygon(star);
            break;
        }
        case ToolbarIcon::Profile:
            painter.drawEllipse(box);
            painter.drawEllipse(QRectF(c.x() - 2.5, box.top() + 3, 5, 5));
            break;
        case ToolbarIcon::MenuDots:
            for (const int dy : {-5, 0, 5})
                painter.fillRect(QRectF(c.x() - 1, c.y() + dy - 1, 2.5, 2.5), grey);
            break;
        }
    }
    return image;
}

// A browser's tab as it draws it: the page's icon (a grey globe, a filled
// disc with white land on it, 14 pixels) at its left end, the title beside
// it a gap further on.
constexpr int kTabIcon = 14, kTabIconLeft = 10, kTabTitleLeft = kTabIconLeft + kTabIcon + 10, kTabHeight = 28;

QImage tab(const QString &title, const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    QImage image(kTabTitleLeft + metrics.horizontalAdvance(title) + 30, kTabHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(kTabIconLeft, (kTabHeight - kTabIcon) / 2.0, kTabIcon, kTabIcon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x5f, 0x63, 0x68));
    painter.drawEllipse(icon);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(icon.left() + 3, icon.top() + 3, 5, 4));
    painter.drawEllipse(QRectF(icon.left() + 7, icon.top() + 8, 4, 4));
    painter.setFont(font);
    painter.setPen(QColor(0x1f, 0x1f, 0x1f));
    painter.drawText(QPoint(kTabTitleLeft, (kTabHeight + metrics.ascent() - metrics.descent()) / 2), title);
    return image;
}

WordBox word(const char *text, int left, int right, float confidence)
{
    WordBox box;
    box.text = text;
    box.left = left;
    box.right = right;
    box.top = 0;
    box.bottom = 20;
    box.baseline = 16;
    box.confidence = confidence;
    return box;
}

} // namespace

Q_DECLARE_METATYPE(DrawnLine)
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(WordBox)
Q_DECLARE_METATYPE(ToolbarIcon)
Q_DECLARE_METATYPE(QVector<WordBox>)

class TestLanguageChoice : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_english, m_chinese;

private Q_SLOTS:
    void initTestCase()
    {
        m_english = lineReader("eng");
        m_chinese = lineReader("chi_sim");
        QVERIFY(m_english && m_chinese);
    }

    void testStretchesOfALatinReadAreItsChineseWords_data()
    {
        QTest::addColumn<DrawnLine>("line");
        const QString terminal = QStringLiteral("WenQuanYi Micro Hei Mono");
        const QString page = QStringLiteral("WenQuanYi Micro Hei");
        for (const bool dark : {false, true}) {
            for (const int size : {11, 13}) {
                QTest::addRow("place names, terminal %d px%s", size, dark ? ", dark" : "")
                    << DrawnLine{terminal, size, dark,
                                 {"Our users in ", QString::fromUtf8("北京和上海"), " reported that the timeline shows ",
                                  QString::fromUtf8("错误的日期"), " after the update."}};
                QTest::addRow("one word, terminal %d px%s", size, dark ? ", dark" : "")
                    << DrawnLine{terminal, size, dark,
                                 {"The new version supports ", QString::fromUtf8("中文输入法"), " in the settings dialog."}};
            }
            QTest::addRow("page 16 px%s", dark ? ", dark" : "")
                << DrawnLine{page, 16, dark,
                             {"Please check the ", QString::fromUtf8("设置"), " page before you report a bug about ",
                              QString::fromUtf8("存储空间"), "."}};
        }
        // A chat list's time of day and a name beside it, in a font whose
        // Chinese characters touch at these sizes, which the English model
        // reads as capitals ("PER 21:47"), surely at times.
        for (const int size : {13, 14}) {
            QTest::addRow("a time of day, Noto Sans CJK SC %d px", size)
                << DrawnLine{QStringLiteral("Noto Sans CJK SC"), size, false, {QString::fromUtf8("昨天"), " 21:47"}};
            QTest::addRow("a name and a time of day, Noto Sans CJK SC %d px", size)
                << DrawnLine{QStringLiteral("Noto Sans CJK SC"), size, false,
                             {QString::fromUtf8("阿杰"), "  ", QString::fromUtf8("昨天"), " 18:05"}};
        }
        // Latin writing the English model is unsure of: no stretch.
        const QString mono = QStringLiteral("DejaVu Sans Mono");
        for (const int size : {11, 13}) {
            for (const char *code : {"if (read_config_file(some_name, &app_config) != 0) {",
                                     "29:__BEGIN_DECLS  #define __need_size_t  # ifndef _VA_LIST_DEFINED",
                                     "ESCAPE_DCT.setdefault(chr(i), '\\u{0:04x}'.format(i))",
                                     "003  2026-12-15 09:41:07  thumbnail frame 0412 written  16.37 s  1479 KiB",
                                     "-rwxr-xr-x 1 dev dev 1843200 Mar 14 09:15 frame_indexer"}) {
                QTest::addRow("Latin, %d px: %s", size, code) << DrawnLine{mono, size, false, {code}};
                QTest::addRow("Latin, %d px, dark: %s", size, code) << DrawnLine{mono, size, true, {code}};
            }
        }
        // A capital W among words with few ascenders stands above their
        // small letters as a Chinese character would.
        for (const int size : {12, 14, 16}) {
            QTest::addRow("Latin, %d px: few ascenders", size) << DrawnLine{mono, size, false, {"class FrameWorker:"}};
            QTest::addRow("Latin, %d px, dark: few ascenders", size)
                << DrawnLine{mono, size, true, {"class FrameWorker:"}};
        }
        // A comment's blank line beside its line number in a small font:
        // digits and asterisks as square as characters, and as tall as the
        // line they make.
        for (const char *family : {"DejaVu Sans Mono", "Noto Sans Mono"}) {
            for (const int size : {8, 9}) {
                for (const char *text : {"53 **", "3 **"})
                    QTest::addRow("Latin, %s %d px: %s", family, size, text)
                        << DrawnLine{QString::fromLatin1(family), size, false, {text}};
            }
        }
        // A capital M and letters that touch in a proportional font ("ff",
        // "fo") are as wide as a Chinese character, yet no taller than the
        // line's capitals and ascenders.
        for (const char *family : {"DejaVu Sans", "Liberation Sans", "Noto Sans"}) {
            for (const int size : {13, 16}) {
                for (const char *text : {"Made for Mom", "ffmpeg folder"})
                    QTest::addRow("Latin, %s %d px: %s", family, size, text)
                        << DrawnLine{QString::fromLatin1(family), size, false, {text}};
            }
        }
        QTest::newRow("prose") << DrawnLine{QStringLiteral("DejaVu Sans"), 11, false,
                                            {"A crash report holds the version number, the operating system and the "
                                             "place of the fault."}};
        for (const ThemeColours &colours : themeColours()) {
            QTest::addRow("place names, terminal 13 px, %s", colours.name)
                << DrawnLine{terminal,
                             13,
                             false,
                             {"Our users in ", QString::fromUtf8("北京和上海"), " reported that the timeline shows ",
                              QString::fromUtf8("错误的日期"), " after the update."},
                             colours.ground,
                             colours.writing};
        }
    }

    // Of a line read in English, exactly its Chinese words are read again:
    // every Chinese run lies in a stretch, and no Latin word does.
    void testStretchesOfALatinReadAreItsChineseWords()
    {
        QFETCH(DrawnLine, line);
        const PixPtr cell = cellOf(line);
        const std::vector<LineBox> lines = linesRead(m_english.get(), cell.get());
        QCOMPARE(int(lines.size()), 1);
        const std::vector<Stretch> stretches = stretchesToReadAgain(lines, cell.get(), kScale, Script::Latin);
        const QVector<QPair<int, int>> columns = runColumns(line);
        for (int r = 0; r < line.runs.size(); ++r) {
            const auto [left, right] = columns[r];
            if (isChineseRun(line.runs[r])) {
                const bool covered = std::any_of(stretches.begin(), stretches.end(), [&](const Stretch &stretch) {
                    return stretch.left <= left + 2 && stretch.right >= right - 2;
                });
                QVERIFY2(covered, qPrintable(QStringLiteral("%1 in %2").arg(line.runs[r], textOf(lines[0]))));
            } else {
                for (size_t w = 0; w < lines[0].words.size(); ++w) {
                    const WordBox &box = lines[0].words[w];
                    const int centre = (box.left + box.right) / 2;
                    if (centre < left || centre > right)
                        continue;
                    const bool inStretch = std::any_of(stretches.begin(), stretches.end(), [&](const Stretch &s) {
                        return w >= s.first && w < s.last;
                    });
                    QVERIFY2(!inStretch, box.text.c_str());
                }
            }
        }
    }

    void testTitleBarReadAgainOnlyWhenChinese_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("chinese");
        for (const char *title : {"bash", "xterm", "htop", "dhcpd", "make"})
            QTest::newRow(title) << QString(title) << QStringLiteral("DejaVu Sans") << false;
        QTest::newRow("Chinese") << QString::fromUtf8("部署说明") << QStringLiteral("WenQuanYi Micro Hei") << true;
        QTest::newRow("Chinese, a comma between")
            << QString::fromUtf8("笔记，草稿") << QStringLiteral("WenQuanYi Micro Hei") << true;
    }

    // A terminal's title bar stands above every terminal screen. The
    // English model may read its icon alone, as a word it is unsure of, and
    // the title not at all: then no glyph of the line's is read surely to
    // tell how large a Latin one stands. Bold letters with ascenders (b, h,
    // d), widened by their shadow, are then as wide as tall, yet a title of
    // Latin letters is not read again with the Chinese model; a Chinese one
    // is.
    void testTitleBarReadAgainOnlyWhenChinese()
    {
        QFETCH(QString, title);
        QFETCH(QString, family);
        QFETCH(bool, chinese);
        const PixPtr cell = cellAsRead(titleBar(title, family));
        const auto scaled = [](int x) { return static_cast<int>((x + kBorder) * kScale); };
        LineBox line;
        line.left = scaled(kIconLeft);
        line.right = static_cast<int>(pixGetWidth(cell.get())) - scaled(30);
        line.top = scaled(0);
        line.bottom = scaled(18) - 1;
        WordBox icon = word("els", scaled(kIconLeft), scaled(kIconLeft + kIconSize), 7);
        icon.top = line.top;
        icon.bottom = line.bottom;
        icon.baseline = scaled(13);
        line.words.push_back(icon);
        const std::vector<Stretch> stretches = stretchesToReadAgain({line}, cell.get(), kScale, Script::Latin);
        const bool titleReadAgain = std::any_of(stretches.begin(), stretches.end(), [&](const Stretch &stretch) {
            return stretch.right >= scaled(kTitleLeft + 4);
        });
        QCOMPARE(titleReadAgain, chinese);
    }

    void testToolbarIconsAreNotReadAgain_data()
    {
        QTest::addColumn<QVector<ToolbarIcon>>("icons");
        QTest::addColumn<QVector<float>>("confidences");
        QTest::addColumn<int>("pitch");
        QTest::newRow("back, forward, reload")
            << QVector<ToolbarIcon>{ToolbarIcon::Back, ToolbarIcon::Forward, ToolbarIcon::Reload}
            << QVector<float>{40, 56, 30} << 42;
        // The address field's star, the profile picture beyond its end.
        QTest::newRow("star, profile, menu")
            << QVector<ToolbarIcon>{ToolbarIcon::Star, ToolbarIcon::Profile, ToolbarIcon::MenuDots}
            << QVector<float>{23, 25, 75} << 56;
    }

    // A toolbar's icons are as square as characters and fill the line, and
    // no Latin writing stands beside them; they are not read again with the
    // Chinese model: they stand a button's width apart, and a menu's three
    // dots, read surely as a colon, are no Latin writing to compare with.
    void testToolbarIconsAreNotReadAgain()
    {
        QFETCH(QVector<ToolbarIcon>, icons);
        QFETCH(QVector<float>, confidences);
        QFETCH(int, pitch);
        const PixPtr cell = cellAsRead(toolbar(icons, pitch));
        const auto scaled = [](int x) { return static_cast<int>((x + kBorder) * kScale); };
        LineBox line;
        line.left = scaled(10);
        line.right = scaled(10 + pitch * (icons.size() - 1) + kToolbarIcon);
        line.top = scaled((kToolbarHeight - kToolbarIcon) / 2 - 2);
        line.bottom = scaled((kToolbarHeight + kToolbarIcon) / 2 + 2);
        for (int i = 0; i < icons.size(); ++i) {
            WordBox box = word(icons[i] == ToolbarIcon::MenuDots ? ":" : "@", scaled(10 + i * pitch),
                               scaled(10 + i * pitch + kToolbarIcon), confidences[i]);
            box.top = line.top;
            box.bottom = line.bottom;
            box.baseline = line.bottom;
            line.words.push_back(box);
        }
        QVERIFY(stretchesToReadAgain({line}, cell.get(), kScale, Script::Latin).empty());
    }

    void testTabIconIsNoChineseCharacter_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("chinese");
        for (const char *family : {"DejaVu Sans", "Noto Sans"}) {
            for (const int size : {12, 13}) {
                for (const char *title : {"Getting started", "Release notes - Lumentrac"})
                    QTest::addRow("%s, %s %d px", title, family, size)
                        << QString(title) << QString::fromLatin1(family) << size << false;
            }
        }
        for (const int size : {12, 13})
            QTest::addRow("Chinese, %d px", size)
                << QString::fromUtf8("部署说明和配置") << QStringLiteral("WenQuanYi Micro Hei") << size << true;
    }

    // A tab's icon beside its title is as square as a character and stands
    // 1.3 times as tall as the title's ascenders; it is round, as no Chinese
    // character is, and not read again with the Chinese model beside an
    // English title. A Chinese title still is.
    void testTabIconIsNoChineseCharacter()
    {
        QFETCH(QString, title);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, chinese);
        const PixPtr cell = cellAsRead(tab(title, family, pixelSize));
        const std::vector<LineBox> lines = linesRead(m_english.get(), cell.get());
        QVERIFY(!lines.empty());
        const std::vector<Stretch> stretches = stretchesToReadAgain(lines, cell.get(), kScale, Script::Latin);
        const int titleLeft = static_cast<int>((kTabTitleLeft + kBorder) * kScale);
        const bool titleReadAgain = std::any_of(stretches.begin(), stretches.end(), [&](const Stretch &stretch) {
            return stretch.right > titleLeft;
        });
        QVERIFY2(chinese || stretches.empty(), qPrintable(textOf(lines[0])));
        QCOMPARE(titleReadAgain, chinese);
    }

    void testStretchesOfAChineseReadAreItsLatinWords_data()
    {
        QTest::addColumn<DrawnLine>("line");
        QTest::addColumn<QStringList>("latin");
        const QString terminal = QStringLiteral("WenQuanYi Micro Hei Mono");
        for (const int size : {13, 16}) {
            QTest::addRow("commands and a path, %d px", size)
                << DrawnLine{terminal, size, false,
                             {QString::fromUtf8("请在 terminal 里输入 make install，然后检查 /usr/local/bin")}}
                << QStringList{"terminal", "make", "install", "/usr/local/bin"};
            QTest::addRow("names and a version, %d px", size)
                << DrawnLine{terminal, size, false, {QString::fromUtf8("新的 release 会在 Friday 发布，版本 3.2 支持 SQLite")}}
                << QStringList{"release", "Friday", "3.2", "SQLite"};
        }
        QTest::newRow("Chinese alone") << DrawnLine{terminal, 16, false, {QString::fromUtf8("傍晚时分，天空变成了橙红色。")}}
                                       << QStringList{};
    }

    // Of a line read in Chinese, its words of Latin letters and digits are
    // read again, and nothing else.
    void testStretchesOfAChineseReadAreItsLatinWords()
    {
        QFETCH(DrawnLine, line);
        QFETCH(QStringList, latin);
        const PixPtr cell = cellOf(line);
        const std::vector<LineBox> lines = linesRead(m_chinese.get(), cell.get());
        QCOMPARE(int(lines.size()), 1);
        QStringList again;
        for (const Stretch &stretch : stretchesToReadAgain(lines, cell.get(), kScale, Script::Chinese)) {
            for (size_t w = stretch.first; w < stretch.last; ++w)
                again << QString::fromStdString(lines[0].words[w].text);
        }
        // What the Chinese model made of each Latin word, however it spelt it.
        QCOMPARE(again.size(), latin.size());
        for (const QString &text : again)
            QVERIFY2(cjkCharacters(text.toStdString()) == 0, qPrintable(text));
    }

    void testSurerAnswerIsTakenGroupByGroup_data()
    {
        QTest::addColumn<QVector<WordBox>>("first");
        QTest::addColumn<QVector<bool>>("chineseShaped");
        QTest::addColumn<QVector<WordBox>>("second");
        QTest::addColumn<Script>("secondScript");
        QTest::addColumn<QString>("expected");
        const QVector<bool> shaped{true, true, true};
        const QVector<bool> latinShaped{false, false, false};
        QTest::newRow("Chinese for Latin garbage")
            << QVector<WordBox>{word("4¢", 0, 30, 48), word("#1", 36, 60, 58)} << shaped
            << QVector<WordBox>{word("北京", 0, 32, 96), word("和", 36, 48, 96)} << Script::Chinese << "北京 和";
        // The English model reads Chinese glyphs as sure capitals at times;
        // and the Chinese model reads a few characters cut out of their line
        // rightly with little confidence.
        QTest::newRow("Chinese over Chinese shapes, the Latin read sure")
            << QVector<WordBox>{word("RE", 0, 30, 89)} << shaped << QVector<WordBox>{word("会在", 0, 30, 84)}
            << Script::Chinese << "会在";
        QTest::newRow("Chinese over Chinese shapes, barely trusted")
            << QVector<WordBox>{word("32", 0, 14, 43), word("{T", 18, 30, 69)} << shaped
            << QVector<WordBox>{word("运行", 0, 30, 9)} << Script::Chinese << "运行";
        QTest::newRow("Latin letters of the Chinese model: the first read stays")
            << QVector<WordBox>{word("Vacuum", 0, 60, 39)} << latinShaped << QVector<WordBox>{word("VACUUM", 0, 60, 49)}
            << Script::Chinese << "Vacuum";
        QTest::newRow("Latin letters of the Chinese model, far surer")
            << QVector<WordBox>{word("sqlite", 0, 60, 45)} << latinShaped << QVector<WordBox>{word("SQLite", 0, 60, 92)}
            << Script::Chinese << "SQLite";
        QTest::newRow("Chinese garbage where no Chinese shapes are")
            << QVector<WordBox>{word("install_path);", 0, 140, 70)} << latinShaped
            << QVector<WordBox>{word("instaLL_path)", 0, 120, 44), word("；", 124, 140, 54)} << Script::Chinese
            << "install_path);";
        QTest::newRow("a character the first read missed")
            << QVector<WordBox>{word("#", 0, 10, 40)} << shaped
            << QVector<WordBox>{word("录", 0, 12, 88), word("制", 30, 42, 88)} << Script::Chinese << "录 制";
        QTest::newRow("English for the Chinese model's misspelling")
            << QVector<WordBox>{word("terminat", 0, 90, 91)} << latinShaped
            << QVector<WordBox>{word("terminal", 0, 90, 93)} << Script::Latin << "terminal";
        QTest::newRow("English far less sure: the first read stays")
            << QVector<WordBox>{word("3.2", 0, 30, 93)} << latinShaped << QVector<WordBox>{word("3.22", 0, 36, 65)}
            << Script::Latin << "3.2";
        QTest::newRow("English unsure: the first read stays")
            << QVector<WordBox>{word("sqlite", 0, 60, 74)} << latinShaped << QVector<WordBox>{word("sq1ite", 0, 60, 11)}
            << Script::Latin << "sqlite";
        QTest::newRow("the edge of a neighbouring character is dropped")
            << QVector<WordBox>{word("Friday", 0, 60, 91)} << latinShaped
            << QVector<WordBox>{word("Friday", 0, 60, 96), word("3", 70, 76, 95)} << Script::Latin << "Friday";
        QTest::newRow("nothing read again") << QVector<WordBox>{word("SQLite", 0, 60, 90)} << latinShaped
                                            << QVector<WordBox>{} << Script::Latin << "SQLite";
    }

    // Words of both reads that overlap are one group, and each group keeps
    // the answer of the read it is surer in; the words around the stretch
    // stay as they are.
    void testSurerAnswerIsTakenGroupByGroup()
    {
        QFETCH(QVector<WordBox>, first);
        QFETCH(QVector<bool>, chineseShaped);
        QFETCH(QVector<WordBox>, second);
        QFETCH(Script, secondScript);
        QFETCH(QString, expected);
        LineBox line;
        line.words.push_back(word("before", -100, -40, 95));
        for (const WordBox &box : first)
            line.words.push_back(box);
        line.words.push_back(word("after", 200, 250, 95));
        Stretch stretch;
        stretch.first = 1;
        stretch.last = 1 + static_cast<size_t>(first.size());
        stretch.chineseShaped.assign(chineseShaped.begin(), chineseShaped.begin() + first.size());
        takeSurerWords(&line, stretch, std::vector<WordBox>(second.begin(), second.end()), secondScript);
        QCOMPARE(textOf(line), QStringLiteral("before %1 after").arg(expected));
    }

    void testCellsThatLookChineseThroughout_data()
    {
        QTest::addColumn<DrawnLine>("line");
        QTest::addColumn<bool>("chinese");
        const QString page = QStringLiteral("WenQuanYi Micro Hei");
        QTest::newRow("Chinese, 18 px") << DrawnLine{page, 18, false, {QString::fromUtf8("屏幕记录会保存每一帧的文字")}}
                                        << true;
        QTest::newRow("Chinese with a word, 18 px")
            << DrawnLine{page, 18, false, {QString::fromUtf8("使用 Python 编写的脚本")}} << true;
        QTest::newRow("English, 18 px") << DrawnLine{page, 18, false, {"Search the history for frames"}} << false;
        QTest::newRow("digits and signs") << DrawnLine{QStringLiteral("DejaVu Sans Mono"), 13, false,
                                                       {"8888 0000 BBBB eeee 3333 gggg"}}
                                          << false;
        // A diff's hunk header: each "@" crosses four strokes, its ring's
        // and its a's, in columns side by side. Chinese beside one still
        // looks Chinese.
        const QString mono = QStringLiteral("DejaVu Sans Mono");
        for (const int size : {11, 13}) {
            for (const bool dark : {false, true}) {
                QTest::addRow("hunk header, %d px%s", size, dark ? ", dark" : "")
                    << DrawnLine{mono, size, dark, {"@@ -10,9 +10,10 @@ class FrameWorker:"}} << false;
            }
            QTest::addRow("hunk header, %d px, cyan on black", size)
                << DrawnLine{mono, size, false, {"@@ -112,7 +112,8 @@"}, QColor(0, 0, 0), QColor(0, 0xcd, 0xcd)}
                << false;
            QTest::addRow("Chinese after a hunk header, %d px", size)
                << DrawnLine{QStringLiteral("WenQuanYi Micro Hei Mono"), size, false,
                             {QString::fromUtf8("@@ -3,4 +3,5 @@ 屏幕记录会保存每一帧的文字")}}
                << true;
        }
        // A rule along the writing crosses every column of it: above an
        // e's three strokes it is a fourth.
        for (const auto rule : {DrawnLine::Underlined, DrawnLine::Framed}) {
            const char *ruleName = rule == DrawnLine::Underlined ? "underlined" : "in a button's border";
            for (const char *family : {"DejaVu Sans", "Noto Sans"}) {
                for (const int size : {13, 15}) {
                    DrawnLine english{QString::fromLatin1(family), size, false, {"Accept these terms, see the guide"}};
                    english.rule = rule;
                    QTest::addRow("English, %s %d px, %s", family, size, ruleName) << english << false;
                }
            }
            DrawnLine code{QStringLiteral("DejaVu Sans Mono"), 13, false, {"import queue"}};
            code.rule = rule;
            QTest::addRow("code, 13 px, %s", ruleName) << code << false;
            DrawnLine chinese{page, 18, false, {QString::fromUtf8("屏幕记录会保存每一帧的文字")}};
            chinese.rule = rule;
            QTest::addRow("Chinese, 18 px, %s", ruleName) << chinese << true;
        }
        for (const ThemeColours &colours : themeColours()) {
            QTest::addRow("Chinese, 18 px, %s", colours.name)
                << DrawnLine{page, 18, false, {QString::fromUtf8("屏幕记录会保存每一帧的文字")}, colours.ground, colours.writing}
                << true;
            QTest::addRow("English, 18 px, %s", colours.name)
                << DrawnLine{page, 18, false, {"Search the history for frames"}, colours.ground, colours.writing} << false;
        }
    }

    void testCellsThatLookChineseThroughout()
    {
        QFETCH(DrawnLine, line);
        QFETCH(bool, chinese);
        QCOMPARE(looksChineseThroughout(cellOf(line).get()), chinese);
    }

    // A band of a page's dashed grid (a designer's canvas): each dashed
    // rule down the page crosses many dashes, in one column alone.
    void testDashedGridDoesNotLookChinese()
    {
        QImage image(1200, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int x = 10; x < image.width(); x += 20) {
            for (int y = 0; y < image.height(); y += 3)
                painter.fillRect(x, y, 1, 2, QColor(0xc8, 0xc8, 0xc8));
        }
        for (int x = 0; x < image.width(); x += 6)
            painter.fillRect(x, 7, 3, 1, QColor(0xc8, 0xc8, 0xc8));
        painter.end();
        QVERIFY(!looksChineseThroughout(cellAsRead(image).get()));
    }
};

QTEST_MAIN(TestLanguageChoice)
#include "tst_languagechoice.moc"
