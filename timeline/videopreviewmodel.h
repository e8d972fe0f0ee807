#pragma once

#include "sharedtypes.h"

#include <QAbstractListModel>
#include <QList>

class VideoPreviewItem;

// Search results in the order they arrived; every row is its
// VideoPreviewItem under the role "modelData". Owns its items.
class VideoPreviewModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum PreviewRoles {
        ModelDataRole = Qt::UserRole + 1,
    };
    Q_ENUM(PreviewRoles)

    explicit VideoPreviewModel(QObject *parent = nullptr);
    ~VideoPreviewModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addItem(const VideoPreviewImageItem &item);
    void resetVideoPreviewModel(const QList<VideoPreviewImageItem> &items);
    void clearVideoPreviewModel();
    // Lets every row re-read its time text, after the clock format changed.
    void resetTimeFormat();

private:
    static VideoPreviewItem *buildItem(const VideoPreviewImageItem &item);

    QList<VideoPreviewItem *> m_items;
};
