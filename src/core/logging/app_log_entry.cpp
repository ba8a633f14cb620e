/*
 * Renders a time stamp as fixed-width local clock text: five past nine becomes "09:05:00".
 */
#include "core/logging/app_log_entry.h"

QString AppLogEntry::formatTime(const QDateTime& time)
{
    const QTime local = time.toLocalTime().time();
    return QStringLiteral("%1:%2:%3")
        .arg(local.hour(), 2, 10, QLatin1Char('0'))
        .arg(local.minute(), 2, 10, QLatin1Char('0'))
        .arg(local.second(), 2, 10, QLatin1Char('0'));
}
