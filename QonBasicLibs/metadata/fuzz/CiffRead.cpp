// Fuzz target: the CIFF heap reader, its dump and every record getter over
// arbitrary bytes, then the same bytes through the Canon metadata object.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZCRW.h"
#include "QonBasicLibs/metadata/fuzz/CanonExercise.h"

namespace {
int16_t Sink(const char*, void*) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 4 MiB cap keeps the size well inside int32_t, so the cast below cannot change it.
  if (size > (1u << 22)) return 0;
  QonZStorageMemBrowse storage(data, static_cast<int32_t>(size));
  // Runs ahead of the early return so that input QonZCRW rejects still reaches the Canon object.
  // The parity of the size picks the 20Da setting, which spends no input byte: 1000 bytes turn it
  // on, 1001 turn it off.
  canon_fuzz::ReadAsCanon(data, size, size % 2 == 0);
  QonZCRW crw;
  if (crw.ReadFrom(&storage) != 0) return 0;
  crw.Dump(Sink, nullptr);
  std::unique_ptr<QonZCRW> copy(crw.Clone());
  QonZCiffTag tag;
  for (int32_t i = 0; i < crw.GetTagCount(); ++i) crw.GetTagAt(&tag, i);
  crw.GetScreennailOffset();
  crw.GetThumbnailOffset();
  crw.GetRawDataOffset();
  crw.RawDataOverlapsOtherRecords();
  crw.GetSensorWidth();
  crw.GetSensorHeight();
  QonZBuffer<uint8_t> table;
  crw.GetDecoderTable(&table);
  crw.GetMaker();
  crw.GetModel();
  // The getters share these arrays and their results are ignored, so each call may overwrite what
  // the last one left.
  uint16_t a16[80];
  uint32_t a32[8];
  crw.GetCensorProperty(a16);
  crw.GetCensorInfo(a16);
  crw.GetExposureInfo(a16);
  crw.GetShotInfo(a16);
  crw.GetFocalInfo(a16);
  crw.GetDateTime(a32);
  crw.GetCameraInfo(a32);
  crw.GetColorSpace(a16);
  crw.GetWBD30Table(a16);
  crw.GetGainBase(a16);
  crw.GetImageSpec(a32);
  crw.GetImageSize(a32);
  QonZBuffer<QonZCiffWBRecord> wb;
  crw.GetWhiteBalanceTable(&wb);
  crw.GetWBLevels(&wb);
  return 0;
}
