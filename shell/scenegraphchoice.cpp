#include "scenegraphchoice.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <xcb/xcb.h>

#include <cstring>
#include <iterator>
#include <memory>

namespace {

// Mesa's reading of a boolean variable: unset or unrecognised is false.
bool mesaTrue(const QByteArray &value)
{
    const QByteArray v = value.trimmed().toLower();
    return v == "1" || v == "true" || v == "yes" || v == "y";
}

struct XcbDisconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};

} // namespace

bool drawsSceneGraphInSoftware(const SceneGraphFacts &facts)
{
    if (facts.platformName != QLatin1String("xcb"))
        return false;
    if (!facts.quickBackend.isEmpty() || !facts.quickDevice.isEmpty())
        return false;
    return mesaTrue(facts.alwaysSoftwareGl) || !facts.directRendering;
}

bool xServerOffersDirectRendering(const QByteArray &displayName)
{
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr));
    if (!connection || xcb_connection_has_error(connection.get()))
        return true;
    // Asked all at once, answered in one round trip.
    const char *const extensions[] = {"DRI3", "DRI2", "NV-GLX"};
    xcb_query_extension_cookie_t cookies[std::size(extensions)];
    for (size_t i = 0; i < std::size(extensions); ++i)
        cookies[i] = xcb_query_extension(connection.get(), uint16_t(std::strlen(extensions[i])), extensions[i]);
    bool offered = false;
    bool answered = true;
    for (const xcb_query_extension_cookie_t &cookie : cookies) {
        std::unique_ptr<xcb_query_extension_reply_t, FreeReply> reply(
            xcb_query_extension_reply(connection.get(), cookie, nullptr));
        answered = answered && reply;
        offered = offered || (reply && reply->present);
    }
    return offered || !answered;
}

SceneGraphFacts sceneGraphFactsOfThisSession()
{
    SceneGraphFacts facts;
    facts.platformName = QGuiApplication::platformName();
    facts.quickBackend = qgetenv("QT_QUICK_BACKEND");
    facts.quickDevice = qgetenv("QMLSCENE_DEVICE");
    facts.alwaysSoftwareGl = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    // Only asked where it decides something.
    if (facts.platformName == QLatin1String("xcb") && facts.quickBackend.isEmpty() && facts.quickDevice.isEmpty())
        facts.directRendering = xServerOffersDirectRendering();
    return facts;
}

bool chooseSceneGraphBackend()
{
    if (!drawsSceneGraphInSoftware(sceneGraphFactsOfThisSession()))
        return false;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    qInfo() << "Qt Quick draws with its software renderer: OpenGL would be drawn on the CPU here";
    return true;
}
