#pragma once

#include "core/storage/data_protector.h"

#include <QString>

#include <memory>

// Picks the per-user data protection of this platform, so that the DataProtector interface knows
// none of its mechanisms and the composition root none of their details.
class DataProtectorFactory {
public:
    // Where the user's installation keeps its protection key: "protection.key" in the application
    // data folder. Empty when the system names no such folder.
    [[nodiscard]] static QString defaultKeyFilePath();

    // The protector of this platform: on Windows the system's per-user protection (DPAPI, which
    // keeps no key file), elsewhere a secret box whose key is the file `keyFilePath`.
    //
    // An empty `keyFilePath` fails with a StateFailure on every platform. A configuration must name
    // its key file: one that forgot it (a test's, a tool's) never falls back on the user's real key,
    // which it could otherwise create, read or outlive.
    [[nodiscard]] static std::shared_ptr<DataProtector> create(const QString& keyFilePath);
};
