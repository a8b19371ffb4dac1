// The album parser over outside bytes: the album read from them is written,
// and the written text must read back as the same album (the same text once
// more). Values are read as numbers and time stamps on the way.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "browser/QonNAlbumData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  QonNAlbumData album("/nonexistent-folder/");
  album.ParseBytes(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
  int64_t sum = 0;
  for (int32_t i = 0; i < album.GetSectionCount(); ++i) {
    QonNAlbumSection* s = album.GetSectionAt(i);
    if (album.FindSection(s->GetName().c_str()) != s) abort();
    for (int32_t k = 0; k < s->GetSize(); ++k) sum += QonNAlbumData::ParseInt(s->GetAt(k).Value());
  }
  (void)sum;
  const std::string text = album.BuildText();
  QonNAlbumData again("/nonexistent-folder/");
  again.ParseBytes(text.data(), static_cast<int64_t>(text.size()));
  if (again.BuildText() != text) abort();
  // Changes made by the program keep the round trip as well.
  if (album.GetSectionCount() > 0) {
    const std::string name = album.GetSectionAt(0)->GetName();
    album.SetString(name.c_str(), reinterpret_cast<const char*>(text.c_str()) + text.size() / 2, "v");
    album.SetString(name.c_str(), "DEGREE", text.c_str() + text.size() / 3);
    const std::string changed = album.BuildText();
    QonNAlbumData third("/nonexistent-folder/");
    third.ParseBytes(changed.data(), static_cast<int64_t>(changed.size()));
    if (third.BuildText() != changed) abort();
  }
  return 0;
}
