#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// Category of a log line. The declaration order is the order the log background colours by.
enum class AppLogKind { system, auth, navigation, request, response, error };

// One immutable line of the in-memory application log.
struct AppLogEntry {
    QString id; // microseconds since the epoch, or "seed-" + message for the seeds
    AppLogKind kind = AppLogKind::system;
    QString time; // local "HH:mm:ss"
    QString message;

    // Local wall-clock time as two-digit hours, minutes and seconds joined by ":".
    [[nodiscard]] static QString formatTime(const QDateTime& time);
};

using AppLogEntries = QList<AppLogEntry>;
