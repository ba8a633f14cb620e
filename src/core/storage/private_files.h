#pragma once

#include <QString>

// Files that hold the user's data (the database and its journal files, the preferences file, the
// protection key) are for their owner alone: mode 0600, in folders the program creates with mode
// 0700. Another local user must not read cached characters, queued commands or the stored session.
//
// On Windows the user's profile folders already keep other users out and these modes do not apply:
// the functions there only create what is missing.
namespace PrivateFiles {

// Creates `folder` and every missing folder above it, each new one owner-only (0700). Folders that
// exist keep their modes (a documents folder the user shares on purpose stays shared). True when the
// folder exists afterwards.
bool makeFolder(const QString& folder);

// Makes `path` an owner-only file: a missing file is created empty with mode 0600 (its folder with
// makeFolder), and an existing one loses every access of group and others, as one written by an
// earlier version of the program would need. False when the file can neither be created nor
// narrowed.
bool makeFile(const QString& path);

// Takes every access of group and others away from `path` when it exists. True when it does not
// exist or is owner-only afterwards.
bool restrictToOwner(const QString& path);

} // namespace PrivateFiles
