#include <gio/gio.h>

#include "videoinfo.h"

#include "aicommon.h"
#include "configmanager.h"
#include "controlcenter.h"
#include "datetimeformatter.h"
#include "regioncrop.h"
#include "settingsschema.h"
#include "videoimageprovider.h"
#include "videopreviewitem.h"
#include "videoreader.h"

#include <QGSettings/qgsettings.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDate>
#include <QDebug>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <cmath>

#include <unistd.h>

namespace {

const QString dayFormat = QStringLiteral("yyyy-MM-dd");
const QString modelDayFormat = QStringLiteral("yyyy/MM/dd");
const QString imageProviderPrefix = QLatin1String(VideoImageProvider::PROVIDER_ID) + QLatin1Char('/');
const QString packageName = QStringLiteral("tavex-ai-lumentrac");
const QString controlCenter = QLatin1String(CONTROL_CENTER_PROGRAM);
const char *styleSchema = "org.vemo.style";
const QString styleNameKey = QStringLiteral("styleName");
const int toolTimeoutMs = 30000;

QString today()
{
    return QDate::currentDate().toString(modelDayFormat);
}

// The tool's standard output up to its first NUL; empty when it cannot run,
// fails or takes longer than 30 s.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    QByteArray output = process.readAllStandardOutput();
    const int nul = output.indexOf('\0');
    if (nul >= 0)
        output.truncate(nul);
    return QString::fromLocal8Bit(output);
}

// dpkg-query prints the version in the quotes of its format, possibly with
// an epoch ("1:3.0.2"); version 3.0 of the control center opens its clock
// settings with "-t".
bool isControlCenterThreeZero(const QString &output)
{
    QString version = output;
    version.remove(QLatin1Char('\''));
    version.remove(QLatin1Char('"'));
    version.remove(QRegularExpression(QStringLiteral("\\s")));
    version.remove(QRegularExpression(QStringLiteral("^\\d+:")));
    static const QRegularExpression components(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = components.match(version);
    if (!match.hasMatch())
        return false;
    bool majorOk = false;
    bool minorOk = false;
    const qlonglong major = match.captured(1).toLongLong(&majorOk);
    const qlonglong minor = match.captured(2).toLongLong(&minorOk);
    return majorOk && minorOk && major == 3 && minor == 0;
}

// The image of a result card: 234 x 132 of the 1920 x 1034 layout that the
// QML scales to its window, which is at most the screen; in device pixels,
// so a card stays sharp on a scaled screen.
QSize searchCardImageSize(const QScreen *screen)
{
    const QSizeF screenPixels = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
    return QSize(int(std::ceil(234.0 * screenPixels.width() / 1920.0)),
                 int(std::ceil(132.0 * screenPixels.height() / 1034.0)));
}

// The key the provider is asked for: the image source without its prefix.
QString providerKey(const QString &imageSource)
{
    return imageSource.mid(imageProviderPrefix.size());
}

} // namespace

VideoInfo::VideoInfo(VideoImageProvider *provider, VideoReader *reader, VideoPreviewItem *item, ConfigManager *config,
                     QObject *parent)
    : QObject(parent)
    , searchThread(nullptr)
    , videoReader(reader)
    , videoPreviewItem(item)
    , imageProvider(provider)
    , configManager(config)
    , screenWidth(0)
    , dateTimeFormatter(DateTimeFormatter::getInstance())
    , styleSettings(nullptr)
    , searchThreadCounting(std::make_shared<std::atomic<bool>>(false))
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        screenWidth = screen->geometry().width();
        videoReader->setSearchImageSize(searchCardImageSize(screen));
    }
    saveStartAndEndDate();
    showPreDayAppData();
    initSignals();
    initGsettings();
}

VideoInfo::~VideoInfo()
{
    deleteSearchThread();
    delete styleSettings;
}

QAbstractListModel *VideoInfo::getTextMatchResultModel()
{
    return &textMatchResultModel;
}

QAbstractListModel *VideoInfo::getImageMatchResultModel()
{
    return &imageMatchResultModel;
}

QAbstractListModel *VideoInfo::getImageTextModel()
{
    return &imageTextModel;
}

QAbstractListModel *VideoInfo::getDayAppModel()
{
    return &dayAppModel;
}

void VideoInfo::saveStartAndEndDate()
{
    videoReader->getStartAndEndDate(&startDate, &endDate);
}

void VideoInfo::initSignals()
{
    connect(videoReader, &VideoReader::screenshotOCRTextDataReady, this, [this](QVector<OCRTextData> datas) {
        setPreviewImageTextModel(withIndentation(regionRead.linesInSelection(datas)));
        Q_EMIT screenshotOCRTextDataReady();
    });
    connect(videoReader, &VideoReader::resetTextSearchModel, this,
            [this](VideoPreviewImageItem item) { appendSearchItem(SearchTab::Text, item); });
    connect(videoReader, &VideoReader::resetImageSearchModel, this,
            [this](VideoPreviewImageItem item) { appendSearchItem(SearchTab::Image, item); });
    connect(videoReader, &VideoReader::updateAppLength, this, [this](int length) {
        dayAppModel.updateModelLastAppItemLength(today(), length);
        Q_EMIT dayAppModelChanged();
    });
    connect(videoReader, &VideoReader::addAppItem, this, [this](AppItemInfo item) {
        dayAppModel.updateModelAddAppItem(today(), item);
        Q_EMIT dayAppModelChanged();
    });
    connect(videoReader, &VideoReader::addDayAppItem, this, [this](AppItemInfo item) {
        dayAppModel.addDayAppModel(today(), {item});
        Q_EMIT dayAppModelChanged();
    });
    connect(dateTimeFormatter, &DateTimeFormatter::hourSystemChanged, this, [this] {
        Q_EMIT videoPreviewItem->previewImageDateChanged();
        Q_EMIT videoPreviewItem->previewImageTimeChanged();
        textMatchResultModel.resetTimeFormat();
        imageMatchResultModel.resetTimeFormat();
    });
}

void VideoInfo::initGsettings()
{
    if (!isSettingsSchemaInstalled(styleSchema)) {
        qWarning() << "initGsettings" << "Failed to find schema org.vemo.style";
        return;
    }
    styleSettings = new QGSettings(styleSchema, QByteArrayLiteral("/org/vemo/style/"));
    hasStyleNameKey = hasSettingsKey(*styleSettings, styleNameKey);
    connect(styleSettings, &QGSettings::changed, this, [this](const QString &key) {
        if (key == styleNameKey)
            Q_EMIT themeChanged();
    });
}

void VideoInfo::showPreDayAppData()
{
    if (startDate.isEmpty() || endDate.isEmpty())
        return;
    const QDate start = QDate::fromString(startDate, dayFormat);
    QDate day = QDate::fromString(endDate, dayFormat);
    // An invalid start would never be passed: the walk back would not end.
    if (!start.isValid() || !day.isValid() || day < start)
        return;
    qint64 total = 0;
    for (;;) {
        endDate = day.toString(dayFormat);
        const QList<AppItemInfo> segments = videoReader->getDayAppInfo(endDate);
        dayAppModel.insertDayAppModel(0, day.toString(modelDayFormat), segments);
        total += videoReader->getDayAppWidth(segments);
        if (total > 2 * qint64(screenWidth))
            break;
        day = day.addDays(-1);
        if (day < start)
            break;
    }
    endDate = QDate::fromString(endDate, dayFormat).addDays(-1).toString(dayFormat);
}

void VideoInfo::showPreviewImageItem(int dateIndex, int appIndex, int lengthOfApp, int imageId)
{
    showPreview(videoReader->getVideoPreviewImgItem(dateIndex, appIndex, lengthOfApp, imageId));
}

void VideoInfo::showPreviewImageItem(int dateIndex, int dayAppTimeAxisX, int imageId)
{
    showPreview(videoReader->getVideoPreviewImgItem(dateIndex, dayAppTimeAxisX, imageId));
}

void VideoInfo::showPreview(const VideoPreviewImageItem &item)
{
    videoPreviewItem->setPreviewImageDate(item.date);
    videoPreviewItem->setPreviewImageTime(item.time);
    videoPreviewItem->setVideoPreviewImageSource(item.imageSource);
    videoPreviewItem->setPreviewAppName(item.appName);
    videoPreviewItem->setPreviewAppIcon(item.appIcon);
}

void VideoInfo::showCurShowImageItem(int dateIndex, int dayAppTimeAxisX, int imageId)
{
    const VideoPreviewImageItem item = videoReader->getCurShowImageSource(dateIndex, dayAppTimeAxisX, imageId);
    videoPreviewItem->setCurShowImageSource(item.imageSource);
    videoPreviewItem->setCurShowAppName(item.appName);
    videoPreviewItem->setCurShowAppIcon(item.appIcon);
}

// Searching. Each search is a generation of VideoReader's; a worker only
// stores and hands over results of the current one, and the handlers here
// drop anything older, so a worker may be given up without waiting for it.

void VideoInfo::showTextSearchResult(QString searchText)
{
    startSearch(SearchTab::Text, searchText);
}

void VideoInfo::showImageSearchResult(QString searchText)
{
    startSearch(SearchTab::Image, searchText);
}

void VideoInfo::continueShowTextSearchResult(QString searchText)
{
    continueSearch(SearchTab::Text, searchText);
}

void VideoInfo::continueShowImageSearchResult(QString searchText)
{
    continueSearch(SearchTab::Image, searchText);
}

void VideoInfo::clearSearchTaskAndResult()
{
    videoReader->beginSearchGeneration();
    abandonSearch();
    clearSearchResult();
}

void VideoInfo::clearSearchTask()
{
    stopLoading();
}

void VideoInfo::startSearch(SearchTab tab, const QString &searchText)
{
    clearSearchTaskAndResult();
    if (searchText.isEmpty())
        return;
    SearchWork work;
    work.newSearch = true;
    work.generation = videoReader->currentSearchGeneration();
    VideoReader *reader = videoReader;
    const int generation = work.generation;
    work.body = [this, reader, searchText, generation, tab](std::atomic<bool> *counting) {
        // Both lists are fetched at once, the active tab's first, so the
        // other tab pages in from its stored list without a new query.
        auto countText = [&] {
            if (reader->getTextSearchResultCount(searchText, generation) == 0)
                QMetaObject::invokeMethod(this, [this, generation] { emitEmptyIfCurrent(SearchTab::Text, generation); },
                                          Qt::QueuedConnection);
        };
        auto countImage = [&] {
            if (reader->getImageSearchResultCount(searchText, generation) == 0)
                QMetaObject::invokeMethod(this, [this, generation] { emitEmptyIfCurrent(SearchTab::Image, generation); },
                                          Qt::QueuedConnection);
        };
        if (tab == SearchTab::Text) {
            countText();
            countImage();
        } else {
            countImage();
            countText();
        }
        counting->store(false);
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        if (tab == SearchTab::Text)
            reader->getTextSearchResult(0, generation);
        else
            reader->getImageSearchResult(0, generation);
    };
    pendingSearchWork.append(work);
    runPendingSearchWork();
}

void VideoInfo::continueSearch(SearchTab tab, const QString &searchText)
{
    if (searchText.isEmpty())
        return;
    stopLoading();
    SearchWork work;
    work.generation = videoReader->currentSearchGeneration();
    VideoReader *reader = videoReader;
    const int generation = work.generation;
    work.body = [reader, generation, tab](std::atomic<bool> *) {
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        // After the last item handed over, not at the model's row count:
        // items may still be on their way to the model.
        if (tab == SearchTab::Text)
            reader->getTextSearchResult(reader->nextTextSearchPosition(), generation);
        else
            reader->getImageSearchResult(reader->nextImageSearchPosition(), generation);
    };
    pendingSearchWork.append(work);
    runPendingSearchWork();
}

void VideoInfo::abandonSearch()
{
    pendingSearchWork.clear();
    reapFinishedWorkers();
    if (!searchThread)
        return;
    // Its generation is stale now, so nothing of it reaches the models: it
    // is not waited for, neither inside its queries (which cannot be
    // interrupted) nor in the frame it is decoding. When a worker was given
    // up already and still runs, this one stays until one of them ends; the
    // next search then takes its turn.
    searchThread->requestInterruption();
    if (!abandonedSearchThread) {
        abandonedSearchThread = searchThread;
        searchThread = nullptr;
    }
}

void VideoInfo::stopLoading()
{
    // Further pages wait for what is running; a pending search skips its
    // first page, as a running one does once interrupted.
    for (auto it = pendingSearchWork.begin(); it != pendingSearchWork.end();) {
        if (it->newSearch) {
            auto body = it->body;
            it->body = [body](std::atomic<bool> *counting) {
                QThread::currentThread()->requestInterruption();
                body(counting);
            };
            ++it;
        } else {
            it = pendingSearchWork.erase(it);
        }
    }
    reapFinishedWorkers();
    if (!searchThread)
        return;
    searchThread->requestInterruption();
    if (searchThreadCounting->load())
        return;
    searchThread->quit();
    searchThread->wait();
    delete searchThread;
    searchThread = nullptr;
}

void VideoInfo::reapFinishedWorkers()
{
    for (QThread **worker : {&searchThread, &abandonedSearchThread}) {
        if (*worker && (*worker)->isFinished()) {
            (*worker)->wait();
            delete *worker;
            *worker = nullptr;
        }
    }
}

void VideoInfo::runPendingSearchWork()
{
    reapFinishedWorkers();
    while (!pendingSearchWork.isEmpty()) {
        if (searchThread) {
            // A stale worker gives its place to a new search when no other
            // worker has been given up.
            const bool stale = searchThreadGeneration != videoReader->currentSearchGeneration();
            if (!pendingSearchWork.first().newSearch || !stale || abandonedSearchThread)
                return;
            abandonedSearchThread = searchThread;
            searchThread = nullptr;
        }
        startWorker(pendingSearchWork.takeFirst());
    }
}

void VideoInfo::startWorker(const SearchWork &work)
{
    auto counting = std::make_shared<std::atomic<bool>>(work.newSearch);
    const auto body = work.body;
    QThread *worker = QThread::create([body, counting] { body(counting.get()); });
    // What waits for this worker runs when it ends.
    connect(worker, &QThread::finished, this, [this] { runPendingSearchWork(); }, Qt::QueuedConnection);
    searchThread = worker;
    searchThreadCounting = counting;
    searchThreadGeneration = work.generation;
    worker->start();
}

void VideoInfo::deleteSearchThread()
{
    pendingSearchWork.clear();
    for (QThread **worker : {&searchThread, &abandonedSearchThread}) {
        if (!*worker)
            continue;
        (*worker)->requestInterruption();
        (*worker)->quit();
        (*worker)->wait();
        delete *worker;
        *worker = nullptr;
    }
}

void VideoInfo::emitEmptyIfCurrent(SearchTab tab, int generation)
{
    if (generation != videoReader->currentSearchGeneration())
        return;
    if (tab == SearchTab::Text)
        Q_EMIT textSearchResultIsEmpty();
    else
        Q_EMIT imageSearchResultIsEmpty();
}

void VideoInfo::appendSearchItem(SearchTab tab, VideoPreviewImageItem item)
{
    if (VideoReader::generationOfSearchImageId(providerKey(item.imageSource)) != videoReader->currentSearchGeneration())
        return;
    // The worker could not ask the icon theme.
    item.appIcon = VideoReader::resolveAppIcon(item.appIcon);
    if (tab == SearchTab::Text) {
        textMatchResultModel.addItem(item);
        Q_EMIT textMatchResultModelChanged();
    } else {
        imageMatchResultModel.addItem(item);
        Q_EMIT imageMatchResultModelChanged();
    }
}

void VideoInfo::clearSearchResult()
{
    setTextMatchResultModel({});
    setImageMatchResultModel({});
}

void VideoInfo::setTextMatchResultModel(const QList<VideoPreviewImageItem> &items)
{
    textMatchResultModel.resetVideoPreviewModel(items);
}

void VideoInfo::setImageMatchResultModel(const QList<VideoPreviewImageItem> &items)
{
    imageMatchResultModel.resetVideoPreviewModel(items);
}

void VideoInfo::pinSearchResultImage(int type, QString imageId)
{
    ScreenShotData row;
    if (!videoReader->pinSearchResultImage(type, providerKey(imageId), &row))
        return;
    int dateIndex = videoReader->getImageDateIndex(row.date);
    // A card of a day older than the loaded ones: the timeline loads back to
    // that day, as paging back would, so that the card opens on its moment.
    while (dateIndex < 0 && !endDate.isEmpty() && row.date <= endDate) {
        const QString before = endDate;
        showPreDayAppData();
        if (endDate == before)
            break;
        dateIndex = videoReader->getImageDateIndex(row.date);
    }
    const int length = dateIndex < 0 ? -1 : videoReader->getLengthByDayFrameNumber(row.date, int(row.frameIndexOfDay));
    VideoPreviewModel &model = type == 2 ? textMatchResultModel : imageMatchResultModel;
    for (int position = 0; position < model.rowCount(); ++position) {
        auto *item = model.data(model.index(position), VideoPreviewModel::ModelDataRole).value<VideoPreviewItem *>();
        if (item && item->videoPreviewImageSource() == imageId) {
            item->setImageDateIndex(dateIndex);
            item->setFrameLengthOfDay(length);
        }
    }
}

// Region recognition.

QImage VideoInfo::getOcrImage(int type, QString imageId)
{
    switch (type) {
    case 1:
        return videoReader->getCurShowImage();
    case 2:
        return videoReader->getTextSearchResultImage(providerKey(imageId));
    case 3:
        return videoReader->getImageSearchResultImage(providerKey(imageId));
    default:
        return QImage();
    }
}

void VideoInfo::setPreviewImageTextModel(const QVector<OCRTextData> &ocrTextDatas)
{
    imageTextModel.resetPreviewImageTextModel(ocrTextDatas);
}

void VideoInfo::recognizingTextInImage(int type, QString imageId, float startx, float starty, float endx, float endy,
                                       QString taskID)
{
    qDebug() << "Recognizing text in image" << type << imageId;
    const QImage image = getOcrImage(type, imageId);
    const float width = endx - startx;
    const float height = endy - starty;
    qDebug() << "Recognizing text in image" << startx << starty << width << height;

    const QRect crop = regionCrop(image.size(), startx, starty, endx, endy);
    if (crop.isEmpty()) {
        qWarning() << "Recognizing text in image: the selection holds no pixel of the image";
        setPreviewImageTextModel({});
        Q_EMIT screenshotOCRTextDataReady();
        return;
    }
    OCRTask task;
    const RegionRead region = RegionRead::around(image, crop);
    task.image = image.copy(region.read);
    task.taskID = taskID;
    task.cancelled = false;
    // A request made while this one waits (the nested loop runs the UI)
    // answers first, with its own placement.
    const RegionRead outer = regionRead;
    regionRead = region;
    videoReader->requestOcrResult(task);
    regionRead = outer;
}

void VideoInfo::cancelRecognizeTextInImage(QString taskID)
{
    videoReader->cancelRecognizeTextInImage(taskID);
}

void VideoInfo::clearRecognizingTextResult()
{
    setPreviewImageTextModel({});
}

// History, settings and desktop actions.

bool VideoInfo::clearUserData(int timeRange)
{
    if (timeRange < TimeRange::LastHour || timeRange > TimeRange::All)
        return false;
    dayAppModel.clearDayAppModel();
    Q_EMIT dayAppModelChanged();
    const bool deleted = videoReader->clearUserData(timeRange);
    if (deleted) {
        // Nothing of the deleted history may stay on show or in memory.
        videoReader->clearSearchResults();
        abandonSearch();
        clearSearchResult();
        videoReader->resetShownImages();
    } else {
        reloadTimeline();
    }
    return deleted;
}

void VideoInfo::reloadTimeline()
{
    // The reader forgot its days; the store still holds some or all of them.
    dayAppModel.clearDayAppModel();
    saveStartAndEndDate();
    showPreDayAppData();
    Q_EMIT dayAppModelChanged();
}

void VideoInfo::startMemory()
{
    configManager->setRecordingMemory(true);
    configManager->setEnabled(true);
    Q_EMIT startMemoryScreen();
}

bool VideoInfo::isPreviewImgEmpty()
{
    return imageProvider->isPreviewImgNull();
}

void VideoInfo::setClipBoardText(QList<QString> allText)
{
    QString text;
    for (const QString &entry : allText) {
        if (entry == QLatin1String("undefined") || entry == QLatin1String("NaN") || entry.isEmpty())
            continue;
        text += entry;
        text += QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

bool VideoInfo::startBtnVisible()
{
    return !configManager->getEnabled();
}

int VideoInfo::getMaxOccupiedSpace()
{
    return int(configManager->getMaxStorageSize());
}

void VideoInfo::setMaxOccupiedSpace(int maxSize)
{
    // The settings refuse a size outside their range, a negative one too.
    configManager->setMaxStorageSize(uint(maxSize));
}

void VideoInfo::showGuide()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("com.tavexUserGuide.hotel_") + QString::number(getuid()), QStringLiteral("/"),
        QStringLiteral("com.guide.hotel"), QStringLiteral("showGuide"));
    call << packageName;
    // The reply says nothing the program acts on, so the GUI thread does
    // not wait for it.
    QDBusConnection::sessionBus().send(call);
}

QString VideoInfo::getLumentracVersion()
{
    if (lumentracVersion)
        return *lumentracVersion;
    const QString output = runTool(QStringLiteral("dpkg"), {QStringLiteral("-l"), packageName});
    QString version;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.contains(packageName))
            continue;
        // status, package, version, architecture, description
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.size() > 2)
            version = fields.at(2);
        break;
    }
    lumentracVersion = version;
    return version;
}

int VideoInfo::getThemeType()
{
    if (!styleSettings || !hasStyleNameKey)
        return 2;
    return styleSettings->get(styleNameKey).toString() == QLatin1String("vemo-dark") ? 1 : 2;
}

void VideoInfo::deleteHistory()
{
    Q_EMIT deleteHistoryAndReMemory();
}

void VideoInfo::adjustSystemTime()
{
    // The format is passed as written; dpkg-query itself expands "\n".
    const QString output = runTool(QStringLiteral("dpkg-query"),
                                   {QStringLiteral("-f='${Version}\\n'"), QStringLiteral("-W"), controlCenter});
    if (isControlCenterThreeZero(output))
        QProcess::startDetached(controlCenter, {QStringLiteral("-t")});
    else
        QProcess::startDetached(controlCenter, {QStringLiteral("-m"), QStringLiteral("Date")});
    Q_EMIT calledAdjustSystemTime();
}

bool VideoInfo::isSubsystemAvailable()
{
    return is_ai_subsystem_inited();
}

void VideoInfo::openSubsystemInstallPage()
{
    openAiSubsystemInstallPage();
}
