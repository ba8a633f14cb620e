#pragma once

// Forced in front of the sources that hold `#ifdef Q_OS_WIN` code when scripts/check-windows checks
// them on another system (the build's `windows_branches` target): Qt's headers are read first, as
// they are for this system, and Q_OS_WIN is set only afterwards, so that the program's own Windows
// branches are compiled against the Qt interfaces they call. Never part of a real build.
#include <QtCore>
#include <QtGui>
#include <QtNetwork>
#include <QtSvg>
#include <QtWidgets>

#ifndef Q_OS_WIN
#define Q_OS_WIN
#endif
