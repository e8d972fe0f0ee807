#include "trayicon.h"

#include <QAction>
#include <QMenu>
#include <QQuickView>
#include <QSystemTrayIcon>

namespace {

const char trayIconPath[] = ":/image/lumentractrayicon.svg";
const char startIconPath[] = ":/image/menustartmemoryicon.svg";
const char pauseIconPath[] = ":/image/pausememory.svg";

} // namespace

TrayIcon::TrayIcon(QQuickView *view, bool isRecording, QObject *parent)
    : QObject(parent), m_view(view), m_isRecording(isRecording)
{
    initTrayIcon();
    connectSignals();
}

void TrayIcon::initTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(QIcon(QString::fromLatin1(trayIconPath)), this);

    // The menu has no parent (QMenu takes only a widget) and lives for the
    // rest of the run, like the tray icon that shows it.
    auto *menu = new QMenu;
    menu->setAccessibleName(QStringLiteral("tavex-ai-lumentrac_QMenu_trayIcon"));

    auto makeAction = [this](const char *iconPath, const QString &text, const QString &objectName) {
        auto *action = new QAction(QIcon(QString::fromLatin1(iconPath)), text, this);
        action->setObjectName(objectName);
        return action;
    };
    m_openAction = makeAction(trayIconPath, tr("Open Lumentrac"), QStringLiteral("tavex-ai-lumentrac_QAction_open"));
    // Its icon and text follow the recording state: updateTrayIcon below
    // gives them.
    m_startPauseAction = new QAction(this);
    m_startPauseAction->setObjectName(QStringLiteral("tavex-ai-lumentrac_QAction_pause"));
    m_settingsAction = makeAction(":/image/settings.svg", tr("Settings"), QStringLiteral("tavex-ai-lumentrac_QAction_settings"));
    m_exitAction = makeAction(":/image/exit.svg", tr("Exit"), QStringLiteral("tavex-ai-lumentrac_QAction_exit"));

    menu->addAction(m_openAction);
    menu->addAction(m_startPauseAction);
    menu->addAction(m_settingsAction);
    menu->addSeparator();
    menu->addAction(m_exitAction);
    m_trayIcon->setContextMenu(menu);
    m_trayIcon->setVisible(true);
    updateTrayIcon(m_isRecording);
}

void TrayIcon::setTrayIconToStartMemory()
{
    m_trayIcon->setToolTip(tr("Lumentrac"));
    m_startPauseAction->setIcon(QIcon(QString::fromLatin1(startIconPath)));
    m_startPauseAction->setText(tr("Start Memorizing"));
}

void TrayIcon::setTrayIconToPauseMemory()
{
    m_trayIcon->setToolTip(tr("Lumentrac-Memorizing..."));
    m_startPauseAction->setIcon(QIcon(QString::fromLatin1(pauseIconPath)));
    m_startPauseAction->setText(tr("Pause Memory"));
}

void TrayIcon::updateTrayIcon(bool isRecording)
{
    m_isRecording = isRecording;
    if (isRecording)
        setTrayIconToPauseMemory();
    else
        setTrayIconToStartMemory();
}

void TrayIcon::confirmStartMemory()
{
    updateTrayIcon(true);
    Q_EMIT startMemory();
}

void TrayIcon::connectSignals()
{
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger)
            return;
        if (!m_view->isVisible() || m_view->windowState() == Qt::WindowMinimized) {
            Q_EMIT activateLumentrac();
        } else {
            Q_EMIT requestMinimizeLumentrac();
            m_view->update();
        }
    }, Qt::DirectConnection);

    connect(m_openAction, &QAction::triggered, this, &TrayIcon::activateLumentrac);

    connect(m_startPauseAction, &QAction::triggered, this, [this] {
        // Starting is the controller's decision: the clock may be behind.
        if (!m_isRecording) {
            Q_EMIT trayiconRequestToStartMemory();
            return;
        }
        updateTrayIcon(false);
        Q_EMIT pauseMemory();
    });

    connect(this, &TrayIcon::uiClickStartMemoryBtn, this, [this] {
        updateTrayIcon(true);
    }, Qt::DirectConnection);

    // The window comes up first, so the QML opens its close dialog and its
    // settings page in a visible window.
    connect(m_exitAction, &QAction::triggered, this, [this] {
        Q_EMIT activateLumentrac();
        Q_EMIT quitMemory();
    });
    connect(m_settingsAction, &QAction::triggered, this, [this] {
        Q_EMIT activateLumentrac();
        Q_EMIT openSettings();
    });
}
