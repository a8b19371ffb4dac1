// The RAF header, the embedded JPEG's Exif data and the Fujifilm maker note.
#include "QonBasicLibs/metadata/QonZTiffExifFuji.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"
#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"

using namespace qon_makernote;

namespace {

constexpr int16_t kFail = -1;

const MakerNoteTagNameTable kFujiTagNames[] = {{1, "Version"}, {0, nullptr}};

// ReadFrom compares 15 characters, the whole text without its terminator.
constexpr char kRafMarker[] = "FUJIFILMCCD-RAW";

// The fields of the RAF header: position, size, and the format of a text
// field (width in the format) or of a number.
struct RafField {
  // The position counts from the start of the RAF header and must stay within rafHeader_ together
  // with the size, as the readers do no checking of their own.
  int32_t at;
  int32_t size;
  const char* format;
  bool text;
};
// Text fields need not end in a zero byte, so the precision in each format, such as %.4s, is what
// stops the print at the field's end. It has to match the size column.
constexpr RafField kRafFields[] = {
    {0, 15, "RAFHEADER Marker : %.15s\n", true},
    {16, 4, "RAFHEADER Version : %.4s\n", true},
    {22, 6, "RAFHEADER CameraSerial : %.6s\n", true},
    {28, 12, "RAFHEADER CameraName : %.12s\n", true},
    {60, 4, "RAFHEADER UnknownNo : %.4s\n", true},
    {84, 4, "RAFHEADER JpegImageOffset : 0x%08x\n", false},
    {88, 4, "RAFHEADER JpegImageLength : 0x%08x\n", false},
    {92, 4, "RAFHEADER UnknownOffset : 0x%08x\n", false},
    {96, 4, "RAFHEADER UnknownLength : 0x%08x\n", false},
    {100, 4, "RAFHEADER RawOffset : 0x%08x\n", false},
    {104, 4, "RAFHEADER RawLength : 0x%08x\n", false},
};

}  // namespace

QonZTiffExifFuji::QonZTiffExifFuji() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kFujiTagNames); }

QonZTiffExif* QonZTiffExifFuji::Clone() const { return new (std::nothrow) QonZTiffExifFuji(*this); }

int16_t QonZTiffExifFuji::Assign(const QonZTiffExifFuji& other) {
  // Assigning an object to itself stops here, since memcpy must not be given overlapping ranges.
  if (&other == this) return 0;
  int16_t st = AssignMakerNote(other);
  rafFlag_ = other.rafFlag_;
  std::memcpy(rafHeader_, other.rafHeader_, sizeof rafHeader_);
  headerSize_ = other.headerSize_;
  return st;
}

int32_t QonZTiffExifFuji::TestMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, "FUJIFILM", 8) != 0) return -1;
  // The offset is assembled as little-endian whatever the Exif byte order: 0c 00 00 00 gives 12.
  const uint32_t offset = uint32_t{bytes[8]} | uint32_t{bytes[9]} << 8 | uint32_t{bytes[10]} << 16 |
                          uint32_t{bytes[11]} << 24;
  // The offset comes from the file: the IFD's entry count must lie inside
  // the note.
  if (int64_t{offset} + 2 > size) return -1;
  // An accepted offset is remembered as the header size, except 0, which leaves the former size in
  // place but is still returned. The sum above is 64-bit, so a huge offset cannot wrap round and
  // pass; with offset 12 the note needs at least 14 bytes.
  if (offset > 0) headerSize_ = static_cast<int32_t>(offset);
  return static_cast<int32_t>(offset);
}

int16_t QonZTiffExifFuji::WriteMakerNoteHeader(uint8_t* buffer) {
  if (buffer == nullptr) return kFail;
  // The four bytes after the name are the little-endian offset 12, which TestMakerNoteHeader reads
  // back as the IFD's position right after this header.
  std::memcpy(buffer, "FUJIFILM\x0c\0\0\0", kHeaderSize);
  return 0;
}

int16_t QonZTiffExifFuji::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kFujiTagNames);
}

// Numbers in the RAF header are big-endian, independent of the byte order of the Exif data.
uint32_t QonZTiffExifFuji::HeaderWord(int32_t at) const { return BigEndian32(rafHeader_ + at); }

// Without a RAF header the result is -1. The value counts from the start of the RAF data, not from
// the start of the storage.
int32_t QonZTiffExifFuji::GetJpegImageOffset() { return rafFlag_ ? static_cast<int32_t>(HeaderWord(84)) : -1; }

int32_t QonZTiffExifFuji::GetRawOffset() { return rafFlag_ ? static_cast<int32_t>(HeaderWord(100)) : -1; }

int16_t QonZTiffExifFuji::ReadFrom(QonZStorage* storage) {
  if (storage == nullptr) return kFail;
  // The start is kept because the storage may not stand at 0: it is the place to return to for
  // other input and the base for the JPEG offset.
  const int32_t start = QonZStorageTell(storage);
  if (start < 0) return kFail;
  int16_t st = QonZStorageReadExact(storage, rafHeader_, kRafHeaderSize);
  if (st != 0) return st;
  // For input that is not RAF, rafHeader_ now holds unrelated bytes. Clearing the flag keeps the
  // getters and the layout from using them, and the base then reads from the original position.
  if (std::memcmp(rafHeader_, kRafMarker, 15) != 0) {
    rafFlag_ = 0;
    if ((st = QonZStorageSeek(storage, start, QON_SEEK_BEGIN)) != 0) return st;
    return QonZTiffExifWithMakerNote::ReadFrom(storage);
  }
  rafFlag_ = 1;
  // The 64-bit sum is checked before it is narrowed for the seek. With start 0 and 00 00 00 94 at
  // byte 84, the base class begins reading at 148, the embedded JPEG.
  const int64_t jpeg = int64_t{start} + HeaderWord(84);
  if (jpeg > INT32_MAX) return kFail;
  if ((st = QonZStorageSeek(storage, static_cast<int32_t>(jpeg), QON_SEEK_BEGIN)) != 0) return st;
  return QonZTiffExifWithMakerNote::ReadFrom(storage);
}

int16_t QonZTiffExifFuji::AddLayoutRegions(QonZMapAnalizeList* map) {
  if (map == nullptr) return kFail;
  // The header fields are added only when ReadFrom found a RAF header. The base then adds its own
  // TIFF regions to the same map.
  if (rafFlag_) {
    char line[96];
    for (const RafField& f : kRafFields) {
      if (f.text)
        std::snprintf(line, sizeof line, f.format, reinterpret_cast<const char*>(rafHeader_ + f.at));
      else
        std::snprintf(line, sizeof line, f.format, unsigned{HeaderWord(f.at)});
      if (map->Insert(f.at, uint32_t(f.size), line) != 0) return kFail;
    }
  }
  return QonZTiffExifWithMakerNote::AddLayoutRegions(map);
}
