#include "cellimage.h"
#include "letteroh.h"
#include "underscores.h"

#include <QtTest>

using namespace visionstandin::detail;

namespace {

struct DrawnWord
{
    QString family;
    int pixelSize = 0;
    bool dark = false;
    QString text;
    QColor ground = QColor(), writing = QColor(); // valid: in their colours
};

} // namespace

Q_DECLARE_METATYPE(DrawnWord)

class TestLetterOh : public QObject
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

    void testZerosAndLettersAsDrawn_data()
    {
        QTest::addColumn<DrawnWord>("word");
        for (const int size : {11, 13}) {
            for (const bool dark : {false, true}) {
                for (const char *text : {"struct _IO_FILE *fp;", "_IO_lock_t _IO_read_ptr", "#define O_RDONLY 0100",
                                         "frame 0042 at 10:05 of 2026", "ERR_NO_CONFIG at 10:05"}) {
                    QTest::addRow("%d px%s: %s", size, dark ? ", dark" : "", text)
                        << DrawnWord{QStringLiteral("DejaVu Sans Mono"), size, dark, QString::fromLatin1(text)};
                }
            }
        }
        // Writing that stands less far off its ground than black on white:
        // its zeros' dots and bars are as much ink.
        for (const ThemeColours &colours : themeColours()) {
            for (const char *text : {"struct _IO_FILE *fp;", "ERR_NO_CONFIG at 10:05"}) {
                QTest::addRow("13 px, %s: %s", colours.name, text)
                    << DrawnWord{QStringLiteral("DejaVu Sans Mono"), 13, false, QString::fromLatin1(text), colours.ground,
                                 colours.writing};
            }
        }
    }

    // The letter O among capitals, which Tesseract reads as a zero, is the
    // letter again; zeros stay zeros, among digits and letters alike.
    void testZerosAndLettersAsDrawn()
    {
        QFETCH(DrawnWord, word);
        const PixPtr cell = cellAsRead(word.ground.isValid()
                                           ? drawnText(word.text, word.family, word.pixelSize, word.ground, word.writing)
                                           : drawnText(word.text, word.family, word.pixelSize, word.dark));
        std::vector<LineBox> lines = linesRead(m_api.get(), cell.get());
        QCOMPARE(int(lines.size()), 1);
        hollowZerosToLetters(&lines[0].words, cell.get());
        QCOMPARE(QString::fromStdString(lineText(lines[0].words, cell.get())), word.text);
    }
};

QTEST_MAIN(TestLetterOh)
#include "tst_letteroh.moc"
