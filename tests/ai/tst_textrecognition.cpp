#include "textrecognition.h"
#include "textrecognition_control.h"
#include "visiontesthelpers.h"

#include <QBuffer>
#include <QMutex>
#include <QThread>
#include <QtTest>

using namespace visionstandin;

namespace {

struct Answer
{
    QStringList texts;
    bool hasLines = false;
    QThread *thread = nullptr;
};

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

    int submit(const QImage &image)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return submitBytes(png);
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
        for (int i = 0; i < count; ++i)
            answer.texts << QString::fromUtf8(text_line_get_value(lines[i]));
        QMutexLocker locker(&self->m_mutex);
        self->m_answers.append(answer);
    }

    TextRecognitionSession *m_session = nullptr;
    bool m_ready = false;
    QMutex m_mutex;
    QList<Answer> m_answers;
};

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

    void testRefusesWhileEightSubmissionsWait()
    {
        Session session;
        QVERIFY(session.ready());
        holdResults(true);
        QCOMPARE(session.submit(smallImage()), int(TEXT_RECOGNITION_ACCEPTED));
        QTest::qWait(100); // the worker takes the first and holds it
        for (int i = 0; i < 8; ++i)
            QCOMPARE(session.submit(smallImage()), int(TEXT_RECOGNITION_ACCEPTED));
        QCOMPARE(session.submit(smallImage()), int(TEXT_RECOGNITION_QUEUE_FULL));
        holdResults(false);
        QTRY_COMPARE(session.answers().size(), 9);
        QCOMPARE(session.submit(smallImage()), int(TEXT_RECOGNITION_ACCEPTED));
        QTRY_COMPARE(session.answers().size(), 10);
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

    void testUndecodableImageAnswersWithoutLines()
    {
        Session session;
        QVERIFY(session.ready());
        QCOMPARE(session.submitBytes("not an image"), int(TEXT_RECOGNITION_ACCEPTED));
        QTRY_COMPARE(session.answers().size(), 1);
        QVERIFY(!session.answers()[0].hasLines);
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
