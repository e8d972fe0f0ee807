// The hover card's shadow whatever draws it. In Qt Quick's software
// renderer, which the program uses on a desktop whose OpenGL has no
// rendering device, it is painted, not left out, with the OpenGL effect's
// fall-off, and without making that effect. Run with LUMENTRAC_TEST_OPENGL
// on an X server, the same figures hold for the OpenGL effect.
#include "qmlstandins.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <memory>

namespace {

// A white ground with the card on it, at the given scale factors; the
// document is read from the window's own resources.
const char HOST_QML[] = R"(
import QtQuick 2.15
Rectangle {
    property alias card: card
    width: 700; height: 500; color: "white"
    Item {
        id: appRoot
        property real widthScaleFactor: %1
        property real heightScaleFactor: %2
        property real screenWidth: 1500
        property real appIconWidth: 24
    }
    PreviewImage { id: card; appRoot: appRoot; x: 120; y: 80 }
}
)";

// How much darker than the white ground a pixel is, 0 to 255.
int darkness(const QImage &image, int x, int y)
{
    return 255 - qRed(image.pixel(x, y));
}

} // namespace

class tst_PreviewCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Read once, when the first window is made.
        if (qEnvironmentVariableIsSet("LUMENTRAC_TEST_OPENGL"))
            qunsetenv("QT_QUICK_BACKEND");
    }

    void testCardCastsItsShadow_data()
    {
        QTest::addColumn<qreal>("w");
        QTest::addColumn<qreal>("h");
        QTest::newRow("design size") << 1.0 << 1.0;
        QTest::newRow("larger window") << 1.5 << 1.4;
    }

    void testCardCastsItsShadow()
    {
        QFETCH(qreal, w);
        QFETCH(qreal, h);
        QmlStandIns standIns;
        QQmlEngine engine;
        standIns.install(&engine);
        QQmlComponent component(&engine);
        const QByteArray host = QByteArray(HOST_QML).replace("%1", QByteArray::number(w)).replace("%2", QByteArray::number(h));
        component.setData(host, QUrl(QStringLiteral("qrc:/qml/previewcardhost.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *root = qobject_cast<QQuickItem *>(object.get());
        QQuickWindow window;
        window.resize(700, 500);
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *card = root->property("card").value<QQuickItem *>();
        QVERIFY(card);
        QTRY_VERIFY(window.rendererInterface());
        const bool software = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        QCOMPARE(software, !qEnvironmentVariableIsSet("LUMENTRAC_TEST_OPENGL"));
        QTRY_VERIFY(card->findChild<QObject *>(QStringLiteral("previewCardPaintedShadow"))
                    || card->findChild<QObject *>(QStringLiteral("previewCardEffectShadow")));
        QCOMPARE(card->findChild<QObject *>(QStringLiteral("previewCardPaintedShadow")) != nullptr, software);
        bool effect = false;
        for (const QObject *child : card->findChildren<QObject *>())
            effect = effect || child->inherits("QQuickShaderEffect");
        QCOMPARE(effect, !software);

        const QRect r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).toAlignedRect();
        const int middle = r.center().x();
        const int side = r.center().y();
        const int offset = qRound(8 * h);
        const int radius = qRound(24 * w);
        QImage image;
        // The canvas paints once it has its size.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QSharedPointer<QQuickItemGrabResult> grab = window.contentItem()->grabToImage();
                QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
                if (!ready.wait(10000))
                    return false;
                image = grab->image();
                return darkness(image, middle, r.bottom() + 2) > 0;
            }(),
            10000);

        // What the effect draws under OpenGL, to a few levels: about a tenth
        // of the ground just below the card, fading out over the radius past
        // the offset the shadow is moved down by.
        const int below = darkness(image, middle, r.bottom() + 2);
        QVERIFY2(below >= 18 && below <= 36, qPrintable(QString::number(below)));
        QVERIFY(darkness(image, middle, r.bottom() + offset + radius / 2) < below);
        QCOMPARE(darkness(image, middle, r.bottom() + offset + radius + 4), 0);
        // Beside the card less, the shadow being moved down, not out.
        const int beside = darkness(image, r.right() + 2, side);
        QVERIFY2(beside > 8 && beside < below, qPrintable(QString::number(beside)));
        QCOMPARE(darkness(image, r.right() + radius + 4, side), 0);
        // Above it only the halo's faint end.
        const int above = darkness(image, middle, r.top() - 2);
        QVERIFY2(above <= 12, qPrintable(QString::number(above)));
        QCOMPARE(darkness(image, middle, r.top() - radius), 0);
    }
};

QTEST_MAIN(tst_PreviewCard)
#include "tst_previewcard.moc"
