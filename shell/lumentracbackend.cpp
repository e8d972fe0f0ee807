#include "lumentracbackend.h"

#include "customtitlebar.h"
#include "trayicon.h"
#include "videoimageprovider.h"
#include "videoinfo.h"
#include "videoreader.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

LumentracBackend::LumentracBackend(QObject *parent)
    : QObject(parent), m_dataHandler(m_screenHistoryTracker, this)
{
    // The stored limit is enforced before any view reads the history.
    m_dataHandler.setScreenshotStorageSize(m_configManager.getMaxStorageSize());

    connect(&m_dataHandler, &DataHandler::todayFrameNumberChanged, this,
            [this](uint frameNumber) { m_videoReader->updateFrameNumberOfDay(frameNumber); });
    connect(&m_dataHandler, &DataHandler::activeAppChanged, this,
            [this](const QString &appDesktopEntry) { m_videoReader->addNewAppData(appDesktopEntry); });
    connect(&m_configManager, &ConfigManager::recordingMemoryChanged, &m_screenHistoryTracker,
            &ScreenHistoryTracker::setRecordingMemory);
    connect(&m_configManager, &ConfigManager::screenshotIntervalChanged, &m_screenHistoryTracker,
            &ScreenHistoryTracker::setScreenshotInterval);
    connect(&m_configManager, &ConfigManager::maxStorageSizeChanged, &m_dataHandler,
            [this](uint maxSize) { m_dataHandler.setScreenshotStorageSize(maxSize); });

    initView();

    // Capturing starts only after the clock check: a failed check has
    // already switched recording off when the tracker reads the switch.
    isBackInTime();
    initLumentracParameters();
}

LumentracBackend::~LumentracBackend()
{
    // No search worker may outlive what it reads, and the QML must stop
    // binding to the preview item before the members go.
    if (m_videoInfo)
        m_videoInfo->deleteSearchThread();
    m_view.setSource(QUrl());
}

void LumentracBackend::initView()
{
    m_videoReader = new VideoReader(&m_dataHandler, this);
    m_videoImageProvider = new VideoImageProvider(m_videoReader);
    m_videoInfo = new VideoInfo(m_videoImageProvider, m_videoReader, &m_videoPreviewItem, &m_configManager, this);
    m_trayIcon = new TrayIcon(&m_view, m_configManager.getRecordingMemory(), this);
    m_customTitleBar = new CustomTitleBar(&m_view, m_configManager.getCloseWindowOption(), this);

    // Receivers of one signal run in connection order: recording goes off
    // and the window comes up before the QML opens its time-change tip.
    connect(&m_screenHistoryTracker, &ScreenHistoryTracker::backInTimeDetected, this,
            &LumentracBackend::backInTimeDetected);
    connect(this, &LumentracBackend::backInTimeDetected, this, [this] {
        m_configManager.setRecordingMemory(false);
        activateLumentrac();
    });
    connect(this, &LumentracBackend::backInTimeDetected, m_videoInfo, &VideoInfo::backInTimeDetected);
    connect(m_trayIcon, &TrayIcon::activateLumentrac, this, &LumentracBackend::activateLumentrac);
    connect(m_trayIcon, &TrayIcon::requestMinimizeLumentrac, this,
            [this] { m_windowSettings.requestShowMinimized(); });
    connect(m_videoInfo, &VideoInfo::startMemoryScreen, this, [this] {
        if (!isBackInTime())
            emit m_trayIcon->uiClickStartMemoryBtn();
    });
    connect(&m_configManager, &ConfigManager::recordingMemoryChanged, m_trayIcon, &TrayIcon::updateTrayIcon);
    connect(m_trayIcon, &TrayIcon::trayiconRequestToStartMemory, this, [this] {
        if (isBackInTime()) {
            m_trayIcon->updateTrayIcon(false);
            return;
        }
        m_trayIcon->confirmStartMemory();
        m_configManager.setRecordingMemory(true);
        m_configManager.setEnabled(true);
    });
    connect(m_trayIcon, &TrayIcon::pauseMemory, this, [this] { m_configManager.setRecordingMemory(false); });
    connect(m_trayIcon, &TrayIcon::programExit, this, &LumentracBackend::programExit);
    connect(m_customTitleBar, &CustomTitleBar::closeWindowOptionChanged, this,
            [this](const QString &option) { m_configManager.setCloseWindowOption(option); });

    QQmlEngine *engine = m_view.engine();
    engine->addImageProvider(QLatin1String(VideoImageProvider::PROVIDER_ID), m_videoImageProvider);
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("VideoPreviewItem"), &m_videoPreviewItem);
    context->setContextProperty(QStringLiteral("VideoInfo"), m_videoInfo);
    context->setContextProperty(QStringLiteral("trayIcon"), m_trayIcon);
    connect(m_customTitleBar, &CustomTitleBar::programExit, this, &LumentracBackend::programExit);
    context->setContextProperty(QStringLiteral("CustomTitleBar"), m_customTitleBar);

    // WindowSettings finds the window on X11 by this same translated title.
    m_view.setTitle(tr("Lumentrac"));
    // The root document follows the window: the window manager's maximised
    // size, not the document's 1920 x 1034 design size, is what the user sees.
    m_view.setResizeMode(QQuickView::SizeRootObjectToView);
    m_view.setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    m_view.setFlags(Qt::FramelessWindowHint);
    m_view.setWindowState(Qt::WindowMaximized);
    showLumentrac();

    connect(&m_windowSettings, &WindowSettings::workAreaChanged, this, [this](const QRect &workArea) {
        m_view.setGeometry(workArea);
        m_view.setMaximumSize(workArea.size());
        m_view.setMinimumSize(workArea.size());
    });
    connect(&m_view, &LumentracView::confirmQuit, this, &LumentracBackend::activateLumentrac);
    connect(&m_view, &LumentracView::confirmQuit, m_videoInfo, &VideoInfo::quitLumentrac);
    connect(&m_view, &LumentracView::keyF1Pressed, m_videoInfo, &VideoInfo::showGuide);
    connect(m_videoInfo, &VideoInfo::deleteHistoryAndReMemory, this, [this] {
        if (m_videoInfo->clearUserData(TimeRange::All)) {
            qWarning() << "deleted all history as requested.";
            m_configManager.setRecordingMemory(true);
        } else {
            qWarning() << "failed to delete all history";
        }
    });
    connect(m_videoInfo, &VideoInfo::calledAdjustSystemTime, this, &LumentracBackend::checkTimeAndReMemory);
}

void LumentracBackend::initLumentracParameters()
{
    m_screenHistoryTracker.setRecordingMemory(m_configManager.getRecordingMemory());
    m_screenHistoryTracker.setScreenshotInterval(m_configManager.getScreenshotInterval());
}

void LumentracBackend::showLumentrac()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen) {
        m_view.setMaximumSize(screen->size());
        m_view.setMinimumSize(QSize(0, 0));
        m_view.setPosition(screen->geometry().topLeft());
    }
    m_view.showMaximized();
    // Pins the window to the size the window manager gave it.
    QTimer::singleShot(1000, this, [this] {
        const QSize shown = m_view.geometry().size();
        m_view.setMaximumSize(shown);
        m_view.setMinimumSize(shown);
    });
}

bool LumentracBackend::isBackInTime()
{
    if (!m_dataHandler.backInTimeDetected())
        return false;
    m_configManager.setRecordingMemory(false);
    emit backInTimeDetected();
    return true;
}

void LumentracBackend::checkTimeAndReMemory()
{
    auto *timer = new QTimer(this);
    timer->setInterval(5000);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (m_dataHandler.backInTimeDetected()) {
            qWarning() << "still not the right time";
            return;
        }
        m_configManager.setRecordingMemory(true);
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

void LumentracBackend::activateLumentrac()
{
    showLumentrac();
    m_windowSettings.raiseWindow();
}
