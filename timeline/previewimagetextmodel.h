#pragma once

#include "sharedtypes.h"

#include <QAbstractListModel>
#include <QList>
#include <QVector>

class PreviewImageTextItem;

// The recognised lines of a region, in the order recognition gave them;
// every row is its PreviewImageTextItem under the role "modelData". Owns
// its items.
class PreviewImageTextModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum TextRoles {
        ModelDataRole = Qt::UserRole + 1,
    };
    Q_ENUM(TextRoles)

    explicit PreviewImageTextModel(QObject *parent = nullptr);
    ~PreviewImageTextModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void resetPreviewImageTextModel(const QVector<OCRTextData> &ocrTextDatas);
    void clearPreviewImageTextModel();

private:
    QList<PreviewImageTextItem *> m_items;
};
