#pragma once

#include <QString>

// The kind of client this program is, sent as "device_name" by sign-in, registration and the sync
// push. The backend keys nothing on it but expects the same text from every request of a client.
inline QString clientLabel()
{
    return QStringLiteral("emberhall-desktop-windows");
}
