#pragma once

#include "ocrmodule.h"
#include "sharedtypes.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVector>

class ScreenHistorySource;

// The data behind the timeline: every loaded day's application segments
// (the day map, keyed "yyyy-MM-dd"), the geometry between strip positions
// and frames, the hover and large images, today's growing strip, region
// OCR and history deletion. Lives on the GUI thread; the search workers
// read the day map and the icon cache from their own thread.
class VideoReader : public QObject
{
    Q_OBJECT
public:
    explicit VideoReader(ScreenHistorySource *dataHandler, QObject *parent = nullptr);
    ~VideoReader() override;

    QString getStartDate();
    QString getEndDate();
    // Both of the above from one look at the history; either pointer may be
    // null.
    void getStartAndEndDate(QString *start, QString *end);

    QList<AppItemInfo> getDayAppInfo(const QString &day);
    int getDayAppWidth(const QList<AppItemInfo> &appItems);

    QString getAppName(const QString &desktopFile);
    // GUI thread: the icon theme name, a "file://" URL, or
    // "application-x-desktop". Other threads must not touch the icon theme:
    // they get the icon that the GUI thread found for the desktop file when
    // it loaded the timeline, or else the unresolved icon, which the GUI
    // thread passes through resolveAppIcon before showing it.
    QString getAppIconName(const QString &desktopFile);
    // GUI thread only: the final form of an icon that getAppIconName gave
    // on another thread (unchanged for one it gave on the GUI thread).
    static QString resolveAppIcon(const QString &icon);

    // The tracker's announcements, delivered by the controller.
    void addNewAppData(QString desktopFile);
    void updateFrameNumberOfDay(unsigned int frameNumber);

    VideoPreviewImageItem getVideoPreviewImgItem(int dateIndex, int appIndex, int lengthOfApp, int imageId);
    VideoPreviewImageItem getVideoPreviewImgItem(int dateIndex, int dayAppTimeAxisX, int imageId);
    VideoPreviewImageItem getCurShowImageSource(int dateIndex, int dayAppTimeAxisX, int imageId);

    // May be called from a search worker.
    int getLengthByDayFrameNumber(const QString &day, int frameNumber);
    int getImageDateIndex(const QString &day);

    QImage getPreviewImage();
    QImage getCurShowImage();

    QString getStringDate(qint64 seconds);
    QString getStringTime(qint64 seconds);

    void requestOcrResult(const OCRTask &task);
    void cancelRecognizeTextInImage(const QString &taskID);

    bool clearUserData(int timeRange);
    // After a successful deletion: no image of the deleted history may stay
    // on show, not even for a position that shows no frame.
    void resetShownImages();

    // Searches. Every search has a generation; a worker stores its lists and
    // images and hands items over only while its generation is current, so
    // a worker that was given up can never mix old results into a new search.
    // GUI thread: starts a new generation and forgets the lists and images
    // of all earlier ones (a pinned image stays).
    int beginSearchGeneration();
    int currentSearchGeneration();
    // GUI thread: forgets every result, image and pin of every generation.
    void clearSearchResults();

    // Search worker: stores the keyword's list for `generation` (when still
    // current) and returns its length.
    int getTextSearchResultCount(const QString &keyword, int generation);
    int getImageSearchResultCount(const QString &keyword, int generation);
    // Search worker: one page of the stored list from `start` (36 items for
    // a fresh list, 12 for each later page), one signal per item.
    void getTextSearchResult(int start, int generation);
    void getImageSearchResult(int start, int generation);
    // The position after the last item handed over; a continuation starts here.
    int nextTextSearchPosition();
    int nextImageSearchPosition();

    // GUI thread: a loaded result's image by its id (without the provider's
    // prefix); a null image with a warning for an id that is not held.
    QImage getTextSearchResultImage(const QString &id);
    QImage getImageSearchResultImage(const QString &id);
    // GUI thread: decodes the full frame of an opened result (type 2 text,
    // 3 image) for the large image and region recognition, keeps it beyond
    // its generation, until the next pin, and gives its stored row. While
    // pinned, the id serves that frame instead of the card's image. False
    // when the id names no held image of that type.
    bool pinSearchResultImage(int type, const QString &id, ScreenShotData *row);
    // The size a result card shows its image at: loaded results keep their
    // frame scaled down to fit it. An empty size keeps frames as decoded.
    void setSearchImageSize(const QSize &size);

    // The generation an id of a search image carries; -1 for any other id.
    static int generationOfSearchImageId(const QString &id);

Q_SIGNALS:
    void screenshotOCRTextDataReady(QVector<OCRTextData> ocrTextDatas);
    void resetTextSearchModel(VideoPreviewImageItem ocrTextDatas);
    void resetImageSearchModel(VideoPreviewImageItem imageDatas);
    void updateAppLength(int length);
    void addAppItem(AppItemInfo appItemInfo);
    void addDayAppItem(AppItemInfo appItemInfo);

private:
    // The day at a date index and a copy of its segments; false when the
    // index names no loaded day.
    bool dayAt(int dateIndex, QString *day, QList<AppItemInfo> *segments);
    VideoPreviewImageItem frameItem(const QString &day, int frame, const QString &imageSource, QImage *image);
    AppItemInfo appItemOf(const QString &desktopFile, int timeLength);
    // A file icon as its URL and the menu icon under its current name; no
    // theme lookup, so any thread may call it.
    static QString unresolvedAppIcon(const QString &icon);
    bool onGuiThread() const;

    // The parts of a search image id, "textsearch12g3"; false for any other
    // id. A part too large for an int is -1.
    struct SearchImageId
    {
        QString prefix;
        int position = -1;
        int generation = -1;
    };
    static bool parseSearchImageId(const QString &id, SearchImageId *parsed);

    enum class SearchList { Text, Image };
    int storeSearchResults(SearchList list, const QVector<ScreenShotData> &results, int generation);
    void loadSearchPage(SearchList list, int start, int generation);
    QImage searchResultImage(SearchList list, const QString &id);

    QMap<QString, QList<AppItemInfo>> dayAppInfoMap;
    QImage previewImage;
    QImage curShowImage;
    QMap<QString, QImage> textSearchResultImages;
    QMap<QString, QImage> imageSearchResultImages;
    ScreenHistorySource *dataHandler;
    OcrModule ocrModule;
    // Takes the place of a flipping id suffix: ids carry the generation, so
    // an id is never reused for another frame.
    int searchGeneration;
    QVector<ScreenShotData> textSearchResults;
    QVector<ScreenShotData> imageSearchResults;
    int frameWidth;
    int appSpacing;
    QString localizedNameKey;
    QString iconKey;
    QString nameKey;
    VideoPreviewImageItem curShowImageItem;
    int textNextPosition = 0;
    int imageNextPosition = 0;
    // The image of the result that was opened last, with its id and row.
    QString pinnedImageId;
    QImage pinnedImage;
    ScreenShotData pinnedRow;
    QSize searchImageSize;
    // Desktop file -> icon as the GUI thread resolved it.
    QHash<QString, QString> appIconCache;
    // Guards dayAppInfoMap, the search lists, positions, images, pin,
    // generation and image size, and appIconCache; never held across a call into another component, a
    // signal or a wait.
    QMutex dataMutex;
};
