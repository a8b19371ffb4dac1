// Reads the input as a JPEG stream or a TIFF structure into a TIFF/Exif
// object (the first byte chooses whether the thumbnail is kept), then walks
// its accessors, writes it as an Exif block and reads that back, and
// rewrites the orientation in a copy of the input. The input is also read
// through the maker-note framework (the own maker note and a maker whose
// offsets count from the note's first byte), both dumps are run over it,
// and a note read is written and read back. Last, the Canon metadata object
// reads the input (the option byte's bit 4 turns the 20Da recognition on).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonBasicLibs/metadata/fuzz/CanonExercise.h"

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

// A maker whose header "FZNOTE" + 16-bit length names the IFD's place and
// whose offsets count from the note's first byte.
class FirstByteNote : public QonZTiffExifWithMakerNote {
public:
  int32_t TestMakerNoteHeader(const uint8_t* b, int32_t n) override {
    if (n < 8 || b[0] != 'F' || b[1] != 'Z') return -1;
    return b[6] | b[7] << 8;
  }
  int32_t GetMakerNoteHeaderSize() override { return 8; }
  int16_t WriteMakerNoteHeader(uint8_t* b) override {
    const uint8_t h[8] = {'F', 'Z', 'N', 'O', 'T', 'E', 8, 0};
    for (int i = 0; i < 8; ++i) b[i] = h[i];
    return 0;
  }
  int64_t GetMakerNoteOffsetBase(int64_t hp, uint32_t off) override { return hp + off; }
  QonZTiffExif* Clone() const override { return new (std::nothrow) FirstByteNote(*this); }
};

void Discard(const char* text, void* context) {
  // Touch every byte so that sanitizers see what the dumps produce.
  size_t* n = static_cast<size_t*>(context);
  for (const char* p = text; *p; ++p) *n += uint8_t(*p);
}

void ReadAsMaker(QonZTiffExifWithMakerNote& note, std::vector<uint8_t>& bytes, bool dumps) {
  QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (note.ReadFrom(&storage) != 0) return;
  QonZTiffExifTag t;
  int32_t v;
  for (int32_t i = 0; i < note.GetMakerNoteTagCount() && i < 8; ++i) note.GetMakerNoteTagAt(&t, i);
  note.GetMakerNoteIntegerTag(&v, 0, 1);
  note.GetColorSpace();
  if (dumps) {
    size_t sum = 0;
    note.Dump(&Discard, &sum);
    note.DumpFileLayout(&Discard, &sum, &storage);
    note.DumpFileLayout(&Discard, &sum, nullptr);
  }
  if (note.GetMakerNoteTagCount() == 0) return;
  QonZBuffer<uint8_t> block;
  if (note.WriteToMemory(&block) != 0) return;
  QonZStorageMemBrowse back(block.GetData(), block.GetCount());
  std::unique_ptr<QonZTiffExif> again(note.Clone());
  if (again && again->ReadFrom(&back) == 0 &&
      static_cast<QonZTiffExifWithMakerNote*>(again.get())->GetMakerNoteTagCount() != note.GetMakerNoteTagCount())
    __builtin_trap();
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
  // Before the early return: a CIFF heap is no TIFF structure.
  canon_fuzz::ReadAsCanon(copy.data(), copy.size(), data[0] & 0x10);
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

  // The byte map walks every range; big inputs with many tags only get the
  // maker-note reading.
  const bool dumps = copy.size() <= (1u << 16);
  QonZTiffExifQON own;
  ReadAsMaker(own, copy, dumps);
  own.GetVersion();
  own.GetDevelopParamData(&block);
  FirstByteNote first;
  ReadAsMaker(first, copy, false);

  QonZStorageMemory writable(copy.data(), static_cast<int32_t>(copy.size()));
  int32_t written = 0;
  exif.WriteOrientationToStorage(&writable, data[0] >> 1 & 7, true, &written);
  return 0;
}
