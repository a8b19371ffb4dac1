// Fuzz target: parameter-definition texts of any bytes (plain or coded)
// are expanded from a private folder; includes may only reach files there.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStringReplace.h"

namespace {
const std::string& Folder() {
  static std::string folder = [] {
    const char* t = getenv("TMPDIR");
    std::string templ = std::string(t && *t == '/' ? t : "/tmp") + "/qon-macro-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) return std::string();
    static std::string removeAtExit = templ;
    atexit([] { rmdir(removeAtExit.c_str()); });
    return templ;
  }();
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20 || Folder().empty()) return 0;
  // The input is also the one file an include can name ("#include=in.txt").
  std::string path = Folder() + "/in.txt";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  QonZStringReplace table;
  table.Define("ENGLISH", "");
  table.Define("VER10", "");
  QonZStorageMemoryWrite out;
  QonZStringReplace::Process(path.c_str(), &out, &table);
  // Again with the included file's bytes shared, as the library start reads.
  QonZStringReplaceShare share;
  QonZStringReplace sharedTable;
  sharedTable.Define("ENGLISH", "");
  sharedTable.SetShare(&share);
  QonZStorageMemoryWrite sharedOut;
  QonZStringReplace::Process(path.c_str(), &sharedOut, &sharedTable);
  unlink(path.c_str());
  return 0;
}
