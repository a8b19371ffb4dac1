// The folder private to the user (mode 0700) under the temporary folder, where
// logs, swap files, lock files and temporary files live.
#pragma once

#include <string>

namespace plat {

// The system temporary folder: $TMPDIR when set to an absolute path, else "/tmp".
std::string TemporaryFolder();

// The private work folder, created on first use; "" when none can be had. The
// folder must be a real directory (not a link) owned by the user with no
// access for group or others; when the usual name is taken by something else,
// a fresh folder with a unique name is made instead.
std::string PrivateWorkFolder();

// Checks or creates a private folder at path: creates it with mode 0700, or
// accepts an existing directory owned by the user with no group or other
// access. False for links, foreign owners and open permissions.
bool MakePrivateFolder(const std::string& path);

}  // namespace plat
