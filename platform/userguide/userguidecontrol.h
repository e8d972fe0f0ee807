#pragma once

// Test control of the user-guide stand-in. Production code never includes this.

#include <QString>
#include <QStringList>

class UserGuideStandInControl
{
public:
    static QString executable() { return QStringLiteral("vemo-userguide-standin"); }
    // The service name of this user's guide.
    static QString busName();

    // The application ids of the requests received so far, in order.
    static QStringList requests();
    // How many of them asked for a reply.
    static int repliesExpected();
};
