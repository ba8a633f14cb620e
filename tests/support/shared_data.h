#pragma once

#include <QString>

#include <optional>

namespace testsupport {

// A file of the shared data folder that sits beside the project ("../shared/data/<name>" from the
// project's root), found from this source's own location; nothing when it is not there.
[[nodiscard]] std::optional<QString> sharedDataFile(const QString& name);

} // namespace testsupport
