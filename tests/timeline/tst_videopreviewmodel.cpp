#include "datetimeformatter.h"
#include "videopreviewitem.h"
#include "videopreviewmodel.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

VideoPreviewImageItem result(int position)
{
    VideoPreviewImageItem item;
    item.imageSource = QStringLiteral("videoImageProvider/textsearch%1one").arg(position);
    item.date = QStringLiteral("2024/03/10");
    item.time = QStringLiteral("13:05:0%1").arg(position % 10);
    item.appIcon = QStringLiteral("known-app");
    item.appName = QStringLiteral("Editor");
    item.frameLengthOfDay = 100 + position;
    item.imageDateIndex = position % 3 - 1;
    return item;
}

QList<VideoPreviewImageItem> results(int count)
{
    QList<VideoPreviewImageItem> list;
    for (int i = 0; i < count; ++i)
        list.append(result(i));
    return list;
}

VideoPreviewItem *rowItem(const VideoPreviewModel &model, int row)
{
    return model.data(model.index(row), 257).value<VideoPreviewItem *>();
}

} // namespace

class TestVideoPreviewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        DateTimeFormatter::getInstance()->setDateSource([] { return QDate(2024, 3, 10); });
    }

    void testRowCarriesEveryField()
    {
        VideoPreviewModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addItem(result(0));
        model.addItem(result(5));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "modelData"}}));
        QCOMPARE(QByteArray(model.data(model.index(1), 257).typeName()), QByteArray("VideoPreviewItem*"));
        VideoPreviewItem *item = rowItem(model, 1);
        QCOMPARE(item->videoPreviewImageSource(), QStringLiteral("videoImageProvider/textsearch5one"));
        QCOMPARE(item->previewImageDate(), QStringLiteral("today"));
        QCOMPARE(item->previewImageTime(), QStringLiteral("13:05:05"));
        QCOMPARE(item->previewAppIcon(), QStringLiteral("known-app"));
        QCOMPARE(item->previewAppName(), QStringLiteral("Editor"));
        QCOMPARE(item->frameLengthOfDay(), 105);
        QCOMPARE(item->imageDateIndex(), 1);
        QVERIFY(item->curShowImageSource().isEmpty());
    }

    void testOnlyModelDataRoleOfExistingRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("valid");
        QTest::newRow("role 257") << 0 << 257 << true;
        QTest::newRow("role 256") << 0 << 256 << false;
        QTest::newRow("role 258") << 0 << 258 << false;
        QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << false;
        QTest::newRow("row past the end") << 1 << 257 << false;
    }

    void testOnlyModelDataRoleOfExistingRows()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(bool, valid);
        VideoPreviewModel model;
        model.addItem(result(0));
        QCOMPARE(model.data(model.index(row), role).isValid(), valid);
        QCOMPARE(model.rowCount(model.index(0)), 0);
    }

    void testResetReplacesRowsInOneRemovalAndOneInsertion()
    {
        VideoPreviewModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.resetVideoPreviewModel(results(3));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);

        model.resetVideoPreviewModel(results(2));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(rowItem(model, 1)->frameLengthOfDay(), 101);

        model.resetVideoPreviewModel({});
        QCOMPARE(removed.count(), 2);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(model.rowCount(), 0);
    }

    void testAddingAppendsInArrivalOrder()
    {
        VideoPreviewModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 4; ++i)
            model.addItem(result(i));
        QCOMPARE(inserted.count(), 4);
        QCOMPARE(inserted.at(3).at(1).toInt(), 3);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(rowItem(model, i)->frameLengthOfDay(), 100 + i);
    }

    void testTimeFormatRefreshAnnouncesEachTimeOnly()
    {
        VideoPreviewModel model;
        model.resetVideoPreviewModel(results(3));
        QList<QSharedPointer<QSignalSpy>> times;
        QList<QSharedPointer<QSignalSpy>> dates;
        for (int row = 0; row < 3; ++row) {
            times.append(QSharedPointer<QSignalSpy>::create(rowItem(model, row), &VideoPreviewItem::previewImageTimeChanged));
            dates.append(QSharedPointer<QSignalSpy>::create(rowItem(model, row), &VideoPreviewItem::previewImageDateChanged));
        }
        model.resetTimeFormat();
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(times.at(row)->count(), 1);
            QCOMPARE(dates.at(row)->count(), 0);
        }
    }

    void testClearingDeletesItemsAfterTheRemoval()
    {
        VideoPreviewModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.clearVideoPreviewModel();
        QCOMPARE(removed.count(), 0);

        model.resetVideoPreviewModel(results(2));
        QPointer<VideoPreviewItem> first = rowItem(model, 0);
        QPointer<VideoPreviewItem> second = rowItem(model, 1);
        bool aliveDuringRemoval = false;
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [&] { aliveDuringRemoval = first && second; });
        model.clearVideoPreviewModel();
        QCOMPARE(removed.count(), 1);
        QVERIFY(aliveDuringRemoval);
        QVERIFY(!first && !second);
        QCOMPARE(model.rowCount(), 0);
    }

    void testQmlReadsRowsThroughModelData()
    {
        VideoPreviewModel model;
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("resultModel"), &model);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml 2.15
            Instantiator {
                model: resultModel
                delegate: QtObject {
                    property string text: modelData.videoPreviewImageSource + " " + modelData.previewImageDate
                                          + " " + modelData.previewImageTime + " " + modelData.frameLengthOfDay
                }
                function describe() {
                    var out = [];
                    for (var i = 0; i < count; ++i)
                        out.push(objectAt(i).text);
                    return out.join(";");
                }
            })", QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        model.addItem(result(0));
        model.addItem(result(1));
        QVariant text;
        QMetaObject::invokeMethod(root.get(), "describe", Q_RETURN_ARG(QVariant, text));
        QCOMPARE(text.toString(), QStringLiteral("videoImageProvider/textsearch0one today 13:05:00 100;"
                                                 "videoImageProvider/textsearch1one today 13:05:01 101"));
    }

    void testDestructionDeletesItems()
    {
        QPointer<VideoPreviewItem> item;
        {
            VideoPreviewModel model;
            model.addItem(result(0));
            item = rowItem(model, 0);
        }
        QVERIFY(!item);
    }
};

QTEST_MAIN(TestVideoPreviewModel)
#include "tst_videopreviewmodel.moc"
