#include "qqc2styleregistration.h"

#include "qoicon.h"
#include "stylehelper.h"

#include <QtQml/qqml.h>

void registerQqc2StyleTypes(const char *uri)
{
    qmlRegisterUncreatableType<StyleHelper>(uri, 1, 0, "StyleHelper",
                                            QStringLiteral("StyleHelper only offers attached properties"));
    qmlRegisterType<QoIcon>(uri, 1, 0, "QoIcon");
}
