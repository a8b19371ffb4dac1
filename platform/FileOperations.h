// Copying, moving and deleting lists of files and folders, in place of the
// shell's file operation. Nothing is ever replaced: an operation whose
// target name exists fails before it touches anything. Folders are copied,
// moved and deleted with their contents; links are handled as links and
// never followed, so an operation never leaves the items it was given.
#pragma once

#include <string>
#include <vector>

namespace plat {

enum class FileOpResult { Ok, Aborted, Failed };

// Asked before each listed item with its path; returning false aborts the
// operation there (the substitute for a progress window's cancel button).
// Null: no hook. One process-wide hook.
using FileOpHook = bool (*)(const char* path);
void SetFileOperationHook(FileOpHook hook);

// Copies (copy set) or moves the listed absolute paths into the folder.
// Failed when the list is empty, a target exists, the folder is missing or
// lies inside a listed folder, or a transfer fails (items done before stay
// done).
FileOpResult CopyOrMovePaths(const std::vector<std::string>& paths, const std::string& folder,
                             bool copy);
// Deletes the listed absolute paths, into the trash when toTrash.
FileOpResult DeletePaths(const std::vector<std::string>& paths, bool toTrash);
// Removes a file, a link or a folder with its contents (links not followed).
bool RemoveTree(const char* path);

}  // namespace plat
