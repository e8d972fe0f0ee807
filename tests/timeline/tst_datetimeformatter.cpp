#include "datetimeformatter.h"
#include "testpaths.h"

#include <QGSettings/qgsettings.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

const QByteArray childVariable = QByteArrayLiteral("LUMENTRAC_FORMATTER_CHILD");
const QByteArray childHourSystemVariable = QByteArrayLiteral("LUMENTRAC_FORMATTER_CHILD_HOURSYSTEM");

// What the child process formats: dates relative to 2024/03/10, then times.
const QStringList childDates{"2024/03/10", "2024/03/09", "2024/03/08", "2024/01/01", "2023/12/31"};
const QStringList childTimes{"00:05:09", "13:00:00"};

QDate march10()
{
    return QDate(2024, 3, 10);
}

void setHourSystem(const QString &value)
{
    QGSettings settings(DateTimeFormatter::DATETIME_SCHEMA);
    settings.set(QString::fromLatin1(DateTimeFormatter::HOURSYSTEM_KEY), value);
}

// The child: its locale, then one line per formatted text, after a settings
// change when asked.
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DateTimeFormatter *formatter = DateTimeFormatter::getInstance();
    formatter->setDateSource(march10);
    if (qEnvironmentVariableIsSet(childHourSystemVariable.constData()))
        setHourSystem(qEnvironmentVariable(childHourSystemVariable.constData()));
    std::printf("%s\n", qPrintable(QLocale::system().name()));
    for (const QString &date : childDates)
        std::printf("%s\n", qPrintable(formatter->getFormatDateString(date)));
    for (const QString &time : childTimes)
        std::printf("%s\n", qPrintable(formatter->getFormatTimeString(time)));
    return 0;
}

} // namespace

class TestDateTimeFormatter : public QObject
{
    Q_OBJECT

private:
    DateTimeFormatter *formatter = DateTimeFormatter::getInstance();

private Q_SLOTS:
    void init()
    {
        formatter->setDateSource(march10);
        setHourSystem(QStringLiteral("24"));
        QCoreApplication::processEvents();
    }

    void cleanup() { formatter->setDateSource({}); }

    void testDateText_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("today") << march10() << "2024/03/10" << "today";
        QTest::newRow("yesterday") << march10() << "2024/03/09" << "1 day ago";
        QTest::newRow("two days back") << march10() << "2024/03/08" << "2 days ago";
        QTest::newRow("three days back, this year") << march10() << "2024/03/07" << "03/07";
        QTest::newRow("first day of this year") << march10() << "2024/01/01" << "01/01";
        QTest::newRow("later this year") << march10() << "2024/12/31" << "12/31";
        QTest::newRow("last year") << march10() << "2023/12/31" << "2023/12/31";
        QTest::newRow("yesterday across new year") << QDate(2024, 1, 1) << "2023/12/31" << "1 day ago";
        QTest::newRow("two days back across new year") << QDate(2024, 1, 1) << "2023/12/30" << "2 days ago";
        QTest::newRow("storage form is not parsed") << march10() << "2024-03-10" << "2024-03-10";
        QTest::newRow("no date") << march10() << "" << "";
        QTest::newRow("not a calendar day") << march10() << "2024/02/30" << "2024/02/30";
    }

    void testDateText()
    {
        QFETCH(QDate, today);
        QFETCH(QString, date);
        QFETCH(QString, text);
        formatter->setDateSource([today] { return today; });
        QCOMPARE(formatter->getFormatDateString(date), text);
    }

    void testTimeText_data()
    {
        QTest::addColumn<QString>("hourSystem");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("12 h, just after midnight") << "12" << "00:05:09" << "AM 12:05:09";
        QTest::newRow("12 h, morning") << "12" << "09:30:00" << "AM 09:30:00";
        QTest::newRow("12 h, noon counts as PM") << "12" << "12:00:00" << "PM 12:00:00";
        QTest::newRow("12 h, afternoon") << "12" << "13:00:00" << "PM 01:00:00";
        QTest::newRow("12 h, last second") << "12" << "23:59:59" << "PM 11:59:59";
        QTest::newRow("12 h, not a time") << "12" << "25:00:00" << "25:00:00";
        QTest::newRow("12 h, other form") << "12" << "1:05 pm" << "1:05 pm";
        QTest::newRow("24 h") << "24" << "13:05:09" << "13:05:09";
        QTest::newRow("other value") << "twelve" << "13:05:09" << "13:05:09";
    }

    void testTimeText()
    {
        QFETCH(QString, hourSystem);
        QFETCH(QString, time);
        QFETCH(QString, text);
        setHourSystem(hourSystem);
        // Read on every call, with no change notification needed.
        QCOMPARE(formatter->getFormatTimeString(time), text);
    }

    void testHourSystemChangeIsAnnouncedOnce()
    {
        QSignalSpy changed(formatter, &DateTimeFormatter::hourSystemChanged);
        setHourSystem(QStringLiteral("12"));
        QVERIFY(changed.wait(5000));
        setHourSystem(QStringLiteral("12"));
        QTest::qWait(200);
        QCOMPARE(changed.count(), 1);
        setHourSystem(QStringLiteral("24"));
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.count(), 2);
    }

    // Each row runs in a process of its own: the locale and the schemas are
    // fixed when a process first reads them.
    void testFormattingPerLocaleAndSchema_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("schemas"); // "stand-in", "missing" or "without key"
        QTest::addColumn<QString>("hourSystem");
        QTest::addColumn<QStringList>("lines");
        const QStringList dates{"today", "1 day ago", "2 days ago", "01/01", "2023/12/31"};
        const QStringList twelveHour = dates + QStringList{"AM 12:05:09", "PM 01:00:00"};
        const QStringList twentyFourHour = dates + QStringList{"00:05:09", "13:00:00"};
        QTest::newRow("en_US, 12 h") << "en_US.UTF-8" << "stand-in" << "12" << twelveHour;
        QTest::newRow("zh_CN, 12 h") << "zh_CN.UTF-8" << "stand-in" << "12" << twelveHour;
        QTest::newRow("zh_CN, 24 h") << "zh_CN.UTF-8" << "stand-in" << "24" << twentyFourHour;
        QTest::newRow("schema missing") << "en_US.UTF-8" << "missing" << "" << twentyFourHour;
        QTest::newRow("schema without the key") << "zh_CN.UTF-8" << "without key" << "" << twentyFourHour;
    }

    void testFormattingPerLocaleAndSchema()
    {
        QFETCH(QString, locale);
        QFETCH(QString, schemas);
        QFETCH(QString, hourSystem);
        QFETCH(QStringList, lines);

        QTemporaryDir schemaDir;
        QVERIFY(schemaDir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("LANG"), locale);
        if (!hourSystem.isEmpty())
            env.insert(QString::fromLatin1(childHourSystemVariable), hourSystem);
        if (schemas == QLatin1String("stand-in")) {
            env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), QStringLiteral(LUMENTRAC_SCHEMA_DIR));
        } else {
            if (schemas == QLatin1String("without key")) {
                // An older desktop's schema of the same id without "hoursystem".
                QFile schema(schemaDir.filePath(QStringLiteral("old.gschema.xml")));
                QVERIFY(schema.open(QIODevice::WriteOnly));
                schema.write("<schemalist><schema id=\"org.vemo.control-center.panel.plugins\" "
                             "path=\"/org/vemo/control-center/panel/plugins/\">"
                             "<key name=\"date-format\" type=\"s\"><default>'yyyy/MM/dd'</default></key>"
                             "</schema></schemalist>");
                schema.close();
                QCOMPARE(QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemaDir.path()}), 0);
            }
            env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), schemaDir.path());
        }

        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(30000));
        const QByteArray errors = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList output = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first line tells the locale the child ran in.
        QCOMPARE(output.value(0), locale.section(QLatin1Char('.'), 0, 0));
        QCOMPARE(output.mid(1), lines);
        const bool warned = errors.contains("Schema org.vemo.control-center.panel.plugins is not installed.");
        QCOMPARE(warned, schemas == QLatin1String("missing"));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childVariable.constData()))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestDateTimeFormatter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datetimeformatter.moc"
