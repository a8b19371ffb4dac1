// Fuzz target: white-balance and colour-matrix groups read from a parameter
// text, fitted to a camera record, handed to the raw read and written back.
#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPWB.h"
#include "codecs/raw/param/QonBRawReadParam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs above 65536 bytes are dropped, which also keeps the size cast to int32_t exact.
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  QonZStorageMemory storage(bytes.data(), int32_t(bytes.size()));
  QonZIniFileIO ini;
  if (ini.ReadStorage(&storage) != 0) return 0;
  QonGDPSetCM cm;
  QonGDPSetWB wb;
  cm.ReadIni(&ini);
  wb.ReadIni(&ini);
  // A camera record derived from the input's first bytes.
  QonERawInfo info;
  // One byte drives the record, and empty input counts as 0, which leaves these flags off. For
  // 0x35, asShotWB and calibration1Matrix are set, the second calibration gets 6504 and colour
  // space 0 is stated.
  const uint8_t b0 = size > 0 ? data[0] : 0;
  info.asShotWB.set = b0 & 1;
  info.asShotWB2.set = (b0 >> 1) & 1;
  info.calibration1Matrix.set = (b0 >> 2) & 1;
  info.calibration2Matrix.set = (b0 >> 3) & 1;
  info.calibration1WB.kelvin = 2856;
  info.calibration2WB.kelvin = (b0 >> 4) & 1 ? 6504 : 0;
  info.colourSpace.set = (b0 >> 5) & 1;
  info.colourSpace.value = (b0 >> 6) & 3;
  // Slots 0, 1, 2 and 6 get 3000, 4000, 5000 and 9000 kelvin.
  for (int k : {0, 1, 2, 6}) {
    info.presetWB[k].set = 1;
    info.presetWB[k].kelvin = 3000 + 1000 * k;
    info.presetWB[k].tint = 0.001 * k;
  }
  // The fitting works on a copy, so cm stays as read for CopyFrom and WriteIni below. The presets
  // must be fitted first, because wb is resolved against the fitted set.
  QonGDPSetCM fitted(cm);
  fitted.SetupCameraPresets(&info);
  wb.ResolveCameraPresets(&info, &fitted);
  QonBRawReadParam block;
  wb.SetToRawReadParam(&block, &info);
  fitted.SetToRawReadParam(&block, &info);
  double lo = 0, hi = 0;
  fitted.GetDeltaRange(&lo, &hi, 5000, 1e-4);
  QonGDPSetWB copy;
  copy.CopyFrom(&wb, &cm, &fitted, true, true, false, true);
  QonZIniFileIO out;
  cm.WriteIni(&out);
  wb.WriteIni(&out);
  QonZStorageMemoryWrite sink;
  out.Write(&sink);
  return 0;
}
