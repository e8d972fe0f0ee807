#include "appitem.h"

AppItem::AppItem(QObject *parent)
    : QObject(parent)
{
}

QString AppItem::appName() const
{
    return m_appName;
}

QString AppItem::appIcon() const
{
    return m_appIcon;
}

int AppItem::timeLength() const
{
    return m_timeLength;
}

void AppItem::setAppName(const QString &appName)
{
    if (m_appName == appName)
        return;
    m_appName = appName;
    Q_EMIT appNameChanged();
}

void AppItem::setAppIcon(const QString &appIcon)
{
    if (m_appIcon == appIcon)
        return;
    m_appIcon = appIcon;
    Q_EMIT appIconChanged();
}

void AppItem::setTimeLength(int timeLength)
{
    if (m_timeLength == timeLength)
        return;
    m_timeLength = timeLength;
    Q_EMIT timeLengthChanged();
}
