#include "videopreviewitem.h"

#include "datetimeformatter.h"

#include <QDebug>

VideoPreviewItem::VideoPreviewItem(QObject *parent)
    : QObject(parent)
    , m_dateTimeFormatter(DateTimeFormatter::getInstance())
{
}

QString VideoPreviewItem::videoPreviewImageSource() const
{
    return m_videoPreviewImageSource;
}

QString VideoPreviewItem::previewImageDate() const
{
    if (!m_dateTimeFormatter) {
        qWarning() << "previewImageDate" << "Failed to get DateTimeFormatter instance!";
        return m_previewImageDate;
    }
    return m_dateTimeFormatter->getFormatDateString(m_previewImageDate);
}

QString VideoPreviewItem::previewImageTime() const
{
    if (!m_dateTimeFormatter) {
        qWarning() << "previewImageTime" << "Failed to get DateTimeFormatter instance!";
        return m_previewImageTime;
    }
    return m_dateTimeFormatter->getFormatTimeString(m_previewImageTime);
}

QString VideoPreviewItem::previewAppIcon() const
{
    return m_previewAppIcon;
}

QString VideoPreviewItem::previewAppName() const
{
    return m_previewAppName;
}

QString VideoPreviewItem::curShowImageSource() const
{
    return m_curShowImageSource;
}

QString VideoPreviewItem::curShowAppIcon() const
{
    return m_curShowAppIcon;
}

QString VideoPreviewItem::curShowAppName() const
{
    return m_curShowAppName;
}

int VideoPreviewItem::frameLengthOfDay() const
{
    return m_frameLengthOfDay;
}

int VideoPreviewItem::imageDateIndex() const
{
    return m_imageDateIndex;
}

void VideoPreviewItem::setVideoPreviewImageSource(const QString &source)
{
    m_videoPreviewImageSource = source;
    Q_EMIT videoPreviewImageSourceChanged();
}

void VideoPreviewItem::setPreviewImageDate(const QString &date)
{
    m_previewImageDate = date;
    Q_EMIT previewImageDateChanged();
}

void VideoPreviewItem::setPreviewImageTime(const QString &time)
{
    m_previewImageTime = time;
    Q_EMIT previewImageTimeChanged();
}

void VideoPreviewItem::setCurShowImageSource(const QString &source)
{
    m_curShowImageSource = source;
    Q_EMIT curShowImageSourceChanged();
}

namespace {

template<typename T, typename Signal>
void storeIfChanged(VideoPreviewItem *item, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(item->*signal)();
}

} // namespace

void VideoPreviewItem::setPreviewAppIcon(const QString &icon)
{
    storeIfChanged(this, m_previewAppIcon, icon, &VideoPreviewItem::previewAppIconChanged);
}

void VideoPreviewItem::setPreviewAppName(const QString &name)
{
    storeIfChanged(this, m_previewAppName, name, &VideoPreviewItem::previewAppNameChanged);
}

void VideoPreviewItem::setCurShowAppIcon(const QString &icon)
{
    storeIfChanged(this, m_curShowAppIcon, icon, &VideoPreviewItem::curShowAppIconChanged);
}

void VideoPreviewItem::setCurShowAppName(const QString &name)
{
    storeIfChanged(this, m_curShowAppName, name, &VideoPreviewItem::curShowAppNameChanged);
}

void VideoPreviewItem::setFrameLengthOfDay(int length)
{
    storeIfChanged(this, m_frameLengthOfDay, length, &VideoPreviewItem::frameLengthOfDayChanged);
}

void VideoPreviewItem::setImageDateIndex(int index)
{
    storeIfChanged(this, m_imageDateIndex, index, &VideoPreviewItem::imageDateIndexChanged);
}
