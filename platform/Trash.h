// Deletes that allow undo: the freedesktop trash. A trashed file moves into
// the trash's "files" folder and an info entry "<name>.trashinfo" in its
// "info" folder records its original path and the deletion time. Files on
// the home file system go to $XDG_DATA_HOME/Trash (else
// ~/.local/share/Trash); files on another file system to "$topdir/.Trash-$uid"
// at the top of their mount.
#pragma once

#include <string>

namespace plat {

// The home trash folder (it may not exist yet).
std::string HomeTrashFolder();
// Moves the file, folder or link at the absolute path into the trash; the
// name it got there is stored in *trashedName when asked. A link is trashed
// as the link. False (and nothing moved) when it fails.
bool MoveToTrash(const char* path, std::string* trashedName = nullptr);
// The Path value of an info entry: bytes outside A-Z a-z 0-9 - . _ ~ /
// percent-encoded.
std::string TrashEscapePath(const std::string& path);

}  // namespace plat
