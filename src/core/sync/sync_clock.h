#pragma once

#include <QDateTime>

#include <functional>

// The current time (UTC) as the sync classes see it. The program uses the system clock; tests pin
// it to put several commands into the same second on purpose.
using SyncClock = std::function<QDateTime()>;

[[nodiscard]] inline QDateTime systemUtcNow()
{
    return QDateTime::currentDateTimeUtc();
}
