// Fuzz target: demosaic, dark-level, linearisation, shading, red/blue,
// distortion, highlight and rotation groups read from a parameter text,
// handed to the raw read with and without a camera record, and written back.
#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPShad.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

template <class Set>
void Exercise(QonZIniFileIO* ini, const QonERawInfo* info) {
  Set set;
  set.ReadIni(ini);
  QonBRawReadParam block;
  set.SetToRawReadParam(&block, nullptr);
  set.SetToRawReadParam(&block, info);
  Set copy(set);
  copy.MergePresets(&set);
  QonZIniFileIO out;
  set.WriteIni(&out);
  Set back;
  back.ReadIni(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  QonZStorageMemory storage(bytes.data(), int32_t(bytes.size()));
  QonZIniFileIO ini;
  if (ini.ReadStorage(&storage) != 0) return 0;
  QonERawInfo info;
  Exercise<QonGDPSetDA>(&ini, &info);
  Exercise<QonGDPSetDC>(&ini, &info);
  Exercise<QonGDPSetNonLinear>(&ini, &info);
  Exercise<QonGDPSetShad>(&ini, &info);
  Exercise<QonGDPSetRB>(&ini, &info);
  Exercise<QonGDPSetDist>(&ini, &info);
  Exercise<QonGDPSetCL>(&ini, &info);
  Exercise<QonGDPSetRotAffine>(&ini, &info);
  QonGDPSetCL cl;
  cl.ReadIni(&ini);
  cl.ApplyEditedLevels(size > 0 ? data[0] : 0, int32_t(size));
  QonGDPSetDA da, other;
  da.ReadIni(&ini);
  other.CopyValues(&da, true, true, true, true);
  return 0;
}
