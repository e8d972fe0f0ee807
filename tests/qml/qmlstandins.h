#pragma once

// Stand-ins of the context objects the QML talks to ("VideoInfo",
// "VideoPreviewItem", "trayIcon", "CustomTitleBar") and of the image
// provider "videoImageProvider". They offer exactly the properties,
// invokables and signals the QML uses, record every call, and let a test
// shape the answers.

#include <QAbstractListModel>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Records calls as {name, args} for QML tests.
class CallLog : public QObject
{
    Q_OBJECT
public:
    explicit CallLog(QObject *parent = nullptr);

    void record(const QString &name, const QVariantList &args = {});
    Q_INVOKABLE QVariantList callsTo(const QString &name) const;
    Q_INVOKABLE int count(const QString &name) const;
    // Names of every call in order.
    Q_INVOKABLE QStringList names() const;
    Q_INVOKABLE void clearCalls();

private:
    QList<QPair<QString, QVariantList>> m_calls;
};

// A list model of QObjects under role 257 "modelData" that owns them.
class ObjectListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ObjectListModel(QObject *parent = nullptr);
    ~ObjectListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(QObject *item);
    void reset(const QList<QObject *> &items);
    QObject *at(int row) const;
    QObject *last() const;

private:
    QList<QObject *> m_items;
};

class AppRun : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appName MEMBER m_appName NOTIFY appNameChanged)
    Q_PROPERTY(QString appIcon MEMBER m_appIcon NOTIFY appIconChanged)
    Q_PROPERTY(int timeLength MEMBER m_timeLength NOTIFY timeLengthChanged)
public:
    AppRun(const QVariantMap &values, QObject *parent = nullptr);
    QString m_appName;
    QString m_appIcon;
    int m_timeLength = 0;
    void setTimeLength(int length);

Q_SIGNALS:
    void appNameChanged();
    void appIconChanged();
    void timeLengthChanged();
};

class TextLine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x MEMBER m_x CONSTANT)
    Q_PROPERTY(int y MEMBER m_y CONSTANT)
    Q_PROPERTY(int textWidth MEMBER m_textWidth CONSTANT)
    Q_PROPERTY(int textHeight MEMBER m_textHeight CONSTANT)
    Q_PROPERTY(QString text MEMBER m_text CONSTANT)
public:
    TextLine(const QVariantMap &values, QObject *parent = nullptr);
    int m_x, m_y, m_textWidth, m_textHeight;
    QString m_text;
};

// Days oldest first: role 257 "date", 258 "appModel".
class DayModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DayModel(QObject *parent = nullptr);
    ~DayModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void insertDay(int row, const QString &date, const QVariantList &runs);
    ObjectListModel *runs(int row) const;
    void clear();

private:
    struct Day
    {
        QString date;
        ObjectListModel *runs;
    };
    QList<Day> m_days;
};

class PreviewItemStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString videoPreviewImageSource READ videoPreviewImageSource NOTIFY videoPreviewImageSourceChanged)
    Q_PROPERTY(QString previewImageDate MEMBER m_previewImageDate NOTIFY previewImageDateChanged)
    Q_PROPERTY(QString previewImageTime MEMBER m_previewImageTime NOTIFY previewImageTimeChanged)
    Q_PROPERTY(QString previewAppIcon MEMBER m_previewAppIcon NOTIFY previewAppIconChanged)
    Q_PROPERTY(QString previewAppName MEMBER m_previewAppName NOTIFY previewAppNameChanged)
    Q_PROPERTY(QString curShowImageSource READ curShowImageSource NOTIFY curShowImageSourceChanged)
    Q_PROPERTY(QString curShowAppIcon MEMBER m_curShowAppIcon NOTIFY curShowAppIconChanged)
    Q_PROPERTY(QString curShowAppName MEMBER m_curShowAppName NOTIFY curShowAppNameChanged)
public:
    explicit PreviewItemStandIn(QObject *parent = nullptr);

    QString videoPreviewImageSource() const { return m_videoPreviewImageSource; }
    QString curShowImageSource() const { return m_curShowImageSource; }
    // As the real item: the two sources announce every write.
    void setPreview(const QString &source, const QString &date, const QString &time, const QString &name,
                    const QString &icon);
    void setCurShow(const QString &source, const QString &name, const QString &icon);
    void reset();

    QString m_videoPreviewImageSource, m_previewImageDate, m_previewImageTime, m_previewAppIcon, m_previewAppName;
    QString m_curShowImageSource, m_curShowAppIcon, m_curShowAppName;

Q_SIGNALS:
    void videoPreviewImageSourceChanged();
    void previewImageDateChanged();
    void previewImageTimeChanged();
    void previewAppIconChanged();
    void previewAppNameChanged();
    void curShowImageSourceChanged();
    void curShowAppIconChanged();
    void curShowAppNameChanged();
};

// What the provider serves: the hover image unless a test took it away,
// the large image at a size a test chooses.
struct ProviderState
{
    bool previewAvailable = true;
    bool previewNull = true;
    QSize curShowSize{1600, 900};
    // Lines of code the large image shows instead of its sentence, as a
    // terminal draws them (monospaced, dark on light).
    QStringList curShowCode;
    QStringList requested;
};

class ImageProviderStandIn : public QQuickImageProvider
{
public:
    explicit ImageProviderStandIn(ProviderState *state);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    ProviderState *m_state;
};

class TitleBarStandIn : public CallLog
{
    Q_OBJECT
    Q_PROPERTY(bool visibleAnswer MEMBER m_visibleAnswer)
    Q_PROPERTY(bool closeWindowMinimizeAnswer MEMBER m_closeWindowMinimize)
public:
    explicit TitleBarStandIn(QObject *parent = nullptr);
    Q_INVOKABLE void minimizeTheWindow();
    Q_INVOKABLE void hideTheWindow();
    Q_INVOKABLE void closeTheWindow();
    Q_INVOKABLE bool windowVisible();
    Q_INVOKABLE void setCloseWindowOption(bool isCloseWindowMinimize);
    Q_INVOKABLE bool isCloseWindowMinimize();
    bool m_visibleAnswer = true;
    bool m_closeWindowMinimize = true;
};

// One card of a result list: the item's roles, and the day it was taken
// on, from which a pin re-reads the day's row as the real facade does.
class SearchResultStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString videoPreviewImageSource MEMBER m_source CONSTANT)
    Q_PROPERTY(QString previewImageDate MEMBER m_date CONSTANT)
    Q_PROPERTY(QString previewImageTime MEMBER m_time CONSTANT)
    Q_PROPERTY(QString previewAppIcon MEMBER m_icon CONSTANT)
    Q_PROPERTY(QString previewAppName MEMBER m_name CONSTANT)
    Q_PROPERTY(int imageDateIndex MEMBER m_imageDateIndex NOTIFY imageDateIndexChanged)
    Q_PROPERTY(int frameLengthOfDay MEMBER m_frameLengthOfDay NOTIFY frameLengthOfDayChanged)
public:
    SearchResultStandIn(const QVariantMap &values, QObject *parent = nullptr);
    QString m_source, m_date, m_time, m_icon, m_name, m_day;
    int m_imageDateIndex = -1;
    int m_frameLengthOfDay = 0;

Q_SIGNALS:
    void imageDateIndexChanged();
    void frameLengthOfDayChanged();
};

class TrayIconStandIn : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void startMemory();
    void quitMemory();
    void openSettings();
};

class VideoInfoStandIn : public CallLog
{
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel *textMatchResultModel READ textMatchResultModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *imageMatchResultModel READ imageMatchResultModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *imageTextModel READ imageTextModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *dayAppModel READ dayAppModel NOTIFY dayAppModelChanged)
    // Answers a test may change.
    Q_PROPERTY(bool startBtnVisibleAnswer MEMBER m_startBtnVisible)
    Q_PROPERTY(int themeTypeAnswer MEMBER m_themeType)
    Q_PROPERTY(bool subsystemAvailableAnswer MEMBER m_subsystemAvailable)
    Q_PROPERTY(bool backInTimeOnStart MEMBER m_backInTimeOnStart)
    Q_PROPERTY(bool previewAvailable READ previewAvailable WRITE setPreviewAvailable)
    Q_PROPERTY(QSize curShowImageSize READ curShowImageSize WRITE setCurShowImageSize)
    Q_PROPERTY(QStringList curShowCode READ curShowCode WRITE setCurShowCode)
    // Lines the next region recognition returns ({x, y, textWidth, textHeight, text}).
    Q_PROPERTY(QVariantList recognitionLines MEMBER m_recognitionLines)
    // When set, a recognition stays pending until deliverRecognition() or
    // its cancellation.
    Q_PROPERTY(bool holdRecognition MEMBER m_holdRecognition)
    Q_PROPERTY(QStringList clipboard MEMBER m_clipboard)
    Q_PROPERTY(int maxOccupiedSpaceAnswer MEMBER m_maxOccupiedSpace)
    Q_PROPERTY(bool clearUserDataAnswer MEMBER m_clearUserDataAnswer)
public:
    VideoInfoStandIn(PreviewItemStandIn *preview, TitleBarStandIn *titleBar, ProviderState *provider,
                     QObject *parent = nullptr);

    QAbstractListModel *textMatchResultModel() { return &m_textMatch; }
    QAbstractListModel *imageMatchResultModel() { return &m_imageMatch; }
    QAbstractListModel *imageTextModel() { return &m_imageText; }
    QAbstractListModel *dayAppModel() { return &m_days; }
    bool previewAvailable() const { return m_provider->previewAvailable; }
    void setPreviewAvailable(bool available) { m_provider->previewAvailable = available; }
    QSize curShowImageSize() const { return m_provider->curShowSize; }
    void setCurShowImageSize(const QSize &size) { m_provider->curShowSize = size; }
    QStringList curShowCode() const { return m_provider->curShowCode; }
    void setCurShowCode(const QStringList &lines) { m_provider->curShowCode = lines; }
    // Where the large image's code lines have ink, in its pixels, as a
    // recognition finds them: {x, y, textWidth, textHeight, text}.
    Q_INVOKABLE QVariantList codeLineBoxes() const;

    // The QML's calls.
    Q_INVOKABLE void showPreDayAppData();
    Q_INVOKABLE void showPreviewImageItem(int dateIndex, int appIndex, int lengthOfApp, int imageId);
    Q_INVOKABLE void showPreviewImageItem(int dateIndex, int dayAppTimeAxisX, int imageId);
    Q_INVOKABLE void showCurShowImageItem(int dateIndex, int dayAppTimeAxisX, int imageId);
    Q_INVOKABLE void continueShowTextSearchResult(QString searchText);
    Q_INVOKABLE void continueShowImageSearchResult(QString searchText);
    Q_INVOKABLE void showTextSearchResult(QString searchText);
    Q_INVOKABLE void showImageSearchResult(QString searchText);
    Q_INVOKABLE void clearSearchTaskAndResult();
    Q_INVOKABLE void clearSearchTask();
    Q_INVOKABLE void pinSearchResultImage(int type, QString imageId);
    Q_INVOKABLE void recognizingTextInImage(int type, QString imageId, float startx, float starty, float endx,
                                            float endy, QString taskID);
    Q_INVOKABLE void cancelRecognizeTextInImage(QString taskID);
    Q_INVOKABLE void clearRecognizingTextResult();
    Q_INVOKABLE bool clearUserData(int timeRange);
    Q_INVOKABLE void startMemory();
    Q_INVOKABLE bool isPreviewImgEmpty();
    Q_INVOKABLE void setClipBoardText(QList<QString> allText);
    Q_INVOKABLE bool startBtnVisible();
    Q_INVOKABLE int getMaxOccupiedSpace();
    Q_INVOKABLE void setMaxOccupiedSpace(int maxSize);
    Q_INVOKABLE void showGuide();
    Q_INVOKABLE QString getLumentracVersion();
    Q_INVOKABLE int getThemeType();
    Q_INVOKABLE void deleteHistory();
    Q_INVOKABLE void adjustSystemTime();
    Q_INVOKABLE bool isSubsystemAvailable();
    Q_INVOKABLE void openSubsystemInstallPage();

    // Test controls.
    Q_INVOKABLE void reset();
    // Appends a day; runs are {appName, appIcon, timeLength}.
    Q_INVOKABLE void addDay(const QString &date, const QVariantList &runs);
    // Inserts an older day at the front.
    Q_INVOKABLE void addOlderDay(const QString &date, const QVariantList &runs);
    // A recorded day older than the loaded ones: showPreDayAppData loads
    // such days at the front, the newest first, one per call.
    Q_INVOKABLE void addDayToLoad(const QString &date, const QVariantList &runs);
    // Widens the newest day's last run, as recording does.
    Q_INVOKABLE void growLastRun(int timeLength);
    Q_INVOKABLE void deliverRecognition();
    // Appends cards to the text (type 2) or image (type 3) result model;
    // each is {source, date, time, icon, name, day, imageDateIndex,
    // frameLengthOfDay}, `day` naming the timeline day it was taken on.
    Q_INVOKABLE void addSearchResults(int type, const QVariantList &items);
    Q_INVOKABLE int searchResultCount(int type) const;
    // Where the preview and large-image requests pointed, in request order.
    Q_INVOKABLE QStringList requestedImages() const;
    Q_INVOKABLE QString lastTaskId() const { return m_pendingTask; }

Q_SIGNALS:
    void textMatchResultModelChanged();
    void imageMatchResultModelChanged();
    void imageSearchResultIsEmpty();
    void textSearchResultIsEmpty();
    void videoPreviewImageSourceChanged();
    void startMemoryScreen();
    void screenshotOCRTextDataReady();
    void dayAppModelChanged();
    void maxOccupiedSpaceChanged(int maxSize);
    void quitLumentrac();
    void themeChanged();
    void backInTimeDetected();
    void deleteHistoryAndReMemory();
    void calledAdjustSystemTime();
    // Emitted while a recognition waits for its result, as the real one
    // runs a nested event loop then: the test acts there.
    void recognitionWaiting(QString taskID);

private:
    QString runName(int day, int run) const;
    void finishRecognition(bool cancelled);

    PreviewItemStandIn *m_preview;
    TitleBarStandIn *m_titleBar;
    ProviderState *m_provider;
    ObjectListModel m_textMatch;
    ObjectListModel m_imageMatch;
    ObjectListModel m_imageText;
    DayModel m_days;
    QList<QPair<QString, QVariantList>> m_daysToLoad;
    bool m_startBtnVisible = false;
    int m_themeType = 2;
    bool m_subsystemAvailable = true;
    bool m_backInTimeOnStart = false;
    bool m_holdRecognition = false;
    bool m_recognitionPending = false;
    QVariantList m_recognitionLines;
    QStringList m_clipboard;
    QString m_pendingTask;
    int m_maxOccupiedSpace = 10;
    bool m_clearUserDataAnswer = true;
};

class QQmlEngine;

// The four context objects and the image provider, as the program gives
// them to the window's document.
class QmlStandIns
{
public:
    QmlStandIns();
    // Adds the style module's import path, the provider and the context
    // objects; the engine owns its provider, the stand-ins outlive it.
    void install(QQmlEngine *engine);

    ProviderState providerState;
    PreviewItemStandIn preview;
    TitleBarStandIn titleBar;
    TrayIconStandIn tray;
    VideoInfoStandIn videoInfo;
};
