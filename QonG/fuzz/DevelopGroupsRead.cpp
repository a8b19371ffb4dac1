// Fuzz target: INI texts of any bytes are read into the exposure-bias,
// tone, user-tone, sharpness, saturation, green-balance and hot-pixel
// groups, handed to a raw-read block and written. Writing rounds doubles to
// 15 digits once, so from the second writing on the text must stay the same.
// fuzz-max-len: 262144
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetHotPixel.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTmc.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

struct Groups {
  QonGDPSetBrightness brightness;
  QonGDPSetTone tone;
  QonGDPSetUserTone userTone;
  QonGDPSetSharp sharp;
  QonGDPSetSat sat;
  QonGDPSetTmc tmc;
  QonGDPSetHotPixel hotPixel;

  void Read(QonZIniFileIO* ini) {
    brightness.ReadIni(ini);
    tone.ReadIni(ini);
    userTone.ReadIni(ini);
    sharp.ReadIni(ini);
    sat.ReadIni(ini);
    tmc.ReadIni(ini);
    hotPixel.ReadIni(ini);
  }
  // A fresh ini for each call keeps the text to what these groups write, and the explicit length
  // keeps zero bytes in the string.
  std::string Write() const {
    QonZIniFileIO ini;
    brightness.WriteIni(&ini);
    tone.WriteIni(&ini);
    userTone.WriteIni(&ini);
    sharp.WriteIni(&ini);
    sat.WriteIni(&ini);
    tmc.WriteIni(&ini);
    hotPixel.WriteIni(&ini);
    QonZStorageMemoryWrite out;
    ini.Write(&out);
    return std::string(reinterpret_cast<char*>(out.GetData()), out.GetSize());
  }
  // The seven groups fill one block in turn. It is new for each call, so the call with a null
  // record starts from the same state as the call with a record.
  void HandOver(const QonERawInfo* info) const {
    QonBRawReadParam block;
    brightness.SetToRawReadParam(&block, info);
    tone.SetToRawReadParam(&block, info);
    userTone.SetToRawReadParam(&block, info);
    sharp.SetToRawReadParam(&block, info);
    sat.SetToRawReadParam(&block, info);
    tmc.SetToRawReadParam(&block, info);
    hotPixel.SetToRawReadParam(&block, info);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The shift binds tighter than the comparison, so the limit is 262144 bytes.
  if (size > 1 << 18) return 0;
  QonZStorageMemBrowse in(data, static_cast<int32_t>(size));
  QonZIniFileIO ini;
  if (ini.ReadStorage(&in) != 0) return 0;
  Groups g;
  g.Read(&ini);
  QonERawInfo info;
  // The remainder minus one gives -1 to 7: byte 0 gives -1, 8 gives 7 and 9 gives -1 again. An
  // absent byte counts as -1.
  info.pictureSetting1.value = size > 0 ? data[0] % 9 - 1 : -1;
  info.pictureSetting2.value = size > 1 ? data[1] % 9 - 1 : -1;
  info.pictureSetting3.value = size > 2 ? data[2] % 9 - 1 : -1;
  g.HandOver(&info);
  g.HandOver(nullptr);
  // Resolving comes before the first Write, so whatever it changes in g is part of the text under
  // test.
  g.tone.ResolveCameraPresets(info);
  g.sharp.ResolveCameraPresets(info);
  g.sat.ResolveCameraPresets(info);

  // Reads into a fresh Groups, so nothing but the text carries over. Input that does not parse is
  // a normal end above, but text the groups wrote must parse, so a failure here aborts.
  auto rewrite = [](const std::string& text) {
    QonZStorageMemBrowse again(text.data(), static_cast<int32_t>(text.size()));
    QonZIniFileIO ini2;
    if (ini2.ReadStorage(&again) != 0) abort();
    Groups h;
    h.Read(&ini2);
    return h.Write();
  };
  // g.Write() is the first writing, once the second and twice the third; the first is not
  // compared.
  std::string once = rewrite(g.Write());
  std::string twice = rewrite(once);
  if (twice != once) {
    fprintf(stderr, "ONCE<%s>\nTWICE<%s>\n", once.c_str(), twice.c_str());
    abort();
  }
  return 0;
}
