#include "videopreviewmodel.h"

#include "videopreviewitem.h"

VideoPreviewModel::VideoPreviewModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

VideoPreviewModel::~VideoPreviewModel()
{
    qDeleteAll(m_items);
}

int VideoPreviewModel::rowCount(const QModelIndex &parent) const
{
    // A list: no row has children.
    return parent.isValid() ? 0 : m_items.size();
}

QVariant VideoPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_items.size() || role != ModelDataRole)
        return QVariant();
    return QVariant::fromValue(m_items.at(index.row()));
}

QHash<int, QByteArray> VideoPreviewModel::roleNames() const
{
    return {{ModelDataRole, QByteArrayLiteral("modelData")}};
}

VideoPreviewItem *VideoPreviewModel::buildItem(const VideoPreviewImageItem &item)
{
    auto *row = new VideoPreviewItem;
    row->setVideoPreviewImageSource(item.imageSource);
    row->setPreviewImageDate(item.date);
    row->setPreviewImageTime(item.time);
    row->setPreviewAppName(item.appName);
    row->setPreviewAppIcon(item.appIcon);
    row->setFrameLengthOfDay(item.frameLengthOfDay);
    row->setImageDateIndex(item.imageDateIndex);
    return row;
}

void VideoPreviewModel::addItem(const VideoPreviewImageItem &item)
{
    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(buildItem(item));
    endInsertRows();
}

void VideoPreviewModel::resetVideoPreviewModel(const QList<VideoPreviewImageItem> &items)
{
    clearVideoPreviewModel();
    if (items.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, items.size() - 1);
    for (const VideoPreviewImageItem &item : items)
        m_items.append(buildItem(item));
    endInsertRows();
}

void VideoPreviewModel::clearVideoPreviewModel()
{
    if (m_items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    const QList<VideoPreviewItem *> removed = m_items;
    m_items.clear();
    endRemoveRows();
    // Delegates may still read their items while the removal is announced.
    qDeleteAll(removed);
}

void VideoPreviewModel::resetTimeFormat()
{
    for (VideoPreviewItem *item : qAsConst(m_items))
        Q_EMIT item->previewImageTimeChanged();
}
