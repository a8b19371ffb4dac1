// Reads every IFD of a TIFF structure the input claims to hold: the main
// chain and the IFDs that IFD-typed and Exif/GPS/SubIFD pointer tags name,
// guarded against loops; then dumps, writes and reads each IFD back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffIfdChainGuard.h"

namespace {

bool IsPointerTag(const QonZTiffExifTag& t) {
  // The ids are tested besides the type because Exif pointer tags are normally stored as plain
  // LONG values.
  uint16_t id = t.GetId();
  return t.GetType() == QON_TIFF_IFD || id == 330 || id == 34665 || id == 34853 || id == 40965;
}

void Exercise(QonZTiffExifIFD& ifd, bool big) {
  QonZTiffExifTag t;
  QonZStringEx2 line;
  for (int32_t i = 0; i < ifd.GetTagCount(); ++i) {
    ifd.GetTagAt(&t, i);
    t.Dump(&line, nullptr);
    int32_t v;
    double d;
    t.GetIntegerAt(&v, 0);
    // Asks for the last value; an empty tag asks for index 0 instead of counting down from zero.
    t.GetDoubleAt(&d, t.GetCount() ? t.GetCount() - 1 : 0);
  }
  double m[3][3];
  ifd.GetColorMatrix1(m);
  ifd.GetCFAPatternCode();
  ifd.HadUnkeptEntry(33421);
  QonZBuffer<uint8_t> out;
  // Written in the opposite byte order to the input, so the read below must pass the same flipped
  // flag.
  if (ifd.WriteToBuffer(&out, !big, 0, true, 0) == 0) {
    QonZStorageMemBrowse again(out.GetData(), out.GetCount());
    QonZTiffExifIFD back;
    back.ReadFrom(&again, !big, 0, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Eight bytes cover the header, whose bytes 4 to 7 hold the first IFD offset read below.
  if (size < 8 || size > (1u << 20)) return 0;
  bool big = data[0] == 'M';
  QonZStorageMemBrowse storage(data, static_cast<int32_t>(size));
  QonZTiffIfdChainGuard guard(&storage, 0);
  std::vector<uint32_t> pending = {ReadUInt32(data + 4, big)};
  while (!pending.empty()) {
    uint32_t offset = pending.back();
    pending.pop_back();
    // Offset 0 ends a chain. The guard must be asked before each read, since a refused offset is
    // what stops IFDs that point at each other.
    if (offset == 0 || guard.Admit(offset) != 0) continue;
    if (storage.Seek(static_cast<int32_t>(offset), QON_SEEK_BEGIN) != 0) continue;
    QonZTiffExifIFD ifd;
    // Both usual first letters doubled, II (0x49) and MM (0x4D), have the low bit set and pass
    // true here; an even second byte passes false.
    ifd.ReadFrom(&storage, big, 0, data[1] & 1);
    uint8_t next[4];
    // Taken from wherever ReadFrom left the storage, so nothing may seek in between.
    if (QonZStorageReadExact(&storage, next, 4) == 0) pending.push_back(ReadUInt32(next, big));
    QonZTiffExifTag t;
    QonZBuffer<uint32_t> offsets;
    for (int32_t i = 0; i < ifd.GetTagCount(); ++i) {
      if (ifd.GetTagAt(&t, i) != 0 || !IsPointerTag(t) || t.GetIntegerArray(&offsets) != 0) continue;
      // At most 64 offsets per tag are queued, so a tag with a huge count cannot flood the list.
      for (int32_t k = 0; k < offsets.GetCount() && k < 64; ++k) pending.push_back(*offsets.At(k));
    }
    Exercise(ifd, big);
  }
  return 0;
}
