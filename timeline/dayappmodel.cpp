#include "dayappmodel.h"

#include "appitem.h"
#include "appmodel.h"
#include "datetimeformatter.h"

#include <QDebug>

#include <algorithm>

namespace {

AppItem *buildAppItem(const AppItemInfo &info)
{
    auto *item = new AppItem;
    item->setAppName(info.appName);
    item->setAppIcon(info.appIcon);
    item->setTimeLength(info.timeLength);
    return item;
}

void fillAppModel(AppModel *appModel, const QList<AppItemInfo> &appItemList)
{
    for (const AppItemInfo &info : appItemList)
        appModel->addAppItem(buildAppItem(info));
}

} // namespace

DayAppModel::DayAppModel(QObject *parent)
    : QAbstractListModel(parent)
    , dateTimeFormatter(DateTimeFormatter::getInstance())
{
}

DayAppModel::~DayAppModel()
{
    qDeleteAll(appModelMap);
}

int DayAppModel::rowCount(const QModelIndex &parent) const
{
    // A list: no row has children.
    return parent.isValid() ? 0 : appModelMap.size();
}

QVariant DayAppModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= appModelMap.size()
        || index.row() >= dates.size()) {
        qWarning() << "Invalid index in DayAppModel::data!";
        return QVariant();
    }
    const QString &date = dates.at(index.row());
    AppModel *appModel = appModelMap.value(date);
    if (!appModel) {
        qWarning() << "Date not found in appModelMap!";
        return QVariant();
    }
    switch (role) {
    case DateRole:
        if (!dateTimeFormatter) {
            qWarning() << "data" << "Failed to get DateTimeFormatter instance!";
            return date;
        }
        return dateTimeFormatter->getFormatDateString(date);
    case AppModelRole:
        return QVariant::fromValue(appModel);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> DayAppModel::roleNames() const
{
    return {{DateRole, QByteArrayLiteral("date")}, {AppModelRole, QByteArrayLiteral("appModel")}};
}

AppModel *DayAppModel::buildAppModel(const QList<AppItemInfo> &appItemList)
{
    auto *appModel = new AppModel;
    fillAppModel(appModel, appItemList);
    return appModel;
}

void DayAppModel::insertRow(int row, const QString &date, AppModel *appModel)
{
    beginInsertRows(QModelIndex(), row, row);
    appModelMap.insert(date, appModel);
    dates.insert(row, date);
    endInsertRows();
    announceAllRowsChanged();
}

void DayAppModel::announceAllRowsChanged()
{
    // Every delegate re-reads its date and segments: row numbers moved.
    Q_EMIT dataChanged(index(0), index(dates.size() - 1), {});
}

void DayAppModel::insertDayAppModel(int index, const QString &date, const QList<AppItemInfo> &appItemList)
{
    if (index < 0 || index > appModelMap.size()) {
        qWarning() << "Invalid index: index is out of range";
        return;
    }
    if (date.isEmpty() || appItemList.isEmpty() || appModelMap.contains(date)) {
        qWarning() << "Invalid input parameters: date or appItemList is empty";
        return;
    }
    insertRow(index, date, buildAppModel(appItemList));
}

void DayAppModel::addDayAppModel(const QString &date, const QList<AppItemInfo> &appItemList)
{
    // A day row always has segments, as a day of the timeline data has.
    if (date.isEmpty() || appItemList.isEmpty()) {
        qWarning() << "Invalid input parameters: date or appItemList is empty";
        return;
    }
    // A day the model already holds takes the new segments, as the timeline
    // data does when it stores a day again: rows and days stay in step.
    if (AppModel *existing = appModelMap.value(date)) {
        existing->clearAppModel();
        fillAppModel(existing, appItemList);
        return;
    }
    // Rows follow the days' order, as the date index of the timeline data
    // does; a new day is normally the newest, so this is the last row.
    const int row = int(std::lower_bound(dates.cbegin(), dates.cend(), date) - dates.cbegin());
    insertRow(row, date, buildAppModel(appItemList));
}

void DayAppModel::updateModelAddAppItem(const QString &date, AppItemInfo info)
{
    if (AppModel *appModel = appModelMap.value(date))
        appModel->addAppItem(buildAppItem(info));
}

void DayAppModel::updateModelLastAppItemLength(const QString &date, int length)
{
    if (AppModel *appModel = appModelMap.value(date))
        appModel->updateLastAppItemLength(length);
}

void DayAppModel::clearDayAppModel()
{
    for (AppModel *appModel : qAsConst(appModelMap))
        appModel->clearAppModel();
    if (appModelMap.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, appModelMap.size() - 1);
    const QList<AppModel *> removed = appModelMap.values();
    appModelMap.clear();
    dates.clear();
    endRemoveRows();
    // Delegates may still read their nested models while the removal is announced.
    qDeleteAll(removed);
}
