// Code libraries loaded at run time (codec plug-ins and the optional outside
// libraries), in place of the kernel's library loader, and the rules that
// confine them to the program's own folder.
//
// A library is loaded only by its full path and only from inside the
// program folder: a relative path would make the loader search the working
// directory or the system's library path.
#pragma once

#include <string>

namespace plat {

// The folder that holds the running program (from /proc/self/exe), with a
// trailing "/"; "" when the program's path cannot be had. A folder set by
// SetProgramFolderForTesting takes its place.
std::string ProgramFolder();
// Test-only: makes ProgramFolder answer folder (a trailing "/" is added);
// null goes back to the program's own folder.
void SetProgramFolderForTesting(const char* folder);

// True when path (links followed) is a folder, resp. a regular file, that
// lies inside the program folder (or is that folder), that neither group
// nor others may write, and that belongs to the process's user or to root.
// For a file, the folder that holds it must pass the same test.
bool IsTrustedLibraryFolder(const char* path);
bool IsTrustedLibraryFile(const char* path);

// Loads the library at the absolute path (resolved, links followed), which
// must pass IsTrustedLibraryFile; null otherwise or when the system refuses.
void* LoadLibraryFromProgramFolder(const char* path);
// The address of an exported name, or null.
void* FindLibrarySymbol(void* library, const char* name);
// False for null or when the system reports a failure.
bool FreeDynamicLibrary(void* library);

}  // namespace plat
