// The translation catalogues against the program's texts: the build
// refreshes each catalogue from the QML and C++ sources, so a text added
// without a translation is there as unfinished; and the window's QML shows
// its texts in the installed translation.
#include "qmlstandins.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

const QString CATALOGUE_DIR = QStringLiteral(LUMENTRAC_TRANSLATIONS_BUILD_DIR);

struct CatalogueMessage
{
    QString context;
    QString source;
    bool finished = false;
};

// Reads a Qt Linguist catalogue. A message counts as finished when its
// translation is there and carries no "unfinished", "vanished" or
// "obsolete" mark.
QVector<CatalogueMessage> readCatalogue(const QString &path, QString *error)
{
    QVector<CatalogueMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    CatalogueMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            message = CatalogueMessage{context, QString(), false};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const bool marked = !xml.attributes().value(QLatin1String("type")).isEmpty();
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            message.finished = !marked && !text.trimmed().isEmpty();
            messages.append(message);
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

QStringList refreshedCatalogues()
{
    return QDir(CATALOGUE_DIR).entryList({QStringLiteral("tavex-ai-lumentrac_*.ts")}, QDir::Files, QDir::Name);
}

} // namespace

class tst_Translations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!refreshedCatalogues().isEmpty(), qPrintable(CATALOGUE_DIR));
    }

    void testEveryTextHasAFinishedTranslation_data()
    {
        QTest::addColumn<QString>("catalogue");
        for (const QString &name : refreshedCatalogues())
            QTest::newRow(qPrintable(name)) << name;
    }

    void testEveryTextHasAFinishedTranslation()
    {
        QFETCH(QString, catalogue);
        QString error;
        const QVector<CatalogueMessage> messages = readCatalogue(CATALOGUE_DIR + QLatin1Char('/') + catalogue, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList untranslated;
        for (const CatalogueMessage &message : messages) {
            if (!message.finished)
                untranslated.append(message.context + QLatin1String(": ") + message.source);
        }
        QVERIFY2(untranslated.isEmpty(),
                 qPrintable(QStringLiteral("texts without a finished translation in translations/%1:\n  %2")
                                .arg(catalogue, untranslated.join(QLatin1String("\n  ")))));
    }

    // The refresh reads every folder that shows texts; a catalogue made
    // from the C++ alone would pass the test above with the QML untranslated.
    void testCataloguesHoldTheTextsOfEveryFolder_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::newRow("QML page") << "SearchBox" << "Enter your memory fragments...";
        QTest::newRow("QML component") << "SettingsPage" << "Maximum Space Occupancy";
        QTest::newRow("QML root document") << "main" << " Quickly retrieve everything from your computer!";
        QTest::newRow("shell") << "TrayIcon" << "Pause Memory";
        QTest::newRow("timeline") << "DateTimeFormatter" << "today";
    }

    void testCataloguesHoldTheTextsOfEveryFolder()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        for (const QString &catalogue : refreshedCatalogues()) {
            QString error;
            const QVector<CatalogueMessage> messages = readCatalogue(CATALOGUE_DIR + QLatin1Char('/') + catalogue, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const bool found = std::any_of(messages.cbegin(), messages.cend(), [&](const CatalogueMessage &message) {
                return message.context == context && message.source == source;
            });
            QVERIFY2(found, qPrintable(catalogue));
        }
    }

    void testPagesShowTheirTextsInTheInstalledTranslation_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start screen") << "tavex-ai-lumentrac_Text_start" << QStringLiteral("开始");
        QTest::newRow("search box") << "tavex-ai-lumentrac_Text_searchBoxText" << QStringLiteral("输入你的记忆片段...");
        QTest::newRow("title-bar menu") << "tavex-ai-lumentrac_Action_settings" << QStringLiteral("设置");
        QTest::newRow("settings page") << "tavex-ai-lumentrac_Text_general" << QStringLiteral("通用");
        QTest::newRow("close dialog") << "tavex-ai-lumentrac_Text_select" << QStringLiteral("请选择关闭后的状态：");
        QTest::newRow("time-change tip") << "tavex-ai-lumentrac_Button_adjust_time" << QStringLiteral("调整时间");
        QTest::newRow("search page") << "tavex-ai-lumentrac_Text_searchResult" << QStringLiteral("搜索结果：");
    }

    void testPagesShowTheirTextsInTheInstalledTranslation()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, expected);

        QTranslator translator;
        QVERIFY(translator.load(QLocale(QStringLiteral("zh_CN")), QStringLiteral("tavex-ai-lumentrac"),
                                QStringLiteral("_"), CATALOGUE_DIR));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

        QmlStandIns standIns;
        standIns.videoInfo.setProperty("startBtnVisibleAnswer", true);
        QQmlEngine engine;
        standIns.install(&engine);

        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/main.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));

        QObject *item = root->findChild<QObject *>(objectName);
        QVERIFY2(item, qPrintable(objectName));
        QCOMPARE(item->property("text").toString(), expected);
    }
};

QTEST_MAIN(tst_Translations)

#include "tst_translations.moc"
