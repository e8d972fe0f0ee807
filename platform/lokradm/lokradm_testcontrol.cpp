#include "lokradm_testcontrol.h"

#include <QByteArray>

namespace LokradmTestControl {

void setBoxEnabled(bool enabled)
{
    qputenv("LOKRADM_BOX_ENABLED", enabled ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
}

QString toolPath()
{
    return QStringLiteral(LOKRD_STANDIN_PATH);
}

}
