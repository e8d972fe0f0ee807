#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

class QGSettings;

// Turns the stored "yyyy/MM/dd" dates and "HH:mm:ss" times into what the
// user sees: relative words for the last three days, "MM/dd" in the current
// year, and the desktop's 12-hour clock when it is chosen.
class DateTimeFormatter : public QObject
{
    Q_OBJECT
public:
    static const char *DATETIME_SCHEMA;
    static const char *HOURSYSTEM_KEY;
    static const char *HOURSYSTEM_12;
    static const char *HOURSYSTEM_24;

    static DateTimeFormatter *getInstance();
    ~DateTimeFormatter() override;

    QString getFormatDateString(const QString &date) const;
    QString getFormatTimeString(const QString &time);

    // Where "today" comes from; an empty function means the local clock.
    // A seam for tests that need a fixed day or a day change.
    void setDateSource(std::function<QDate()> source);

Q_SIGNALS:
    void hourSystemChanged();

private:
    explicit DateTimeFormatter(QObject *parent = nullptr);
    void initSettings();
    QString readHourSystem() const;
    QDate currentDate() const;

    QGSettings *settings = nullptr;
    bool m_hasHourSystemKey = false;
    QString hourSystem;
    std::function<QDate()> dateSource;
};
