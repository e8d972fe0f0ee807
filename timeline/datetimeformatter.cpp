#include "datetimeformatter.h"
#include "settingsschema.h"

#include <QGSettings/qgsettings.h>

#include <QDebug>
#include <QTime>
#include <QVariant>

const char *DateTimeFormatter::DATETIME_SCHEMA = "org.vemo.control-center.panel.plugins";
const char *DateTimeFormatter::HOURSYSTEM_KEY = "hoursystem";
const char *DateTimeFormatter::HOURSYSTEM_12 = "12";
const char *DateTimeFormatter::HOURSYSTEM_24 = "24";

namespace {
const QString storedDateFormat = QStringLiteral("yyyy/MM/dd");
const QString storedTimeFormat = QStringLiteral("HH:mm:ss");
} // namespace

DateTimeFormatter *DateTimeFormatter::getInstance()
{
    static DateTimeFormatter instance;
    return &instance;
}

DateTimeFormatter::DateTimeFormatter(QObject *parent)
    : QObject(parent)
{
    initSettings();
}

DateTimeFormatter::~DateTimeFormatter()
{
    delete settings;
}

void DateTimeFormatter::initSettings()
{
    if (!isSettingsSchemaInstalled(DATETIME_SCHEMA)) {
        qWarning() << "Schema" << DATETIME_SCHEMA << "is not installed.";
        return;
    }
    settings = new QGSettings(DATETIME_SCHEMA);
    m_hasHourSystemKey = hasSettingsKey(*settings, QString::fromLatin1(HOURSYSTEM_KEY));
    hourSystem = readHourSystem();
    connect(settings, &QGSettings::changed, this, [this](const QString &key) {
        if (key != QLatin1String(HOURSYSTEM_KEY))
            return;
        const QString value = readHourSystem();
        if (value != hourSystem) {
            hourSystem = value;
            Q_EMIT hourSystemChanged();
        }
    }, Qt::DirectConnection);
}

QString DateTimeFormatter::readHourSystem() const
{
    if (!settings || !m_hasHourSystemKey)
        return QString();
    return settings->get(QString::fromLatin1(HOURSYSTEM_KEY)).toString();
}

void DateTimeFormatter::setDateSource(std::function<QDate()> source)
{
    dateSource = std::move(source);
}

QDate DateTimeFormatter::currentDate() const
{
    return dateSource ? dateSource() : QDate::currentDate();
}

QString DateTimeFormatter::getFormatDateString(const QString &date) const
{
    const QDate today = currentDate();
    if (date == today.toString(storedDateFormat))
        return tr("today");
    if (date == today.addDays(-1).toString(storedDateFormat))
        return tr("1 day ago");
    if (date == today.addDays(-2).toString(storedDateFormat))
        return tr("2 days ago");
    const QDate parsed = QDate::fromString(date, storedDateFormat);
    if (parsed.isValid() && parsed.year() == today.year())
        return parsed.toString(QStringLiteral("MM/dd"));
    return date;
}

QString DateTimeFormatter::getFormatTimeString(const QString &time)
{
    if (readHourSystem() != QLatin1String(HOURSYSTEM_12))
        return time;
    const QTime parsed = QTime::fromString(time, storedTimeFormat);
    if (!parsed.isValid())
        return time;
    QString text = parsed.toString(QStringLiteral("AP hh:mm:ss"));
    // The marker comes from the locale ("PM", "下午"); the program's own
    // translation decides what the user reads.
    const QString marker = parsed.toString(QStringLiteral("AP"));
    if (!marker.isEmpty())
        text.replace(marker, parsed.hour() < 12 ? tr("AM") : tr("PM"));
    return text;
}
