#pragma once

#include <QAbstractListModel>
#include <QList>

class AppItem;

// One day's application segments, oldest first; every row is its AppItem
// under the role "modelData". Owns its items.
class AppModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum AppRoles {
        ModelDataRole = Qt::UserRole + 1,
    };
    Q_ENUM(AppRoles)

    explicit AppModel(QObject *parent = nullptr);
    ~AppModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes ownership.
    void addAppItem(AppItem *item);
    void updateLastAppItemLength(int length);
    void clearAppModel();

private:
    QList<AppItem *> m_appItems;
};
