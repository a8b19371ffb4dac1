// Why a write into a folder failed, in the words the program shows beside
// its own message: the folder is read-only, this user may not write there,
// the file system is full, it refuses the name, and so on.
#pragma once

#include <string>

namespace plat {

// One sentence for the errno value of a failed create, write or rename
// (EROFS, EACCES/EPERM, ENOSPC/EDQUOT/EFBIG, ENAMETOOLONG/EILSEQ/EINVAL,
// ENOENT/ENOTDIR, EIO); any other value names the system's own text.
std::string WriteFailureReason(int error);

}  // namespace plat
