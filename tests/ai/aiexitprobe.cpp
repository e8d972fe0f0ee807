// A process that brings up the program's AI objects and ends at the moment
// its argument names, as the program and the tests do: the test around it
// checks that the end is clean however far the models came. At the very end
// it reports how many image-summary objects are still alive.

#include "aiabilityprovider.h"
#include "imagesemanticmodule.h"
#include "multimodel.h"
#include "screenfixtures.h"
#include "sharedtypes.h"
#include "textrecognition_control.h"
#include "visiontesthelpers.h"

#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

void reportLiveImageSummaryObjects()
{
    std::fprintf(stderr, "image-summary objects alive at exit: %d %d\n", LiveCount<ImageSemanticModule>::value(),
                 LiveCount<MultiModel>::value());
}

} // namespace

int main(int argc, char **argv)
{
    // Registered before the provider is built, so it runs after the
    // provider's destruction at exit.
    std::atexit(reportLiveImageSummaryObjects);
    QGuiApplication app(argc, argv);
    const QByteArray moment = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    AIAbilityProvider *provider = AIAbilityProvider::getInstance();
    if (moment == "at-once")
        return 0;
    // "after:N": N milliseconds into the models' loading.
    if (moment.startsWith("after:")) {
        QThread::msleep(moment.mid(6).toUInt());
        return 0;
    }
    ScreenShotData data;
    data.videoName = QStringLiteral("probe.mp4");
    const bool ready = submitProbeUntilAccepted([&] { Q_EMIT provider->requestScreenshotOCRData(smallImage(), data); });
    if (!ready)
        return 2;
    if (moment == "ready")
        return 0;
    if (moment == "recognising") {
        Q_EMIT provider->requestScreenshotOCRData(terminalScreen(1920, 40).image, data);
        return 0;
    }
    // "chinese:N": N milliseconds into reading Chinese text, for which the
    // Chinese model loads when the English one is unsure of a line.
    if (moment.startsWith("chinese:")) {
        Q_EMIT provider->requestScreenshotOCRData(chineseText().image, data);
        QThread::msleep(moment.mid(8).toUInt());
        return 0;
    }
    // "releasing:N": N milliseconds after every unused model began to be
    // released.
    if (moment.startsWith("releasing:")) {
        visionstandin::setRecognizerIdleSeconds(0, false);
        QThread::msleep(moment.mid(10).toUInt());
        return 0;
    }
    return 3;
}
