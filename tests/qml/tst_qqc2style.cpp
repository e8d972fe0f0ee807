// The stand-in of the desktop's QML style module: colour roles that follow
// the desktop style and stay legible, the style's font, and QoIcon drawing
// theme icons with the program's own SVGs where the icon theme has none.
#include "qoicon.h"
#include "stylehelper.h"
#include "styletheme.h"

#include <QGSettings>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of the most opaque pixel: what a symbolic icon was tinted with.
QColor inkOf(const QImage &image)
{
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha())
                best = c;
        }
    }
    return best;
}

// Child mode: prints the style read from the schemas of its environment.
const char CHILD_VARIABLE[] = "LUMENTRAC_QQC2STYLE_CHILD";

int runChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream(stdout) << (StyleTheme::instance()->isDark() ? "dark" : "light") << '\n';
    return 0;
}

// The one VideoInfo call the storage combo box makes when it is created.
class StorageLimit : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int getMaxOccupiedSpace() const { return 10; }
};

} // namespace

class tst_Qqc2Style : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void testColourRolesFollowTheDesktopStyle();
    void testStyleSchemaOfAnotherDesktop_data();
    void testStyleSchemaOfAnotherDesktop();
    void testTextRolesAreLegibleOnBackgrounds_data();
    void testTextRolesAreLegibleOnBackgrounds();
    void testFontHasAPointSize();
    void testButtonTypeIsKeptPerItem();
    void testEveryThemeIconHasAPicture_data();
    void testEveryThemeIconHasAPicture();
    void testSymbolicIconTakesTheStyleTextColour();
    void testUnknownIconDrawsNothing();
    void testQmlModuleOffersStyleHelperAndQoIcon();
    void testDialogControlsAreDrawnInTheDesktopStyle_data();
    void testDialogControlsAreDrawnInTheDesktopStyle();

private:
    void setStyle(const QString &name);
    QScopedPointer<QGSettings> m_style;
};

void tst_Qqc2Style::initTestCase()
{
    QVERIFY2(QGSettings::isSchemaInstalled("org.vemo.style"), "the style schema stand-in is compiled in the build tree");
    m_style.reset(new QGSettings("org.vemo.style", "/org/vemo/style/"));
    // No icon theme: every name must come from the program's SVGs.
    QIcon::setThemeName(QStringLiteral("lumentrac-no-such-theme"));
    QIcon::setThemeSearchPaths({});
}

void tst_Qqc2Style::cleanup()
{
    setStyle("vemo-light");
}

void tst_Qqc2Style::setStyle(const QString &name)
{
    if (m_style->get("styleName").toString() == name)
        return;
    const bool dark = name == QLatin1String("vemo-dark");
    m_style->set("styleName", name);
    QTRY_COMPARE(StyleTheme::instance()->isDark(), dark);
}

void tst_Qqc2Style::testColourRolesFollowTheDesktopStyle()
{
    QObject owner;
    auto *attached = StyleHelper::qmlAttachedProperties(&owner);
    QSignalSpy changed(attached, &StyleHelperAttached::paletteChanged);
    const QColor lightText = attached->textcolorrole();
    const QColor lightBase = attached->basecolorrole();
    QVERIFY(!StyleTheme::instance()->isDark());

    setStyle("vemo-dark");
    QCOMPARE(changed.count(), 1);
    QVERIFY(luminance(attached->textcolorrole()) > luminance(lightText));
    QVERIFY(luminance(attached->basecolorrole()) < luminance(lightBase));

    // Writing the same style again repaints nothing.
    m_style->set("styleName", "vemo-dark");
    QTest::qWait(50);
    QCOMPARE(changed.count(), 1);
}

void tst_Qqc2Style::testStyleSchemaOfAnotherDesktop_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("style");
    // An older desktop's schema of the same id without the style key.
    QTest::newRow("without the style key") << QByteArray("<key name=\"icon-theme-name\" type=\"s\"><default>'x'</default></key>")
                                           << "light";
    QTest::newRow("dark by default") << QByteArray("<key name=\"style-name\" type=\"s\"><default>'vemo-dark'</default></key>")
                                     << "dark";
}

// Each row runs in a process of its own: the style is read once per process.
void tst_Qqc2Style::testStyleSchemaOfAnotherDesktop()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, style);

    QTemporaryDir schemaDir;
    QVERIFY(schemaDir.isValid());
    QFile schema(schemaDir.filePath(QStringLiteral("style.gschema.xml")));
    QVERIFY(schema.open(QIODevice::WriteOnly));
    schema.write("<schemalist><schema id=\"org.vemo.style\" path=\"/org/vemo/style/\">" + key + "</schema></schemalist>");
    schema.close();
    QCOMPARE(QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemaDir.path()}), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_VARIABLE), QStringLiteral("1"));
    env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), schemaDir.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), style);
}

void tst_Qqc2Style::testTextRolesAreLegibleOnBackgrounds_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("light") << "vemo-light";
    QTest::newRow("dark") << "vemo-dark";
}

void tst_Qqc2Style::testTextRolesAreLegibleOnBackgrounds()
{
    QFETCH(QString, style);
    setStyle(style);
    QObject owner;
    auto *s = StyleHelper::qmlAttachedProperties(&owner);
    for (const QColor &background : {s->basecolorrole(), s->alternatebasecolorrole(), s->windowcolorrole(),
                                     s->midlightcolorrole()}) {
        QVERIFY2(contrast(s->textcolorrole(), background) >= 4.5, qPrintable(background.name()));
        QVERIFY2(contrast(s->windowtextcolorrole(), background) >= 4.5, qPrintable(background.name()));
    }
    // The accent carries white text on the start button.
    QVERIFY(contrast(QColor(Qt::white), s->highlightcolorrole()) >= 3.0);
}

void tst_Qqc2Style::testFontHasAPointSize()
{
    QFont pixelFont = QGuiApplication::font();
    pixelFont.setPixelSize(13);
    QGuiApplication::setFont(pixelFont);
    QObject owner;
    auto *attached = StyleHelper::qmlAttachedProperties(&owner);
    QVERIFY(attached->font().pointSizeF() > 0);
    QCOMPARE(attached->font().family(), pixelFont.family());
}

void tst_Qqc2Style::testButtonTypeIsKeptPerItem()
{
    QObject first, second;
    auto *a = StyleHelper::qmlAttachedProperties(&first);
    auto *b = StyleHelper::qmlAttachedProperties(&second);
    QSignalSpy changed(a, &StyleHelperAttached::buttonTypeChanged);
    a->setButtonType("CloseButton");
    a->setButtonType("CloseButton");
    b->setButtonType("BlueButton");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(a->buttonType(), QString("CloseButton"));
    QCOMPARE(b->buttonType(), QString("BlueButton"));
}

void tst_Qqc2Style::testEveryThemeIconHasAPicture_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"open-menu-symbolic", "window-minimize-symbolic", "window-close-symbolic",
                             "search-symbolic", "screenshot-app-symbolic", "vemo-start-symbolic",
                             "vemo-end-symbolic", "edit-copy-symbolic", "object-select-symbolic", "dialog-warning"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_Qqc2Style::testEveryThemeIconHasAPicture()
{
    QFETCH(QString, name);
    const QImage image = QoIcon::renderIcon(name, QSize(32, 32));
    QVERIFY(!image.isNull());
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 128;
    // A legible glyph covers a fair part of its square, but not all of it.
    QVERIFY2(covered > 32 && covered < 32 * 32 * 3 / 4, qPrintable(QString::number(covered)));
}

void tst_Qqc2Style::testSymbolicIconTakesTheStyleTextColour()
{
    QObject owner;
    auto *s = StyleHelper::qmlAttachedProperties(&owner);
    const QColor light = inkOf(QoIcon::renderIcon("search-symbolic", QSize(32, 32)));
    QCOMPARE(light.rgb(), s->windowtextcolorrole().rgb());
    setStyle("vemo-dark");
    const QColor dark = inkOf(QoIcon::renderIcon("search-symbolic", QSize(32, 32)));
    QCOMPARE(dark.rgb(), s->windowtextcolorrole().rgb());
    QVERIFY(contrast(dark, s->basecolorrole()) >= 4.5);

    // A coloured icon keeps its own colours.
    const QColor warning = inkOf(QoIcon::renderIcon("dialog-warning", QSize(32, 32)));
    QVERIFY(warning.rgb() != s->windowtextcolorrole().rgb());
}

void tst_Qqc2Style::testUnknownIconDrawsNothing()
{
    QVERIFY(QoIcon::renderIcon("lumentrac-no-such-icon", QSize(16, 16)).isNull());
    QVERIFY(QoIcon::renderIcon(QString(), QSize(16, 16)).isNull());
}

void tst_Qqc2Style::testQmlModuleOffersStyleHelperAndQoIcon()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick 2.15
        import org.vemo.qqc2style.private 1.0 as StylePrivater
        Item {
            StylePrivater.StyleHelper.buttonType: "MinButton"
            property string type: StylePrivater.StyleHelper.buttonType
            property color text: StylePrivater.StyleHelper.textcolorrole
            property real pointSize: StylePrivater.StyleHelper.font.pointSize
            property Item icon: StylePrivater.QoIcon { iconName: "search-symbolic"; width: 16; height: 16 }
        })",
                      QUrl());
    QScopedPointer<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    QCOMPARE(item->property("type").toString(), QString("MinButton"));
    QCOMPARE(item->property("text").value<QColor>(), StyleTheme::instance()->color(StyleTheme::ColorRole::Text));
    QVERIFY(item->property("pointSize").toReal() > 0);
    auto *icon = item->property("icon").value<QQuickItem *>();
    QVERIFY(icon);
    QCOMPARE(icon->property("iconName").toString(), QString("search-symbolic"));
}

void tst_Qqc2Style::testDialogControlsAreDrawnInTheDesktopStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("control");
    for (const char *style : {"vemo-dark", "vemo-light"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 button").arg(style)))
            << style << "DialogButton { role: \"cancel\"; text: \"Cancel\" }";
        QTest::newRow(qPrintable(QStringLiteral("%1 combo box").arg(style))) << style << "ComboBoxItem { width: 200 }";
    }
}

void tst_Qqc2Style::testDialogControlsAreDrawnInTheDesktopStyle()
{
    QFETCH(QString, style);
    QFETCH(QString, control);
    setStyle(style);

    StorageLimit videoInfo;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
    engine.rootContext()->setContextProperty(QStringLiteral("VideoInfo"), &videoInfo);
    QQuickView view(&engine, nullptr);
    view.setColor(Qt::black);
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick 2.15\nimport \"qrc:/qml/basecomponent\"\n%1").arg(control).toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto *item = qobject_cast<QQuickItem *>(object.get());
    QVERIFY2(item, qPrintable(component.errorString()));
    view.setContent(QUrl(), &component, item);
    view.resize(qCeil(item->width()) + 8, qCeil(item->height()) + 8);
    item->setPosition(QPointF(4, 4));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(10000));
    const QImage image = grab->image().convertToFormat(QImage::Format_ARGB32);

    // The face: a point inside, away from the rounded corners and the text.
    const QColor face = image.pixelColor(image.width() / 10 + 4, image.height() / 2);
    QCOMPARE(face.rgb(), StyleTheme::instance()->color(StyleTheme::ColorRole::Button).rgb());
    // The text: the pixel that stands out most from the face is legible on it.
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), face));
    }
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(CHILD_VARIABLE))
        return runChild(argc, argv);
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Qqc2Style test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qqc2style.moc"
