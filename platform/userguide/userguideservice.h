#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

// The guide's request interface: records the application id and whether
// the caller asked for a reply.
class UserGuideService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.guide.hotel")
public:
    explicit UserGuideService(QObject *parent = nullptr);

    QStringList requests() const { return m_requests; }
    int repliesExpected() const { return m_repliesExpected; }

public Q_SLOTS:
    Q_SCRIPTABLE void showGuide(const QString &appId);

private:
    QStringList m_requests;
    int m_repliesExpected = 0;
};

// What tests ask the stand-in ("/TestControl").
class UserGuideControl : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavex.lumentrac.StandIn.UserGuide")
public:
    explicit UserGuideControl(const UserGuideService *service, QObject *parent = nullptr);

public Q_SLOTS:
    Q_SCRIPTABLE QStringList requests() const;
    Q_SCRIPTABLE int repliesExpected() const;

private:
    const UserGuideService *m_service;
};
