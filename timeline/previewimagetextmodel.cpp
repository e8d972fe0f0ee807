#include "previewimagetextmodel.h"

#include "previewimagetextitem.h"

#include <QDebug>

PreviewImageTextModel::PreviewImageTextModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

PreviewImageTextModel::~PreviewImageTextModel()
{
    qDeleteAll(m_items);
}

int PreviewImageTextModel::rowCount(const QModelIndex &parent) const
{
    // A list: no row has children.
    return parent.isValid() ? 0 : m_items.size();
}

QVariant PreviewImageTextModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_items.size() || role != ModelDataRole)
        return QVariant();
    return QVariant::fromValue(m_items.at(index.row()));
}

QHash<int, QByteArray> PreviewImageTextModel::roleNames() const
{
    return {{ModelDataRole, QByteArrayLiteral("modelData")}};
}

void PreviewImageTextModel::resetPreviewImageTextModel(const QVector<OCRTextData> &ocrTextDatas)
{
    clearPreviewImageTextModel();
    if (ocrTextDatas.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, ocrTextDatas.size() - 1);
    for (const OCRTextData &line : ocrTextDatas) {
        // Edges, width and height are truncated each on its own, toward zero.
        const QRectF box = line.cornerPoints.boundingRect();
        auto *item = new PreviewImageTextItem;
        item->setX(int(box.left()));
        item->setY(int(box.top()));
        item->setText(line.text);
        item->setTextWidth(int(box.width()));
        item->setTextHeight(int(box.height()));
        qDebug() << " text  " << item->x() << "  " << item->y() << "  " << item->textWidth() << "  "
                 << item->textHeight() << "  " << line.text;
        m_items.append(item);
    }
    endInsertRows();
}

void PreviewImageTextModel::clearPreviewImageTextModel()
{
    if (m_items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    const QList<PreviewImageTextItem *> removed = m_items;
    m_items.clear();
    endRemoveRows();
    // Delegates may still read their items while the removal is announced.
    qDeleteAll(removed);
}
