#pragma once

#include <QObject>
#include <QString>

class DateTimeFormatter;

// One frame as the QML shows it: the hover preview and the large image of
// the timeline (the context object), or one search result (a model row).
// Dates and times are kept as they arrive ("yyyy/MM/dd", "HH:mm:ss") and
// formatted on every read, so a change of the desktop's clock format only
// needs the change signals.
class VideoPreviewItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString videoPreviewImageSource READ videoPreviewImageSource WRITE setVideoPreviewImageSource NOTIFY videoPreviewImageSourceChanged)
    Q_PROPERTY(QString previewImageDate READ previewImageDate WRITE setPreviewImageDate NOTIFY previewImageDateChanged)
    Q_PROPERTY(QString previewImageTime READ previewImageTime WRITE setPreviewImageTime NOTIFY previewImageTimeChanged)
    Q_PROPERTY(QString previewAppIcon READ previewAppIcon WRITE setPreviewAppIcon NOTIFY previewAppIconChanged)
    Q_PROPERTY(QString previewAppName READ previewAppName WRITE setPreviewAppName NOTIFY previewAppNameChanged)
    Q_PROPERTY(QString curShowImageSource READ curShowImageSource WRITE setCurShowImageSource NOTIFY curShowImageSourceChanged)
    Q_PROPERTY(QString curShowAppIcon READ curShowAppIcon WRITE setCurShowAppIcon NOTIFY curShowAppIconChanged)
    Q_PROPERTY(QString curShowAppName READ curShowAppName WRITE setCurShowAppName NOTIFY curShowAppNameChanged)
    Q_PROPERTY(int frameLengthOfDay READ frameLengthOfDay WRITE setFrameLengthOfDay NOTIFY frameLengthOfDayChanged)
    Q_PROPERTY(int imageDateIndex READ imageDateIndex WRITE setImageDateIndex NOTIFY imageDateIndexChanged)
public:
    explicit VideoPreviewItem(QObject *parent = nullptr);

    QString videoPreviewImageSource() const;
    QString previewImageDate() const;
    QString previewImageTime() const;
    QString previewAppIcon() const;
    QString previewAppName() const;
    QString curShowImageSource() const;
    QString curShowAppIcon() const;
    QString curShowAppName() const;
    int frameLengthOfDay() const;
    int imageDateIndex() const;

    // These four announce every call, so the QML reloads an image or
    // re-reads a text even for the same value.
    void setVideoPreviewImageSource(const QString &source);
    void setPreviewImageDate(const QString &date);
    void setPreviewImageTime(const QString &time);
    void setCurShowImageSource(const QString &source);

    void setPreviewAppIcon(const QString &icon);
    void setPreviewAppName(const QString &name);
    void setCurShowAppIcon(const QString &icon);
    void setCurShowAppName(const QString &name);
    void setFrameLengthOfDay(int length);
    void setImageDateIndex(int index);

Q_SIGNALS:
    void videoPreviewImageSourceChanged();
    void previewImageDateChanged();
    void previewImageTimeChanged();
    void previewAppNameChanged();
    void previewAppIconChanged();
    void curShowImageSourceChanged();
    void curShowAppIconChanged();
    void curShowAppNameChanged();
    void frameLengthOfDayChanged();
    void imageDateIndexChanged();

private:
    QString m_videoPreviewImageSource;
    QString m_previewImageDate;
    QString m_previewImageTime;
    QString m_previewAppIcon;
    QString m_previewAppName;
    QString m_curShowImageSource;
    QString m_curShowAppIcon;
    QString m_curShowAppName;
    int m_frameLengthOfDay = 0;
    int m_imageDateIndex = 0;
    DateTimeFormatter *m_dateTimeFormatter;
};
