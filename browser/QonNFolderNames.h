// Names of files inside one folder as the side files store them: plain names
// only (no "/", not "." or ".."), matched without regard to ASCII letter
// case, since the album and the group file keep their section names
// lower-cased while the file system here tells letter case apart.
#pragma once

#include <string>

// True for a name that, joined to a folder, names something in it.
bool IsPlainFileName(const char* name);
// Finds the folder's file named name (its exact spelling first, else one
// that differs in ASCII letter case only); its name on disk in *diskName
// when asked. False when there is none or the name is not plain.
bool FindFileInFolderNoCase(const std::string& folder, const char* name, std::string* diskName);
