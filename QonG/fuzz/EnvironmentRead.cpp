// Fuzz target: settings read from an INI text, written into a new INI text
// and read again; the second read must succeed and keep every setting of the
// first. The history lists of the text are read as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGHistoryList.h"

namespace {

std::string Text(QonZIniFileIO* ini) {
  QonZStorageMemoryWrite out;
  ini->Write(&out);
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// The settings as "key=value" lines, with the one setting that is never
// written. Built from the section's items: a memory storage per call would
// cost more than the whole run.
std::string Settings(const QonGEnvironment& env) {
  QonZIniFileIO ini;
  if (env.WriteFile(&ini) != 0) abort();
  std::string out;
  QonZIniFileIOSection* s = ini.GetSectionAt(0);
  for (int32_t i = 0; s && i < s->GetItemCount(); ++i) {
    const QonZIniFileIOSection::_ITEM* it = s->GetItemAt(i);
    QonZStringEx2 k(it->key), v(it->value);
    out += std::string(k.GetString()) + "=" + v.GetString() + "\n";
  }
  return out + (env.bLowPrioriy ? "bLowPrioriy" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  QonZStorageMemory storage(bytes.data(), int32_t(bytes.size()));
  QonZIniFileIO ini;
  if (ini.ReadStorage(&storage) != 0) return 0;

  QonGEnvironment first;
  first.ReadFile(&ini);
  QonZStringEx2 line;
  first.GetSaveFormatText(&line, false, 0);
  first.GetSaveFormatText(&line, true, 1);

  // Written, stored as text and read again into a fresh object.
  QonZIniFileIO written;
  if (first.WriteFile(&written) != 0) abort();
  std::string text = Text(&written);
  std::vector<uint8_t> again(text.begin(), text.end());
  QonZStorageMemory storage2(again.data(), int32_t(again.size()));
  QonZIniFileIO reread;
  if (reread.ReadStorage(&storage2) != 0) abort();
  QonGEnvironment second;
  if (second.ReadFile(&reread) != 0) abort();
  second.bLowPrioriy = first.bLowPrioriy;
  std::string a = Settings(first), b = Settings(second);
  if (a != b) {
    fprintf(stderr, "first read:\n%s\nsecond read:\n%s\n", a.c_str(), b.c_str());
    abort();
  }

  QonZListTemplate<QonYPathSpecDirA> folders;
  ReadFolderHistory(&ini, &folders);
  QonZListTemplate<QonYPathSpecA> files;
  ReadFileHistory(&ini, &files);
  return 0;
}
