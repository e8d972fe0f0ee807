#include "qqc2styleregistration.h"

#include <QQmlExtensionPlugin>

class Qqc2StylePrivatePlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)
public:
    void registerTypes(const char *uri) override { registerQqc2StyleTypes(uri); }
};

#include "qqc2styleplugin.moc"
