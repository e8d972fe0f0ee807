#pragma once

#include "dayappmodel.h"
#include "previewimagetextmodel.h"
#include "regioncrop.h"
#include "sharedtypes.h"
#include "videopreviewmodel.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ConfigManager;
class DateTimeFormatter;
class QGSettings;
class QThread;
class VideoImageProvider;
class VideoPreviewItem;
class VideoReader;

// What the QML reaches of the timeline and the search ("VideoInfo"): the day
// model and the result models it binds to, hover and large images, text and
// image searches on worker threads, region recognition, deletion of the
// history, settings, and a few desktop actions. GUI thread; only the search
// workers run elsewhere.
class VideoInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel *textMatchResultModel READ getTextMatchResultModel NOTIFY textMatchResultModelChanged)
    Q_PROPERTY(QAbstractListModel *imageMatchResultModel READ getImageMatchResultModel NOTIFY imageMatchResultModelChanged)
    Q_PROPERTY(QAbstractListModel *imageTextModel READ getImageTextModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *dayAppModel READ getDayAppModel NOTIFY dayAppModelChanged)
public:
    VideoInfo(VideoImageProvider *provider, VideoReader *reader, VideoPreviewItem *item, ConfigManager *config,
              QObject *parent = nullptr);
    ~VideoInfo() override;

    QAbstractListModel *getTextMatchResultModel();
    QAbstractListModel *getImageMatchResultModel();
    QAbstractListModel *getImageTextModel();
    QAbstractListModel *getDayAppModel();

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
    // Called when a result card is opened (type 2 text, 3 image; imageId is
    // the card's image source): its image stays for region recognition and
    // the provider until the next pin, older days are loaded down to the
    // card's day, and the card's day index and strip position are read
    // again, since loading older days shifts them.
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

    // Stops every search worker and waits for it; the controller calls it
    // before it destroys what the workers read.
    void deleteSearchThread();
    void clearSearchResult();
    void setTextMatchResultModel(const QList<VideoPreviewImageItem> &items);
    void setImageMatchResultModel(const QList<VideoPreviewImageItem> &items);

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

private:
    enum class SearchTab { Text, Image };
    // A worker body waiting for its turn: a new search's counts and first
    // page, or a further page that must follow the counts it reads.
    struct SearchWork
    {
        bool newSearch = false;
        int generation = 0;
        std::function<void(std::atomic<bool> *counting)> body;
    };

    void saveStartAndEndDate();
    void initSignals();
    void initGsettings();
    QImage getOcrImage(int type, QString imageId);
    void setPreviewImageTextModel(const QVector<OCRTextData> &ocrTextDatas);
    void showPreview(const VideoPreviewImageItem &item);

    void startSearch(SearchTab tab, const QString &searchText);
    void continueSearch(SearchTab tab, const QString &searchText);
    // Gives up the current search without waiting for its worker; its
    // generation is stale, so nothing of it is shown.
    void abandonSearch();
    // Ends the current worker's page loads; one still counting for the
    // current search is left to finish its counts.
    void stopLoading();
    void reapFinishedWorkers();
    void runPendingSearchWork();
    void startWorker(const SearchWork &work);
    void emitEmptyIfCurrent(SearchTab tab, int generation);
    void appendSearchItem(SearchTab tab, VideoPreviewImageItem item);
    void reloadTimeline();

    QThread *searchThread;
    VideoReader *videoReader;
    VideoPreviewItem *videoPreviewItem;
    VideoPreviewModel textMatchResultModel;
    VideoPreviewModel imageMatchResultModel;
    PreviewImageTextModel imageTextModel;
    // Where the region being recognised lies in what was read.
    RegionRead regionRead;
    VideoImageProvider *imageProvider;
    ConfigManager *configManager;
    DayAppModel dayAppModel;
    QString startDate;
    QString endDate;
    int screenWidth;
    DateTimeFormatter *dateTimeFormatter;
    QGSettings *styleSettings;
    // An older desktop's style schema may lack the key.
    bool hasStyleNameKey = false;

    // Whether searchThread is still inside its two count queries.
    std::shared_ptr<std::atomic<bool>> searchThreadCounting;
    int searchThreadGeneration = 0;
    // A worker given up by a new search; at most one exists.
    QThread *abandonedSearchThread = nullptr;
    QList<SearchWork> pendingSearchWork;
    std::optional<QString> lumentracVersion;
};
