#include "appmodel.h"

#include "appitem.h"

#include <QQmlEngine>

AppModel::AppModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

AppModel::~AppModel()
{
    qDeleteAll(m_appItems);
}

int AppModel::rowCount(const QModelIndex &parent) const
{
    // A list: no row has children.
    return parent.isValid() ? 0 : m_appItems.size();
}

QVariant AppModel::data(const QModelIndex &index, int role) const
{
    Q_UNUSED(role)
    if (!index.isValid() || index.model() != this || index.row() >= m_appItems.size())
        return QVariant();
    return QVariant::fromValue(m_appItems.at(index.row()));
}

QHash<int, QByteArray> AppModel::roleNames() const
{
    return {{ModelDataRole, QByteArrayLiteral("modelData")}};
}

void AppModel::addAppItem(AppItem *item)
{
    // The timeline reads items through data(); an object without a parent
    // returned to QML that way would otherwise be the QML engine's to delete.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    const int row = m_appItems.size();
    beginInsertRows(QModelIndex(), row, row);
    m_appItems.append(item);
    endInsertRows();
}

void AppModel::updateLastAppItemLength(int length)
{
    if (!m_appItems.isEmpty())
        m_appItems.last()->setTimeLength(length);
}

void AppModel::clearAppModel()
{
    if (m_appItems.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_appItems.size() - 1);
    const QList<AppItem *> removed = m_appItems;
    m_appItems.clear();
    endRemoveRows();
    // Delegates may still read their items while the removal is announced.
    qDeleteAll(removed);
}
