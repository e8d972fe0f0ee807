#pragma once

#include "sharedtypes.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QString>

class AppModel;
class DateTimeFormatter;

// The timeline's days, oldest first: each row gives the day's display date
// ("date") and its segments as a nested AppModel ("appModel"). Days are keyed
// "yyyy/MM/dd". Owns its AppModels.
class DayAppModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum DayAppRoles {
        DateRole = Qt::UserRole + 1,
        AppModelRole,
    };
    Q_ENUM(DayAppRoles)

    explicit DayAppModel(QObject *parent = nullptr);
    ~DayAppModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void insertDayAppModel(int index, const QString &date, const QList<AppItemInfo> &appItemList);
    void addDayAppModel(const QString &date, const QList<AppItemInfo> &appItemList);
    void updateModelAddAppItem(const QString &date, AppItemInfo info);
    void updateModelLastAppItemLength(const QString &date, int length);
    void clearDayAppModel();

private:
    static AppModel *buildAppModel(const QList<AppItemInfo> &appItemList);
    void insertRow(int row, const QString &date, AppModel *appModel);
    void announceAllRowsChanged();

    QList<QString> dates;
    QMap<QString, AppModel *> appModelMap;
    DateTimeFormatter *dateTimeFormatter;
};
