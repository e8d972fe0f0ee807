#include "controlcenter.h"

#include <QProcess>
#include <QString>
#include <QStringList>

void openAiSubsystemInstallPage()
{
    QProcess::startDetached(QLatin1String(CONTROL_CENTER_PROGRAM), {QStringLiteral("-m"), QStringLiteral("aisubsystem")});
}
