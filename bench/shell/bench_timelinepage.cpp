// The timeline page's cost as the loaded history grows: the window's QML
// ("qrc:/qml/main.qml") over the QML stand-ins of the tests, offscreen with
// the software renderer, 1920 x 1034. Two ways side by side in one run:
//   repeaters: the earlier timeline, an item for every run of every day
//              (kept as timelinepage/TimeAxisRepeaters.qml);
//   lazy:      the program's timeline, bars only near the view.
// Printed per history: the window's creation up to its first frame, and a
// new frame (the newest run grows by one frame, as recording does) up to
// the next rendered frame, while the large image follows the newest frame
// and once the knob is placed; the GUI thread's CPU time (where the
// software renderer draws too) and the wall time. The stand-in serves no
// large image, so that drawing one does not hide the timeline's cost.

#include "qmlstandins.h"

#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Serves the earlier timeline in place of the program's.
class EarlierTimeline : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &url, DataType type) override
    {
        if (type == QmlFile && url == QUrl(QStringLiteral("qrc:/qml/TimeAxis.qml")))
            return QUrl(QStringLiteral("qrc:/bench/TimeAxisRepeaters.qml"));
        return url;
    }
};

struct Figures
{
    double createCpu = 0;
    double createWall = 0;
    std::vector<double> frameCpu;
    std::vector<double> frameWall;
    // With the knob placed by the user, a new frame leaves the large image.
    std::vector<double> placedCpu;
    int items = 0;
};

int countItems(QQuickItem *item)
{
    int count = 1;
    for (QQuickItem *child : item->childItems())
        count += countItems(child);
    return count;
}

// Blocks (without spinning, so the CPU time is the work's) until the view
// has shown a new frame.
bool waitForFrame(QQuickView &view, bool *swapped)
{
    if (!*swapped) {
        QEventLoop loop;
        QTimer cap;
        cap.setSingleShot(true);
        QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        cap.start(60000);
        loop.exec();
    }
    const bool shown = *swapped;
    *swapped = false;
    return shown;
}

bool measure(bool earlier, int days, int runsPerDay, int frames, Figures *figures)
{
    ProviderState providerState;
    providerState.curShowSize = QSize();
    PreviewItemStandIn preview;
    TitleBarStandIn titleBar;
    TrayIconStandIn tray;
    VideoInfoStandIn videoInfo(&preview, &titleBar, &providerState);
    const QStringList applications{QStringLiteral("editor"), QStringLiteral("browser"), QStringLiteral("terminal"),
                                   QStringLiteral("mail")};
    const QDate newest(2024, 5, 30);
    int lastLength = 0;
    for (int back = days - 1; back >= 0; --back) {
        QVariantList runs;
        for (int run = 0; run < runsPerDay; ++run) {
            // Runs of 1 to 40 frames.
            lastLength = 8 * (1 + (run * 7 + back) % 40);
            runs.append(QVariantMap{{QStringLiteral("appName"), applications.at(run % applications.size())},
                                    {QStringLiteral("appIcon"), QStringLiteral("application-x-desktop")},
                                    {QStringLiteral("timeLength"), lastLength}});
        }
        videoInfo.addDay(newest.addDays(-back).toString(QStringLiteral("yyyy/MM/dd")), runs);
    }

    QQmlEngine engine;
    EarlierTimeline interceptor;
    if (earlier)
        engine.setUrlInterceptor(&interceptor);
    engine.addImportPath(QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
    engine.addImageProvider(QStringLiteral("videoImageProvider"), new ImageProviderStandIn(&providerState));
    QQmlContext *context = engine.rootContext();
    context->setContextProperty(QStringLiteral("VideoInfo"), &videoInfo);
    context->setContextProperty(QStringLiteral("VideoPreviewItem"), &preview);
    context->setContextProperty(QStringLiteral("trayIcon"), &tray);
    context->setContextProperty(QStringLiteral("CustomTitleBar"), &titleBar);

    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1920, 1034);
    bool swapped = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });

    QElapsedTimer wall;
    wall.start();
    double cpu = threadCpuMs();
    view.setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    if (view.status() != QQuickView::Ready)
        return false;
    view.show();
    if (!waitForFrame(view, &swapped))
        return false;
    figures->createCpu = threadCpuMs() - cpu;
    figures->createWall = wall.nsecsElapsed() / 1e6;
    // Whatever the first frame queued (the automatic large image) settles.
    for (int settle = 0; settle < 3; ++settle) {
        QCoreApplication::processEvents();
        swapped = false;
    }
    figures->items = countItems(view.rootObject());

    auto newFrame = [&](std::vector<double> *cpuTimes, std::vector<double> *wallTimes) {
        lastLength += 8;
        wall.restart();
        const double start = threadCpuMs();
        videoInfo.growLastRun(lastLength);
        if (!waitForFrame(view, &swapped))
            return false;
        // What the frame queued runs before the next one.
        QCoreApplication::processEvents();
        cpuTimes->push_back(threadCpuMs() - start);
        if (wallTimes)
            wallTimes->push_back(wall.nsecsElapsed() / 1e6);
        return true;
    };
    for (int frame = 0; frame < frames; ++frame) {
        if (!newFrame(&figures->frameCpu, &figures->frameWall))
            return false;
    }
    QObject *strip = view.rootObject()->findChild<QObject *>(QStringLiteral("tavex-ai-lumentrac_Flickable_timeAxis"));
    if (!strip || !strip->parent() || !strip->parent()->setProperty("operateTimeAxis", true))
        return false;
    for (int frame = 0; frame < frames; ++frame) {
        if (!newFrame(&figures->placedCpu, nullptr))
            return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false\nqml.debug=false"));
    const int frames = 60;
    struct History
    {
        int days;
        int runs;
    };
    std::printf("%-10s %-9s %6s %13s %14s %14s %14s %14s %15s\n", "way", "history", "items", "create_cpu_ms",
                "create_wall_ms", "frame_cpu_p50", "frame_cpu_max", "frame_wall_p50", "placed_cpu_p50");
    // "--only repeaters" or "--only lazy" runs one way, for a profiler.
    const QStringList arguments = application.arguments();
    const int only = arguments.indexOf(QStringLiteral("--only"));
    const QString onlyWay = only >= 0 && only + 1 < arguments.size() ? arguments.at(only + 1) : QString();
    int failures = 0;
    for (const History history : {History{1, 500}, History{30, 288}}) {
        for (const bool earlier : {true, false}) {
            if (!onlyWay.isEmpty() && onlyWay != QLatin1String(earlier ? "repeaters" : "lazy"))
                continue;
            Figures figures;
            if (!measure(earlier, history.days, history.runs, frames, &figures)) {
                std::fprintf(stderr, "%s: %d days x %d runs failed\n", earlier ? "repeaters" : "lazy", history.days,
                             history.runs);
                ++failures;
                continue;
            }
            const QByteArray label = QByteArray::number(history.days) + " x " + QByteArray::number(history.runs);
            std::printf("%-10s %-9s %6d %13.1f %14.1f %14.2f %14.2f %14.2f %15.2f\n", earlier ? "repeaters" : "lazy",
                        label.constData(), figures.items, figures.createCpu, figures.createWall,
                        median(figures.frameCpu), maximum(figures.frameCpu), median(figures.frameWall),
                        median(figures.placedCpu));
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}
