#include "datetimeformatter.h"
#include "videopreviewitem.h"

#include <QGSettings/qgsettings.h>

#include <QSignalSpy>
#include <QtTest>

namespace {

void setHourSystem(const QString &value)
{
    QGSettings settings(DateTimeFormatter::DATETIME_SCHEMA);
    settings.set(QString::fromLatin1(DateTimeFormatter::HOURSYSTEM_KEY), value);
}

} // namespace

class TestVideoPreviewItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        DateTimeFormatter::getInstance()->setDateSource([] { return QDate(2024, 3, 10); });
        setHourSystem(QStringLiteral("24"));
    }

    void testStartsEmpty()
    {
        VideoPreviewItem item;
        const QMetaObject *meta = item.metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QVariant value = meta->property(i).read(&item);
            QVERIFY2(value == QVariant(QString()) || value == QVariant(0), meta->property(i).name());
        }
        QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 10);
    }

    // Through the meta-object, as the QML writes and binds them.
    void testSettersAnnounce_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("signalsForTwoWrites");
        QTest::newRow("image source, always") << QByteArray("videoPreviewImageSource") << QVariant("videoImageProvider/previewImg1") << 2;
        QTest::newRow("date of another year, always") << QByteArray("previewImageDate") << QVariant("2023/01/05") << 2;
        QTest::newRow("time, always") << QByteArray("previewImageTime") << QVariant("10:00:00") << 2;
        QTest::newRow("large image source, always") << QByteArray("curShowImageSource") << QVariant("videoImageProvider/curShowImg1") << 2;
        QTest::newRow("app icon, on change") << QByteArray("previewAppIcon") << QVariant("known-app") << 1;
        QTest::newRow("app name, on change") << QByteArray("previewAppName") << QVariant("Editor") << 1;
        QTest::newRow("large app icon, on change") << QByteArray("curShowAppIcon") << QVariant("known-app") << 1;
        QTest::newRow("large app name, on change") << QByteArray("curShowAppName") << QVariant("Editor") << 1;
        QTest::newRow("frame position, on change") << QByteArray("frameLengthOfDay") << QVariant(36) << 1;
        QTest::newRow("date index, on change") << QByteArray("imageDateIndex") << QVariant(-1) << 1;
    }

    void testSettersAnnounce()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(int, signalsForTwoWrites);
        VideoPreviewItem item;
        const QMetaProperty meta = item.metaObject()->property(item.metaObject()->indexOfProperty(property));
        QVERIFY(meta.isValid() && meta.hasNotifySignal());
        QSignalSpy changed(&item, meta.notifySignal());
        QVERIFY(meta.write(&item, value));
        QVERIFY(meta.write(&item, value));
        QCOMPARE(changed.count(), signalsForTwoWrites);
        QCOMPARE(meta.read(&item), value);
    }

    void testUnchangedZeroIsNotAnnounced()
    {
        VideoPreviewItem item;
        QSignalSpy changed(&item, &VideoPreviewItem::frameLengthOfDayChanged);
        item.setFrameLengthOfDay(0);
        QCOMPARE(changed.count(), 0);
    }

    void testDateAndTimeAreFormattedOnRead()
    {
        VideoPreviewItem item;
        item.setPreviewImageDate(QStringLiteral("2024/03/10"));
        item.setPreviewImageTime(QStringLiteral("13:05:09"));
        QCOMPARE(item.previewImageDate(), QStringLiteral("today"));
        QCOMPARE(item.previewImageTime(), QStringLiteral("13:05:09"));
        setHourSystem(QStringLiteral("12"));
        QCOMPARE(item.previewImageTime(), QStringLiteral("PM 01:05:09"));
        DateTimeFormatter::getInstance()->setDateSource([] { return QDate(2024, 3, 12); });
        QCOMPARE(item.previewImageDate(), QStringLiteral("2 days ago"));
        item.setPreviewImageDate(QStringLiteral("2023/07/01"));
        QCOMPARE(item.property("previewImageDate").toString(), QStringLiteral("2023/07/01"));
    }
};

QTEST_MAIN(TestVideoPreviewItem)
#include "tst_videopreviewitem.moc"
