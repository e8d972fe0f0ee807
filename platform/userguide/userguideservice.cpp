#include "userguideservice.h"

#include <QDBusMessage>

UserGuideService::UserGuideService(QObject *parent)
    : QObject(parent)
{
}

void UserGuideService::showGuide(const QString &appId)
{
    m_requests.append(appId);
    if (message().isReplyRequired())
        ++m_repliesExpected;
}

UserGuideControl::UserGuideControl(const UserGuideService *service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

QStringList UserGuideControl::requests() const
{
    return m_service->requests();
}

int UserGuideControl::repliesExpected() const
{
    return m_service->repliesExpected();
}
