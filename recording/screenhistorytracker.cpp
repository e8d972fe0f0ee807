#include "screenhistorytracker.h"

#include "aiabilityprovider.h"
#include "appinfohelper.h"
#include "databasemanager.h"
#include "dataencryptor.h"
#include "imagehelpers.h"
#include "matbufferrecycler.h"
#include "privatestorage.h"
#include "recoverycopy.h"
#include "screenshotpipe.h"
#include "sqliteholders.h"
#include "videocomposer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <climits>

namespace {

const QString windowManagerService = QStringLiteral("org.vemo.KWin");
const QString windowManagerInterface = QStringLiteral("org.vemo.KWin");
const QString windowMangerPath = QStringLiteral("/KWin");
const QString screenContentChangedSignal = QStringLiteral("screenContentChanged");
const QString screensaverService = QStringLiteral("org.vemo.ScreenSaver");
const QString screensaverinterface = QStringLiteral("org.vemo.ScreenSaver");
const QString screensaverPath = QStringLiteral("/");
const QString lockSignal = QStringLiteral("lock");
const QString unlockSignal = QStringLiteral("unlock");

const QString dayFormat = QStringLiteral("yyyy-MM-dd");
const QString segmentTimeFormat = QStringLiteral("yyyy-MM-dd_hh-mm-ss");
const QString segmentSuffix = QStringLiteral(".mp4");

// The share of the capture interval that the frame index's locks may take
// from one capture: the rest is the screenshot's, the embedding's and the
// GUI's. Never less than the floor, so a lock held for a moment by a reader
// (a backup, a shell) still lets the row in at the shortest intervals.
const int CAPTURE_LOCK_WAIT_SHARE = 4;
const int CAPTURE_LOCK_WAIT_FLOOR_MS = 100;

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The segment and frame a recovery copy ("<segment>_NNN.png") belongs to;
// false for a file not named so.
bool frameOfRecoveryCopy(const QString &entry, ScreenShotData *frame)
{
    const int suffixAt = entry.indexOf(segmentSuffix);
    if (suffixAt < 0)
        return false;
    frame->videoName = entry.left(suffixAt + segmentSuffix.size());
    const int slot = slotFromRecoveryName(entry, frame->videoName);
    if (slot <= 0)
        return false;
    frame->frameIndexOfVideo = uint(slot);
    return true;
}

} // namespace

ScreenHistoryTracker::ScreenHistoryTracker(QObject *parent)
    : ScreenHistoryTracker([] { return QDateTime::currentDateTime(); }, parent)
{
}

ScreenHistoryTracker::ScreenHistoryTracker(Clock clock, QObject *parent)
    : QObject(parent)
    , m_isWayland(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    , m_maxFramesPerVideo(MAX_FRAMES_PER_VIDEO)
    , m_today(clock().date().toString(dayFormat))
    , m_videoComposer(new VideoComposer(nullptr))
    , m_aiAbilityProvider(AIAbilityProvider::getInstance())
    , m_databaseManager(DatabaseManager::getInstance())
    , m_dataEncryptor(DataEncryptor::getInstance())
    , m_lastCaptureTime(clock())
    , m_clock(std::move(clock))
    , m_directory(m_dataEncryptor)
{
    registerSharedMetaTypes();
    // Before anything of the history is read or written in this run.
    tightenPrivateHistory();
    m_pendingImages.reserve(int(m_maxFramesPerVideo));

    m_videoComposer->moveToThread(&m_videoThread);
    connect(&m_videoThread, &QThread::finished, m_videoComposer, &QObject::deleteLater);
    m_videoThread.start(QThread::InheritPriority);

    // A locked index is waited for once at a start: what the day count
    // could not learn, the recovery's look-up would not either.
    LockWaitBudget startWait(SQLite3Connection::BUSY_TIMEOUT_MS);
    initTodayData();

    m_captureTimer.setInterval(DEFAULT_CAPTURE_INTERVAL_MS);
    connect(&m_captureTimer, &QTimer::timeout, this, [this] {
        // onCaptureTimeout: every tick arms a capture; without change
        // reports from the window manager it is taken at once.
        m_captureRequested = true;
        if (!m_contentChangeSupported)
            processScreenShot();
    });

    connect(m_aiAbilityProvider, &AIAbilityProvider::screenshotOCRDataReady, this, [this](ScreenShotData &data) {
        // onScreenshotOCRDataReady: the record comes back as it was sent,
        // which finds its row.
        m_databaseManager->updateScreenshotOCRText(data);
    });

    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(windowManagerService, windowMangerPath, windowManagerInterface, screenContentChangedSignal, this,
                SLOT(screenContentChangedSlot(double)));
    bus.connect(screensaverService, screensaverPath, screensaverinterface, lockSignal, this,
                SLOT(onScreenLockSignal()));
    bus.connect(screensaverService, screensaverPath, screensaverinterface, unlockSignal, this,
                SLOT(onScreenUnLockSignal()));

    sendContentChangeThreshold();
    // A restarted window manager has forgotten the threshold; without it
    // content-change mode would wait for signals that never come. One that
    // is gone sends none either: ticks capture again, through the Qt grab.
    m_windowManagerWatcher =
        new QDBusServiceWatcher(windowManagerService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_windowManagerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    m_contentChangeSupported = false;
                else
                    sendContentChangeThreshold();
            });

    m_videoStorageDir = getVideoStorageDir();
    recoverLeftoverFrames();
}

ScreenHistoryTracker::~ScreenHistoryTracker()
{
    convertRemainedImagesToVideo();
    // Queued behind every batch handed over: a plain quit would end the
    // thread's event loop with batches still waiting in it.
    QThread *videoThread = &m_videoThread;
    QMetaObject::invokeMethod(m_videoComposer, [videoThread] { videoThread->quit(); }, Qt::QueuedConnection);
    m_videoThread.wait();
}

QDateTime ScreenHistoryTracker::currentDateTime() const
{
    return m_clock();
}

QString ScreenHistoryTracker::currentDay() const
{
    return m_today;
}

void ScreenHistoryTracker::sendContentChangeThreshold()
{
    QDBusMessage call = QDBusMessage::createMethodCall(windowManagerService, windowMangerPath,
                                                       windowManagerInterface,
                                                       QStringLiteral("setContentChangeThreshold"));
    call << CONTENT_CHANGE_THRESHOLD;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning() << "setContentChangeThreshold error:" << QDBusError(reply);
        m_contentChangeSupported = false;
        return;
    }
    m_contentChangeSupported = true;
}

void ScreenHistoryTracker::setRecordingMemory(bool isRecordingMemory)
{
    qDebug() << "ScreenHistoryTracker setRecordingMemory to" << isRecordingMemory;
    if (isRecordingMemory) {
        m_captureTimer.start();
    } else {
        m_captureTimer.stop();
        // An armed capture would otherwise be taken by the next change
        // signal while recording is off.
        m_captureRequested = false;
        releaseCaptureBuffers();
    }
}

void ScreenHistoryTracker::setScreenshotInterval(uint interval)
{
    qDebug() << "ScreenHistoryTracker setScreenshotInterval to" << interval;
    m_captureTimer.setInterval(int(qMin<quint64>(quint64(interval) * 1000, INT_MAX)));
}

void ScreenHistoryTracker::onScreenLockSignal()
{
    m_screenLocked = true;
    releaseCaptureBuffers();
}

void ScreenHistoryTracker::releaseCaptureBuffers()
{
    // Kept only for the next capture, and none comes for a while.
    ScreenshotPipe::releaseSpareBuffers();
    MatBufferRecycler::releaseKept();
}

void ScreenHistoryTracker::onScreenUnLockSignal()
{
    m_screenLocked = false;
}

void ScreenHistoryTracker::screenContentChangedSlot(double imageChangeRate)
{
    Q_UNUSED(imageChangeRate)
    if (!m_captureRequested)
        return;
    m_captureRequested = false;
    processScreenShot();
}

void ScreenHistoryTracker::processScreenShot()
{
    if (!shouldTakeScreenShot())
        return;
    // Asked again once the screenshot is taken (getAppDesktopEntry): a
    // focus change in between means the frame may show either window.
    m_pidBeforeScreenshot = activeWindowPid();
    const QImage image = takeScreenShot();
    if (image.isNull()) {
        qWarning() << "Failed to take screenshot";
        return;
    }
    screenshotReady(image);
}

bool ScreenHistoryTracker::shouldTakeScreenShot()
{
    if (QGuiApplication::focusObject())
        return false;
    if (m_screenLocked)
        return false;
    // The one reading of the clock for this capture: the back-in-time test,
    // the day, the segment name and the frame's time all use it.
    const QDateTime now = m_clock();
    if (now < m_lastCaptureTime) {
        qWarning() << "Warning: Time travel detected";
        emit backInTimeDetected();
        return false;
    }
    m_lastCaptureTime = now;
    return true;
}

QImage ScreenHistoryTracker::getScreenShotFromWM()
{
    return ScreenshotPipe::requestScreenshot(
        ScreenshotPipe::screenIndex(QGuiApplication::primaryScreen(), QGuiApplication::screens()));
}

QImage ScreenHistoryTracker::takeScreenShot()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary) {
        qWarning() << "No primary screen to capture";
        return QImage();
    }
    QImage image = getScreenShotFromWM();
    if (m_isWayland)
        image.setDevicePixelRatio(primary->devicePixelRatio());
    if (image.isNull())
        image = primary->grabWindow(0, 0, 0, -1, -1).toImage();
    return image;
}

std::optional<uint> ScreenHistoryTracker::activeWindowPid() const
{
    const QDBusMessage call = QDBusMessage::createMethodCall(windowManagerService, windowMangerPath,
                                                             windowManagerInterface,
                                                             QStringLiteral("getActiveWindowPid"));
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

QString ScreenHistoryTracker::getAppDesktopEntry() const
{
    const std::optional<uint> asked = activeWindowPid();
    if (!asked) {
        reportUnkeptFrames(QStringLiteral("no active window is known"));
        return QString();
    }
    const uint pid = *asked;
    // The screenshot may show the window that had the focus before or the
    // one that has it now: filed under either, it could be the wrong one.
    if (asked != m_pidBeforeScreenshot) {
        qDebug() << "The focused window changed while the screenshot was taken, frame dropped";
        return QString();
    }
    if (qint64(pid) == QCoreApplication::applicationPid()) {
        qDebug() << "The active window is itself, do nothing!";
        return QString();
    }
    AppInfoHelper &helper = AppInfoHelper::getInstance();
    std::string cmd = helper.getCmdlineFromPid(pid);
    const auto last = cmd.find_last_not_of(" \n\r\t");
    cmd.erase(last == std::string::npos ? 0 : last + 1);
    const QString desktopFile = QString::fromStdString(helper.getDesktopFileFromCmdline(cmd));
    if (desktopFile.isEmpty())
        reportUnkeptFrames(QStringLiteral("no application is known for the active window's process %1").arg(pid));
    return desktopFile;
}

void ScreenHistoryTracker::reportUnkeptFrames(const QString &reason) const
{
    // Every capture meets the same reason for as long as it lasts (no window
    // manager, a program that no package installed): said on each, it
    // would bury the log; never said, nothing tells why nothing is recorded.
    if (m_unkeptFramesReported)
        return;
    m_unkeptFramesReported = true;
    qWarning("Frames are not kept: %s", qUtf8Printable(reason));
}

void ScreenHistoryTracker::screenshotReady(const QImage &image)
{
    FrameFeatures features(image);
    if (!m_lastKeptImage.isNull() && calculateSimilar(m_lastKeptFeatures, image, &features) > SIMILARITY_THRESHOLD)
        return;
    const QString app = getAppDesktopEntry();
    if (app.isEmpty())
        return;
    // At a day change the new day's first frame announces its application
    // once, from the day change itself.
    const bool newDay = shouldTurnToTomorrow();
    const LockWaitBudget lockWait(captureLockWaitMs());
    // A frame numbered without knowing today's rows could take a number
    // that one of them has: the timeline would serve that row for both.
    if (!newDay && !learnTodaysFrames())
        return;
    // A frame that will find no directory for its segment is dropped before
    // anything changes: announcing its application would give the timeline
    // a run without frames.
    const bool startsSegment =
        newDay || m_currentVideoFilePath.isEmpty() || m_framesInCurrentVideo == m_maxFramesPerVideo;
    const QString segmentDir = newDay ? getScreenshotDirByDate(m_lastCaptureTime.date()) : m_videoStorageDir;
    if (startsSegment && !makePrivatePath(segmentDir)) {
        qDebug() << "目录创建失败：" << segmentDir;
        qWarning() << "Frame dropped: no directory for its segment:" << segmentDir;
        return;
    }
    const QString previousApp = m_activeApp;
    if (app != m_activeApp) {
        m_activeApp = app;
        if (!newDay)
            emit activeAppChanged(m_activeApp);
    }
    if (!updateVideoFile(image)) {
        qWarning() << "Frame dropped: no segment for it in" << m_videoStorageDir;
        m_activeApp = previousApp;
        return;
    }
    ScreenShotData data;
    data.videoName = fileNameOf(m_currentVideoFilePath);
    data.frameIndexOfVideo = m_framesInCurrentVideo;
    data.frameIndexOfDay = m_todayFrameNum;
    data.realTime = m_lastCaptureTime.toSecsSinceEpoch();
    data.desktopFilePath = app;
    data.ocrText = QStringLiteral("");

    // Encoded once: the same bytes are the recovery copy and the OCR input.
    // The copy is made on another thread while this one computes the
    // embedding, and is on disk (or known missing) before the row that
    // points to it is stored.
    const QString pngPath = m_videoStorageDir + QLatin1Char('/') + recoveryFileName(data.videoName, data.frameIndexOfVideo);
    QVector<float> embedding;
    const RecoveryCopy copy = writeRecoveryCopy(image, pngPath, [&] {
        const QTime before = QTime::currentTime();
        embedding = m_aiAbilityProvider->embeddingImage(image);
        const QTime after = QTime::currentTime();
        qDebug() << "Frame:" << data.frameIndexOfVideo << "Embedding image elapsed:" << before.msecsTo(after) << "ms";
    });
    if (!copy.saved)
        qWarning() << "Failed to write the recovery copy, the frame stays in memory:" << pngPath;
    recordRecoveryFile(int(data.frameIndexOfVideo) - 1, copy.saved ? pngPath : QString());

    QString rowFailure;
    if (!m_databaseManager->saveScreenShotData(data, &rowFailure)) {
        // Without its row the frame could be found by nothing, nor deleted
        // with its time range; the next capture tries again.
        withdrawLastFrame(copy.saved ? pngPath : QString());
        m_activeApp = previousApp;
        reportUnkeptFrames(QStringLiteral("the frame index cannot store their rows: ") + rowFailure);
        return;
    }
    m_lastKeptImage = image;
    m_lastKeptFeatures = std::move(features);
    m_unkeptFramesReported = false;

    if (!copy.png.isEmpty())
        emit m_aiAbilityProvider->requestScreenshotOCRPngData(copy.png, data);
    else
        emit m_aiAbilityProvider->requestScreenshotOCRData(image, data);

    m_databaseManager->saveScreenShotEmbedding(embedding, data);
}

bool ScreenHistoryTracker::updateVideoFile(const QImage &image)
{
    if (m_framesInCurrentVideo == m_maxFramesPerVideo) {
        handOverBatch(int(m_framesInCurrentVideo));
        resetVideoStates();
    }
    if (shouldTurnToTomorrow()) {
        qDebug() << "恭喜您，进入了新的一天！";
        convertRemainedImagesToVideo();
        m_todayFrameNum = 0;
        m_todayFrameNumKnown = true;
        resetVideoStates();
        m_videoStorageDir = getScreenshotDirByDate(m_lastCaptureTime.date());
        m_today = m_lastCaptureTime.date().toString(dayFormat);
        emit activeAppChanged(m_activeApp);
    }
    if (m_currentVideoFilePath.isEmpty()) {
        qDebug() << "创建新的视频文件";
        initNewVideoFile();
        emit requestCheckStorage();
    }
    // Without a segment the frame could be neither shown nor encoded.
    if (m_currentVideoFilePath.isEmpty())
        return false;
    {
        QMutexLocker locker(&m_lookupMutex);
        m_pendingImages.append(image);
        m_pendingImageFiles.append(QString());
    }
    m_todayFrameNum += 1;
    emit todayFrameNumberChanged(m_todayFrameNum);
    QMutexLocker locker(&m_lookupMutex);
    m_framesInCurrentVideo += 1;
    return true;
}

bool ScreenHistoryTracker::isSegmentNameTaken(const QString &dir, const QString &name) const
{
    const QString path = dir + QLatin1Char('/') + name;
    if (m_handedOverSegments.contains(path) || QFileInfo::exists(path))
        return true;
    return !QDir(dir).entryList({name + QStringLiteral("_*.png"), name + QStringLiteral(".*")}, QDir::Files).isEmpty();
}

bool ScreenHistoryTracker::initNewVideoFile()
{
    if (!makePrivatePath(m_videoStorageDir)) {
        qDebug() << "目录创建失败：" << m_videoStorageDir;
        return false;
    }
    // A repeated hour (daylight saving ends) or a segment started within
    // the same second would reuse a name: move on by a second, but never
    // into the next day, whose directory this is not.
    const QDateTime start = m_lastCaptureTime;
    QString name;
    for (QDateTime candidate = start; candidate.date() == start.date(); candidate = candidate.addSecs(1)) {
        const QString candidateName = candidate.toString(segmentTimeFormat) + segmentSuffix;
        if (!isSegmentNameTaken(m_videoStorageDir, candidateName)) {
            name = candidateName;
            break;
        }
    }
    for (QDateTime candidate = start.addSecs(-1); name.isEmpty() && candidate.date() == start.date();
         candidate = candidate.addSecs(-1)) {
        const QString candidateName = candidate.toString(segmentTimeFormat) + segmentSuffix;
        if (!isSegmentNameTaken(m_videoStorageDir, candidateName))
            name = candidateName;
    }
    if (name.isEmpty()) {
        qWarning() << "No free segment name left in" << m_videoStorageDir;
        return false;
    }
    const QString path = m_videoStorageDir + QLatin1Char('/') + name;
    {
        QMutexLocker locker(&m_lookupMutex);
        m_currentVideoFilePath = path;
    }
    qDebug() << "创建文件：" << path;
    return true;
}

bool ScreenHistoryTracker::shouldTurnToTomorrow() const
{
    return m_lastCaptureTime.date() > QDate::fromString(m_today, dayFormat);
}

void ScreenHistoryTracker::handOverBatch(int frameCount)
{
    QStringList files;
    QVector<QImage> images;
    QString path;
    {
        QMutexLocker locker(&m_lookupMutex);
        files = m_pendingImageFiles.mid(0, frameCount);
        images = m_pendingImages.mid(0, frameCount);
        path = m_currentVideoFilePath;
    }
    m_handedOverSegments.insert(path);
    emit m_videoComposer->requestConvertImageFilesToVideo(files, images, path);
}

void ScreenHistoryTracker::convertRemainedImagesToVideo()
{
    if (m_pendingImageFiles.isEmpty())
        return;
    if (!m_videoComposer) {
        qDebug() << "convertRemainedImagesToVideo"
                 << "m_videoComposer is NULL";
        return;
    }
    handOverBatch(m_pendingImageFiles.size());
}

void ScreenHistoryTracker::resetVideoStates()
{
    QMutexLocker locker(&m_lookupMutex);
    m_framesInCurrentVideo = 0;
    m_currentVideoFilePath.clear();
    m_pendingImages.clear();
    m_pendingImages.reserve(int(m_maxFramesPerVideo));
    m_pendingImageFiles.clear();
}

void ScreenHistoryTracker::recordRecoveryFile(int slot, const QString &path)
{
    QMutexLocker locker(&m_lookupMutex);
    if (slot < 0 || slot >= m_pendingImageFiles.size() || path.isEmpty())
        return;
    m_pendingImageFiles[slot] = path;
    m_pendingImages[slot] = QImage();
}

QImage ScreenHistoryTracker::pendingFrame(int slot) const
{
    if (!m_pendingImages.at(slot).isNull())
        return m_pendingImages.at(slot);
    return readRecoveryImage(m_pendingImageFiles.at(slot));
}

void ScreenHistoryTracker::initTodayData()
{
    m_todayFrameNumKnown = false;
    learnTodaysFrames();
}

bool ScreenHistoryTracker::learnTodaysFrames()
{
    if (m_todayFrameNumKnown)
        return true;
    // From the highest number, not the count: after a deletion, or in a day
    // numbered by an older version, the two differ, and only the highest
    // is sure to be no remaining row's.
    const OcrScreenshotDatabase::DayTally tally = m_databaseManager->tallyDay(m_today);
    if (!tally.answered) {
        reportUnkeptFrames(QStringLiteral("the frame index cannot say how many frames today holds: ") + tally.failure);
        return false;
    }
    m_todayFrameNum = tally.highestFrameIndexOfDay;
    m_todayFrameNumKnown = true;
    // Only a start, or a deletion of everything, leaves no application.
    if (m_activeApp.isEmpty())
        m_activeApp = tally.lastApplication;
    return true;
}

int ScreenHistoryTracker::captureLockWaitMs() const
{
    return qBound(CAPTURE_LOCK_WAIT_FLOOR_MS, m_captureTimer.interval() / CAPTURE_LOCK_WAIT_SHARE,
                  SQLite3Connection::BUSY_TIMEOUT_MS);
}

void ScreenHistoryTracker::withdrawLastFrame(const QString &recoveryCopy)
{
    if (!recoveryCopy.isEmpty() && !QFile::remove(recoveryCopy))
        qWarning() << "Cannot remove the recovery copy of a frame without a row:" << recoveryCopy;
    {
        QMutexLocker locker(&m_lookupMutex);
        if (m_pendingImageFiles.isEmpty())
            return;
        m_pendingImages.removeLast();
        m_pendingImageFiles.removeLast();
        m_framesInCurrentVideo -= 1;
    }
    clearFrameCache();
    m_todayFrameNum -= 1;
    emit todayFrameNumberChanged(m_todayFrameNum);
}

void ScreenHistoryTracker::recoverLeftoverFrames()
{
    const QString root = screenshotRoot();
    if (!QFileInfo::exists(root))
        return;
    // Every day that holds leftovers of an interrupted run, not only the
    // newest: a crash just before midnight leaves them in yesterday's.
    const QStringList leftoverPatterns = {QStringLiteral("*.png"), QStringLiteral("*.part.mp4"),
                                          QStringLiteral("*.mp4.bak"), QStringLiteral("*.mp4.pending.mp4")};
    QStringList days;
    for (const QString &day : ScreenshotDirectory::dayDirectories(root)) {
        QDir dayDir(day);
        dayDir.setNameFilters(leftoverPatterns);
        if (!dayDir.isEmpty(QDir::Files))
            days.append(day);
    }
    const QSet<QString> heldBack = removeCopiesWithoutRows(days);
    for (const QString &day : days)
        m_videoComposer->convertLocalImageFilesToVideo(day, heldBack);
}

QSet<QString> ScreenHistoryTracker::removeCopiesWithoutRows(const QStringList &dayDirectories)
{
    // A copy outlives its row when the frame was deleted but the copy could
    // not be: encoded, it would become a frame that no row, and so no
    // deletion, ever finds again. So would a copy whose row was never
    // stored. All days are asked at once, so a month file that cannot
    // answer is waited for once.
    QStringList files;
    QVector<ScreenShotData> frames;
    for (const QString &dayDirectory : dayDirectories) {
        const QDir directory(dayDirectory);
        for (const QString &entry : directory.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            ScreenShotData frame;
            if (!frameOfRecoveryCopy(entry, &frame))
                continue;
            files.append(directory.absoluteFilePath(entry));
            frames.append(frame);
        }
    }
    // A copy whose row the index cannot vouch for, either way, may be the
    // only pixels of a frame that is still indexed: it stays, and so do
    // the other copies of its segment, unencoded, until a start that can
    // read the index.
    using Answer = OcrScreenshotDatabase::RowAnswer;
    QSet<QString> heldBack;
    QSet<QString> reported;
    const QVector<Answer> answers = m_databaseManager->lookUpScreenShotRows(frames);
    for (int i = 0; i < answers.size(); ++i) {
        const Answer &answer = answers.at(i);
        switch (answer.kind) {
        case Answer::Kind::Found:
            break;
        case Answer::Kind::Absent:
            qDebug() << "Removing a recovery copy whose frame has no row:" << files.at(i);
            if (!QFile::remove(files.at(i)))
                qWarning() << "Cannot remove a recovery copy whose frame has no row:" << files.at(i);
            break;
        case Answer::Kind::Unanswered:
            heldBack.insert(frames.at(i).videoName);
            if (!reported.contains(answer.failure)) {
                reported.insert(answer.failure);
                qWarning("Recovery copies kept unencoded, the frame index cannot say whether their frames have "
                         "rows: %s",
                         qUtf8Printable(answer.failure));
            }
            break;
        }
    }
    return heldBack;
}

QImage ScreenHistoryTracker::getImageFromVideoFile(const QString &videoName, uint frameIndexOfVideo)
{
    const QString name = fileNameOf(videoName);
    if (frameIndexOfVideo == 0 || name.isEmpty())
        return QImage();

    QMutexLocker locker(&m_lookupMutex);
    if (frameIndexOfVideo == m_cachedFrameIndex && name == m_cachedVideoName)
        return m_cachedFrameImage;

    QImage result;
    if (!m_currentVideoFilePath.isEmpty() && name == fileNameOf(m_currentVideoFilePath)) {
        if (frameIndexOfVideo > uint(m_pendingImageFiles.size())) {
            qWarning() << "requested frame index is out of range";
            return QImage();
        }
        result = pendingFrame(int(frameIndexOfVideo) - 1);
    } else {
        const QDate day = QDate::fromString(name.left(10), dayFormat);
        m_frameExtractor.setAbsoluteVideoName(getScreenshotDirByDate(day) + QLatin1Char('/') + name);
        result = m_frameExtractor.requestGetExactFrame(int(frameIndexOfVideo) - 1);
    }
    if (!result.isNull()) {
        m_cachedFrameIndex = frameIndexOfVideo;
        m_cachedVideoName = name;
        m_cachedFrameImage = result;
    }
    return result;
}

QString ScreenHistoryTracker::getScreenshotDirByDate(const QDate &date) const
{
    return m_directory.getScreenshotDirByDate(date);
}

bool ScreenHistoryTracker::hasEncryption() const
{
    return m_directory.hasEncryption();
}

QString ScreenHistoryTracker::getVideoStorageDir() const
{
    return getScreenshotDirByDate(m_clock().date());
}

QString ScreenHistoryTracker::findLatestFolder(const QString &root)
{
    return ScreenshotDirectory::findLatestFolder(root);
}

qint64 ScreenHistoryTracker::getDirectorySize(const QString &dir)
{
    return ScreenshotDirectory::getDirectorySize(dir);
}

quint64 ScreenHistoryTracker::getScreenshotsStorageSize() const
{
    return quint64(m_directory.getScreenshotsStorageSize());
}

QString ScreenHistoryTracker::screenshotRoot() const
{
    return m_directory.rootPath();
}

QString ScreenHistoryTracker::segmentPath(const QString &name) const
{
    if (!isValidVideoNameFormat(name))
        return QString();
    return getScreenshotDirByDate(QDate::fromString(name.left(10), dayFormat)) + QLatin1Char('/') + name;
}

bool ScreenHistoryTracker::removeRecoveryFiles(const QString &name, uint fromIndex) const
{
    const QString path = segmentPath(name);
    if (path.isEmpty())
        return true;
    const QDir dir(QFileInfo(path).absolutePath());
    bool removed = true;
    for (const QString &entry : dir.entryList({name + QStringLiteral("_*.png")}, QDir::Files)) {
        const int index = slotFromRecoveryName(entry, name);
        if (index > 0 && uint(index) >= fromIndex && !QFile::remove(dir.absoluteFilePath(entry))) {
            qDebug() << "Failed to delete" << dir.absoluteFilePath(entry);
            removed = false;
        }
    }
    return removed;
}

void ScreenHistoryTracker::waitForEncoder()
{
    if (m_videoComposer)
        m_videoComposer->waitForQueuedBatches();
}

bool ScreenHistoryTracker::deleteScreenShotData(TimeRange range)
{
    const auto span = DatabaseManager::userDeletionSpan(range, m_clock());
    if (!span)
        return false;
    return deleteVideosWithinTime(span->start, span->end);
}

bool ScreenHistoryTracker::deleteVideosWithinTime(qint64 start, qint64 end, QVector<ScreenShotData> *gone)
{
    if (gone)
        gone->clear();
    if (start == 0) {
        qDebug() << "No start time specified, deleting all videos";
        deleteAllVideos();
        return true;
    }
    const QVector<ScreenShotData> shots = getScreenshotsWithinTimeInOrder(start, end);
    if (shots.isEmpty()) {
        qDebug() << "No screenshots to delete";
        return removeUnindexedFiles(start, end, {});
    }
    waitForEncoder();

    const ScreenShotData &first = shots.first();
    qDebug() << "The first screenshot" << first.videoName << first.frameIndexOfVideo << first.realTime
             << QDateTime::fromSecsSinceEpoch(first.realTime);

    // Each affected segment with its earliest frame in the range, in capture
    // order. The first keeps its frames before the range, the others go.
    QVector<const ScreenShotData *> segments;
    QSet<QString> seen;
    for (const ScreenShotData &shot : shots) {
        if (!shot.videoName.isEmpty() && !seen.contains(shot.videoName)) {
            seen.insert(shot.videoName);
            segments.append(&shot);
        }
    }

    // Newest segment first, and the first failure stops: what is gone is
    // then always every frame from some moment on, so the caller can delete
    // exactly the rows of those frames, and the rows that stay all keep
    // their pixels. The moment is a frame, not a second: a segment can
    // start in the second in which the one that could not be trimmed ends.
    const QString openName = fileNameOf(m_currentVideoFilePath);
    const ScreenShotData *oldestGone = nullptr;
    QSet<QString> goneSegments;
    bool openSegmentClosed = false;
    bool allDone = true;
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        const ScreenShotData &earliest = **it;
        const QString &name = earliest.videoName;
        const uint keep = name == first.videoName ? first.frameIndexOfVideo - 1 : 0;
        if (name == openName) {
            // Not written yet: its frames before the range keep their rows
            // and go to the encoder, those inside it lose their copies.
            allDone = removeRecoveryFiles(name, keep + 1) && allDone;
            if (keep > 0)
                handOverBatch(int(qMin<uint>(keep, uint(m_pendingImageFiles.size()))));
            resetVideoStates();
            openSegmentClosed = true;
            oldestGone = &earliest;
            goneSegments.insert(name);
            continue;
        }
        const QString path = segmentPath(name);
        if (path.isEmpty()) {
            qWarning() << "Not a segment name, nothing to delete:" << name;
            oldestGone = &earliest;
            goneSegments.insert(name);
            continue;
        }
        if (keep == 0)
            qDebug() << "Deleting video" << name;
        if (!m_videoComposer->deleteFramesToEndFromVideoFile(path, keep)) {
            qDebug() << (keep > 0 ? "Failed to delete frames from video file" : "Failed to delete") << path;
            allDone = false;
            break;
        }
        allDone = removeRecoveryFiles(name, keep + 1) && allDone;
        oldestGone = &earliest;
        goneSegments.insert(name);
    }
    clearFrameCache();
    allDone = removeUnindexedFiles(start, end, seen) && allDone;
    if (!oldestGone)
        return false;
    if (!openSegmentClosed && allDone)
        resetVideoStates();

    QVector<ScreenShotData> goneFrames;
    for (const ScreenShotData &shot : shots) {
        if (goneSegments.contains(shot.videoName))
            goneFrames.append(shot);
    }
    // The next kept frame goes on from the highest day number that stays,
    // so it shares no number with a row that remains, however the day was
    // numbered. Unanswered, the next capture asks, once these rows are gone.
    const OcrScreenshotDatabase::DayTally tally = m_databaseManager->tallyDay(m_today, goneFrames);
    m_todayFrameNumKnown = tally.answered;
    if (tally.answered)
        m_todayFrameNum = tally.highestFrameIndexOfDay;
    if (gone)
        *gone = goneFrames;
    return allDone;
}

bool ScreenHistoryTracker::removeUnindexedFiles(qint64 start, qint64 end, const QSet<QString> &indexed)
{
    // A segment or copy of the range that no row led to holds frames whose
    // rows were never stored: only its name tells that it lies in the range.
    // The index is asked about each, so that none goes whose row the search
    // above merely missed.
    const QString openName = fileNameOf(m_currentVideoFilePath);
    const auto candidate = [&](const QString &name) {
        if (!isValidVideoNameFormat(name) || indexed.contains(name) || name == openName)
            return false;
        const QDateTime begun = QDateTime::fromString(name.left(19), segmentTimeFormat);
        return begun.isValid() && begun.toSecsSinceEpoch() >= start && begun.toSecsSinceEpoch() <= end;
    };
    const QDate firstDay = QDateTime::fromSecsSinceEpoch(start).date();
    const QDate lastDay = QDateTime::fromSecsSinceEpoch(end).date();
    QStringList files;
    QVector<ScreenShotData> frames;
    for (const QString &dayPath : ScreenshotDirectory::dayDirectories(screenshotRoot())) {
        const QDate day = QDate::fromString(QFileInfo(dayPath).fileName(), dayFormat);
        if (!day.isValid() || day < firstDay || day > lastDay)
            continue;
        const QDir directory(dayPath);
        for (const QString &entry :
             directory.entryList({QLatin1Char('*') + segmentSuffix, QStringLiteral("*.png")}, QDir::Files)) {
            ScreenShotData frame;
            if (entry.endsWith(segmentSuffix)) {
                frame.videoName = entry;
                frame.frameIndexOfVideo = 1;
            } else if (!frameOfRecoveryCopy(entry, &frame)) {
                continue;
            }
            if (!candidate(frame.videoName))
                continue;
            files.append(directory.absoluteFilePath(entry));
            frames.append(frame);
        }
    }
    if (frames.isEmpty())
        return true;
    using Answer = OcrScreenshotDatabase::RowAnswer;
    bool removed = true;
    QSet<QString> reported;
    const QVector<Answer> answers = m_databaseManager->lookUpScreenShotRows(frames);
    for (int i = 0; i < answers.size(); ++i) {
        switch (answers.at(i).kind) {
        case Answer::Kind::Found:
            break;
        case Answer::Kind::Absent:
            qDebug() << "Deleting a file of the range that no row points to:" << files.at(i);
            if (!QFile::remove(files.at(i))) {
                qWarning() << "Cannot delete a file of the range that no row points to:" << files.at(i);
                removed = false;
            }
            break;
        case Answer::Kind::Unanswered:
            removed = false;
            if (!reported.contains(answers.at(i).failure)) {
                reported.insert(answers.at(i).failure);
                qWarning("Files of the range kept, the frame index cannot say whether their frames have rows: %s",
                         qUtf8Printable(answers.at(i).failure));
            }
            break;
        }
    }
    clearFrameCache();
    return removed;
}

void ScreenHistoryTracker::deleteAllVideos()
{
    waitForEncoder();
    const QDir root(screenshotRoot());
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(root.absoluteFilePath(entry)).removeRecursively();
    clearFrameCache();
    resetVideoStates();
    // Asked again at the next capture, when the rows are gone too; rows
    // that could not be deleted keep their numbers to themselves.
    m_todayFrameNum = 0;
    m_todayFrameNumKnown = false;
    m_lastCaptureTime = m_clock();
    m_today = m_lastCaptureTime.date().toString(dayFormat);
    m_videoStorageDir = getScreenshotDirByDate(m_lastCaptureTime.date());
    m_activeApp = QStringLiteral("");
}

void ScreenHistoryTracker::deleteDataAtDate(const QString &day)
{
    const QDate date = QDate::fromString(day, dayFormat);
    qDebug() << "Deleting data at date" << date;
    if (!date.isValid())
        return;
    const QString dir = getScreenshotDirByDate(date);
    // Only a batch of this day could write a segment into it after its
    // removal; waiting for others would hold the capture for their encode.
    if (m_videoComposer && m_videoComposer->hasQueuedBatchIn(dir))
        waitForEncoder();
    if (QFileInfo::exists(dir))
        QDir(dir).removeRecursively();
    else
        qDebug() << "Date directory does not exist:" << dir;
    clearFrameCache();
}

void ScreenHistoryTracker::clearFrameCache()
{
    QMutexLocker locker(&m_lookupMutex);
    m_cachedFrameIndex = 0;
    m_cachedVideoName.clear();
    m_cachedFrameImage = QImage();
}

QVector<ScreenShotData> ScreenHistoryTracker::getScreenshotsWithinTimeInOrder(qint64 start, qint64 end) const
{
    SearchQuery query;
    query.keyword = QString();
    query.startTime = uint(qBound<qint64>(0, start, UINT_MAX));
    query.endTime = uint(qBound<qint64>(0, end, UINT_MAX));
    query.appList = QStringList();
    query.count = 0;
    QVector<ScreenShotData> shots = m_databaseManager->getOcrScreenShotData(query);
    // Newest first with ties newest-filed first; reversed, frames of one
    // second keep their filing order, so the first of the range is the one
    // filed first.
    std::reverse(shots.begin(), shots.end());
    std::stable_sort(shots.begin(), shots.end(), [](const ScreenShotData &a, const ScreenShotData &b) {
        return quint64(a.realTime) < quint64(b.realTime);
    });
    return shots;
}
