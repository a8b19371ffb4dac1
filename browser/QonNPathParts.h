// The folder and the name parts of an absolute path, with any trailing
// slashes left out first: the folder of "/a/b/" is "/a", of "/a" it is "/",
// and a text without a slash has no folder ("") and is its own name.
#pragma once

#include <string>

inline std::string QonNFolderOfPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.find_last_of('/');
  if (cut == std::string::npos) return std::string();
  return cut == 0 ? std::string("/") : p.substr(0, cut);
}

inline std::string QonNNameOfPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.find_last_of('/');
  return cut == std::string::npos ? p : p.substr(cut + 1);
}
