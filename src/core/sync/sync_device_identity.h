#pragma once

#include <QString>

// Who pushes: the installation's client id and the kind of client (clientLabel()).
struct SyncDeviceIdentity {
    QString clientId;
    QString deviceName;

    bool operator==(const SyncDeviceIdentity& other) const = default;
};
