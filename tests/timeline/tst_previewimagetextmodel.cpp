#include "previewimagetextitem.h"
#include "previewimagetextmodel.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

OCRTextData line(const QString &text, const QVector<QPointF> &corners)
{
    OCRTextData data;
    data.text = text;
    data.cornerPoints = QPolygonF(corners);
    return data;
}

OCRTextData box(const QString &text, qreal left, qreal top, qreal right, qreal bottom)
{
    return line(text, {{left, top}, {right, top}, {right, bottom}, {left, bottom}});
}

PreviewImageTextItem *rowItem(const PreviewImageTextModel &model, int row)
{
    return model.data(model.index(row), 257).value<PreviewImageTextItem *>();
}

} // namespace

class TestPreviewImageTextModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testLineBoxIsTruncatedBoundingRectangle_data()
    {
        QTest::addColumn<OCRTextData>("data");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("fractional edges")
            << box("a", 10.0, 20.0, 110.9, 45.7) << QRect(10, 20, 100, 25);
        QTest::newRow("rotated corners")
            << line("b", {{50, 10}, {90, 30}, {70, 70}, {30, 50}}) << QRect(30, 10, 60, 60);
        QTest::newRow("negative fractions toward zero")
            << box("c", -0.5, -0.7, 20.2, 10.9) << QRect(0, 0, 20, 11);
        QTest::newRow("width truncated on its own")
            << box("d", 10.6, 0.0, 20.5, 5.0) << QRect(10, 0, 9, 5);
        QTest::newRow("no corner points") << line("e", {}) << QRect(0, 0, 0, 0);
    }

    void testLineBoxIsTruncatedBoundingRectangle()
    {
        QFETCH(OCRTextData, data);
        QFETCH(QRect, expected);
        PreviewImageTextModel model;
        model.resetPreviewImageTextModel({data});
        QCOMPARE(model.rowCount(), 1);
        PreviewImageTextItem *item = rowItem(model, 0);
        QCOMPARE(QRect(item->x(), item->y(), item->textWidth(), item->textHeight()), expected);
        QCOMPARE(item->text(), data.text);
    }

    void testResetReplacesAndDeletesEarlierLines()
    {
        PreviewImageTextModel model;
        QAbstractItemModelTester tester(&model);
        model.resetPreviewImageTextModel({box("1", 0, 0, 1, 1), box("2", 0, 0, 1, 1), box("3", 0, 0, 1, 1)});
        QList<QPointer<PreviewImageTextItem>> earlier;
        for (int row = 0; row < 3; ++row)
            earlier << rowItem(model, row);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.resetPreviewImageTextModel({box("4", 0, 0, 1, 1), box("5", 0, 0, 1, 1)});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(rowItem(model, 1)->text(), QStringLiteral("5"));
        for (const auto &item : earlier)
            QVERIFY(item.isNull());
    }

    void testEmptyResultAnnouncesOnlyTheRemoval()
    {
        PreviewImageTextModel model;
        QAbstractItemModelTester tester(&model);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.resetPreviewImageTextModel({});
        QCOMPARE(removed.count(), 0);
        model.resetPreviewImageTextModel({box("1", 0, 0, 1, 1)});
        inserted.clear();
        model.resetPreviewImageTextModel({});
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 0);
    }

    void testOnlyModelDataRoleGivesTheItem_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("valid");
        QTest::newRow("256") << 256 << false;
        QTest::newRow("257") << 257 << true;
        QTest::newRow("258") << 258 << false;
    }

    void testOnlyModelDataRoleGivesTheItem()
    {
        QFETCH(int, role);
        QFETCH(bool, valid);
        PreviewImageTextModel model;
        model.resetPreviewImageTextModel({box("1", 0, 0, 1, 1)});
        QCOMPARE(model.data(model.index(0), role).isValid(), valid);
        QVERIFY(!model.data(model.index(1), 257).isValid());
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "modelData"}}));
    }

    void testQmlRepeaterReadsLineBoxes()
    {
        PreviewImageTextModel model;
        model.resetPreviewImageTextModel({box("first", 1, 2, 11, 22), box("second", 3, 30, 43, 50)});
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("textModel"), &model);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick 2.15
Item {
    property var boxes: []
    Repeater {
        model: textModel
        Item { Component.onCompleted: boxes.push([modelData.x, modelData.y, modelData.textWidth,
                                                  modelData.textHeight, modelData.text].join(",")) }
    }
}
)",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("boxes").toStringList(),
                 (QStringList{QStringLiteral("1,2,10,20,first"), QStringLiteral("3,30,40,20,second")}));
    }
};

QTEST_MAIN(TestPreviewImageTextModel)
#include "tst_previewimagetextmodel.moc"
