#include "appitem.h"
#include "appmodel.h"
#include "datetimeformatter.h"
#include "dayappmodel.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

AppItemInfo segment(const QString &name, int frames)
{
    return {name, QStringLiteral("icon-") + name, frames * 8};
}

QList<AppItemInfo> segments(int count)
{
    QList<AppItemInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(segment(QString::number(i), i + 1));
    return list;
}

AppModel *appModelOf(const DayAppModel &model, int row)
{
    return model.data(model.index(row), DayAppModel::AppModelRole).value<AppModel *>();
}

AppItem *itemOf(AppModel *appModel, int row)
{
    return appModel->data(appModel->index(row), 257).value<AppItem *>();
}

QStringList rawDays(DayAppModel &model)
{
    // With "today" far away, every day of 2020 reads as "MM/dd".
    QStringList days;
    for (int row = 0; row < model.rowCount(); ++row)
        days.append(model.data(model.index(row), DayAppModel::DateRole).toString());
    return days;
}

} // namespace

class TestDayAppModel : public QObject
{
    Q_OBJECT

private:
    QDate today{2020, 12, 31};
    DayAppModel *model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

private Q_SLOTS:
    void init()
    {
        DateTimeFormatter::getInstance()->setDateSource([this] { return today; });
        model = new DayAppModel;
        tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        tester.reset();
        delete model;
        model = nullptr;
        today = QDate(2020, 12, 31);
    }

    void testRolesAndNames()
    {
        QCOMPARE(model->roleNames(), (QHash<int, QByteArray>{{257, "date"}, {258, "appModel"}}));
        model->insertDayAppModel(0, QStringLiteral("2020/05/01"), segments(2));
        QCOMPARE(model->data(model->index(0), 257).toString(), QStringLiteral("05/01"));
        QCOMPARE(QByteArray(model->data(model->index(0), 258).typeName()), QByteArray("AppModel*"));
        AppModel *appModel = appModelOf(*model, 0);
        QCOMPARE(appModel->rowCount(), 2);
        QCOMPARE(itemOf(appModel, 1)->appName(), QStringLiteral("1"));
        QCOMPARE(itemOf(appModel, 1)->appIcon(), QStringLiteral("icon-1"));
        QCOMPARE(itemOf(appModel, 1)->timeLength(), 16);
        QVERIFY(!model->data(model->index(0), Qt::DisplayRole).isValid());
        QCOMPARE(model->rowCount(model->index(0)), 0);
    }

    void testInsertionAtRowCountAppendsAndBeyondIsRefused()
    {
        model->insertDayAppModel(0, QStringLiteral("2020/05/02"), segments(1));
        model->insertDayAppModel(1, QStringLiteral("2020/05/03"), segments(1));
        QCOMPARE(rawDays(*model), (QStringList{"05/02", "05/03"}));
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QTest::ignoreMessage(QtWarningMsg, "Invalid index: index is out of range");
        model->insertDayAppModel(3, QStringLiteral("2020/05/04"), segments(1));
        QTest::ignoreMessage(QtWarningMsg, "Invalid index: index is out of range");
        model->insertDayAppModel(-1, QStringLiteral("2020/05/04"), segments(1));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model->rowCount(), 2);
    }

    void testInvalidInsertionIsRefused_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("segmentCount");
        QTest::newRow("known day") << "2020/05/02" << 1;
        QTest::newRow("no segments") << "2020/05/09" << 0;
        QTest::newRow("no date") << "" << 1;
    }

    void testInvalidInsertionIsRefused()
    {
        QFETCH(QString, date);
        QFETCH(int, segmentCount);
        model->insertDayAppModel(0, QStringLiteral("2020/05/02"), segments(3));
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QTest::ignoreMessage(QtWarningMsg, "Invalid input parameters: date or appItemList is empty");
        model->insertDayAppModel(0, date, segments(segmentCount));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(appModelOf(*model, 0)->rowCount(), 3);
    }

    void testFrontInsertionAnnouncesEveryRowChanged()
    {
        for (const char *day : {"2020/05/04", "2020/05/03", "2020/05/02"})
            model->insertDayAppModel(0, QString::fromLatin1(day), segments(1));
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        model->insertDayAppModel(0, QStringLiteral("2020/05/01"), segments(1));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 3);
        QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());
        QCOMPARE(rawDays(*model), (QStringList{"05/01", "05/02", "05/03", "05/04"}));
    }

    void testOutOfRangeRowReadsNothing()
    {
        model->insertDayAppModel(0, QStringLiteral("2020/05/01"), segments(1));
        QTest::ignoreMessage(QtWarningMsg, "Invalid index in DayAppModel::data!");
        QVERIFY(!model->data(model->index(1), DayAppModel::DateRole).isValid());
    }

    void testDateTextFollowsTheDayWithoutModelChange()
    {
        today = QDate(2024, 3, 10);
        model->addDayAppModel(QStringLiteral("2024/03/10"), segments(1));
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model->data(model->index(0), DayAppModel::DateRole).toString(), QStringLiteral("today"));
        today = QDate(2024, 3, 11);
        QCOMPARE(model->data(model->index(0), DayAppModel::DateRole).toString(), QStringLiteral("1 day ago"));
        QCOMPARE(changed.count(), 0);
    }

    void testLiveGrowthOfADay()
    {
        model->insertDayAppModel(0, QStringLiteral("2020/05/01"), segments(1));
        model->addDayAppModel(QStringLiteral("2020/05/02"), {segment(QStringLiteral("a"), 1)});
        QCOMPARE(model->rowCount(), 2);
        AppModel *today = appModelOf(*model, 1);
        model->updateModelAddAppItem(QStringLiteral("2020/05/02"), segment(QStringLiteral("b"), 1));
        QCOMPARE(today->rowCount(), 2);
        QSignalSpy widened(itemOf(today, 1), &AppItem::timeLengthChanged);
        model->updateModelLastAppItemLength(QStringLiteral("2020/05/02"), 16);
        QCOMPARE(widened.count(), 1);
        QCOMPARE(itemOf(today, 1)->timeLength(), 16);
        QCOMPARE(itemOf(today, 0)->timeLength(), 8);
    }

    void testUpdatesOfAnUnknownDayChangeNothing()
    {
        model->insertDayAppModel(0, QStringLiteral("2020/05/01"), segments(2));
        AppModel *day = appModelOf(*model, 0);
        QSignalSpy inserted(day, &QAbstractItemModel::rowsInserted);
        QSignalSpy widened(itemOf(day, 1), &AppItem::timeLengthChanged);
        model->updateModelAddAppItem(QStringLiteral("2020/05/02"), segment(QStringLiteral("x"), 1));
        model->updateModelLastAppItemLength(QStringLiteral("2020/05/02"), 80);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(widened.count(), 0);
        QCOMPARE(day->rowCount(), 2);
    }

    // Rows and the timeline data's days must name the same day at the same
    // index: a day added again takes its new segments, and a day is placed
    // among the others by its date.
    void testAddingKeepsOneRowPerDayInDateOrder()
    {
        model->insertDayAppModel(0, QStringLiteral("2020/05/03"), segments(3));
        model->addDayAppModel(QStringLiteral("2020/05/05"), {segment(QStringLiteral("a"), 1)});
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        model->addDayAppModel(QStringLiteral("2020/05/03"), {segment(QStringLiteral("b"), 2)});
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(appModelOf(*model, 0)->rowCount(), 1);
        QCOMPARE(itemOf(appModelOf(*model, 0), 0)->appName(), QStringLiteral("b"));

        model->addDayAppModel(QStringLiteral("2020/05/04"), {segment(QStringLiteral("c"), 1)});
        QCOMPARE(rawDays(*model), (QStringList{"05/03", "05/04", "05/05"}));
        QTest::ignoreMessage(QtWarningMsg, "Invalid input parameters: date or appItemList is empty");
        model->addDayAppModel(QStringLiteral("2020/05/06"), {});
        QCOMPARE(model->rowCount(), 3);
    }

    void testClearingEmptyModelAnnouncesNothing()
    {
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        model->clearDayAppModel();
        QCOMPARE(removed.count(), 0);
    }

    void testClearingDeletesEverythingAfterTheRemoval()
    {
        model->insertDayAppModel(0, QStringLiteral("2020/05/02"), segments(2));
        model->insertDayAppModel(0, QStringLiteral("2020/05/01"), segments(1));
        QPointer<AppModel> first = appModelOf(*model, 0);
        QPointer<AppModel> second = appModelOf(*model, 1);
        QPointer<AppItem> item = itemOf(second, 1);
        QSignalSpy nestedRemoved(second.data(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        bool aliveDuringRemoval = false;
        connect(model, &QAbstractItemModel::rowsRemoved, this, [&] { aliveDuringRemoval = first && second; });

        model->clearDayAppModel();
        QCOMPARE(nestedRemoved.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 1);
        QVERIFY(aliveDuringRemoval);
        QVERIFY(!first && !second && !item);
        QCOMPARE(model->rowCount(), 0);
        // The model is usable again.
        model->addDayAppModel(QStringLiteral("2020/05/09"), segments(1));
        QCOMPARE(model->rowCount(), 1);
    }

    void testQmlReadsDaysAndSegments()
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("dayModel"), model);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml 2.15
            QtObject {
                property Instantiator days: Instantiator {
                    model: dayModel
                    delegate: QtObject {
                        property string dayText: date
                        property Instantiator segments: Instantiator {
                            model: appModel
                            delegate: QtObject {
                                property int width: modelData.timeLength
                                property string icon: modelData.appIcon
                            }
                        }
                    }
                }
                function describe() {
                    var out = [];
                    for (var i = 0; i < days.count; ++i) {
                        var day = days.objectAt(i);
                        var widths = [];
                        for (var j = 0; j < day.segments.count; ++j)
                            widths.push(day.segments.objectAt(j).icon + "=" + day.segments.objectAt(j).width);
                        out.push(day.dayText + ":" + widths.join(","));
                    }
                    return out.join(";");
                }
            })", QUrl());
        model->insertDayAppModel(0, QStringLiteral("2020/12/31"), segments(2));
        model->insertDayAppModel(0, QStringLiteral("2019/06/01"), segments(1));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto describe = [&] {
            QVariant text;
            QMetaObject::invokeMethod(root.get(), "describe", Q_RETURN_ARG(QVariant, text));
            return text.toString();
        };
        QCOMPARE(describe(), QStringLiteral("2019/06/01:icon-0=8;today:icon-0=8,icon-1=16"));
        model->updateModelAddAppItem(QStringLiteral("2020/12/31"), segment(QStringLiteral("n"), 1));
        model->updateModelLastAppItemLength(QStringLiteral("2020/12/31"), 24);
        QCOMPARE(describe(), QStringLiteral("2019/06/01:icon-0=8;today:icon-0=8,icon-1=16,icon-n=24"));
        model->clearDayAppModel();
        QCOMPARE(describe(), QString());
    }
};

QTEST_MAIN(TestDayAppModel)
#include "tst_dayappmodel.moc"
