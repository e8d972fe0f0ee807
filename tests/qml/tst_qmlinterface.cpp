// Qt Quick Test of the window's QML: every tst_*.qml under qml/ loads the
// document from the program's resources ("qrc:/qml/main.qml") against the
// stand-in context objects, with the style module's import path.
#include "messagerecorder.h"
#include "qmlstandins.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <cstdlib>
#include <memory>

// The warnings and errors logged while a test watches ("Warnings" in the
// QML), for tests that prove a flow logs none. A test starts watching from
// its own function: Qt Test puts its handler in place only when the first
// test runs, and the recorder passes every message on to it.
class WarningWatch : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void start()
    {
        m_recorder.reset();
        m_recorder = std::make_unique<MessageRecorder>();
    }
    Q_INVOKABLE void stop() { m_recorder.reset(); }
    Q_INVOKABLE QStringList logged() const { return m_recorder ? m_recorder->warnings() : QStringList(); }

private:
    std::unique_ptr<MessageRecorder> m_recorder;
};

// What a test compares of the screens it grabs ("ScreenPixels").
class ScreenPixels : public QObject
{
    Q_OBJECT
    static constexpr int kLevels = 8;

public:
    // The rectangles in which the two images differ in some pixel, as
    // "index: x,y before after" of the first such pixel. A level or two
    // is not a difference: the scaled image is smoothed anew in each grab.
    Q_INVOKABLE QStringList differing(const QImage &before, const QImage &after, const QVariantList &rects) const
    {
        QStringList found;
        for (int i = 0; i < rects.size(); ++i) {
            const QRect rect = rects.at(i).toRectF().toRect().intersected(before.rect()).intersected(after.rect());
            bool differs = false;
            for (int y = rect.top(); y <= rect.bottom() && !differs; ++y) {
                for (int x = rect.left(); x <= rect.right() && !differs; ++x) {
                    const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
                    if (std::abs(qRed(a) - qRed(b)) > kLevels || std::abs(qGreen(a) - qGreen(b)) > kLevels
                        || std::abs(qBlue(a) - qBlue(b)) > kLevels) {
                        found << QStringLiteral("%1: %2,%3 %4 %5").arg(i).arg(x).arg(y).arg(before.pixel(x, y), 0, 16).arg(after.pixel(x, y), 0, 16);
                        differs = true;
                    }
                }
            }
        }
        return found;
    }
};

class Setup : public QObject
{
    Q_OBJECT
public:
public Q_SLOTS:
    // Each test file gets an engine of its own, which owns its provider.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_standIns.install(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("Warnings"), &m_warnings);
        // Where screenshots of the window are kept.
        const QString output = QStringLiteral(LUMENTRAC_TEST_OUTPUT_DIR);
        QDir().mkpath(output);
        engine->rootContext()->setContextProperty(QStringLiteral("TestOutputDir"), output);
        engine->rootContext()->setContextProperty(QStringLiteral("ScreenPixels"), &m_pixels);
    }

private:
    QmlStandIns m_standIns;
    WarningWatch m_warnings;
    ScreenPixels m_pixels;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qmlinterface, Setup)

#include "tst_qmlinterface.moc"
