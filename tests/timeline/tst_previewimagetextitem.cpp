#include "previewimagetextitem.h"

#include <QSignalSpy>
#include <QtTest>

class TestPreviewImageTextItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testStartsEmpty()
    {
        PreviewImageTextItem item;
        QCOMPARE(item.x(), 0);
        QCOMPARE(item.y(), 0);
        QCOMPARE(item.text(), QString());
        QCOMPARE(item.textWidth(), 0);
        QCOMPARE(item.textHeight(), 0);
    }

    void testEverySetterAnnouncesEvenAnUnchangedValue_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("x") << QByteArray("x") << QVariant(12);
        QTest::newRow("y") << QByteArray("y") << QVariant(7);
        QTest::newRow("text") << QByteArray("text") << QVariant(QStringLiteral("line"));
        QTest::newRow("textWidth") << QByteArray("textWidth") << QVariant(100);
        QTest::newRow("textHeight") << QByteArray("textHeight") << QVariant(25);
    }

    void testEverySetterAnnouncesEvenAnUnchangedValue()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        PreviewImageTextItem item;
        const QMetaProperty meta = item.metaObject()->property(item.metaObject()->indexOfProperty(property));
        QVERIFY(meta.hasNotifySignal());
        QSignalSpy changed(&item, meta.notifySignal());
        QVERIFY(item.setProperty(property, value));
        QVERIFY(item.setProperty(property, value));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(item.property(property), value);
    }
};

QTEST_MAIN(TestPreviewImageTextItem)
#include "tst_previewimagetextitem.moc"
