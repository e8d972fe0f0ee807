#include "appitem.h"

#include <QSignalSpy>
#include <QtTest>

class TestAppItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testStartsEmpty()
    {
        AppItem item;
        QVERIFY(item.appName().isEmpty());
        QVERIFY(item.appIcon().isEmpty());
        QCOMPARE(item.timeLength(), 0);
    }

    void testSetterAnnouncesOnlyChanges_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("appName") << QByteArray("appName") << QVariant(QStringLiteral("Editor"));
        QTest::newRow("appIcon") << QByteArray("appIcon") << QVariant(QStringLiteral("file:///icons/a.png"));
        QTest::newRow("timeLength") << QByteArray("timeLength") << QVariant(24);
    }

    // Through the meta-object, as the QML binds to them.
    void testSetterAnnouncesOnlyChanges()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        AppItem item;
        const QMetaProperty meta = item.metaObject()->property(item.metaObject()->indexOfProperty(property));
        QVERIFY(meta.isValid() && meta.hasNotifySignal());
        QSignalSpy changed(&item, meta.notifySignal());
        QVERIFY(meta.write(&item, value));
        QVERIFY(meta.write(&item, value));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(meta.read(&item), value);
    }

    void testUnchangedInitialLengthIsNotAnnounced()
    {
        AppItem item;
        QSignalSpy changed(&item, &AppItem::timeLengthChanged);
        item.setTimeLength(0);
        QCOMPARE(changed.count(), 0);
    }
};

QTEST_MAIN(TestAppItem)
#include "tst_appitem.moc"
