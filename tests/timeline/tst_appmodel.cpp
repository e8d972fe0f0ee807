#include "appitem.h"
#include "appmodel.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

AppItem *segment(const QString &name, int timeLength)
{
    auto *item = new AppItem;
    item->setAppName(name);
    item->setTimeLength(timeLength);
    return item;
}

} // namespace

// Not wrapped in QAbstractItemModelTester: every role of a row, the display
// role included, gives the row's item, which the tester refuses.
class TestAppModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testRowsAreItemsForAnyRole()
    {
        AppModel model;
        AppItem *first = segment(QStringLiteral("a"), 8);
        model.addAppItem(first);
        model.addAppItem(segment(QStringLiteral("b"), 16));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "modelData"}}));
        for (int role : {257, int(Qt::DisplayRole), 300})
            QCOMPARE(model.data(model.index(0), role).value<AppItem *>(), first);
        QCOMPARE(QByteArray(model.data(model.index(0), 257).typeName()), QByteArray("AppItem*"));
        QVERIFY(!model.data(model.index(2), 257).isValid());
        QVERIFY(!model.data(QModelIndex(), 257).isValid());
        // A list: rows have no children.
        QCOMPARE(model.rowCount(model.index(0)), 0);
    }

    void testAddingAppendsOneRow()
    {
        AppModel model;
        model.addAppItem(segment(QStringLiteral("a"), 8));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.addAppItem(segment(QStringLiteral("b"), 8));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 1);
    }

    void testWideningChangesLastSegmentOnly()
    {
        AppModel model;
        model.updateLastAppItemLength(40); // nothing to widen
        AppItem *first = segment(QStringLiteral("a"), 8);
        AppItem *last = segment(QStringLiteral("b"), 8);
        model.addAppItem(first);
        model.addAppItem(last);
        QSignalSpy widened(last, &AppItem::timeLengthChanged);
        model.updateLastAppItemLength(16);
        model.updateLastAppItemLength(16);
        QCOMPARE(widened.count(), 1);
        QCOMPARE(last->timeLength(), 16);
        QCOMPARE(first->timeLength(), 8);
    }

    void testClearingDeletesItemsAfterTheRemoval()
    {
        AppModel model;
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.clearAppModel();
        QCOMPARE(removed.count(), 0);

        QPointer<AppItem> first = segment(QStringLiteral("a"), 8);
        QPointer<AppItem> second = segment(QStringLiteral("b"), 8);
        model.addAppItem(first);
        model.addAppItem(second);
        bool aliveDuringRemoval = false;
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [&] { aliveDuringRemoval = first && second; });
        model.clearAppModel();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(2).toInt(), 1);
        QVERIFY(aliveDuringRemoval);
        QVERIFY(!first && !second);
        QCOMPARE(model.rowCount(), 0);
    }

    void testItemsReadFromQmlStayTheModels()
    {
        AppModel model;
        QPointer<AppItem> item = segment(QStringLiteral("a"), 8);
        model.addAppItem(item);
        {
            QQmlEngine engine;
            engine.rootContext()->setContextProperty(QStringLiteral("runs"), &model);
            QQmlComponent component(&engine);
            component.setData("import QtQml 2.15\nQtObject { property int width: runs.data(runs.index(0, 0), 257).timeLength }",
                              QUrl());
            std::unique_ptr<QObject> reader(component.create());
            QVERIFY2(reader, qPrintable(component.errorString()));
            QCOMPARE(reader->property("width").toInt(), 8);
            reader.reset();
            engine.collectGarbage();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(item);
        QCOMPARE(model.data(model.index(0), 257).value<AppItem *>(), item.data());
    }

    void testDestructionDeletesItems()
    {
        QPointer<AppItem> item = segment(QStringLiteral("a"), 8);
        {
            AppModel model;
            model.addAppItem(item);
        }
        QVERIFY(!item);
    }
};

QTEST_MAIN(TestAppModel)
#include "tst_appmodel.moc"
