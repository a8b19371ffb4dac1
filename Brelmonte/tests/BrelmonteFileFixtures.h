// Folders of frames for the file-operation tests: small JPEG files made by
// cjpeg with Exif written by exiftool, companions, and a snapshot of every
// file under a folder with its sha256 taken by python3.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/tests/TempFolder.h"

namespace brelfiles {

inline bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A 4 x 4 JPEG whose pixels depend on seed; exiftool arguments (may be
// empty) write its Exif. False when a tool fails.
inline bool MakeJpeg(const std::string& path, int seed, const std::string& exifArgs = "") {
  std::string ppm = "P6\n4 4\n255\n";
  for (int i = 0; i < 48; ++i) ppm += char((seed * 37 + i * 11) & 0xFF);
  const std::string tmp = path + ".ppm";
  WriteText(tmp, ppm);
  bool ok = std::system(("cjpeg " + Quote(tmp) + " > " + Quote(path)).c_str()) == 0;
  std::filesystem::remove(tmp);
  if (ok && !exifArgs.empty())
    ok = std::system(("exiftool -q -q -overwrite_original " + exifArgs + " " + Quote(path)).c_str()) == 0;
  return ok;
}

// Relative path -> sha256 of every file under the folder (python3); with
// several folders (one text of quoted paths), paths start with each
// folder's own name.
inline std::map<std::string, std::string> Snapshot(const std::string& folder, bool quoted = false) {
  const std::string script =
      "import hashlib,os,sys\n"
      "for r in sys.argv[1:]:\n"
      " for d,_,fs in os.walk(r):\n"
      "  for f in fs:\n"
      "    p=os.path.join(d,f)\n"
      "    print(hashlib.sha256(open(p,'rb').read()).hexdigest(), os.path.relpath(p,os.path.dirname(r)) if len(sys.argv)>2 else os.path.relpath(p,r))\n";
  const std::string out = Run(QON_TEST_PYTHON " -c " + Quote(script) + " " + (quoted ? folder : Quote(folder)));
  std::map<std::string, std::string> m;
  size_t i = 0;
  while (i < out.size()) {
    size_t e = out.find('\n', i);
    if (e == std::string::npos) e = out.size();
    const std::string line = out.substr(i, e - i);
    if (line.size() > 65) m[line.substr(65)] = line.substr(0, 64);
    i = e + 1;
  }
  return m;
}

// The hashes of a snapshot as a multiset (name -> hash turned around).
inline std::multimap<std::string, std::string> ByHash(const std::map<std::string, std::string>& s) {
  std::multimap<std::string, std::string> m;
  for (const auto& [name, hash] : s) m.emplace(hash, name);
  return m;
}

}  // namespace brelfiles

namespace brelfiles {
inline std::string ReadText(const std::string& path) { return qon_test::ReadFileText(path); }
}  // namespace brelfiles
