#pragma once

#include <QObject>
#include <QString>

// One application segment of a day on the timeline.
class AppItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY appNameChanged)
    Q_PROPERTY(QString appIcon READ appIcon WRITE setAppIcon NOTIFY appIconChanged)
    Q_PROPERTY(int timeLength READ timeLength WRITE setTimeLength NOTIFY timeLengthChanged)
public:
    explicit AppItem(QObject *parent = nullptr);

    QString appName() const;
    QString appIcon() const;
    // Width in pixels: 8 per frame.
    int timeLength() const;

    void setAppName(const QString &appName);
    // A theme icon name or a "file://" URL.
    void setAppIcon(const QString &appIcon);
    void setTimeLength(int timeLength);

Q_SIGNALS:
    void appNameChanged();
    void appIconChanged();
    void timeLengthChanged();

private:
    QString m_appName;
    QString m_appIcon;
    int m_timeLength = 0;
};
