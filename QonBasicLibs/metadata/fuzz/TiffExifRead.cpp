// Reads the input as a JPEG stream or a TIFF structure into a TIFF/Exif
// object (the first byte chooses whether the thumbnail is kept), then walks
// its accessors, writes it as an Exif block and reads that back, and
// rewrites the orientation in a copy of the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"

namespace {

void Exercise(QonZTiffExif& exif) {
  QonZStringEx2 s;
  QonZBuffer<uint32_t> words;
  QonZBuffer<uint16_t> shorts;
  QonZBuffer<uint8_t> bytes;
  for (int32_t i = 0; i < exif.GetIfdCount() && i < 4; ++i) {
    exif.GetMakeText(&s, i);
    exif.GetStripOffsets(&words, i);
    exif.GetStripByteCounts(&words, i);
    exif.GetMaxSampleValue(&shorts, i);
    exif.GetReferenceBlackWhite(&words, i);
    exif.GetOrientationRotation(nullptr, nullptr, i);
    exif.GetXResolution(i);
    exif.GetSoftwareText(i);
  }
  int32_t a, b, c;
  exif.GetEffectiveExposureTime();
  exif.GetEffectiveFNumber();
  exif.GetFlash(&a, &b, &c);
  exif.GetCFAArrangement();
  exif.GetExposureMode();
  exif.GetFocalPlaneXResolution();
  exif.GetMakerNoteData(&bytes);
  exif.GetRelatedImageWidth();
  double d;
  exif.GetGpsLatitude(&d, &d, &d);
  exif.GetGpsAltitude();
  exif.GetColorSpace();
  exif.GetSubIfdStripOffsets(&words, 0);
  exif.GetThumbnailData(&bytes);
  exif.GetRawThumbnail(&bytes, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const bool keepThumbnail = data[0] & 1;
  std::vector<uint8_t> copy(data + 1, data + size);
  QonZStorageMemBrowse storage(copy.data(), static_cast<int32_t>(copy.size()));
  QonZTiffExif exif;
  exif.SetReadOption(keepThumbnail);
  int16_t st = exif.ReadFrom(&storage);
  Exercise(exif);
  if (st != 0) return 0;

  QonZTiffExif again(exif);
  again.SetBigEndian(!again.IsBigEndian());
  QonZBuffer<uint8_t> block;
  if (again.WriteToMemory(&block) == 0) {
    if (block.GetCount() != again.PrepareIFDs()) __builtin_trap();
    QonZStorageMemBrowse back(block.GetData(), block.GetCount());
    QonZTiffExif reread;
    reread.SetReadOption(true);
    reread.ReadFrom(&back);
    Exercise(reread);
  }

  QonZStorageMemory writable(copy.data(), static_cast<int32_t>(copy.size()));
  int32_t written = 0;
  exif.WriteOrientationToStorage(&writable, data[0] >> 1 & 7, true, &written);
  return 0;
}
