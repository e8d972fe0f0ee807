#pragma once

#include <QByteArray>
#include <QString>

// Where OpenGL has no device to draw with, Mesa draws it on the CPU
// (llvmpipe): the window is then drawn in software either way, but through a
// JIT compiler that keeps some 50 MiB of its code resident and a copy of the
// window in X shared memory. There Qt Quick's own software renderer draws the
// same window without loading OpenGL at all.

// What the choice is made from, read once at start-up.
struct SceneGraphFacts
{
    QString platformName;         // QGuiApplication::platformName()
    QByteArray quickBackend;      // QT_QUICK_BACKEND, the user's own choice
    QByteArray quickDevice;       // QMLSCENE_DEVICE, its older name
    QByteArray alwaysSoftwareGl;  // LIBGL_ALWAYS_SOFTWARE, Mesa's switch
    bool directRendering = true;  // the X server offers DRI3, DRI2 or NVIDIA's GLX
};

// True when Qt Quick should use its software renderer: on X11, without a
// renderer chosen by the user, when OpenGL would be drawn on the CPU.
bool drawsSceneGraphInSoftware(const SceneGraphFacts &facts);

// Whether the X server at `displayName` (empty: $DISPLAY) offers a direct
// rendering device to OpenGL; true when the server cannot be asked, so that
// nothing changes where the answer is unknown.
bool xServerOffersDirectRendering(const QByteArray &displayName = QByteArray());

// This session's facts. Needs the application object.
SceneGraphFacts sceneGraphFactsOfThisSession();

// Asks Qt Quick for its software renderer when drawsSceneGraphInSoftware()
// says so; must run before the first Qt Quick window is made. Returns
// whether it did.
bool chooseSceneGraphBackend();
