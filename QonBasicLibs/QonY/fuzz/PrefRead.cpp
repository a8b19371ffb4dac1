// Fuzz target: preference texts of any bytes are parsed, looked up, written
// and parsed again; the second writing must give the same text.
// fuzz-max-len: 1048576
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QonBasicLibs/QonY/QonZPrefData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  QonZPrefData d("unused");
  // Lines that cannot be read are dropped; the rest must round-trip.
  d.LoadBytes(data, static_cast<int64_t>(size));
  for (int32_t i = 0; i < d.GetSectionCount(); ++i) {
    QonZPrefSection* s = d.GetSectionAt(i);
    if (d.FindSection(s->name.GetString()) == nullptr) abort();
    QonZListElement* e = s->items.GetHead();
    if (e && d.FindItem(s, static_cast<QonZPrefItem*>(e)->Key()) == nullptr) abort();
  }
  std::string once = d.BuildText();
  QonZPrefData again("unused");
  if (!again.LoadBytes(once.data(), static_cast<int64_t>(once.size())) || again.BuildText() != once) {
    fprintf(stderr, "ONCE<%s>\nTWICE<%s>\n", once.c_str(), again.BuildText().c_str());
    abort();
  }
  return 0;
}
