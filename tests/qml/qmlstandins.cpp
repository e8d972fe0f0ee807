#include "qmlstandins.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>

namespace {
constexpr int MODEL_DATA_ROLE = Qt::UserRole + 1;
constexpr int DAY_DATE_ROLE = Qt::UserRole + 1;
constexpr int DAY_APP_MODEL_ROLE = Qt::UserRole + 2;
} // namespace

CallLog::CallLog(QObject *parent) : QObject(parent) {}

void CallLog::record(const QString &name, const QVariantList &args)
{
    m_calls.append({name, args});
}

QVariantList CallLog::callsTo(const QString &name) const
{
    QVariantList out;
    for (const auto &call : m_calls) {
        if (call.first == name)
            out.append(QVariant(call.second));
    }
    return out;
}

int CallLog::count(const QString &name) const
{
    return callsTo(name).size();
}

QStringList CallLog::names() const
{
    QStringList out;
    for (const auto &call : m_calls)
        out.append(call.first);
    return out;
}

void CallLog::clearCalls()
{
    m_calls.clear();
}

ObjectListModel::ObjectListModel(QObject *parent) : QAbstractListModel(parent) {}

ObjectListModel::~ObjectListModel()
{
    qDeleteAll(m_items);
}

int ObjectListModel::rowCount(const QModelIndex &) const
{
    return m_items.size();
}

QVariant ObjectListModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_items.size() || role != MODEL_DATA_ROLE)
        return {};
    return QVariant::fromValue(m_items.at(index.row()));
}

QHash<int, QByteArray> ObjectListModel::roleNames() const
{
    return {{MODEL_DATA_ROLE, "modelData"}};
}

void ObjectListModel::append(QObject *item)
{
    // As the program's models: QML reads items through data() too.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    beginInsertRows(QModelIndex(), m_items.size(), m_items.size());
    m_items.append(item);
    endInsertRows();
}

void ObjectListModel::reset(const QList<QObject *> &items)
{
    if (!m_items.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
        qDeleteAll(m_items);
        m_items.clear();
        endRemoveRows();
    }
    if (!items.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, items.size() - 1);
        m_items = items;
        endInsertRows();
    }
}

QObject *ObjectListModel::at(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row) : nullptr;
}

QObject *ObjectListModel::last() const
{
    return m_items.isEmpty() ? nullptr : m_items.last();
}

AppRun::AppRun(const QVariantMap &values, QObject *parent)
    : QObject(parent),
      m_appName(values.value("appName").toString()),
      m_appIcon(values.value("appIcon").toString()),
      m_timeLength(values.value("timeLength").toInt())
{
}

void AppRun::setTimeLength(int length)
{
    if (m_timeLength == length)
        return;
    m_timeLength = length;
    Q_EMIT timeLengthChanged();
}

TextLine::TextLine(const QVariantMap &values, QObject *parent)
    : QObject(parent),
      m_x(values.value("x").toInt()),
      m_y(values.value("y").toInt()),
      m_textWidth(values.value("textWidth").toInt()),
      m_textHeight(values.value("textHeight").toInt()),
      m_text(values.value("text").toString())
{
}

DayModel::DayModel(QObject *parent) : QAbstractListModel(parent) {}

DayModel::~DayModel()
{
    for (const Day &day : m_days)
        delete day.runs;
}

int DayModel::rowCount(const QModelIndex &) const
{
    return m_days.size();
}

QVariant DayModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_days.size())
        return {};
    if (role == DAY_DATE_ROLE)
        return m_days.at(index.row()).date;
    if (role == DAY_APP_MODEL_ROLE)
        return QVariant::fromValue<QObject *>(m_days.at(index.row()).runs);
    return {};
}

QHash<int, QByteArray> DayModel::roleNames() const
{
    return {{DAY_DATE_ROLE, "date"}, {DAY_APP_MODEL_ROLE, "appModel"}};
}

void DayModel::insertDay(int row, const QString &date, const QVariantList &runs)
{
    auto *model = new ObjectListModel;
    for (const QVariant &run : runs)
        model->append(new AppRun(run.toMap()));
    beginInsertRows(QModelIndex(), row, row);
    m_days.insert(row, {date, model});
    endInsertRows();
}

ObjectListModel *DayModel::runs(int row) const
{
    return row >= 0 && row < m_days.size() ? m_days.at(row).runs : nullptr;
}

void DayModel::clear()
{
    if (m_days.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_days.size() - 1);
    for (const Day &day : m_days)
        delete day.runs;
    m_days.clear();
    endRemoveRows();
}

PreviewItemStandIn::PreviewItemStandIn(QObject *parent) : QObject(parent) {}

void PreviewItemStandIn::setPreview(const QString &source, const QString &date, const QString &time,
                                    const QString &name, const QString &icon)
{
    m_previewImageDate = date;
    Q_EMIT previewImageDateChanged();
    m_previewImageTime = time;
    Q_EMIT previewImageTimeChanged();
    m_videoPreviewImageSource = source;
    Q_EMIT videoPreviewImageSourceChanged();
    m_previewAppName = name;
    Q_EMIT previewAppNameChanged();
    m_previewAppIcon = icon;
    Q_EMIT previewAppIconChanged();
}

void PreviewItemStandIn::setCurShow(const QString &source, const QString &name, const QString &icon)
{
    m_curShowImageSource = source;
    Q_EMIT curShowImageSourceChanged();
    m_curShowAppName = name;
    Q_EMIT curShowAppNameChanged();
    m_curShowAppIcon = icon;
    Q_EMIT curShowAppIconChanged();
}

void PreviewItemStandIn::reset()
{
    setPreview(QString(), QString(), QString(), QString(), QString());
    setCurShow(QString(), QString(), QString());
}

namespace {

QFont codeFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(16);
    return font;
}

constexpr int kCodeLeft = 40, kCodeTop = 40, kCodeLinePitch = 19;

QImage codeImage(const ProviderState &state)
{
    QImage image(state.curShowSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(20, 20, 20));
    painter.setFont(codeFont());
    const int ascent = QFontMetrics(codeFont()).ascent();
    for (int i = 0; i < state.curShowCode.size(); ++i)
        painter.drawText(kCodeLeft, kCodeTop + ascent + i * kCodeLinePitch, state.curShowCode.at(i));
    return image;
}

} // namespace

ImageProviderStandIn::ImageProviderStandIn(ProviderState *state)
    : QQuickImageProvider(QQuickImageProvider::Image), m_state(state)
{
}

QImage ImageProviderStandIn::requestImage(const QString &id, QSize *size, const QSize &)
{
    m_state->requested.append(id);
    QImage image;
    if (id.contains(QLatin1String("previewImg"))) {
        if (m_state->previewAvailable) {
            image = QImage(320, 180, QImage::Format_RGB32);
            image.fill(QColor("#5B8DEF"));
        }
        m_state->previewNull = image.isNull();
    } else if (id.contains(QLatin1String("curShowImg")) && !m_state->curShowCode.isEmpty()) {
        image = codeImage(*m_state);
    } else if (id.contains(QLatin1String("curShowImg"))) {
        image = QImage(m_state->curShowSize, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QFont font;
        font.setPixelSize(qMax(8, image.height() / 20));
        painter.setFont(font);
        painter.drawText(image.rect().adjusted(40, 40, -40, -40), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("The quick brown fox\njumps over the lazy dog\n") + id);
    }
    if (size)
        *size = image.size();
    return image;
}

TitleBarStandIn::TitleBarStandIn(QObject *parent) : CallLog(parent) {}

void TitleBarStandIn::minimizeTheWindow()
{
    record("minimizeTheWindow");
}

void TitleBarStandIn::hideTheWindow()
{
    record("hideTheWindow");
}

void TitleBarStandIn::closeTheWindow()
{
    record("closeTheWindow");
}

bool TitleBarStandIn::windowVisible()
{
    record("windowVisible");
    return m_visibleAnswer;
}

void TitleBarStandIn::setCloseWindowOption(bool isCloseWindowMinimize)
{
    record("setCloseWindowOption", {isCloseWindowMinimize});
}

bool TitleBarStandIn::isCloseWindowMinimize()
{
    record("isCloseWindowMinimize");
    return m_closeWindowMinimize;
}

SearchResultStandIn::SearchResultStandIn(const QVariantMap &values, QObject *parent)
    : QObject(parent),
      m_source(values.value(QStringLiteral("source")).toString()),
      m_date(values.value(QStringLiteral("date"), QStringLiteral("2026/12/18")).toString()),
      m_time(values.value(QStringLiteral("time"), QStringLiteral("10:00:00")).toString()),
      m_icon(values.value(QStringLiteral("icon"), QStringLiteral("application-x-executable")).toString()),
      m_name(values.value(QStringLiteral("name"), QStringLiteral("Browser")).toString()),
      m_day(values.value(QStringLiteral("day")).toString()),
      m_imageDateIndex(values.value(QStringLiteral("imageDateIndex"), -1).toInt()),
      m_frameLengthOfDay(values.value(QStringLiteral("frameLengthOfDay"), 0).toInt())
{
}

VideoInfoStandIn::VideoInfoStandIn(PreviewItemStandIn *preview, TitleBarStandIn *titleBar, ProviderState *provider,
                                   QObject *parent)
    : CallLog(parent), m_preview(preview), m_titleBar(titleBar), m_provider(provider)
{
}

QString VideoInfoStandIn::runName(int day, int run) const
{
    const ObjectListModel *runs = m_days.runs(day);
    const QObject *item = runs ? runs->at(run) : nullptr;
    return item ? item->property("appName").toString() : QString();
}

void VideoInfoStandIn::showPreDayAppData()
{
    record("showPreDayAppData");
    if (!m_daysToLoad.isEmpty()) {
        const QPair<QString, QVariantList> day = m_daysToLoad.takeFirst();
        m_days.insertDay(0, day.first, day.second);
    }
}

void VideoInfoStandIn::showPreviewImageItem(int dateIndex, int appIndex, int lengthOfApp, int imageId)
{
    record("showPreviewImageItem4", {dateIndex, appIndex, lengthOfApp, imageId});
    const QString name = runName(dateIndex, appIndex);
    m_preview->setPreview(QStringLiteral("videoImageProvider/previewImg%1").arg(imageId), "2026/12/18", "10:00:00",
                          name, QStringLiteral("application-x-executable"));
}

void VideoInfoStandIn::showPreviewImageItem(int dateIndex, int dayAppTimeAxisX, int imageId)
{
    record("showPreviewImageItem3", {dateIndex, dayAppTimeAxisX, imageId});
    m_preview->setPreview(QStringLiteral("videoImageProvider/previewImg%1").arg(imageId), "2026/12/18", "10:00:00",
                          runName(dateIndex, 0), QStringLiteral("application-x-executable"));
}

void VideoInfoStandIn::showCurShowImageItem(int dateIndex, int dayAppTimeAxisX, int imageId)
{
    record("showCurShowImageItem", {dateIndex, dayAppTimeAxisX, imageId});
    m_preview->setCurShow(QStringLiteral("videoImageProvider/curShowImg%1").arg(imageId), runName(dateIndex, 0),
                          QStringLiteral("application-x-executable"));
}

void VideoInfoStandIn::continueShowTextSearchResult(QString searchText)
{
    record("continueShowTextSearchResult", {searchText});
}

void VideoInfoStandIn::continueShowImageSearchResult(QString searchText)
{
    record("continueShowImageSearchResult", {searchText});
}

void VideoInfoStandIn::showTextSearchResult(QString searchText)
{
    record("showTextSearchResult", {searchText});
}

void VideoInfoStandIn::showImageSearchResult(QString searchText)
{
    record("showImageSearchResult", {searchText});
}

void VideoInfoStandIn::clearSearchTaskAndResult()
{
    record("clearSearchTaskAndResult");
}

void VideoInfoStandIn::clearSearchTask()
{
    record("clearSearchTask");
}

void VideoInfoStandIn::pinSearchResultImage(int type, QString imageId)
{
    record("pinSearchResultImage", {type, imageId});
    ObjectListModel &model = type == 2 ? m_textMatch : m_imageMatch;
    for (int row = 0; row < model.rowCount(); ++row) {
        auto *item = qobject_cast<SearchResultStandIn *>(model.at(row));
        if (!item || item->m_source != imageId)
            continue;
        // As the real one, the timeline is loaded back to the card's day.
        for (;;) {
            item->m_imageDateIndex = -1;
            for (int day = 0; day < m_days.rowCount(); ++day) {
                if (m_days.data(m_days.index(day), DAY_DATE_ROLE).toString() == item->m_day)
                    item->m_imageDateIndex = day;
            }
            const bool toLoad = std::any_of(m_daysToLoad.cbegin(), m_daysToLoad.cend(),
                                            [&](const QPair<QString, QVariantList> &day) { return day.first == item->m_day; });
            if (item->m_imageDateIndex >= 0 || !toLoad)
                break;
            showPreDayAppData();
        }
        Q_EMIT item->imageDateIndexChanged();
    }
}

void VideoInfoStandIn::addSearchResults(int type, const QVariantList &items)
{
    ObjectListModel &model = type == 2 ? m_textMatch : m_imageMatch;
    for (const QVariant &values : items)
        model.append(new SearchResultStandIn(values.toMap()));
    if (type == 2)
        Q_EMIT textMatchResultModelChanged();
    else
        Q_EMIT imageMatchResultModelChanged();
}

int VideoInfoStandIn::searchResultCount(int type) const
{
    return type == 2 ? m_textMatch.rowCount() : m_imageMatch.rowCount();
}

void VideoInfoStandIn::recognizingTextInImage(int type, QString imageId, float startx, float starty, float endx,
                                              float endy, QString taskID)
{
    record("recognizingTextInImage", {type, imageId, startx, starty, endx, endy, taskID});
    m_pendingTask = taskID;
    m_recognitionPending = true;
    Q_EMIT recognitionWaiting(taskID);
    if (!m_holdRecognition)
        finishRecognition(false);
}

void VideoInfoStandIn::finishRecognition(bool cancelled)
{
    if (!m_recognitionPending)
        return;
    m_recognitionPending = false;
    QList<QObject *> lines;
    if (!cancelled) {
        for (const QVariant &line : qAsConst(m_recognitionLines))
            lines.append(new TextLine(line.toMap()));
    }
    m_imageText.reset(lines);
    Q_EMIT screenshotOCRTextDataReady();
}

void VideoInfoStandIn::deliverRecognition()
{
    finishRecognition(false);
}

void VideoInfoStandIn::cancelRecognizeTextInImage(QString taskID)
{
    record("cancelRecognizeTextInImage", {taskID});
    // As the program's region recognition: the waiting request ends at
    // once, with nothing recognised.
    if (m_recognitionPending && taskID == m_pendingTask)
        finishRecognition(true);
}

void VideoInfoStandIn::clearRecognizingTextResult()
{
    record("clearRecognizingTextResult");
    m_imageText.reset({});
}

bool VideoInfoStandIn::clearUserData(int timeRange)
{
    record("clearUserData", {timeRange});
    if (!m_clearUserDataAnswer)
        return false;
    m_days.clear();
    Q_EMIT dayAppModelChanged();
    return true;
}

void VideoInfoStandIn::startMemory()
{
    record("startMemory");
    if (m_backInTimeOnStart)
        Q_EMIT backInTimeDetected();
    Q_EMIT startMemoryScreen();
}

bool VideoInfoStandIn::isPreviewImgEmpty()
{
    record("isPreviewImgEmpty");
    return m_provider->previewNull;
}

void VideoInfoStandIn::setClipBoardText(QList<QString> allText)
{
    record("setClipBoardText", {QStringList(allText)});
    m_clipboard = allText;
}

bool VideoInfoStandIn::startBtnVisible()
{
    record("startBtnVisible");
    return m_startBtnVisible;
}

int VideoInfoStandIn::getMaxOccupiedSpace()
{
    record("getMaxOccupiedSpace");
    return m_maxOccupiedSpace;
}

void VideoInfoStandIn::setMaxOccupiedSpace(int maxSize)
{
    record("setMaxOccupiedSpace", {maxSize});
}

void VideoInfoStandIn::showGuide()
{
    record("showGuide");
}

QString VideoInfoStandIn::getLumentracVersion()
{
    record("getLumentracVersion");
    return QStringLiteral("1.0.0");
}

int VideoInfoStandIn::getThemeType()
{
    record("getThemeType");
    return m_themeType;
}

void VideoInfoStandIn::deleteHistory()
{
    record("deleteHistory");
}

void VideoInfoStandIn::adjustSystemTime()
{
    record("adjustSystemTime");
}

bool VideoInfoStandIn::isSubsystemAvailable()
{
    record("isSubsystemAvailable");
    return m_subsystemAvailable;
}

void VideoInfoStandIn::openSubsystemInstallPage()
{
    record("openSubsystemInstallPage");
}

void VideoInfoStandIn::reset()
{
    m_days.clear();
    m_daysToLoad.clear();
    m_textMatch.reset({});
    m_imageMatch.reset({});
    m_imageText.reset({});
    m_preview->reset();
    m_startBtnVisible = false;
    m_themeType = 2;
    m_subsystemAvailable = true;
    m_backInTimeOnStart = false;
    m_holdRecognition = false;
    m_recognitionPending = false;
    m_recognitionLines.clear();
    m_provider->curShowCode.clear();
    m_clipboard.clear();
    m_pendingTask.clear();
    m_maxOccupiedSpace = 10;
    m_clearUserDataAnswer = true;
    m_titleBar->m_closeWindowMinimize = true;
    *m_provider = ProviderState();
    m_titleBar->m_visibleAnswer = true;
    m_titleBar->clearCalls();
    clearCalls();
}

void VideoInfoStandIn::addDay(const QString &date, const QVariantList &runs)
{
    m_days.insertDay(m_days.rowCount(), date, runs);
    Q_EMIT dayAppModelChanged();
}

void VideoInfoStandIn::addOlderDay(const QString &date, const QVariantList &runs)
{
    m_days.insertDay(0, date, runs);
}

void VideoInfoStandIn::addDayToLoad(const QString &date, const QVariantList &runs)
{
    m_daysToLoad.append({date, runs});
}

void VideoInfoStandIn::growLastRun(int timeLength)
{
    ObjectListModel *runs = m_days.runs(m_days.rowCount() - 1);
    if (auto *run = runs ? qobject_cast<AppRun *>(runs->last()) : nullptr) {
        run->setTimeLength(timeLength);
        Q_EMIT dayAppModelChanged();
    }
}

QVariantList VideoInfoStandIn::codeLineBoxes() const
{
    const QImage image = codeImage(*m_provider);
    QVariantList boxes;
    for (int i = 0; i < m_provider->curShowCode.size(); ++i) {
        // The ink of the line's rows, as tight as a recogniser's box.
        QRect ink;
        for (int y = kCodeTop + i * kCodeLinePitch; y < kCodeTop + (i + 1) * kCodeLinePitch && y < image.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(row[x]) < 160)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        boxes.append(QVariantMap{{QStringLiteral("x"), ink.x()}, {QStringLiteral("y"), ink.y()},
                                 {QStringLiteral("textWidth"), ink.width()}, {QStringLiteral("textHeight"), ink.height()},
                                 {QStringLiteral("text"), m_provider->curShowCode.at(i)}});
    }
    return boxes;
}

QStringList VideoInfoStandIn::requestedImages() const
{
    return m_provider->requested;
}

QmlStandIns::QmlStandIns() : videoInfo(&preview, &titleBar, &providerState) {}

void QmlStandIns::install(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
    engine->addImageProvider(QStringLiteral("videoImageProvider"), new ImageProviderStandIn(&providerState));
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("VideoInfo"), &videoInfo);
    context->setContextProperty(QStringLiteral("VideoPreviewItem"), &preview);
    context->setContextProperty(QStringLiteral("trayIcon"), &tray);
    context->setContextProperty(QStringLiteral("CustomTitleBar"), &titleBar);
}
