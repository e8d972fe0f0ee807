// Qt Quick Test of the window's QML: every tst_*.qml under qml/ loads the
// document from the program's resources ("qrc:/qml/main.qml") against the
// stand-in context objects, with the style module's import path.
#include "qmlstandins.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
public:
    Setup() : m_videoInfo(&m_preview, &m_titleBar, &m_providerState) {}

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
        // Each test file gets an engine of its own, which owns its provider.
        engine->addImageProvider(QStringLiteral("videoImageProvider"), new ImageProviderStandIn(&m_providerState));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("VideoInfo"), &m_videoInfo);
        context->setContextProperty(QStringLiteral("VideoPreviewItem"), &m_preview);
        context->setContextProperty(QStringLiteral("trayIcon"), &m_tray);
        context->setContextProperty(QStringLiteral("CustomTitleBar"), &m_titleBar);
    }

private:
    ProviderState m_providerState;
    PreviewItemStandIn m_preview;
    TitleBarStandIn m_titleBar;
    TrayIconStandIn m_tray;
    VideoInfoStandIn m_videoInfo;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qmlinterface, Setup)

#include "tst_qmlinterface.moc"
