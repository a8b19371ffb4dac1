// The own maker note: header test and header, offset base, version and
// develop-parameter tags.
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Turns the header bytes in front of the IFD into object state, the byte order and headerSize_,
// and back into bytes when the note is written. The header test changes both only on success.
// GetMakerNoteHeaderSize and WriteMakerNoteHeader then read them, so a note found with its IFD
// further in is written with the same room in front. The version and the develop parameters live
// in tags and pass through GetMakerNoteTag and SetMakerNoteTag.
const uint8_t kSignature[16] = {'Q', 'O', 'N', 'M', 'A', 'K', 'E', 'R', 'N', 'O', 'T', 'E', '0', '0', '0', 0};
constexpr uint16_t kOrderMark = 0x1234;

const MakerNoteTagNameTable kQonTagNames[] = {
    {1, "Version"}, {256, "DevelopedParameter(MVD)"}, {0, nullptr}};

}  // namespace

int32_t TestQonMakerNoteHeader(const uint8_t* bytes, int32_t length, uint8_t* bigEndian) {
  if (bytes == nullptr || length < QonZTiffExifQON::kHeaderSize) return -1;
  if (std::memcmp(bytes, kSignature, sizeof kSignature) != 0) return -1;
  bool big;
  if (bytes[16] == 'I' && bytes[17] == 'I')
    big = false;
  else if (bytes[16] == 'M' && bytes[17] == 'M')
    big = true;
  else
    return -1;
  // The mark is read in the order the two letters announce, so a note whose letters and numbers
  // disagree is refused.
  if (ReadUInt16(bytes + 18, big) != kOrderMark) return -1;
  // The position comes from the file: it must lie inside the note.
  int64_t position = int64_t{ReadUInt32(bytes + 20, big)} + 16;
  // The 64-bit sum cannot wrap for an offset near the 32-bit limit. A stored offset of 8 gives
  // position 24; a position equal to the length still passes.
  if (position > length) return -1;
  if (bigEndian) *bigEndian = big ? 1 : 0;
  return static_cast<int32_t>(position);
}

QonZTiffExifQON::QonZTiffExifQON() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kQonTagNames); }

QonZTiffExifQON::QonZTiffExifQON(const QonZTiffExif& source) : QonZTiffExifWithMakerNote(source) {
  QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kQonTagNames);
}

QonZTiffExif* QonZTiffExifQON::Clone() const { return new (std::nothrow) QonZTiffExifQON(*this); }

int16_t QonZTiffExifQON::Assign(const QonZTiffExifQON& other) {
  int16_t st = AssignMakerNote(other);
  headerSize_ = other.headerSize_;
  return st;
}

int32_t QonZTiffExifQON::TestMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  uint8_t big = GetMakerNoteByteOrder();
  int32_t r = TestQonMakerNoteHeader(bytes, size, &big);
  // A successful test gives at least 16, so a positive result means the note was recognised;
  // otherwise the size and order found earlier stay.
  if (r > 0) {
    headerSize_ = r;
    SetMakerNoteByteOrderFlag(big);
  }
  return r;
}

int32_t QonZTiffExifQON::GetMakerNoteHeaderSize() {
  // Never fewer bytes than the fixed header written in front of the IFD.
  return headerSize_ > kHeaderSize ? headerSize_ : kHeaderSize;
}

int16_t QonZTiffExifQON::WriteMakerNoteHeader(uint8_t* buffer) {
  if (buffer == nullptr) return -1;
  const bool big = GetMakerNoteByteOrder() != 0;
  const int32_t header = GetMakerNoteHeaderSize();
  std::memcpy(buffer, kSignature, sizeof kSignature);
  buffer[16] = buffer[17] = big ? 'M' : 'I';
  WriteUInt16(buffer + 18, kOrderMark, big);
  // The inverse of the header test: a header of 24 is stored as 8, one of 40 as 24, which the test
  // turns back into 40.
  WriteUInt32(buffer + 20, static_cast<uint32_t>(header - 16), big);
  if (header > kHeaderSize) std::memset(buffer + kHeaderSize, 0, size_t(header - kHeaderSize));
  return 0;
}

int64_t QonZTiffExifQON::GetMakerNoteOffsetBase(int64_t tiffHeaderPos, uint32_t makerNoteOffset) {
  return tiffHeaderPos + makerNoteOffset + 16;
}

int16_t QonZTiffExifQON::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kQonTagNames);
}

int32_t QonZTiffExifQON::GetVersion() {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, kVersionTag) != 0 || t.GetType() != QON_TIFF_UNDEFINED || t.GetCount() != 4 ||
      t.GetDataSize() != 4)
    return -1;
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    uint8_t c = t.GetData()[k];
    if (c < '0' || c > '9') return -1;
    // Leading zeros vanish: "0210" runs through 0, 2, 21 and gives 210.
    v = v * 10 + (c - '0');
  }
  return v;
}

int16_t QonZTiffExifQON::SetVersion(int32_t version) {
  char text[16];
  // 7 becomes "0007". The buffer holds the text of any 32-bit value, but just four characters go
  // into the tag, so 12345 is stored as "1234".
  std::snprintf(text, sizeof text, "%04d", static_cast<int>(version));
  QonZTiffExifTag t;
  int16_t st = t.SetUndefined(kVersionTag, reinterpret_cast<const uint8_t*>(text), 4);
  return st == 0 ? SetMakerNoteTag(t, 0) : st;
}

int16_t QonZTiffExifQON::GetDevelopParamData(QonZBuffer<uint8_t>* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, kDevelopParamTag) != 0) return int16_t(0xFFFF);
  // This comes before the type check, so a null buffer gets 0 even for a tag that is not
  // UNDEFINED.
  if (out == nullptr) return 0;
  if (t.GetType() != QON_TIFF_UNDEFINED) return int16_t(0xFFFF);
  int32_t n = t.GetDataSize();
  // An empty value is a success that leaves the caller an emptied buffer, not old contents.
  if (n < 1) {
    out->Alloc(0, true);
    return 0;
  }
  uint8_t* p = out->Alloc(n, true);
  if (p == nullptr) return int16_t(0xFFFF);
  std::memcpy(p, t.GetData(), size_t(n));
  return 0;
}

int16_t QonZTiffExifQON::SetDevelopParamData(const uint8_t* bytes, int32_t length) {
  QonZTiffExifTag t;
  if (t.SetUndefined(kDevelopParamTag, bytes, length) != 0) return int16_t(0xFFFF);
  return SetMakerNoteTag(t, 0);
}
