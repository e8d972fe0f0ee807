#pragma once

// Stand-in for the desktop's log library.

#include <QString>

// Installs the process's Qt message handler for the given application id:
// every message becomes one line on standard error and in the file
// <cache>/<applicationId>/log/<applicationId>.log. Callable before the
// application object exists and from any thread afterwards.
void initVemoLog4qt(const QString &applicationId);

// Where the log file of an application id lies.
QString vemoLogFilePath(const QString &applicationId);
