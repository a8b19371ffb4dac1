// TIFF/Exif object: copies, attached data, IFD and tag operations, typed
// getters and named accessors.
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZIptc.h"

namespace {
// Shared failure status; 0 means success. DeleteSetTag and SetOrientation add a third result, 1,
// for a tag that is not there, so callers should compare with 0 or -1 instead of testing the sign.
constexpr int16_t kFail = -1;
}

int16_t QonZTiffExif::Assign(const QonZTiffExif& other) {
  if (&other != this) *this = other;
  return 0;
}

// The caller owns the copy and must delete it. Null means the object itself could not be
// allocated.
QonZTiffExif* QonZTiffExif::Clone() const { return new (std::nothrow) QonZTiffExif(*this); }

// HasThumbnail also looks at this flag, so with it off a thumbnail that is still in memory is
// reported as absent. Both thumbnail setters turn it on.
int16_t QonZTiffExif::SetReadOption(bool keepThumbnail) {
  readOption_ = keepThumbnail;
  return 0;
}

int16_t QonZTiffExif::SetOwnerData(uint32_t v) {
  ownerData_ = v;
  return 0;
}

// ---- attached data -----------------------------------------------------------

namespace {

// Replaces dst by a copy of n bytes (freed with n < 1); -1 when memory runs out.
int16_t CopyBytes(QonZBuffer<uint8_t>* dst, const uint8_t* bytes, int32_t n) {
  // A null pointer counts as no data whatever n says, and clearing is a success, so the setters
  // built on this also serve as delete calls.
  if (bytes == nullptr || n < 1) {
    dst->Alloc(0, true);
    return 0;
  }
  // The destination is reallocated before the copy, so bytes must not point into dst's own
  // storage. Callers that can be handed the member buffer itself test for that first.
  uint8_t* p = dst->Alloc(n, true);
  if (p == nullptr) return kFail;
  std::memcpy(p, bytes, static_cast<size_t>(n));
  return 0;
}

}  // namespace

// Serves JPEG thumbnails only; an uncompressed one fails here and is fetched with GetRawThumbnail,
// which in turn refuses JPEG data.
int16_t QonZTiffExif::GetThumbnailData(QonZBuffer<uint8_t>* out) const {
  if (out == nullptr || thumbnail_.GetCount() < 1 || !thumbnailIsJpeg_) return kFail;
  if (out == &thumbnail_) return 0;
  return CopyBytes(out, thumbnail_.GetData(), thumbnail_.GetCount());
}

int16_t QonZTiffExif::GetRawThumbnail(QonZBuffer<uint8_t>* out, uint32_t* width, uint32_t* height) const {
  if (out == nullptr || thumbnail_.GetCount() < 1 || thumbnailIsJpeg_) return kFail;
  // When out is the member buffer the copy is skipped, but the dimensions below are still
  // delivered.
  if (out != &thumbnail_ && CopyBytes(out, thumbnail_.GetData(), thumbnail_.GetCount()) != 0) return kFail;
  if (width) *width = thumbnailWidth_;
  if (height) *height = thumbnailHeight_;
  return 0;
}

// Stores the bytes and rewrites the tags of main IFD 1, the place of the thumbnail in Exif, to
// describe a JPEG stream. Null or empty input drops only the bytes; the tags of IFD 1 stay, yet
// HasThumbnail turns false because the buffer is empty.
int16_t QonZTiffExif::SetJpegThumbnail(const QonZBuffer<uint8_t>* bytes, uint32_t xRes, uint32_t yRes) {
  if (bytes == nullptr || bytes->GetCount() < 1) {
    thumbnail_.Alloc(0, true);
    return 0;
  }
  // The thumbnail IFD is the second one in the main chain, so IFD 0 has to exist already. IFD 1 is
  // appended when the chain has just one entry.
  if (sets_[kMain].empty()) return kFail;
  if (sets_[kMain].size() == 1) sets_[kMain].emplace_back();
  SetReadOption(true);
  if (CopyBytes(&thumbnail_, bytes->GetData(), bytes->GetCount()) != 0) return kFail;
  // These tags describe an uncompressed strip image: size, bit depth, strip tables and so on. A
  // JPEG stream carries that itself, and leftovers from an earlier raw thumbnail would contradict
  // it. The status is ignored because a tag that is absent is fine.
  for (uint16_t id : {256, 257, 258, 262, 273, 277, 278, 279, 284, 530}) DeleteIfdTag(1, id);
  QonZTiffExifTag t;
  int16_t st = 0;
  // Takes the status of the tag builder that has just filled t. A failed build is not stored,
  // since t would not hold the intended tag.
  auto set = [&](int16_t made) { st = made == 0 ? SetIfdTag(t, 1) : made; };
  set(t.SetLong(513, 0));
  set(t.SetLong(514, static_cast<uint32_t>(bytes->GetCount())));
  set(t.SetRational(282, xRes, 1));
  set(t.SetRational(283, yRes, 1));
  set(t.SetShort(296, 2));
  set(t.SetShort(259, 6));
  thumbnailIsJpeg_ = true;
  return st;
}

// The uncompressed counterpart of SetJpegThumbnail: 8-bit RGB, described with one strip per row.
// Negative resolutions mean that none is given.
int16_t QonZTiffExif::SetRawThumbnail(const QonZBuffer<uint8_t>* bytes, uint32_t w, uint32_t h, int32_t xRes,
                                      int32_t yRes) {
  if (bytes == nullptr || bytes->GetCount() < 1) {
    thumbnail_.Alloc(0, true);
    return 0;
  }
  if (sets_[kMain].empty()) return kFail;
  if (sets_[kMain].size() == 1) sets_[kMain].emplace_back();
  // There is one strip per row, so h is also the length of both strip arrays; the limit keeps them
  // between 1 and 65535 entries.
  if (h < 1 || h > 65535) return kFail;
  SetReadOption(true);
  if (CopyBytes(&thumbnail_, bytes->GetData(), bytes->GetCount()) != 0) return kFail;
  // Removes what belongs to a JPEG or YCbCr thumbnail (513, 514, 529 to 531) and the orientation,
  // which described the previous picture.
  for (uint16_t id : {513, 514, 529, 530, 531, 274}) DeleteIfdTag(1, id);
  QonZTiffExifTag t;
  auto set = [&](int16_t made) {
    if (made == 0) SetIfdTag(t, 1);
  };
  const uint16_t eights[3] = {8, 8, 8};
  // Each row is a strip of 3 * w bytes. A 160 x 120 thumbnail gets 120 counts of 480, 57600 bytes
  // in total. The offsets are entered as 0, which fixes the length of the array but not the
  // positions.
  std::vector<uint32_t> zeros(h, 0), counts(h, 3 * w);
  set(t.SetLong(256, w));
  set(t.SetLong(257, h));
  set(t.SetShortArray(258, eights, 3));
  set(t.SetShort(259, 1));
  set(t.SetShort(262, 2));
  set(t.SetLongArray(273, zeros.data(), static_cast<int32_t>(h)));
  set(t.SetShort(277, 3));
  set(t.SetLong(278, 1));
  set(t.SetLongArray(279, counts.data(), static_cast<int32_t>(h)));
  set(t.SetShort(284, 1));
  // Passing null for the output turns the lookup into a plain existence test. The resolution is
  // kept only if both values and their unit are present, as a number without its unit means
  // nothing.
  bool haveAll = GetIfdTag(nullptr, 1, 282, nullptr) == 0 && GetIfdTag(nullptr, 1, 283, nullptr) == 0 &&
                 GetIfdTag(nullptr, 1, 296, nullptr) == 0;
  // Three cases: given values are stored per inch (unit 2), an existing complete set is left alone
  // when none are given, and otherwise 72 per inch is filled in. With xRes -1 and only tag 282
  // present, all three tags are written anew.
  if (xRes >= 0 && yRes >= 0) {
    set(t.SetRational(282, static_cast<uint32_t>(xRes), 1));
    set(t.SetRational(283, static_cast<uint32_t>(yRes), 1));
    set(t.SetShort(296, 2));
  } else if (!haveAll) {
    set(t.SetRational(282, 72, 1));
    set(t.SetRational(283, 72, 1));
    set(t.SetShort(296, 2));
  }
  thumbnailIsJpeg_ = false;
  thumbnailWidth_ = w;
  thumbnailHeight_ = h;
  return 0;
}

// Bytes alone are not enough: the second main IFD must exist too, so deleting that IFD hides the
// thumbnail even though its buffer is still filled.
bool QonZTiffExif::HasThumbnail() const {
  return sets_[kMain].size() >= 2 && readOption_ && thumbnail_.GetCount() > 0;
}

int16_t QonZTiffExif::SetIptcData(const uint8_t* bytes, int32_t length) { return CopyBytes(&iptc_, bytes, length); }

// Parses the stored bytes anew on each call and hands the caller a record to delete. Changes to it
// do not reach this object until it is passed to SetIptcRecord. Null stands for no data, no memory
// or a failed parse.
QonZIptcRecord* QonZTiffExif::GetIptcRecord() const {
  if (iptc_.GetCount() < 1) return nullptr;
  auto* record = new (std::nothrow) QonZIptcRecord();
  if (record && record->ParseFromBytes(iptc_) != 0) {
    delete record;
    return nullptr;
  }
  return record;
}

int16_t QonZTiffExif::SetIptcRecord(const QonZIptcRecord* record) {
  // The old block is dropped before anything is written, so it is gone even when writing the
  // record fails. A null record simply removes it.
  iptc_.Alloc(0, true);
  if (record == nullptr) return 0;
  return record->WriteToBytes(&iptc_) == 0 ? 0 : -1;
}

int16_t QonZTiffExif::SetIptcTagAsLong(bool v) {
  iptcAsLong_ = v;
  return 0;
}

int16_t QonZTiffExif::SetIccProfile(const QonZBuffer<uint8_t>* profile) {
  // Handing back the object's own buffer must be a no-op, because CopyBytes would reallocate it
  // before reading from it.
  if (profile == &icc_) return 0;
  if (profile == nullptr) return CopyBytes(&icc_, nullptr, 0);
  CopyBytes(&icc_, profile->GetData(), profile->GetCount());
  return 0;
}

int16_t QonZTiffExif::SetIccProfileBytes(const uint8_t* bytes, int32_t length) {
  return CopyBytes(&icc_, bytes, length);
}

int16_t QonZTiffExif::SetImageData(const uint8_t* bytes, int32_t length, bool isJpeg, uint32_t width,
                                   uint32_t rows) {
  // Uncompressed pixels must be exactly 3 bytes each: 100 x 50 needs 15000. The product starts
  // from a 64-bit 3 so that large dimensions do not wrap at 32 bits. The test comes before the
  // copy, so a rejected call leaves the stored image untouched.
  if (bytes != nullptr && length > 0 && !isJpeg && int64_t{3} * width * rows != length) return kFail;
  if (CopyBytes(&image_, bytes, length) != 0) return kFail;
  // Derived from the buffer and not from the arguments, so clearing with null or a length below 1
  // also resets the flag.
  hasImage_ = image_.GetCount() > 0;
  imageIsJpeg_ = isJpeg;
  imageWidth_ = width;
  imageRows_ = rows;
  return 0;
}

int16_t QonZTiffExif::SetBigEndian(bool v) {
  // Besides saving work, this keeps the comment text from being swapped when the byte order does
  // not change.
  if (v == bigEndian_) return 0;
  QonZTiffExifTag t;
  // Tag 37510 (UserComment) is typed as raw bytes, but after an 8-byte UNICODE prefix it holds
  // 16-bit characters in the byte order of the block. They have to be turned along with the flag.
  // At least 10 bytes means one character or more.
  if (GetExifTag(&t, 0, 37510, nullptr) == 0 && t.GetType() == QON_TIFF_UNDEFINED && t.GetDataSize() >= 10 &&
      std::memcmp(t.GetData(), "UNICODE\0", 8) == 0) {
    std::vector<uint8_t> b(t.GetData(), t.GetData() + t.GetDataSize());
    // Rounds the length down to even, so an odd last byte stays as it is. With 13 bytes m is 12:
    // the pairs 8/9 and 10/11 are swapped and byte 12 is left.
    size_t m = b.size() & ~size_t{1};
    for (size_t k = 8; k + 1 < m; k += 2) std::swap(b[k], b[k + 1]);
    QonZTiffExifTag swapped;
    if (swapped.SetUndefined(37510, b.data(), static_cast<int32_t>(b.size())) == 0) SetExifTag(swapped, 0);
  }
  bigEndian_ = v;
  return 0;
}

int16_t QonZTiffExif::SetTiffContainer(bool v) {
  isTiff_ = v;
  return 0;
}

int16_t QonZTiffExif::SetMagicNumber(uint16_t v) {
  magic_ = v;
  return 0;
}

// ---- IFD-level operations ------------------------------------------------------

QonZTiffExifIFD* QonZTiffExif::Ifd(Set s, int32_t i) {
  // The one range check behind the non-const IFD and tag operations; they turn its null into -1.
  // The pointer leads into sets_, so inserting, deleting or clearing IFDs of that set may leave it
  // dangling.
  if (s < 0 || s >= kSetCount || i < 0 || i >= GetSetCount(s)) return nullptr;
  return &sets_[s][static_cast<size_t>(i)];
}

int16_t QonZTiffExif::GetSetIfd(Set s, QonZTiffExifIFD* out, int32_t i) const {
  if (out == nullptr || i < 0 || i >= GetSetCount(s)) return kFail;
  *out = sets_[s][static_cast<size_t>(i)];
  return 0;
}

QonZTiffExifIFD* QonZTiffExif::GetSetIfdPointer(Set s, int32_t i, uint32_t* headerPos) {
  QonZTiffExifIFD* p = Ifd(s, i);
  // The header position is written only when the IFD exists; otherwise the caller's variable keeps
  // its value.
  if (p && headerPos) *headerPos = headerPos_;
  return p;
}

int16_t QonZTiffExif::SetSetIfd(Set s, const QonZTiffExifIFD& ifd, int32_t i) {
  QonZTiffExifIFD* p = Ifd(s, i);
  if (p == nullptr) return kFail;
  *p = ifd;
  return 0;
}

int16_t QonZTiffExif::InsertSetIfd(Set s, const QonZTiffExifIFD& ifd, int32_t p) {
  // -1 appends. A position equal to the count does the same, so the valid range is one wider than
  // for the other operations.
  if (p == -1) p = GetSetCount(s);
  if (p < 0 || p > GetSetCount(s)) return kFail;
  sets_[s].insert(sets_[s].begin() + p, ifd);
  return 0;
}

int16_t QonZTiffExif::DeleteSetIfd(Set s, int32_t i) {
  if (Ifd(s, i) == nullptr) return kFail;
  sets_[s].erase(sets_[s].begin() + i);
  return 0;
}

int16_t QonZTiffExif::ClearSetIfds(Set s) {
  sets_[s].clear();
  return 0;
}

// ---- tag-level operations --------------------------------------------------------

int32_t QonZTiffExif::GetSetTagCount(Set s, int32_t i) const {
  if (i < 0 || i >= GetSetCount(s)) return -1;
  return sets_[s][static_cast<size_t>(i)].GetTagCount();
}

int16_t QonZTiffExif::GetSetTagAt(Set s, QonZTiffExifTag* out, int32_t i, int32_t j) {
  QonZTiffExifIFD* p = Ifd(s, i);
  return p && out ? p->GetTagAt(out, j) : kFail;
}

int16_t QonZTiffExif::SetSetTagAt(Set s, const QonZTiffExifTag& tag, int32_t i, int32_t j) {
  QonZTiffExifIFD* p = Ifd(s, i);
  return p ? p->SetTagAt(tag, j) : kFail;
}

int16_t QonZTiffExif::GetSetTag(Set s, QonZTiffExifTag* out, int32_t i, uint16_t id, int32_t* position) {
  QonZTiffExifIFD* p = Ifd(s, i);
  return p ? p->FindTag(out, id, position) : kFail;
}

int16_t QonZTiffExif::SetSetTag(Set s, const QonZTiffExifTag& tag, int32_t i) {
  QonZTiffExifIFD* p = Ifd(s, i);
  return p ? p->SetTag(tag) : kFail;
}

int16_t QonZTiffExif::AddSetTag(Set s, const QonZTiffExifTag& tag, int32_t i) {
  QonZTiffExifIFD* p = Ifd(s, i);
  if (p == nullptr) return kFail;
  // An existing tag wins and the call still reports success; use SetSetTag to replace a value.
  if (p->FindTag(nullptr, tag.GetId(), nullptr) == 0) return 0;
  return p->InsertTag(tag, -2);
}

int16_t QonZTiffExif::DeleteSetTagAt(Set s, int32_t i, int32_t j) {
  QonZTiffExifIFD* p = Ifd(s, i);
  return p ? p->DeleteTagAt(j) : kFail;
}

int16_t QonZTiffExif::DeleteSetTag(Set s, int32_t i, uint16_t id) {
  QonZTiffExifIFD* p = Ifd(s, i);
  if (p == nullptr) return kFail;
  int32_t j = -1;
  // Absent is reported as 1, apart from -1 for a bad IFD index, so that a caller can treat it as
  // already done.
  if (p->FindTag(nullptr, id, &j) != 0) return 1;
  return p->DeleteTagAt(j);
}

// ---- typed getters ------------------------------------------------------------

int16_t QonZTiffExif::GetSetRationalTag(Set s, double* out, int32_t i, uint16_t id) {
  // Reads the first element only. A missing tag passes on the lookup's status, and a present tag
  // that cannot be read as a number gives the status of GetDoubleAt.
  QonZTiffExifTag t;
  int16_t st = GetSetTag(s, &t, i, id, nullptr);
  if (st != 0) return st;
  return t.GetDoubleAt(out, 0);
}

int16_t QonZTiffExif::GetSetIntegerTag(Set s, int32_t* out, int32_t i, uint16_t id) {
  QonZTiffExifTag t;
  int16_t st = GetSetTag(s, &t, i, id, nullptr);
  if (st != 0) return st;
  return t.GetIntegerAt(out, 0);
}

// Collapses each kind of failure into the given value, so a caller can't tell it from a stored
// value that happens to be equal. Choose one that the tag does not use.
int32_t QonZTiffExif::IntegerOr(Set s, int32_t i, uint16_t id, int32_t failure) {
  int32_t v = 0;
  return GetSetIntegerTag(s, &v, i, id) == 0 ? v : failure;
}

double QonZTiffExif::DoubleOr(Set s, int32_t i, uint16_t id) {
  double v = 0;
  return GetSetRationalTag(s, &v, i, id) == 0 ? v : ExifNoValue;
}

int16_t QonZTiffExif::GetText(Set s, QonZStringEx2* out, int32_t i, uint16_t id) {
  QonZTiffExifTag t;
  int16_t st = GetSetTag(s, &t, i, id, nullptr);
  if (st != 0) return st;
  // The type must be ASCII, even if the bytes of another type would be readable as text.
  if (out == nullptr || t.GetType() != QON_TIFF_ASCII) return kFail;
  return t.GetAscii(out) == 0 ? 0 : kFail;
}

int16_t QonZTiffExif::SetAsciiTag(Set s, uint16_t id, const char* text, int32_t i) {
  QonZTiffExifTag t;
  if (text == nullptr || t.SetAscii(id, text) != 0) return kFail;
  return SetSetTag(s, t, i);
}

// ---- named accessors -----------------------------------------------------------

int32_t QonZTiffExif::IsReducedResolutionImage(int32_t i) {
  int32_t v = IntegerOr(kMain, i, 254, -1);
  // Bit 0 of tag 254 (NewSubfileType) marks a reduced image; the other bits are masked off. 1 and
  // 3 give 1, 2 gives 0, and a missing tag stays -1.
  return v == -1 ? -1 : (v & 1);
}

namespace {

// 0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR of four colour codes, else -1.
int32_t ArrangementCode(const uint8_t* four) {
  // Colour codes are 0 red, 1 green and 2 blue, listed row by row. The bytes 1, 0, 2, 1 are GR
  // over BG and match index 1.
  static const uint8_t kCodes[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
  for (int32_t k = 0; k < 4; ++k)
    if (std::memcmp(four, kCodes[k], 4) == 0) return k;
  return -1;
}

QonZStringEx2 Text(const char* s) {
  QonZStringEx2 out;
  out.SetBuffer(s, static_cast<int>(std::strlen(s)));
  return out;
}

// Values of a tag of the accepted types widened to 32 bits.
int16_t WidenTag(const QonZTiffExifTag& t, QonZBuffer<uint32_t>* out, bool allowShort, bool allowByte) {
  uint32_t type = t.GetType();
  // The caller decides which narrow types it accepts: main strip offsets allow SHORT, main byte
  // counts SHORT and BYTE, and the sub-IFD getters neither.
  bool ok = type == QON_TIFF_LONG || type == QON_TIFF_IFD || (allowShort && type == QON_TIFF_SHORT) ||
            (allowByte && type == QON_TIFF_BYTE);
  if (!ok || out == nullptr) return kFail;
  return t.GetIntegerArray(out) == 0 ? 0 : kFail;
}

}  // namespace

int16_t QonZTiffExif::GetStripOffsets(QonZBuffer<uint32_t>* out, int32_t i) {
  QonZTiffExifTag t;
  if (GetIfdTag(&t, i, 273, nullptr) != 0) return kFail;
  return WidenTag(t, out, true, false);
}

int16_t QonZTiffExif::GetStripByteCounts(QonZBuffer<uint32_t>* out, int32_t i) {
  QonZTiffExifTag t;
  // 0xFFFF cast to int16_t is -1, so this is the same failure status as elsewhere.
  if (GetIfdTag(&t, i, 279, nullptr) != 0) return static_cast<int16_t>(0xFFFF);
  return WidenTag(t, out, true, true) == 0 ? 0 : static_cast<int16_t>(0xFFFF);
}

int16_t QonZTiffExif::GetSubIfdStripOffsets(QonZBuffer<uint32_t>* out, int32_t i) {
  QonZTiffExifTag t;
  if (GetSubIfdTag(&t, i, 273, nullptr) != 0) return kFail;
  return WidenTag(t, out, false, false);
}

int16_t QonZTiffExif::GetSubIfdStripByteCounts(QonZBuffer<uint32_t>* out, int32_t i) {
  QonZTiffExifTag t;
  if (GetSubIfdTag(&t, i, 279, nullptr) != 0) return kFail;
  return WidenTag(t, out, false, false);
}

int32_t QonZTiffExif::IsSubIfdReducedResolution(int32_t i) {
  int32_t v = IntegerOr(kSubIfd, i, 254, -1);
  return v == -1 ? -1 : (v & 1);
}

int16_t QonZTiffExif::GetSubIfdCFARepeatPatternDim(int32_t* columns, int32_t* rows, int32_t i) {
  QonZTiffExifTag t;
  QonZBuffer<uint16_t> v;
  if (GetSubIfdTag(&t, i, 33421, nullptr) != 0 || t.GetType() != QON_TIFF_SHORT || t.GetShortArray(&v) != 0 ||
      v.GetCount() != 2)
    return kFail;
  // The tag stores rows first and columns second, the reverse of the parameter order here.
  if (columns) *columns = *v.At(1);
  if (rows) *rows = *v.At(0);
  return 0;
}

int16_t QonZTiffExif::GetSubIfdCFAPattern(QonZBuffer<uint8_t>* out, int32_t i) {
  QonZTiffExifTag t;
  if (GetSubIfdTag(&t, i, 33422, nullptr) != 0 || t.GetType() != QON_TIFF_BYTE) return kFail;
  return t.GetByteArray(out) == 0 ? 0 : kFail;
}

int32_t QonZTiffExif::GetSubIfdCFAArrangement(int32_t i) {
  int32_t c = 0, r = 0;
  QonZBuffer<uint8_t> b;
  // Only a 2 x 2 pattern has one of the four arrangement codes. The count is tested separately
  // because size and pattern come from two independent tags.
  if (GetSubIfdCFARepeatPatternDim(&c, &r, i) != 0 || GetSubIfdCFAPattern(&b, i) != 0 || c != 2 || r != 2 ||
      b.GetCount() < 4)
    return -1;
  return ArrangementCode(b.GetData());
}

int16_t QonZTiffExif::GetOrientationRotation(int32_t* angle, bool* mirror, int32_t i) {
  return ExifOrientationToRotation(GetOrientation(i), angle, mirror);
}

int16_t QonZTiffExif::SetOrientation(int32_t value, int32_t i) {
  int32_t j = -1;
  if (Ifd(kMain, i) == nullptr) return kFail;
  // Changes an orientation only where one exists and writes it back at the position found.
  // PutOrientation stores by id without requiring the tag to be there.
  if (GetIfdTag(nullptr, i, 274, &j) != 0) return 1;
  QonZTiffExifTag t;
  if (t.SetShort(274, static_cast<uint16_t>(value)) != 0) return kFail;
  return SetIfdTagAt(t, i, j);
}

int16_t QonZTiffExif::PutOrientation(int32_t value, int32_t i) {
  QonZTiffExifTag t;
  if (t.SetShort(274, static_cast<uint16_t>(value)) != 0) return kFail;
  return SetIfdTag(t, i);
}

int16_t QonZTiffExif::GetMinSampleValue(QonZBuffer<uint16_t>* out, int32_t i) {
  QonZTiffExifTag t;
  if (GetIfdTag(&t, i, 280, nullptr) != 0 || t.GetType() != QON_TIFF_SHORT) return kFail;
  return t.GetShortArray(out) == 0 ? 0 : kFail;
}

int16_t QonZTiffExif::GetMaxSampleValue(QonZBuffer<uint16_t>* out, int32_t i) {
  QonZTiffExifTag t;
  if (GetIfdTag(&t, i, 281, nullptr) != 0 || t.GetType() != QON_TIFF_SHORT) return kFail;
  return t.GetShortArray(out) == 0 ? 0 : kFail;
}

QonZStringEx2 QonZTiffExif::GetSoftwareText(int32_t i) {
  QonZStringEx2 s;
  if (GetText(kMain, &s, i, 305) != 0) s.SetBuffer("", 0);
  return s;
}

QonZStringEx2 QonZTiffExif::GetDateTimeText(int32_t i) {
  QonZStringEx2 s;
  if (GetText(kMain, &s, i, 306) != 0) s.SetBuffer("", 0);
  return s;
}

int16_t QonZTiffExif::SetDateTime(const char* text, int32_t i) {
  // Null text is not an error here, unlike in SetAsciiTag: the tag is then made by SetDateTimeNow.
  if (text) return SetAsciiTag(kMain, 306, text, i);
  QonZTiffExifTag t;
  int16_t st = t.SetDateTimeNow(306);
  return st == 0 ? SetIfdTag(t, i) : st;
}

int16_t QonZTiffExif::GetReferenceBlackWhite(QonZBuffer<uint32_t>* out, int32_t i) {
  QonZTiffExifTag t;
  if (GetIfdTag(&t, i, 532, nullptr) != 0) return kFail;
  return WidenTag(t, out, false, false);
}

// ---- Exif values ------------------------------------------------------------------

int16_t QonZTiffExif::RationalPair(uint16_t id, uint32_t type, QonZTiffRational* out) {
  QonZTiffExifTag t;
  // The type must match exactly, so a signed rational is not read as an unsigned one.
  if (out == nullptr || GetExifTag(&t, 0, id, nullptr) != 0 || t.GetType() != type) return kFail;
  QonZBuffer<QonZTiffRational> pairs;
  if (t.GetRationalArray(&pairs) != 0 || pairs.GetCount() < 1) return kFail;
  *out = *pairs.At(0);
  return 0;
}

// Separate from RationalPair because this APEX value is signed: exposures longer than a second are
// negative, for example -1 for 2 s.
int16_t QonZTiffExif::GetShutterSpeedValueRational(QonZTiffSRational* out) {
  QonZTiffExifTag t;
  if (out == nullptr || GetExifTag(&t, 0, 37377, nullptr) != 0 || t.GetType() != QON_TIFF_SRATIONAL) return kFail;
  QonZBuffer<QonZTiffSRational> pairs;
  if (t.GetSRationalArray(&pairs) != 0 || pairs.GetCount() < 1) return kFail;
  *out = *pairs.At(0);
  return 0;
}

double QonZTiffExif::FocalPlaneResolution(uint16_t id) {
  QonZTiffRational r;
  if (RationalPair(id, QON_TIFF_RATIONAL, &r) != 0) return ExifNoValue;
  // A zero denominator yields 0.0, while a missing or mistyped tag yields ExifNoValue, so the two
  // remain distinguishable.
  return r.denominator == 0 ? 0.0 : double(r.numerator) / double(r.denominator);
}

// Splits the Exif flash bits: 0 to 2 fired and return light (the result), 3 and 4 mode, 5 no flash
// function, 6 red-eye. A value of 89 returns 1 with mode 3, function 0 and redEye 1. On -1 the
// outputs are not touched.
int32_t QonZTiffExif::GetFlash(int32_t* mode, int32_t* function, int32_t* redEye) {
  int32_t v = 0;
  if (GetExifIntegerTag(&v, 0, 37385) != 0) return -1;
  if (mode) *mode = (v >> 3) & 3;
  if (function) *function = (v >> 5) & 1;
  if (redEye) *redEye = (v >> 6) & 1;
  return v & 7;
}

int16_t QonZTiffExif::GetCFAPattern(int32_t* columns, int32_t* rows, QonZBuffer<uint8_t>* bytes) {
  QonZTiffExifTag t;
  int16_t st = GetExifTag(&t, 0, 41730, nullptr);
  if (st != 0) return st;
  if (t.GetType() != QON_TIFF_UNDEFINED || !t.HasData() || t.GetDataSize() < 4 || bytes == nullptr) return kFail;
  const uint8_t* d = t.GetData();
  int64_t n = t.GetDataSize();
  // The block starts with two 16-bit counts, columns then rows, in the byte order of the Exif
  // data, followed by one colour byte per cell.
  int32_t c = ReadUInt16(d, bigEndian_), r = ReadUInt16(d + 2, bigEndian_);
  // Compared in 64 bits, as two counts of up to 65535 multiply to more than an int32_t holds.
  if (n < int64_t{c} * r + 4) {
    // Counts written big-endian into a little-endian block.
    if (bigEndian_ || c != 512 || r != 512 || n != 8) return kFail;
    c = r = 2;
  }
  bytes->Alloc(0, true);
  // A count of zero leaves p null and so ends as a failure, with bytes already emptied.
  uint8_t* p = c * r > 0 ? bytes->Alloc(c * r, true) : nullptr;
  if (p == nullptr) return kFail;
  std::memcpy(p, d + 4, static_cast<size_t>(c * r));
  if (columns) *columns = c;
  if (rows) *rows = r;
  return 0;
}

int32_t QonZTiffExif::GetCFAArrangement() {
  int32_t c = 0, r = 0;
  QonZBuffer<uint8_t> b;
  // No length test is needed as in the sub-IFD version: success with 2 x 2 means that four bytes
  // were copied.
  if (GetCFAPattern(&c, &r, &b) != 0 || c != 2 || r != 2) return -1;
  return ArrangementCode(b.GetData());
}

int32_t QonZTiffExif::GetExposureMode() {
  QonZTiffExifTag t;
  int32_t v = 0;
  if (GetExifTag(&t, 0, 41986, nullptr) != 0 || t.GetType() != QON_TIFF_SHORT || t.GetIntegerAt(&v, 0) != 0)
    return -1;
  // Exif defines 0 to 2; other stored values are folded into 3, so -1 is left to mean missing or
  // unreadable.
  return v >= 0 && v <= 2 ? v : 3;
}

double QonZTiffExif::GetEffectiveExposureTime() {
  double t = GetExposureTime();
  // Values outside 0.00001 to 10000 seconds count as unusable, which includes 0. The APEX shutter
  // speed is tried next and its result has to pass the same range.
  if (t >= 1e-5 && t <= 10000) return t;
  t = ShutterSpeedValueToExposureTime(GetShutterSpeedValue());
  return t >= 1e-5 && t <= 10000 ? t : ExifNoValue;
}

double QonZTiffExif::GetEffectiveFNumber() {
  double f = GetFNumber();
  // Same scheme as for the exposure time, with the range 0.1 to 100 and the APEX aperture as the
  // second source.
  if (f >= 0.1 && f <= 100) return f;
  f = ApertureValueToFNumber(GetApertureValue());
  return f >= 0.1 && f <= 100 ? f : ExifNoValue;
}

int16_t QonZTiffExif::GetMakerNoteData(QonZBuffer<uint8_t>* out) {
  QonZTiffExifTag t;
  int16_t st = GetExifTag(&t, 0, 37500, nullptr);
  if (st != 0) return st;
  if (out == nullptr || t.GetType() != QON_TIFF_UNDEFINED || !t.HasData()) return kFail;
  return CopyBytes(out, t.GetData(), t.GetDataSize());
}

// ---- GPS ---------------------------------------------------------------------------

int16_t QonZTiffExif::GetGpsVersionId(uint8_t out[4]) {
  QonZTiffExifTag t;
  if (GetGpsTag(&t, 0, 0, nullptr) != 0 || t.GetType() != QON_TIFF_BYTE || t.GetDataSize() < 4) return kFail;
  std::memcpy(out, t.GetData(), 4);
  return 0;
}

QonZStringEx2 QonZTiffExif::GetGpsVersionText() {
  uint8_t v[4];
  char s[32] = "";
  if (GetGpsVersionId(v) == 0)
    std::snprintf(s, sizeof s, "%c.%c.%c.%c", v[0] + '0', v[1] + '0', v[2] + '0', v[3] + '0');
  return Text(s);
}

int16_t QonZTiffExif::GpsRationals(uint16_t id, QonZBuffer<QonZTiffRational>* out) {
  QonZTiffExifTag t;
  // Reads into a local buffer so that out keeps its content when the tag is missing or has fewer
  // than three values.
  QonZBuffer<QonZTiffRational> r;
  if (out == nullptr || GetGpsTag(&t, 0, id, nullptr) != 0 || t.GetRationalArray(&r) != 0 || r.GetCount() < 3)
    return kFail;
  *out = r;
  return 0;
}

QonZStringEx2 QonZTiffExif::GpsPositionText(int32_t ref, uint16_t id, const char* positive, const char* negative) {
  double d, m, sec;
  char s[96] = "";
  // An unknown reference (-1) or an incomplete triple gives an empty text instead of a position
  // without its direction. The values 35, 41 and 7.5 print as 35, 41 and 07.50.
  if ((ref == 0 || ref == 1) && GpsTriple(id, &d, &m, &sec) == 0)
    std::snprintf(s, sizeof s, "%s %02.0lf\x81\x8b%02.0lf\x81\x8c%05.2lf\x81\x8d", ref == 0 ? positive : negative, d, m,
                  sec);
  return Text(s);
}

QonZStringEx2 QonZTiffExif::GetGpsLatitudeText() {
  return GpsPositionText(GetGpsLatitudeRef(), 2, "\x96\x6b\x88\xdc", "\x93\xec\x88\xdc");
}

QonZStringEx2 QonZTiffExif::GetGpsLongitudeText() {
  return GpsPositionText(GetGpsLongitudeRef(), 4, "\x93\x8c\x8c\x6f", "\x90\xbc\x8c\x6f");
}

QonZStringEx2 QonZTiffExif::GetGpsAltitudeText() {
  char s[64] = "";
  double a = GetGpsAltitude();
  // Needs both the reference and the value; if either is missing the text is empty.
  if (GetGpsAltitudeRef() == 0 && a != ExifNoValue) std::snprintf(s, sizeof s, "\x8a\x43\x94\xb2 %8.2lfm", a);
  return Text(s);
}

int32_t QonZTiffExif::GpsRef(uint16_t id, char positive, char negative) {
  QonZTiffExifTag t;
  if (GetGpsTag(&t, 0, id, nullptr) != 0 || t.GetType() != QON_TIFF_ASCII || t.GetDataSize() < 1) return -1;
  // Clearing bit 0x20 turns an ASCII lower-case letter into upper case, n (0x6E) into N (0x4E), so
  // both spellings match. Only the first byte counts.
  char c = static_cast<char>(t.GetData()[0] & ~0x20);
  return c == positive ? 0 : c == negative ? 1 : -1;
}

int16_t QonZTiffExif::GpsTriple(uint16_t id, double* a, double* b, double* c) {
  QonZTiffExifTag t;
  QonZBuffer<QonZTiffRational> r;
  if (GetGpsTag(&t, 0, id, nullptr) != 0 || t.GetRationalArray(&r) != 0 || r.GetCount() < 3) return kFail;
  double* outs[3] = {a, b, c};
  for (int32_t k = 0; k < 3; ++k) {
    const QonZTiffRational& v = *r.At(k);
    // Each output may be null. A zero denominator counts as 0.0, so 35/1, 41/1, 0/0 gives 35, 41
    // and 0 instead of failing the whole position.
    if (outs[k]) *outs[k] = v.denominator == 0 ? 0.0 : double(v.numerator) / double(v.denominator);
  }
  return 0;
}

int32_t QonZTiffExif::GetGpsAltitudeRef() {
  QonZTiffExifTag t;
  if (GetGpsTag(&t, 0, 5, nullptr) != 0 || t.GetType() != QON_TIFF_BYTE || t.GetDataSize() < 1) return -1;
  // Only reference 0, above sea level, is accepted. A stored 1 gives -1 just like a missing tag,
  // and GetGpsAltitudeText then returns empty text.
  return t.GetData()[0] == 0 ? 0 : -1;
}

// Returns the stored number without looking at the reference tag, so callers that care about the
// side of sea level must query GetGpsAltitudeRef too.
double QonZTiffExif::GetGpsAltitude() {
  QonZTiffExifTag t;
  QonZBuffer<QonZTiffRational> r;
  if (GetGpsTag(&t, 0, 6, nullptr) != 0 || t.GetRationalArray(&r) != 0 || r.GetCount() < 1) return ExifNoValue;
  return r.At(0)->denominator == 0 ? 0.0 : double(r.At(0)->numerator) / double(r.At(0)->denominator);
}

int32_t QonZTiffExif::GetColorSpace() {
  // Outside a TIFF container the interoperability index is asked first and overrides the Exif
  // ColorSpace tag; it is the only source of result 2. With no match, a ColorSpace of 1 gives 1
  // and anything else -1.
  if (!isTiff_) {
    QonZStringEx2 s;
    if (GetText(kInterop, &s, 0, 1) == 0 && s.GetString()) {
      if (std::strcmp(s.GetString(), "R98") == 0) return 1;
      if (std::strcmp(s.GetString(), "R03") == 0) return 2;
    }
  }
  return GetExifColorSpace() == 1 ? 1 : -1;
}
