#include "textrecognition.h"
#include "textrecognition_control.h"
#include "screenfixtures.h"
#include "visiontesthelpers.h"
#include "imagebytes.h"

#include <QBuffer>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <sys/resource.h>

using namespace visionstandin;

Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(Canvas)

namespace {

struct Answer
{
    QStringList texts;
    QVector<QRect> boxes;
    bool hasLines = false;
    QThread *thread = nullptr;
};

QRect boxOf(TextLine *line)
{
    int count = 0;
    const int32_t *points = text_line_get_corner_points(line, &count);
    QPolygon polygon;
    for (int p = 0; p < count; ++p)
        polygon << QPoint(points[2 * p], points[2 * p + 1]);
    return polygon.boundingRect();
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A ready session whose callback records every answer.
class Session
{
public:
    Session()
    {
        m_session = text_recognition_create_session();
        text_recognition_result_set_callback(m_session, &Session::record, this);
        m_ready = text_recognition_init_session(m_session) == 0;
    }
    ~Session() { destroy(); }
    void destroy() { text_recognition_destroy_session(&m_session); }
    bool ready() const { return m_ready; }

    int submit(const QImage &image) { return submitBytes(pngOf(image)); }
    // Submits and waits for the answer: recognition of a real screen.
    Answer read(const QImage &image)
    {
        const int before = answers().size();
        if (submit(image) != TEXT_RECOGNITION_ACCEPTED)
            return {};
        QElapsedTimer timer;
        timer.start();
        while (answers().size() == before && timer.elapsed() < 120000)
            QThread::msleep(5);
        return answers().value(before);
    }
    int submitBytes(const QByteArray &bytes)
    {
        return text_recognition_recognize_text_from_image_data_async(
            m_session, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    }
    QList<Answer> answers()
    {
        QMutexLocker locker(&m_mutex);
        return m_answers;
    }

private:
    static void record(TextRecognitionResult *result, void *userData)
    {
        auto *self = static_cast<Session *>(userData);
        Answer answer;
        answer.thread = QThread::currentThread();
        int count = 0;
        TextLine **lines = result ? text_recognition_result_get_text_lines(result, &count) : nullptr;
        answer.hasLines = lines != nullptr;
        for (int i = 0; i < count; ++i) {
            answer.texts << QString::fromUtf8(text_line_get_value(lines[i]));
            answer.boxes << boxOf(lines[i]);
        }
        QMutexLocker locker(&self->m_mutex);
        self->m_answers.append(answer);
    }

    TextRecognitionSession *m_session = nullptr;
    bool m_ready = false;
    QMutex m_mutex;
    QList<Answer> m_answers;
};

// Lines of a terminal's writing on black, each hit of `pattern` in reverse
// video, as a pager shows its search.
QVector<QVector<ColouredSpan>> searchHits(const QStringList &texts, const QString &pattern, const QColor &writing)
{
    QVector<QVector<ColouredSpan>> lines;
    for (const QString &text : texts) {
        QVector<ColouredSpan> spans;
        int from = 0;
        for (int at = text.indexOf(pattern); at >= 0; at = text.indexOf(pattern, from)) {
            if (at > from)
                spans.append({text.mid(from, at - from), writing});
            spans.append({pattern, Qt::black, writing});
            from = at + pattern.size();
        }
        if (from < text.size())
            spans.append({text.mid(from), writing});
        lines.append(spans);
    }
    return lines;
}

QImage denseScreen()
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("Line %1 of a busy screen with many words to read again").arg(i);
    return renderedText(lines, 14);
}

} // namespace

class TestTextRecognition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        reset();
        setLanguages("eng");
    }

    void testAnswersInSubmissionOrderOnTheWorker()
    {
        Session session;
        QVERIFY(session.ready());
        for (int i = 0; i < 5; ++i) {
            appendScriptedResult(linesResult({std::to_string(i)}));
            QCOMPARE(session.submit(smallImage()), int(TEXT_RECOGNITION_ACCEPTED));
        }
        QTRY_COMPARE(session.answers().size(), 5);
        const QList<Answer> answers = session.answers();
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(answers[i].texts, QStringList{QString::number(i)});
            QCOMPARE(answers[i].thread, answers[0].thread);
        }
        QVERIFY(answers[0].thread != QThread::currentThread());
    }

    void testWaitingWorkIsBoundedByItsBytes()
    {
        Session session;
        QVERIFY(session.ready());
        const QByteArray png = pngOf(smallImage());
        setWaitingBudgetBytes(3 * png.size());
        holdResults(true);
        QCOMPARE(session.submitBytes(png), int(TEXT_RECOGNITION_ACCEPTED));
        QTRY_COMPARE(waitingSubmissions(), 0); // the worker holds the first
        for (int i = 0; i < 3; ++i)
            QCOMPARE(session.submitBytes(png), int(TEXT_RECOGNITION_ACCEPTED));
        QCOMPARE(session.submitBytes(png), int(TEXT_RECOGNITION_QUEUE_FULL));
        holdResults(false);
        QTRY_COMPARE(session.answers().size(), 4);
        QCOMPARE(session.submitBytes(png), int(TEXT_RECOGNITION_ACCEPTED));
        QTRY_COMPARE(session.answers().size(), 5);
    }

    void testBurstOfFullScreensIsAcceptedWhole()
    {
        Session session;
        QVERIFY(session.ready());
        holdResults(true);
        const QByteArray screen = pngOf(terminalScreen(1920, 48).image);
        for (int i = 0; i < 30; ++i) {
            appendScriptedResult(linesResult({std::to_string(i)}));
            QCOMPARE(session.submitBytes(screen), int(TEXT_RECOGNITION_ACCEPTED));
        }
        holdResults(false);
        QTRY_COMPARE(session.answers().size(), 30);
        QCOMPARE(session.answers().last().texts, QStringList{"29"});
    }

    void testRefusedSubmissionGetsNoAnswer()
    {
        Session session;
        QVERIFY(session.ready());
        refuseNextSubmissions(1);
        QCOMPARE(session.submit(smallImage()), int(TEXT_RECOGNITION_REFUSED));
        QCOMPARE(session.submitBytes(QByteArray()), int(TEXT_RECOGNITION_INVALID_DATA));
        QTest::qWait(100);
        QVERIFY(session.answers().isEmpty());
    }

    void testUndecodableImageAnswersWithoutLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not an image") << QByteArray("not an image");
        QTest::newRow("sides beyond any frame") << withAnnouncedSize(pngOf(smallImage()), 65535, 32767);
        const QByteArray rows = pngOf(randomImage(QImage::Format_RGB32, 16384, 16));
        QTest::newRow("cut short at the largest frame's size")
            << withAnnouncedSize(rows, 16384, 16384).left(rows.size() / 2);
    }
    void testUndecodableImageAnswersWithoutLines()
    {
        QFETCH(QByteArray, bytes);
        Session session;
        QVERIFY(session.ready());
        QCOMPARE(session.submitBytes(bytes), int(TEXT_RECOGNITION_ACCEPTED));
        QTRY_COMPARE(session.answers().size(), 1);
        QVERIFY(!session.answers()[0].hasLines);
        // The worker goes on with the next submission.
        const Screen next = terminalScreen(600, 1);
        QCOMPARE(session.read(next.image).texts, QStringList{terminalLine(0)});
    }

    void testSmallScreenTextIsReadWhole()
    {
        Session session;
        QVERIFY(session.ready());
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(16);
        QImage terminal(560, 28, QImage::Format_RGB32);
        terminal.fill(QColor(30, 30, 30));
        QPainter painter(&terminal);
        painter.setFont(font);
        painter.setPen(QColor(220, 220, 220));
        painter.drawText(6, 20, QStringLiteral("make install and restart the service"));
        painter.end();
        QCOMPARE(session.submit(terminal), int(TEXT_RECOGNITION_ACCEPTED));
        QTRY_COMPARE_WITH_TIMEOUT(session.answers().size(), 1, 20000);
        QCOMPARE(session.answers()[0].texts, QStringList{"make install and restart the service"});
    }

    void testDestructionCancelsRecognitionAndNothingFollows()
    {
        Session session;
        QVERIFY(session.ready());
        const QImage screen = denseScreen();
        QCOMPARE(session.submit(screen), int(TEXT_RECOGNITION_ACCEPTED));
        QCOMPARE(session.submit(screen), int(TEXT_RECOGNITION_ACCEPTED));
        QTest::qWait(100);
        session.destroy();
        const int answered = session.answers().size();
        QTest::qWait(200);
        QCOMPARE(session.answers().size(), answered);
        QCOMPARE(liveSessions(), 0);
    }

    void testSynchronousModeAnswersInsideTheCall()
    {
        Session session;
        QVERIFY(session.ready());
        setSynchronous(true);
        appendScriptedResult(linesResult({"now"}));
        QCOMPARE(session.submit(smallImage()), int(TEXT_RECOGNITION_ACCEPTED));
        QCOMPARE(session.answers().size(), 1);
        QCOMPARE(session.answers()[0].thread, QThread::currentThread());
    }

    void testBandsReadAsMuchAsTheWholeFrame_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("languages");
        QTest::addColumn<double>("least"); // share of the drawn units the bands must find
        QTest::newRow("sparse desktop") << sparseDesktop() << "eng" << 0.9;
        QTest::newRow("text-dense terminal") << terminalScreen(1000, 24) << "eng" << 0.95;
        QTest::newRow("two text columns") << twoColumns() << "eng" << 0.95;
        QTest::newRow("dark editor with side panel") << darkEditor() << "eng" << 0.8;
        QTest::newRow("dark writing on a grey ground") << darkWritingOnGrey() << "eng" << 0.8;
        QTest::newRow("Chinese text") << chineseText() << "eng+chi_sim" << 0.8;
    }

    void testBandsReadAsMuchAsTheWholeFrame()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, languages);
        QFETCH(double, least);
        setLanguages(languages.toStdString());
        Session session;
        QVERIFY(session.ready());
        const Answer bands = session.read(screen.image);
        setWholeFrameRecognition(true);
        const Answer whole = session.read(screen.image);
        QVERIFY(bands.hasLines && whole.hasLines);

        const int found = unitsFound(screen.lines, bands.texts);
        QVERIFY2(found >= unitsFound(screen.lines, whole.texts),
                 qPrintable(bands.texts.join('|') + " against " + whole.texts.join('|')));
        QVERIFY2(found >= least * unitCount(screen.lines), qPrintable(bands.texts.join('|')));

        // Reading order: no line comes after a line that lies wholly below it.
        for (int i = 0; i < bands.boxes.size(); ++i) {
            for (int j = i + 1; j < bands.boxes.size(); ++j)
                QVERIFY2(bands.boxes[j].bottom() >= bands.boxes[i].top(), qPrintable(bands.texts.join('|')));
        }
        // Frame coordinates: every drawn line lies inside the box of a
        // recognised line that holds its first word.
        for (const DrawnLine &drawn : screen.lines) {
            const QString first = readingUnits(drawn.text).value(0);
            bool placed = false;
            for (int i = 0; i < bands.texts.size() && !placed; ++i) {
                placed = readingUnits(bands.texts[i]).contains(first)
                    && bands.boxes[i].adjusted(-3, -3, 3, 3).intersects(drawn.rect)
                    && bands.boxes[i].adjusted(-6, -6, 6, 6).contains(drawn.rect.center());
            }
            if (readingUnits(bands.texts.join(' ')).contains(first))
                QVERIFY2(placed, qPrintable(drawn.text + " in " + bands.texts.join('|')));
        }
    }

    void testScrolledScreenRecognisesOnlyTheNewBands_data()
    {
        QTest::addColumn<int>("lineGap");
        QTest::newRow("lines far apart") << 8;
        // Lines this close get fewer separator rows between them than the
        // first and the last line of the screen: the line that was last
        // and the one that becomes first are still found.
        QTest::newRow("lines close together, as a terminal draws them") << 5;
    }

    void testScrolledScreenRecognisesOnlyTheNewBands()
    {
        QFETCH(int, lineGap);
        Session session;
        QVERIFY(session.ready());
        const Answer first = session.read(terminalScreen(900, 20, 0, 0, 14, lineGap).image);
        QCOMPARE(first.texts.size(), 20);
        const int before = recognisedBands();

        const Screen scrolled = terminalScreen(900, 20, 3, 0, 14, lineGap);
        const Answer second = session.read(scrolled.image);
        QCOMPARE(recognisedBands() - before, 3);
        // The reused lines are where the scrolled screen shows them.
        QCOMPARE(second.texts, first.texts.mid(3) + session.read(terminalScreen(900, 3, 20).image).texts);
        for (int i = 0; i < 17; ++i)
            QCOMPARE(second.boxes[i], first.boxes[i + 3].translated(0, first.boxes[0].top() - first.boxes[3].top()));
    }

    void testOneChangedLineRecognisesOneBand()
    {
        Session session;
        QVERIFY(session.ready());
        Screen screen = terminalScreen(900, 20);
        const Answer first = session.read(screen.image);
        const int before = recognisedBands();
        {
            QPainter painter(&screen.image);
            painter.fillRect(QRect(0, screen.lines[7].rect.top() - 1, 900, screen.lines[7].rect.height() + 2), Qt::white);
            painter.setFont(fixtureFont("DejaVu Sans Mono", 14));
            painter.setPen(QColor(20, 20, 20));
            painter.drawText(QPoint(10, 6 + 14 + 7 * 22), QStringLiteral("007 cursor moved to a new line"));
        }
        const Answer second = session.read(screen.image);
        QCOMPARE(recognisedBands() - before, 1);
        QCOMPARE(second.texts.value(7), QStringLiteral("007 cursor moved to a new line"));
        QCOMPARE(second.texts.mid(8), first.texts.mid(8));
    }

    void testBandMovedSidewaysIsRecognisedAgain()
    {
        Session session;
        QVERIFY(session.ready());
        const Answer first = session.read(terminalScreen(900, 10).image);
        const int before = recognisedBands();
        const Answer moved = session.read(terminalScreen(900, 10, 0, 9).image);
        QCOMPARE(recognisedBands() - before, 10);
        QCOMPARE(moved.texts, first.texts);
        QCOMPARE(moved.boxes.value(0).left(), first.boxes.value(0).left() + 9);
    }

    void testLineThatDiffersByOneMarkIsReadAnew_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("underscore for a blank, 15 px")
            << "Liberation Mono" << 15 << "eng" << "echo foo bar" << "echo foo_bar";
        QTest::newRow("underscore for a blank, 20 px")
            << "Liberation Mono" << 20 << "eng" << "echo foo bar" << "echo foo_bar";
        QTest::newRow("comma for a full stop") << "DejaVu Sans" << 16 << "eng"
                                               << "Stop the recording, then save it"
                                               << "Stop the recording. then save it";
        QTest::newRow("accent") << "DejaVu Sans" << 16 << "eng" << "Read the resume again"
                                << QString::fromUtf8("Read the résumé again");
        QTest::newRow("one Chinese character for another")
            << "WenQuanYi Micro Hei" << 18 << "eng+chi_sim" << QString::fromUtf8("删除全部数据之前请确认")
            << QString::fromUtf8("删除部分数据之前请确认");
    }

    // The second screen shows the first's line with one mark changed, at the
    // same place: it is read as a fresh session reads it, never answered with
    // the first line's text.
    void testLineThatDiffersByOneMarkIsReadAnew()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(QString, languages);
        QFETCH(QString, first);
        QFETCH(QString, second);
        setLanguages(languages.toStdString());
        const QByteArray familyName = family.toLatin1();
        Session session;
        QVERIFY(session.ready());
        QCOMPARE(session.read(linesScreen(familyName.constData(), pixelSize, {first}).image).texts, QStringList{first});
        const Answer changed = session.read(linesScreen(familyName.constData(), pixelSize, {second}).image);
        Session fresh;
        QVERIFY(fresh.ready());
        QCOMPARE(changed.texts, fresh.read(linesScreen(familyName.constData(), pixelSize, {second}).image).texts);
        QCOMPARE(changed.texts, QStringList{second});
    }

    void testIdentifiersKeepTheirUnderscores_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("terminalPitch");
        QTest::addColumn<int>("linePitch"); // else as a page or a terminal leaves
        QTest::addColumn<QStringList>("lines");
        // Lines without descenders, where an underscore's row is the only
        // row below the writing, and identifiers that Tesseract alone reads
        // with blanks for their underscores.
        const QStringList blanks{"make_install clean_up", "some_name = other_name", "cd build_dir && make check",
                                 "return get_frame_index(path_name);", "self._cache_size = max_size_bytes"};
        // Runs of underscores, which Tesseract reads as one and without the
        // blank before them, and leading underscores, which it drops.
        const QStringList runs{"def __init__(self):", "#ifdef __USE_GNU", "{o.__class__.__name__}",
                               "def _make_iterencode(markers, _default, _encoder", "# ifndef _VA_LIST_DEFINED"};
        for (const int size : {11, 13, 16}) {
            QTest::addRow("DejaVu Sans Mono %d px", size) << "DejaVu Sans Mono" << size << false << 0 << blanks;
            // The underscore lies lower than any letter of its line, nearer
            // to the letters of the next line than to its own.
            QTest::addRow("DejaVu Sans Mono %d px, lines as a terminal draws them", size)
                << "DejaVu Sans Mono" << size << true << 0 << blanks;
        }
        for (const int size : {11, 13}) {
            QTest::addRow("DejaVu Sans Mono %d px, runs as a terminal draws them", size)
                << "DejaVu Sans Mono" << size << true << 0 << runs;
        }
        QTest::newRow("Liberation Mono 13 px") << "Liberation Mono" << 13 << false << 0 << blanks;
        // A page's code block draws the underscore a row above the next
        // line's capitals.
        QTest::newRow("DejaVu Sans Mono 14 px, a page's code block")
            << "DejaVu Sans Mono" << 14 << false << 16
            << QStringList{"    \"SELECT frame_id, window_title, match_score FROM frame_text \"",
                           "    \"WHERE frame_text MATCH ? ORDER BY match_score LIMIT ?\",",
                           "    (query_text, max_results),", "for row_no, result in enumerate(results):"};
    }

    static QStringList identifiersIn(const QStringList &lines)
    {
        QStringList identifiers;
        for (const QString &line : lines) {
            for (const QString &token : line.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]+")), Qt::SkipEmptyParts)) {
                if (token.contains('_'))
                    identifiers << token;
            }
        }
        return identifiers;
    }

    // Every identifier comes back with its underscores as drawn. The
    // English model is unsure of such words, yet no line of code is read
    // again with the Chinese one.
    void testIdentifiersKeepTheirUnderscores()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, terminalPitch);
        QFETCH(int, linePitch);
        QFETCH(QStringList, lines);
        setLanguages("eng+chi_sim");
        Session session;
        QVERIFY(session.ready());
        const QByteArray familyName = family.toLatin1();
        const Answer answer = session.read(
            linesScreen(familyName.constData(), pixelSize, lines, 900, terminalPitch, linePitch).image);
        QCOMPARE(identifiersIn(answer.texts), identifiersIn(lines));
        QCOMPARE(cellsReadTwice(), 0);
    }

    void testWritingOfEveryColourIsRead_data()
    {
        QTest::addColumn<Screen>("screen");
        const char *mono = "DejaVu Sans Mono";
        const QColor black(0, 0, 0), white(255, 255, 255);
        const QStringList code{"if (strm->next_in == Z_NULL) return Z_STREAM_ERROR;",
                               "self._release_save() and max_frame_count"};
        // Comments of dark themes, dimmer than the code around them.
        QTest::newRow("dim grey on dark") << colouredLinesScreen(mono, 13, QColor(0x1e, 0x1e, 0x1e), QColor(0x6c, 0x6c, 0x6c), code);
        QTest::newRow("olive grey on dark")
            << colouredLinesScreen(mono, 13, QColor(0x27, 0x28, 0x22), QColor(0x75, 0x71, 0x5e), code);
        QTest::newRow("bold red on dark")
            << colouredLinesScreen(mono, 13, QColor(0x20, 0x20, 0x20), QColor(0xcd, 0x28, 0x28),
                                   {"#define SQLITE_OPEN_EXCLUSIVE", "#define SQLITE_OPEN_AUTOPROXY"},
                                   true);
        // A header's value column, in a page's number colour: the dotted
        // zeros of its constants' 0x.
        QTest::newRow("hexadecimal constants in their column, purple on dark")
            << colouredLinesScreen("Noto Sans Mono", 15, QColor(0x27, 0x28, 0x22), QColor(0xae, 0x81, 0xff),
                                   {"#define FRAME_OPEN_EXCLUSIVE        0x00000010",
                                    "#define FRAME_OPEN_NOMUTEX          0x00008000"});
        // A terminal's own colours: diff lines, git's hashes at 11 px, and
        // its bold decoration.
        QTest::newRow("red on black") << colouredLinesScreen(mono, 14, black, QColor(0xcd, 0, 0),
                                                             {"-        self.is_shutdown = False"});
        QTest::newRow("green on black") << colouredLinesScreen(mono, 14, black, QColor(0, 0xcd, 0),
                                                               {"+        self._is_shutdown = True",
                                                                "+        self._shutdown_lock = threading.Lock()"});
        QTest::newRow("yellow on black, 11 px")
            << colouredLinesScreen(mono, 11, black, QColor(0xcd, 0xcd, 0), {"859bbb5 ef5b081 36632ea 937b1f2"});
        QTest::newRow("blue on black") << colouredLinesScreen(mono, 14, black, QColor(0x5c, 0x5c, 0xff),
                                                              {"build_dir platform_tools shared_data"}, true);
        QTest::newRow("grey on white") << colouredLinesScreen("DejaVu Sans", 13, white, QColor(0x6c, 0x75, 0x7d),
                                                              {"Last updated by build_bot three minutes ago"});
        // A search hit in reverse video: the line's ground behind the
        // hit's writing.
        const QColor grey(229, 229, 229);
        QTest::newRow("reverse video")
            << colouredSpansScreen(mono, 14, black,
                                   {{{"extern FILE *fopen (const char *filename) ", grey},
                                     {"__wur", black, grey},
                                     {";", grey}}});
        // Hits of a pager's search on neighbouring lines of a terminal:
        // their grounds meet, and a hit lies under the underscores of the
        // line above it.
        QTest::newRow("reverse video hits on neighbouring lines, with underscores")
            << colouredSpansScreen(mono, 13, black,
                                   searchHits({"199:#ifdef __USE_LARGEFILE64",
                                               "201:   __attribute_malloc__ __attr_dealloc_fclose __wur;",
                                               "205:extern char *tmpnam (char[L_tmpnam]) __THROW __wur;",
                                               "222:extern char *tempnam (const char *__dir, const char *__pfx)",
                                               "223:   __THROW __attribute_malloc__ __wur __attr_dealloc_free;"},
                                              "__wur", grey),
                                   false, true);
        QTest::newRow("reverse video hits after underscores, on neighbouring lines")
            << colouredSpansScreen(mono, 13, black,
                                   searchHits({"124:extern float strtof (const char *__restrict __nptr,",
                                               "127:extern long double strtold (const char *__restrict __nptr,",
                                               "177:extern long int strtol (const char *__restrict __nptr,",
                                               "181:extern unsigned long int strtoul (const char *__restrict __nptr,"},
                                              "restrict", grey),
                                   false, true);
        QTest::newRow("reverse video hits on neighbouring lines, without underscores")
            << colouredSpansScreen(mono, 13, black,
                                   searchHits({"The pattern is found in every line that holds it,",
                                               "and every pattern found is shown in reverse video",
                                               "until the next pattern is searched for by the pager."},
                                              "pattern", grey),
                                   false, true);
        // git's decoration beside the line's white: the red names stand far
        // fainter off the ground than the white words around them.
        const QColor yellow(0xcd, 0xcd, 0), red(0xcd, 0, 0), green(0, 0xcd, 0), cyan(0, 0xcd, 0xcd);
        for (const int size : {11, 16}) {
            QTest::addRow("git log decoration, white and red on black, %d px", size)
                << colouredSpansScreen(mono, size, black,
                                       {{{"* ", grey},
                                         {"571d6a8 (", yellow},
                                         {"HEAD -> ", cyan},
                                         {"main", green},
                                         {", ", yellow},
                                         {"origin/main", red},
                                         {", ", yellow},
                                         {"origin/HEAD", red},
                                         {")", yellow},
                                         {" Work on the weekly summary mail", grey}}});
            // Hashes and versions, whose digits and letters the English
            // model takes for each other.
            QTest::addRow("git log hashes and tags in yellow, %d px", size)
                << colouredSpansScreen(mono, size, black,
                                       {{{"* ", grey}, {"af6fec0 (tag: v0.4)", yellow}, {" Release 0.4", grey}},
                                        {{"* ", grey}, {"a1b317c", yellow}, {" Export clips at their own frame rate", grey}},
                                        {{"* ", grey}, {"5ec4c63", yellow}, {" Keep the window_title of every frame", grey}},
                                        {{"* ", grey}, {"d49a64f", yellow}, {" Pause recording from the tray", grey}}});
        }
        for (const auto &[name, colour] : {std::pair<const char *, QColor>{"blue", QColor(0x0d, 0x6e, 0xfd)},
                                           {"green", QColor(0x19, 0x87, 0x54)},
                                           {"orange", QColor(0xfd, 0x7e, 0x14)},
                                           {"red", QColor(0xdc, 0x35, 0x45)}}) {
            QTest::addRow("white on %s buttons in a light page", name)
                << buttonsScreen(colour, {"Save changes", "Retry now", "Cancel"});
        }
    }

    // Whatever its colours, writing that stands off its ground is read,
    // identifiers with their underscores and the blanks between words.
    void testWritingOfEveryColourIsRead()
    {
        QFETCH(Screen, screen);
        Session session;
        QVERIFY(session.ready());
        // Tesseract makes one blank of several; a row of buttons is one line.
        QCOMPARE(session.read(screen.image).texts.join(QLatin1Char(' ')),
                 drawnTexts(screen).join(QLatin1Char(' ')).simplified());
    }

    void testOutlinedButtonsAreRead_data()
    {
        QTest::addColumn<Screen>("screen");
        const QColor white(255, 255, 255), dark(33, 37, 41), night(0x1e, 0x1e, 0x1e), light(0xe0, 0xe0, 0xe0);
        const QStringList english{"Save draft", "Delete account", "Export data"};
        const QStringList chinese{QString::fromUtf8("保存草稿"), QString::fromUtf8("删除账户"), QString::fromUtf8("导出数据")};
        struct Style
        {
            const char *name;
            QColor ground, writing, border;
            int borderWidth, radius;
        };
        for (const Style &style : {Style{"dark 1 px square on white", white, dark, QColor(0x33, 0x33, 0x33), 1, 0},
                                   Style{"grey 1 px rounded on white", white, dark, QColor(0xce, 0xd4, 0xda), 1, 4},
                                   Style{"blue 2 px rounded on white", white, QColor(0x0d, 0x6e, 0xfd),
                                         QColor(0x0d, 0x6e, 0xfd), 2, 6},
                                   Style{"light 1 px square on dark", night, light, QColor(0xa0, 0xa0, 0xa0), 1, 0},
                                   Style{"green 2 px rounded on dark", night, light, QColor(0x19, 0x87, 0x54), 2, 4}}) {
            QTest::addRow("%s, three side by side", style.name) << outlinedButtonsScreen(
                {style.ground, style.writing, style.border, style.borderWidth, style.radius, "Noto Sans", english});
            QTest::addRow("%s, one alone", style.name) << outlinedButtonsScreen(
                {style.ground, style.writing, style.border, style.borderWidth, style.radius, "DejaVu Sans", {"Accept"}});
            QTest::addRow("%s, Chinese side by side", style.name) << outlinedButtonsScreen(
                {style.ground, style.writing, style.border, style.borderWidth, style.radius, "Noto Sans CJK SC", chinese});
            QTest::addRow("%s, after a question", style.name)
                << outlinedButtonsScreen({style.ground, style.writing, style.border, style.borderWidth, style.radius,
                                          "Noto Sans", {"Accept", "Cancel request"}, QStringLiteral("Questions?")});
        }
    }

    // The words of buttons drawn as a thin box around each, alone or side by
    // side, are read, and the boxes' sides read as nothing.
    void testOutlinedButtonsAreRead()
    {
        QFETCH(Screen, screen);
        setLanguages("eng+chi_sim");
        Session session;
        QVERIFY(session.ready());
        QCOMPARE(wordsAndCharacters(session.read(screen.image).texts.join(QLatin1Char(' '))),
                 wordsAndCharacters(drawnTexts(screen).join(QLatin1Char(' '))));
    }

    void testCanvasIsGround_data()
    {
        QTest::addColumn<Canvas>("canvas");
        QTest::newRow("plain") << Canvas::Plain;
        QTest::newRow("dotted canvas") << Canvas::Dotted;
        QTest::newRow("dashed grid") << Canvas::Dashed;
    }

    // A form editor's dots or dashed grid are ground: the form reads as on a
    // plain ground, its own dots kept, no underscore made from the canvas.
    void testCanvasIsGround()
    {
        QFETCH(Canvas, canvas);
        const Screen screen = canvasFormScreen(canvas);
        Session session;
        QVERIFY(session.ready());
        QCOMPARE(session.read(screen.image).texts, drawnTexts(screen));
    }

    void testFormTextIsRead_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::newRow("bold word alone on its line") << formPartScreen(FormPart::BoldLabel, QStringLiteral("Summary"));
        QTest::newRow("bold words alone on their line") << formPartScreen(FormPart::BoldLabel, QStringLiteral("Your name"));
        QTest::newRow("blank between leaning letters")
            << formPartScreen(FormPart::Sentence,
                              QStringLiteral("A work that uses the Library is not a derivative work of it, and is "
                                             "therefore not covered by this licence."));
        QTest::newRow("placeholder in its field")
            << formPartScreen(FormPart::Placeholder, QStringLiteral("Enter your full name"));
        QTest::newRow("longer placeholder in its field")
            << formPartScreen(FormPart::Placeholder, QStringLiteral("Search the archive by keyword or date"));
    }

    // A form's labels, sentences and placeholders read as drawn: a capital
    // alone on its line, a blank between an A and a w, a grey line inside a
    // box that makes its band tall.
    void testFormTextIsRead()
    {
        QFETCH(Screen, screen);
        Session session;
        QVERIFY(session.ready());
        QCOMPARE(session.read(screen.image).texts, drawnTexts(screen));
    }

    void testEachLineIsReadInItsOwnLanguage_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        // Of every cell's first read; none where small Chinese characters
        // may look like Latin writing at first.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("wordsReadAgain"); // some of its words, never all
        const QString wenQuanYi = QStringLiteral("WenQuanYi Micro Hei");
        const QString terminal = QStringLiteral("WenQuanYi Micro Hei Mono");
        QTest::newRow("English") << QStringList{"This program is free software", "you can redistribute it",
                                                "Search the history for frames"}
                                 << wenQuanYi << 18 << "eng" << false;
        // Chinese through and through: read with the Chinese model alone.
        QTest::newRow("Chinese") << QStringList{QString::fromUtf8("傍晚时分，天空变成了橙红色。"),
                                                QString::fromUtf8("搜索历史里出现过的内容"),
                                                QString::fromUtf8("屏幕记录会保存每一帧的文字")}
                                 << wenQuanYi << 18 << "chi_sim" << false;
        // The English words of a Chinese line are read again in English.
        QTest::newRow("Chinese with English words and digits")
            << QStringList{QString::fromUtf8("使用 Python 3.11 编写的脚本"), QString::fromUtf8("在 2024 年运行的 Linux 桌面")}
            << wenQuanYi << 18 << "chi_sim" << true;
        QTest::newRow("English with Chinese words")
            << QStringList{QString::fromUtf8("Open 系统设置 and then 帮助 to read it")} << wenQuanYi << 18 << "chi_sim"
            << true;
        // A long English sentence that the English model reads surely but
        // for its few Chinese words, at a terminal's sizes.
        for (const int size : {11, 13}) {
            QTest::addRow("English sentence with Chinese words, %d px", size)
                << QStringList{QString::fromUtf8("Our users in 北京和上海 reported that the timeline shows the wrong date"),
                               QString::fromUtf8("The new version supports 中文输入法 in the settings dialog")}
                << terminal << size << "eng" << true;
            QTest::addRow("Chinese sentence with commands and paths, %d px", size)
                << QStringList{QString::fromUtf8("请在 terminal 里输入 make install，然后检查 /usr/local/bin")} << terminal
                << size << QString() << true;
        }
    }

    // What a search finds in a line: its Latin words and each of its Chinese
    // characters, punctuation of either script aside.
    static QStringList wordsAndCharacters(const QString &text)
    {
        QStringList units;
        const QRegularExpression unit(QStringLiteral("[\\x{4e00}-\\x{9fff}]|[A-Za-z0-9_]+"));
        for (auto it = unit.globalMatch(text); it.hasNext();)
            units << it.next().captured();
        return units;
    }

    // Every word is read in its own language: a cell is read first with the
    // model of its script, and only the words of the other script are read
    // again, with the other model; no cell is read twice whole.
    void testEachLineIsReadInItsOwnLanguage()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(QString, language);
        QFETCH(bool, wordsReadAgain);
        setLanguages("eng+chi_sim");
        Session session;
        QVERIFY(session.ready());
        const QByteArray familyName = family.toLatin1();
        const QStringList texts = session.read(linesScreen(familyName.constData(), pixelSize, lines, 1200).image).texts;
        QCOMPARE(texts.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(wordsAndCharacters(texts[i]), wordsAndCharacters(lines[i]));
        if (!language.isEmpty())
            QCOMPARE(cellsAnsweredIn(language.toStdString()), lines.size());
        QCOMPARE(cellsReadTwice(), 0);
        int words = 0;
        for (const QString &line : lines)
            words += line.split(QLatin1Char(' ')).size();
        if (wordsReadAgain) {
            QVERIFY(visionstandin::wordsReadAgain() > 0);
            QVERIFY2(visionstandin::wordsReadAgain() < words, "a line's sure words keep their first read");
        } else {
            QCOMPARE(visionstandin::wordsReadAgain(), 0);
        }
        // Only Chinese lines are looked at again.
        if (!QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")).match(lines.join(' ')).hasMatch())
            QCOMPARE(visionstandin::chineseLinesLookedAgain(), 0);
    }

    // A terminal's table (top) with a column that holds a lone letter: the
    // letter, which the English model is unsure of on its own, does not
    // come back as a Chinese character, nor is its line read twice.
    void testLoneLettersGainNoChineseCharacters()
    {
        setLanguages("eng+chi_sim");
        QStringList lines;
        for (int i = 0; i < 8; ++i) {
            lines << QStringLiteral("  %1 root      20   0       0      0      0 I   0.3   0.0   0:0%2.12 kworker/%2:1-events")
                         .arg(300 + 17 * i)
                         .arg(i);
        }
        Session session;
        QVERIFY(session.ready());
        const Answer answer = session.read(linesScreen("DejaVu Sans Mono", 13, lines, 1100, true).image);
        QVERIFY(!answer.texts.isEmpty());
        for (const QString &text : answer.texts) {
            for (const QChar c : text)
                QVERIFY2(c.unicode() < 0x2e80, qPrintable(answer.texts.join('|')));
        }
        QCOMPARE(cellsReadTwice(), 0);
    }

    void testChineseInterfaceTextIsReadAsChinese_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("grey");
        for (const int size : {13, 14}) {
            // A chat list's names (#888) and times (#aaa), and a darker grey.
            for (const int grey : {0x55, 0x88, 0xaa})
                QTest::addRow("%d px, grey %02x", size, grey) << size << grey;
        }
    }

    // A chat list in Noto Sans CJK SC: two-character names and times of
    // day in grey at 13 and 14 px, each row's name at the left and its time
    // at the right, and a short preview below. None comes back as Latin
    // letters, and the characters and digits shown are read, all but the
    // one in thirty or so that Tesseract misreads at these sizes (王 as 玉).
    void testChineseInterfaceTextIsReadAsChinese()
    {
        QFETCH(int, pixelSize);
        QFETCH(int, grey);
        setLanguages("eng+chi_sim");
        const char *rows[][3] = {{"阿杰", "昨天 21:47", "好的，明天见"},
                                 {"王芳", "星期三", "谢谢你的帮助"},
                                 {"张伟", "3月12日", "今晚一起吃饭吗？"},
                                 {"林晓", "昨天 18:05", "收到，我会尽快回复。"}};
        Screen screen = blankScreen(600, 40 + 4 * 56);
        {
            ScreenPainter painter(&screen, QColor(0xf5, 0xf5, 0xf5));
            painter.fill(QRect(40, 10, 420, 4 * 56), Qt::white);
            const QFont font = fixtureFont("Noto Sans CJK SC", pixelSize);
            for (int r = 0; r < 4; ++r) {
                const int y = 32 + r * 56;
                painter.text(font, QColor(grey, grey, grey), QPoint(56, y), QString::fromUtf8(rows[r][0]));
                const QString time = QString::fromUtf8(rows[r][1]);
                painter.text(font, QColor(grey, grey, grey).lighter(120),
                             QPoint(444 - QFontMetrics(font).horizontalAdvance(time), y), time);
                painter.text(font, QColor(0x99, 0x99, 0x99), QPoint(56, y + 22), QString::fromUtf8(rows[r][2]));
            }
        }
        Session session;
        QVERIFY(session.ready());
        const QStringList texts = session.read(screen.image).texts;
        const QString all = texts.join(QLatin1Char('|'));
        QVERIFY2(!all.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(all));
        QStringList read;
        for (const QString &text : texts)
            read << wordsAndCharacters(text);
        int shown = 0, found = 0;
        for (const DrawnLine &line : screen.lines) {
            for (const QString &unit : wordsAndCharacters(line.text)) {
                ++shown;
                found += read.removeOne(unit) ? 1 : 0;
            }
        }
        QVERIFY2(found >= shown - shown / 15, qPrintable(QStringLiteral("%1 of %2: %3").arg(found).arg(shown).arg(all)));
    }

    // The "ffi" of a Latin word in a serif Chinese font is one glyph about
    // as wide as tall, which the Chinese model reads as a character: the
    // word is read as written, and the character the English read takes
    // away costs no other look at its line.
    void testLigatureInAChineseLineIsLatin()
    {
        setLanguages("eng+chi_sim");
        const QStringList lines{QString::fromUtf8("共享文件统一放在 Office 的在线文档里，改动会自动保存。"),
                                QString::fromUtf8("会议记录请发到 Office 邮箱，谢谢。")};
        Session session;
        QVERIFY(session.ready());
        const QStringList texts = session.read(linesScreen("Noto Serif CJK SC", 17, lines, 1100, false, 32).image).texts;
        QCOMPARE(texts.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(wordsAndCharacters(texts[i]), wordsAndCharacters(lines[i]));
        QCOMPARE(chineseLinesLookedAgain(), 0);
    }

    // An English page of interface text: a bordered table whose cells
    // hold short words, a number, a time and a "+" alone, a tab's title
    // beside a square icon. Nothing of it comes back as a Chinese
    // character, and it loads neither the Chinese model nor the Han
    // script's, nor looks at any line again.
    void testLatinInterfaceLoadsNoChineseModel()
    {
        setLanguages("eng+chi_sim");
        Screen screen = blankScreen(900, 260);
        {
            ScreenPainter painter(&screen, Qt::white);
            const QFont font = fixtureFont("DejaVu Sans", 13);
            // A tab: an icon (a ring with a bar through it), its title.
            painter.fill(QRect(0, 0, 900, 34), QColor(0xde, 0xe1, 0xe6));
            painter.fill(QRect(10, 9, 16, 16), QColor(0x5f, 0x63, 0x68));
            painter.fill(QRect(13, 12, 10, 10), QColor(0xde, 0xe1, 0xe6));
            painter.fill(QRect(10, 16, 16, 2), QColor(0x5f, 0x63, 0x68));
            painter.text(font, QColor(0x3c, 0x40, 0x43), QPoint(34, 22), QStringLiteral("Workday table"));
            painter.text(fixtureFont("DejaVu Sans", 18), QColor(0x3c, 0x40, 0x43), QPoint(240, 24), QStringLiteral("+"));
            const char *cells[][4] = {{"Package", "Size", "Time", "Add"},
                                      {"gcc", "48.2", "21:47", "+"},
                                      {"ffmpeg", "7.4", "09:15", "+"},
                                      {"sqlite3", "3.1", "18:05", "+"}};
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    const QRect cell(40 + c * 110, 60 + r * 40, 110, 40);
                    painter.fill(cell, QColor(0x88, 0x88, 0x88));
                    painter.fill(cell.adjusted(1, 1, -1, -1), Qt::white);
                    painter.text(font, QColor(0x22, 0x22, 0x22), QPoint(cell.left() + 12, cell.top() + 25),
                                 QString::fromLatin1(cells[r][c]));
                }
            }
        }
        const int chineseLoads = recognizerCounts("eng+chi_sim", "chi_sim").loads;
        const int hanLoads = recognizerCounts("eng+chi_sim", "HanS").loads;
        const int chineseHeld = recognizerCounts("eng+chi_sim", "chi_sim").holding;
        Session session;
        QVERIFY(session.ready());
        const QStringList texts = session.read(screen.image).texts;
        QVERIFY(!texts.isEmpty());
        for (const QString &text : texts) {
            for (const QChar c : text)
                QVERIFY2(c.unicode() < 0x2e80, qPrintable(texts.join('|')));
        }
        if (chineseHeld == 0)
            QCOMPARE(recognizerCounts("eng+chi_sim", "chi_sim").loads, chineseLoads);
        QCOMPARE(recognizerCounts("eng+chi_sim", "HanS").loads, hanLoads);
        QCOMPARE(cellsAnsweredIn("chi_sim"), 0);
        QCOMPARE(chineseLinesLookedAgain(), 0);
        QCOMPARE(chineseLooksTaken(), 0);
    }

    void testReleasedRecognizersReadAsBefore_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << terminalScreen(900, 10) << "eng";
        QTest::newRow("Chinese") << chineseText() << "chi_sim";
        QTest::newRow("Chinese with English words and digits")
            << linesScreen("WenQuanYi Micro Hei", 18,
                           {QString::fromUtf8("使用 Python 3.11 编写的脚本"), QString::fromUtf8("在 2024 年运行的 Linux 桌面")})
            << "chi_sim";
    }

    // Models left unused are released, every one of them when none is kept,
    // and loaded again when a screen comes: the screen then reads exactly
    // as before, each line in the same language.
    void testReleasedRecognizersReadAsBefore()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, language);
        const std::string model = language.toStdString();
        setLanguages("eng+chi_sim");
        Answer before;
        {
            Session session;
            QVERIFY(session.ready());
            before = session.read(screen.image);
        }
        QVERIFY(!before.texts.isEmpty());
        const int answeredBefore = cellsAnsweredIn(model);
        QVERIFY(answeredBefore > 0);
        const RecognizerCounts loaded = recognizerCounts("eng+chi_sim", model);

        setRecognizerIdleSeconds(0.2, false);
        QTRY_VERIFY_WITH_TIMEOUT(recognizerCounts("eng+chi_sim", "eng").holding == 0
                                     && recognizerCounts("eng+chi_sim", "chi_sim").holding == 0,
                                 60000);
        QVERIFY(recognizerCounts("eng+chi_sim", model).releases > loaded.releases);
        // Nothing is released while the screen is read again.
        setRecognizerIdleSeconds(3600);

        // A fresh session: its cache does not know the screen.
        Session session;
        QVERIFY(session.ready());
        const Answer after = session.read(screen.image);
        QCOMPARE(after.texts, before.texts);
        QCOMPARE(after.boxes, before.boxes);
        QCOMPARE(cellsAnsweredIn(model), 2 * answeredBefore);
        QVERIFY(recognizerCounts("eng+chi_sim", model).loads > loaded.loads);
    }

    // A pool left alone keeps one model of its first language and no other:
    // English screens load no Chinese model, Chinese ones load it again.
    void testIdlePoolKeepsOneFirstLanguageModel()
    {
        setLanguages("eng+chi_sim");
        {
            // An English line, which the first (free) instance reads with
            // the first language, whatever earlier sessions left loaded.
            Session session;
            QVERIFY(session.ready());
            QVERIFY(!session.read(linesScreen("DejaVu Sans", 16, {"This program is free software"}).image).texts.isEmpty());
        }
        setRecognizerIdleSeconds(0.2);
        QTRY_VERIFY_WITH_TIMEOUT(recognizerCounts("eng+chi_sim", "eng").holding == 1
                                     && recognizerCounts("eng+chi_sim", "chi_sim").holding == 0
                                     && recognizerCounts("eng+chi_sim", "HanS").holding == 0
                                     && recognizerCounts("eng+chi_sim", "eng+chi_sim").holding == 0,
                                 60000);
        setRecognizerIdleSeconds(3600);
        const int chineseLoads = recognizerCounts("eng+chi_sim", "chi_sim").loads;

        Session session;
        QVERIFY(session.ready());
        const QStringList english{"This program is free software", "you can redistribute it"};
        QCOMPARE(session.read(linesScreen("DejaVu Sans", 16, english).image).texts, english);
        QCOMPARE(recognizerCounts("eng+chi_sim", "chi_sim").loads, chineseLoads);
        QCOMPARE(recognizerCounts("eng+chi_sim", "chi_sim").holding, 0);

        const QStringList chinese{QString::fromUtf8("傍晚时分，天空变成了橙红色。"), QString::fromUtf8("搜索历史里出现过的内容")};
        QCOMPARE(session.read(linesScreen("WenQuanYi Micro Hei", 18, chinese).image).texts, chinese);
        QCOMPARE(cellsAnsweredIn("chi_sim"), chinese.size());
        QVERIFY(recognizerCounts("eng+chi_sim", "chi_sim").loads > chineseLoads);
    }

    // Tesseract's parallel regions reach the program's own entry and run on
    // the recogniser itself; with OpenMP teams allowed they go to the
    // runtime, and the screen reads the same.
    void testOpenMpRegionsRunOnTheRecogniser()
    {
        const Screen screen = terminalScreen(900, 6);
        Answer inlined;
        {
            Session session;
            QVERIFY(session.ready());
            const unsigned long before = openMpRegionsRunInline();
            inlined = session.read(screen.image);
            QVERIFY(openMpRegionsRunInline() > before);
        }
        QVERIFY(!inlined.texts.isEmpty());
        setOpenMpTeams(true);
        Session session;
        QVERIFY(session.ready());
        const unsigned long before = openMpRegionsRunInline();
        const Answer teams = session.read(screen.image);
        QCOMPARE(openMpRegionsRunInline(), before);
        QCOMPARE(teams.texts, inlined.texts);
        QCOMPARE(teams.boxes, inlined.boxes);
    }

    // The Chinese model is shared by the workers: a page of Chinese lines,
    // more lines than workers, loads no more instances than are shared and
    // reads each line with the Chinese model once.
    void testChineseModelsAreShared()
    {
        setLanguages("eng+chi_sim");
        QStringList chinese;
        const char *lines[] = {"傍晚时分，天空变成了橙红色。", "屏幕记录会保存每一帧画面中的文字。",
                               "搜索历史时可以输入任意关键词。", "今天下午三点在二号会议室开会。",
                               "请在周五之前提交本月的工作报告。", "窗口最小化以后程序仍在后台运行。",
                               "系统每隔五秒截取一次屏幕。", "数据库文件保存在用户的主目录下。"};
        for (const char *line : lines)
            chinese << QString::fromUtf8(line);
        Session session;
        QVERIFY(session.ready());
        const Answer answer = session.read(linesScreen("WenQuanYi Micro Hei", 18, chinese).image);
        QCOMPARE(answer.texts, chinese);
        QCOMPARE(cellsAnsweredIn("chi_sim"), chinese.size());
        const RecognizerCounts counts = recognizerCounts("eng+chi_sim", "chi_sim");
        QVERIFY2(counts.holding >= 1 && counts.holding <= sharedModelsPerLanguage(),
                 qPrintable(QString::number(counts.holding)));
        // The Han script's model, which looks at unsure lines again, is one
        // for all of them.
        QVERIFY(recognizerCounts("eng+chi_sim", "HanS").holding <= 1);
    }

    // A few Chinese words in English lines (a tab's title, a file name),
    // read again in several cells at once, share one Chinese model: the
    // reads wait for it rather than load another.
    void testFewChineseWordsLoadOneChineseModel()
    {
        setLanguages("eng+chi_sim");
        setRecognizerIdleSeconds(0.2);
        QTRY_VERIFY_WITH_TIMEOUT(recognizerCounts("eng+chi_sim", "chi_sim").holding == 0, 60000);
        setRecognizerIdleSeconds(3600);
        const QStringList left{QString::fromUtf8("Report 报告 ready"), QString::fromUtf8("Notes 笔记 saved"),
                               QString::fromUtf8("Open 设置 now")};
        const QStringList right{QString::fromUtf8("Files 文件 moved"), QString::fromUtf8("Search 搜索 done"),
                                QString::fromUtf8("Close 窗口 later")};
        Session session;
        QVERIFY(session.ready());
        const QString text = session.read(columnsScreen(left, right, 400).image).texts.join('|');
        for (const char *word : {"报告", "笔记", "文件", "搜索"})
            QVERIFY2(text.contains(QString::fromUtf8(word)), qPrintable(text));
        QCOMPARE(recognizerCounts("eng+chi_sim", "chi_sim").holding, 1);
    }

    // The Han script's model serves the looks at unsure Chinese lines only:
    // once they are over it goes soon, while the models that read every
    // cell stay for the pool's idle time, as long as a user reads on.
    void testHanScriptModelGoesAfterTheLooks()
    {
        setLanguages("eng+chi_sim");
        setRecognizerIdleSeconds(3600);
        const QStringList prose{QString::fromUtf8("环滁皆山也。其西南诸峰，林壑尤美，望之蔚然而深秀者，琅琊也。"),
                                QString::fromUtf8("山行六七里，渐闻水声潺潺而泻出于两峰之间者，酿泉也。"),
                                QString::fromUtf8("峰回路转，有亭翼然临于泉上者，醉翁亭也。作亭者谁？山之僧智仙也。"),
                                QString::fromUtf8("名之者谁？太守自谓也。太守与客来饮于此，饮少辄醉，而年又最高。")};
        Session session;
        QVERIFY(session.ready());
        QVERIFY(!session.read(linesScreen("WenQuanYi Micro Hei", 13, prose).image).texts.isEmpty());
        QVERIFY(chineseLooksTaken() > 0);
        QCOMPARE(recognizerCounts("eng+chi_sim", "HanS").holding, 1);
        QTRY_VERIFY_WITH_TIMEOUT(recognizerCounts("eng+chi_sim", "HanS").holding == 0, 120000);
        QVERIFY(recognizerCounts("eng+chi_sim", "chi_sim").holding >= 1);
        QVERIFY(recognizerCounts("eng+chi_sim", "eng").holding >= 1);
    }

    // While the Han script's model is held for the looks at a Chinese page,
    // only as many recognisers read as there are Chinese models to share:
    // the others let their English models go. Screens read then, and once
    // the Han script's model is gone and all read again, read as before.
    void testRecognisersStandAsideBesideTheHanScriptModel()
    {
        if (QThread::idealThreadCount() < 4)
            QSKIP("a pool of one recogniser has none to stand aside");
        setLanguages("eng+chi_sim");
        setRecognizerIdleSeconds(3600);
        const Screen english = terminalScreen(900, 20);
        Answer before;
        {
            Session session;
            QVERIFY(session.ready());
            before = session.read(english.image);
        }
        QVERIFY(!before.texts.isEmpty());
        const int readers = sharedModelsPerLanguage();
        QVERIFY(recognizerCounts("eng+chi_sim", "eng").holding > readers);
        const QStringList prose{QString::fromUtf8("环滁皆山也。其西南诸峰，林壑尤美，望之蔚然而深秀者，琅琊也。"),
                                QString::fromUtf8("山行六七里，渐闻水声潺潺而泻出于两峰之间者，酿泉也。"),
                                QString::fromUtf8("峰回路转，有亭翼然临于泉上者，醉翁亭也。作亭者谁？山之僧智仙也。")};
        const Screen chinese = linesScreen("WenQuanYi Micro Hei", 13, prose);
        Answer chineseBefore;
        {
            Session session;
            QVERIFY(session.ready());
            chineseBefore = session.read(chinese.image);
        }
        QVERIFY(chineseLooksTaken() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(recognizerCounts("eng+chi_sim", "eng").holding == readers, 60000);
        QCOMPARE(recognizerCounts("eng+chi_sim", "HanS").holding, 1);

        {
            Session session;
            QVERIFY(session.ready());
            const Answer beside = session.read(english.image);
            QCOMPARE(beside.texts, before.texts);
            QCOMPARE(beside.boxes, before.boxes);
            const Answer chineseBeside = session.read(chinese.image);
            QCOMPARE(chineseBeside.texts, chineseBefore.texts);
            QCOMPARE(chineseBeside.boxes, chineseBefore.boxes);
        }
        if (recognizerCounts("eng+chi_sim", "HanS").holding == 1)
            QVERIFY(recognizerCounts("eng+chi_sim", "eng").holding <= readers);

        QTRY_VERIFY_WITH_TIMEOUT(recognizerCounts("eng+chi_sim", "HanS").holding == 0, 120000);
        const int loads = recognizerCounts("eng+chi_sim", "eng").loads;
        Session session;
        QVERIFY(session.ready());
        const Answer after = session.read(english.image);
        QCOMPARE(after.texts, before.texts);
        QCOMPARE(after.boxes, before.boxes);
        QVERIFY(recognizerCounts("eng+chi_sim", "eng").loads > loads);
    }

    void testParagraphsLastCharactersKeepTheirLine_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("pixelSize");
        // Characters whose strokes leave a blank row across the whole
        // glyph (音 is 立 over 日; 言 at 22 px is three pieces), and lone
        // characters that the English model reads as a letter or two.
        const std::pair<const char *, int> rows[] = {{"音。", 16}, {"音。", 18}, {"音。", 20}, {"音。", 22},
                                                     {"言。", 22},  {"章。", 16}, {"竟。", 16}, {"竟。", 22}};
        for (const auto &[last, size] : rows)
            QTest::addRow("%s %d px", last, size) << QString::fromUtf8(last) << size;
    }

    // A paragraph's last line that holds a character or two is read as a
    // line of its own, between the full lines above and below it, and not
    // as the Latin letters its pieces look like when cut apart.
    void testParagraphsLastCharactersKeepTheirLine()
    {
        QFETCH(QString, last);
        QFETCH(int, pixelSize);
        setLanguages("eng+chi_sim");
        const QStringList lines{QString::fromUtf8("阅览室里非常安静，只能听到翻书的声"), last,
                                QString::fromUtf8("晚上，我们在一家小餐馆吃饭。")};
        Session session;
        QVERIFY(session.ready());
        const QStringList texts = session.read(linesScreen("WenQuanYi Micro Hei", pixelSize, lines, 900, false,
                                                           pixelSize * 2).image)
                                      .texts;
        QCOMPARE(texts.size(), lines.size());
        QCOMPARE(wordsAndCharacters(texts[1]), wordsAndCharacters(last));
    }

    void testChineseIsStoredAsDrawn_data()
    {
        QTest::addColumn<Screen>("screen");
        const QStringList names{QString::fromUtf8("-rw-r--r-- 1 dev dev 16 2026-03-14 09:12 部署说明.md"),
                                QString::fromUtf8("-rw-r--r-- 1 dev dev 20 2026-03-14 09:12 项目计划书.pdf"),
                                QString::fromUtf8("drwxr-xr-x 2 dev dev 4096 2026-03-14 09:12 发布记录"),
                                QString::fromUtf8("$ cat 开发笔记.md")};
        const QStringList punctuation{QString::fromUtf8("开发笔记：重构缓存模块"),
                                      QString::fromUtf8("缓存目录改为 ~/.cache/frames，旧目录在启动时迁移。"),
                                      QString::fromUtf8("问题：启动时迁移要多久？答：一万帧大约两秒。"),
                                      QString::fromUtf8("第一步，把读写分开；第二步，补齐测试。")};
        // A terminal's double-width cell beside a dot or a letter is no
        // blank; a cell left empty is one.
        // An underscore between a Chinese character and a digit or letter
        // is the file name's own.
        const QStringList underscored{QString::fromUtf8("-rw-r--r-- 1 dev dev 23 2026-03-14 09:12 会议纪要_3月.docx"),
                                      QString::fromUtf8("-rw-r--r-- 1 dev dev 21 2026-03-14 09:12 截图_v2.png"),
                                      QString::fromUtf8("-rw-r--r-- 1 dev dev 17 2026-03-14 09:12 notes_配置.txt")};
        for (const int size : {13, 16}) {
            QTest::addRow("file names with underscores in a terminal's cells, %d px", size)
                << terminalCellsScreen(size, underscored);
            QTest::addRow("file names in a terminal's cells, %d px", size) << terminalCellsScreen(size, names);
            QTest::addRow("full-width punctuation in a terminal's cells, %d px", size)
                << terminalCellsScreen(size, punctuation, size == 13);
        }
        QTest::newRow("full-width punctuation in a page")
            << linesScreen("Noto Sans CJK SC", 16, punctuation, 900);
        // A page's blank beside a Latin word is narrower than a cell, and
        // its digits and capitals may stand as evenly as a terminal's.
        QTest::newRow("blanks beside Latin words in a page")
            << linesScreen("WenQuanYi Micro Hei", 18,
                           {QString::fromUtf8("服务器返回了 404 错误，请检查 URL 地址。"),
                            QString::fromUtf8("她正在学习如何用 Python 编写程序。")},
                           900);
    }

    // The blanks and marks of a line, every Chinese character one alike:
    // which characters the model reads is another matter.
    static QStringList blanksAndMarks(const QStringList &texts)
    {
        QStringList shapes;
        for (QString text : texts)
            shapes << text.replace(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")), QStringLiteral("字"));
        return shapes;
    }

    // What is stored is what was drawn: no blank between a Chinese
    // character and the letters or dot beside it unless one is drawn, and
    // Chinese writing's punctuation full-width.
    void testChineseIsStoredAsDrawn()
    {
        QFETCH(Screen, screen);
        setLanguages("eng+chi_sim");
        Session session;
        QVERIFY(session.ready());
        // The run's own blanks are measured by a Latin glyph's bearing: a
        // double-width cell beside it, as this screen draws it, leaves
        // more, and the blanks after the run's Chinese neighbour follow.
        if (QByteArray(QTest::currentDataTag()).startsWith("file names with underscores"))
            QEXPECT_FAIL("", "a blank beside a run next to a double-width cell", Continue);
        QCOMPARE(blanksAndMarks(session.read(screen.image).texts), blanksAndMarks(drawnTexts(screen)));
    }

    void testRegionCutOutOfAFrameReadsAsTheFrame_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QStringList>("lines");
        const QStringList code{"int main(int argc, char **argv)", "    const char *home = getenv(\"HOME\");",
                               "    if (!home || !*home)", "        return EXIT_FAILURE;",
                               "    printf(\"%s\\n\", home);", "    return open_index(home) ? 0 : 1;",
                               "}", "static int open_index(const char *path)"};
        QTest::newRow("code, 13 px") << "DejaVu Sans Mono" << 13 << code;
        QTest::newRow("Chinese, 13 px")
            << "WenQuanYi Micro Hei Mono" << 13
            << QStringList{QString::fromUtf8("傍晚时分，天空变成了橙红色。"), QString::fromUtf8("屏幕记录会保存每一帧画面中的文字。"),
                           QString::fromUtf8("搜索历史时可以输入任意关键词。"), QString::fromUtf8("数据库文件保存在用户的主目录下。"),
                           QString::fromUtf8("删除全部数据之前请再次确认。"), QString::fromUtf8("设置存储空间的上限为二十。"),
                           QString::fromUtf8("我们计划在下个季度推出新的功能。"), QString::fromUtf8("春天来了，公园里的花都开了。")};
    }

    // A few lines cut out of a terminal, its window's border beside them
    // from the cut's top row to its bottom one, read as the frame reads
    // them: the border is no writing in either.
    void testRegionCutOutOfAFrameReadsAsTheFrame()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(QStringList, lines);
        setLanguages("eng+chi_sim");
        Session session;
        QVERIFY(session.ready());
        Screen screen = linesScreen(family.toLatin1().constData(), pixelSize, lines, 900);
        {
            QPainter painter(&screen.image);
            painter.fillRect(QRect(3, 0, 2, screen.image.height()), QColor(90, 90, 90));
        }
        const QStringList frame = session.read(screen.image).texts;
        QCOMPARE(frame.size(), lines.size());
        const int top = screen.lines[2].rect.top() - 3, bottom = screen.lines[5].rect.bottom() + 3;
        const QImage region = screen.image.copy(0, top, screen.image.width(), bottom - top + 1);
        QCOMPARE(session.read(region).texts, frame.mid(2, 4));
    }

    void testColumnsAreReadApart_data()
    {
        QTest::addColumn<int>("gutter");
        QTest::newRow("a wide gutter") << 120;
        QTest::newRow("a gutter of three characters") << 32;
    }

    // No recognised line holds words of both columns.
    void testColumnsAreReadApart()
    {
        QFETCH(int, gutter);
        const QStringList left{"The recorder keeps a frame", "only when the screen", "has changed since the last",
                               "one it kept, and files it"};
        const QStringList right{"Search finds every word", "that was shown on the", "screen at any moment of",
                                "the day, in every window"};
        const Screen screen = columnsScreen(left, right, gutter);
        Session session;
        QVERIFY(session.ready());
        const Answer answer = session.read(screen.image);
        const QStringList leftUnits = readingUnits(left.join(' '));
        const QStringList rightUnits = readingUnits(right.join(' '));
        const QSet<QString> leftWords(leftUnits.begin(), leftUnits.end());
        const QSet<QString> rightWords(rightUnits.begin(), rightUnits.end());
        const QSet<QString> onlyLeft = QSet<QString>(leftWords).subtract(rightWords);
        const QSet<QString> onlyRight = QSet<QString>(rightWords).subtract(leftWords);
        for (const QString &text : answer.texts) {
            const QStringList units = readingUnits(text);
            const QSet<QString> words(units.begin(), units.end());
            QVERIFY2(!words.intersects(onlyLeft) || !words.intersects(onlyRight), qPrintable(text));
        }
        QCOMPARE(answer.texts.size(), left.size() + right.size());
        QVERIFY2(unitsFound(screen.lines, answer.texts) >= 0.95 * unitCount(screen.lines),
                 qPrintable(answer.texts.join('|')));
    }

    // A table whose rows keep some of their cells (a name, a status) while
    // others change: only the changed cells are read, a cell that differs
    // by one mark (a full stop for a comma) among them, and the screen reads
    // as a fresh session reads it.
    void testCellsThatComeBackAnswerFromTheCache()
    {
        setLanguages("eng");
        // Each name reaches above and below the others' letters, so a row's
        // band is as tall whatever its second cell shows.
        const QStringList names{"Polly Judge", "Gary Bligh", "Lyle Kipling", "Kyla Jopling"};
        const QStringList before{"accounting active", "stop it, then save", "logistics closed", "research review"};
        const QStringList after{"support pending", "stop it. then save", "logistics closed", "warehouse review"};
        Session session;
        QVERIFY(session.ready());
        QVERIFY(!session.read(columnsScreen(names, before, 120).image).texts.isEmpty());
        const int readBefore = cellsAnsweredIn("eng");
        const Screen changed = columnsScreen(names, after, 120);
        const Answer answer = session.read(changed.image);
        // The three changed cells; the names, and the row that kept both
        // cells, come from the cache.
        QCOMPARE(cellsAnsweredIn("eng") - readBefore, 3);
        Session fresh;
        QVERIFY(fresh.ready());
        const Answer freshAnswer = fresh.read(changed.image);
        QCOMPARE(answer.texts, freshAnswer.texts);
        QCOMPARE(answer.boxes, freshAnswer.boxes);
        QVERIFY2(answer.texts.contains("stop it. then save"), qPrintable(answer.texts.join('|')));
    }

    // Going back to a window read a while ago: its bands answer from the
    // cache, though many other screens were read in between.
    void testScreenReadEarlierIsNotReadAgain()
    {
        Session session;
        QVERIFY(session.ready());
        const QImage earlier = terminalScreen(900, 10).image;
        const Answer first = session.read(earlier);
        for (int k = 1; k <= 12; ++k)
            QVERIFY(!session.read(terminalScreen(900, 3, 100 + 3 * k).image).texts.isEmpty());
        const int before = recognisedBands();
        QCOMPARE(session.read(earlier).texts, first.texts);
        QCOMPARE(recognisedBands() - before, 0);
    }

    void testFailedBandAnswersWithoutItsLines()
    {
        Session session;
        QVERIFY(session.ready());
        const Screen screen = terminalScreen(900, 3);
        failBandsCoveringRow(screen.lines[1].rect.center().y());
        const Answer failed = session.read(screen.image);
        QVERIFY(failed.hasLines);
        QCOMPARE(failed.texts, QStringList({terminalLine(0), terminalLine(2)}));
        // The failed band was not cached: it is read when it comes again.
        failBandsCoveringRow(-1);
        QCOMPARE(session.read(screen.image).texts, QStringList({terminalLine(0), terminalLine(1), terminalLine(2)}));
    }

    void testImageBeyondTesseractsSizeStillAnswers_data()
    {
        QTest::addColumn<bool>("wholeFrame");
        QTest::newRow("bands") << false;
        QTest::newRow("whole frame") << true;
    }

    void testImageBeyondTesseractsSizeStillAnswers()
    {
        QFETCH(bool, wholeFrame);
        setWholeFrameRecognition(wholeFrame);
        Session session;
        QVERIFY(session.ready());
        QImage wide(17000, 20, QImage::Format_RGB32);
        wide.fill(Qt::white);
        QCOMPARE(session.read(wide).hasLines, true);
        // The worker goes on with the next submission.
        const Screen next = terminalScreen(600, 1);
        QCOMPARE(session.read(next.image).texts, QStringList{terminalLine(0)});
    }

    void testRecognitionUsesNoThreadsBesidesItsOwn()
    {
        // Tesseract's OpenMP teams would spin on other cores; one band on one
        // recogniser must cost about one core, however busy the machine is.
        setWholeFrameRecognition(true);
        Session session;
        QVERIFY(session.ready());
        const QImage screen = terminalScreen(1000, 12).image;
        QElapsedTimer wall;
        const double cpuBefore = processCpuSeconds();
        wall.start();
        QVERIFY(!session.read(screen).texts.isEmpty());
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = wall.nsecsElapsed() / 1e9;
        QVERIFY2(cpu < 1.3 * seconds + 0.05, qPrintable(QStringLiteral("%1 s of CPU in %2 s").arg(cpu).arg(seconds)));
    }

    void testSessionThatIsNotInitialisedRefuses()
    {
        TextRecognitionSession *session = text_recognition_create_session();
        QCOMPARE(text_recognition_recognize_text_from_image_data_async(
                     session, reinterpret_cast<const unsigned char *>("x"), 1),
                 int(TEXT_RECOGNITION_NOT_READY));
        text_recognition_destroy_session(&session);
        QVERIFY(!session);
        text_recognition_destroy_session(&session);
    }
};

QTEST_MAIN(TestTextRecognition)
#include "tst_textrecognition.moc"
