#pragma once

class QGSettings;
class QString;

// Whether the settings schema can be opened. Without any schema directory
// GIO has no schema source at all, which the settings library does not
// expect, so both are asked.
bool isSettingsSchemaInstalled(const char *schemaId);

// Whether the settings object's schema has the key (in the settings
// library's camelCase form). GLib aborts the process on reading a key that
// does not exist, and the desktop's own schemas may be older than the keys
// the program reads; a settings object keeps the schema it was made with,
// so asking once per object is enough.
bool hasSettingsKey(const QGSettings &settings, const QString &key);
