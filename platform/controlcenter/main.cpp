// Records "vemo-control-center" starts for tests: each start appends its
// arguments, separated by blanks, as one line to the record file.

#include "controlcentercontrol.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QFile record(ControlCenterStandInControl::recordPath());
    if (!record.open(QIODevice::Append | QIODevice::Text))
        return 1;
    record.write(app.arguments().mid(1).join(QLatin1Char(' ')).toUtf8() + '\n');
    return 0;
}
