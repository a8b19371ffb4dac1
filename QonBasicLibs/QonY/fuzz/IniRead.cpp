// Fuzz target: INI texts of any bytes are read, written and read again;
// the second reading must give the same text.
// fuzz-max-len: 1048576
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {
// Each input is parsed, the values of its first section are pulled through the three array
// getters, and the object is then serialised to memory. That text is parsed into a second object
// and serialised again, and a difference aborts so that the fuzzer keeps the input. Input that the
// first parse refuses ends the run without a failure.
std::string Write(QonZIniFileIO& ini) {
  QonZStorageMemoryWrite out;
  ini.Write(&out);
  return std::string(reinterpret_cast<char*>(out.GetData()), out.GetSize());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  QonZStorageMemBrowse in(data, static_cast<int32_t>(size));
  QonZIniFileIO ini;
  if (ini.ReadStorage(&in) != 0) return 0;
  QonZIniFileIOSection* s = ini.GetSectionAt(0);
  int32_t iv[8];
  uint32_t hv[8];
  double dv[8];
  // A null section ends the loop at once. The getters' results are ignored, since the loop is
  // there to exercise their parsing of odd values.
  for (int32_t i = 0; s && i < s->GetItemCount(); ++i) {
    QonZStringEx2 key(s->GetItemAt(i)->key);
    s->GetIntArray(key.GetString(), iv, 8);
    s->GetHexArray(key.GetString(), hv, 8);
    s->GetDoubleArray(key.GetString(), dv, 8);
  }
  std::string once = Write(ini);
  QonZStorageMemBrowse again(once.data(), static_cast<int32_t>(once.size()));
  QonZIniFileIO second;
  if (second.ReadStorage(&again) != 0 || Write(second) != once) {
    fprintf(stderr, "IN<%s>\nONCE<%s>\nTWICE<%s>\n", std::string((const char*)data, size).c_str(), once.c_str(), Write(second).c_str());
    abort();
  }
  return 0;
}
