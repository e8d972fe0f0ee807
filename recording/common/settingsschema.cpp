#include <gio/gio.h>

#include "settingsschema.h"

#include <QGSettings/qgsettings.h>

#include <QStringList>

bool isSettingsSchemaInstalled(const char *schemaId)
{
    return g_settings_schema_source_get_default() && QGSettings::isSchemaInstalled(schemaId);
}

bool hasSettingsKey(const QGSettings &settings, const QString &key)
{
    return settings.keys().contains(key);
}
