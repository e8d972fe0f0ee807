#pragma once

#include "screenhistorysource.h"
#include "sharedtypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class DataEncryptor;
class DatabaseManager;
class ScreenHistoryTracker;

// The one way from the timeline, the search workers and the controller to
// the recorded history: frame-index queries, frame images, deletion, the
// storage limit (whole days, oldest first) and the clock check against the
// newest stored frame. Holds no lock: the tracker's lookup and the frame
// index serialise themselves.
class DataHandler : public QObject, public ScreenHistorySource
{
    Q_OBJECT

public:
    explicit DataHandler(ScreenHistoryTracker &tracker, QObject *parent = nullptr);
    ~DataHandler() override;

    QVector<ScreenShotData> getOcrScreenShotData(const SearchQuery &query) const override;
    QVector<ScreenShotData> getVisualScreenShotData(const SearchQuery &query) const override;
    QImage getScreenShotImageFromVideo(const QString &videoName, uint frameIndexOfVideo) override;
    bool deleteUserData(TimeRange range) override;
    bool backInTimeDetected();
    bool isStorageOverLimit() const;
    static bool isValidDayFormat(const QString &day);
    QList<ActiveAppInfo> getAppListOfDay(const QString &day) override;
    bool deleteDataAtDate(const QString &day);
    QStringList getFirstAndLastDay() override;
    bool freeSomeSpace();
    void adjustLumentracStorage();
    DayFrameImage getScreenShotImageOfDay(const QString &day, uint frameIndexOfDay) override;

signals:
    void todayFrameNumberChanged(uint frameNumber);
    void activeAppChanged(QString appDesktopEntry);

public slots:
    void setScreenshotStorageSize(qulonglong size);

private:
    ScreenHistoryTracker &screenHistoryTracker;
    DatabaseManager *databaseManager;
    qulonglong screenshotStorageSize = 0;
    DataEncryptor *dataEncryptor;
};
