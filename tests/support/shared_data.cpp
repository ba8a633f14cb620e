/*
 * Looks for shared/data/ plus the name in this source's own folder and then in up to five parents,
 * nearest first, and returns the first regular file it meets.
 */
#include "support/shared_data.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

std::optional<QString> sharedDataFile(const QString& name)
{
    // This file is <project>/tests/support/shared_data.cpp; walk up from there.
    QDir folder = QFileInfo(QStringLiteral(__FILE__)).absoluteDir();
    for (int level = 0; level < 6; ++level) {
        const QString candidate = folder.filePath(QStringLiteral("shared/data/") + name);
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
        if (!folder.cdUp()) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace testsupport
