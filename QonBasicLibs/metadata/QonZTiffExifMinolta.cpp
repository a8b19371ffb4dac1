// The MRW block chain, the Minolta maker note with its screen nail, the
// white-balance and image-settings blocks and the camera model.
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"
#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"

using namespace qon_makernote;

namespace {

// Reads a file that is either a plain TIFF or an MRW file, whose "MRM" header is followed by a
// chain of tagged blocks. ReadFrom tells the two apart; ReadBlocks hands the TTW block to the
// base's TIFF reader and keeps the bytes of the others, with mrwFlag_, wbFlag_ and settingsFlag_
// recording what was found. The getters decode those kept bytes on demand, so they give answers
// after a successful read. For writing, SetEmbeddedImage stores a preview first and BuildMakerNote
// then places it in or behind the maker-note IFD.
constexpr int16_t kFail = -1;
// Equal to kFail once held in 16 bits, so the two names give callers the same status, -1.
constexpr int16_t kRefused = int16_t(0xFFFF);

const MakerNoteTagNameTable kMinoltaTagNames[] = {{64, "RawImageBytes"},
                                                  {129, "JpegScreenNail"},
                                                  {136, "JpegScreenNailOffset"},
                                                  {137, "JpegScreenNailLength"},
                                                  {0, nullptr}};

// A block tag is four bytes, a zero byte followed by three letters.
bool IsBlock(const uint8_t* tag, const char* name) { return tag[0] == 0 && std::memcmp(tag + 1, name, 3) == 0; }

// A storage position after adding a length from the file, or -1 when it
// leaves the 32-bit positions.
int32_t Advance(int64_t from, uint32_t length) {
  // Added in 64 bits, because a position plus a 32-bit length from the file can pass the range of
  // int32_t.
  const int64_t at = from + length;
  return at > INT32_MAX ? -1 : static_cast<int32_t>(at);
}

}  // namespace

// The base's method is named in full, as a virtual call in a constructor would not reach a derived
// class anyway.
QonZTiffExifMinolta::QonZTiffExifMinolta() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kMinoltaTagNames); }

QonZTiffExif* QonZTiffExifMinolta::Clone() const { return new (std::nothrow) QonZTiffExifMinolta(*this); }

int16_t QonZTiffExifMinolta::Assign(const QonZTiffExifMinolta& other) {
  if (&other == this) return 0;
  // A failure here does not stop the copying of the fields below; its status is returned at the
  // end. A field added to the class has to be added to this list too.
  int16_t st = AssignMakerNote(other);
  mrwFlag_ = other.mrwFlag_;
  std::memcpy(mrwHeader_, other.mrwHeader_, sizeof mrwHeader_);
  fileBlockLength_ = other.fileBlockLength_;
  std::memcpy(geometry_, other.geometry_, sizeof geometry_);
  tiffBlockLength_ = other.tiffBlockLength_;
  wbFlag_ = other.wbFlag_;
  std::memcpy(wb_, other.wb_, sizeof wb_);
  settingsFlag_ = other.settingsFlag_;
  std::memcpy(settings_, other.settings_, sizeof settings_);
  modelCode_ = other.modelCode_;
  embedded_ = other.embedded_;
  fullRect_ = other.fullRect_;
  validRect_ = other.validRect_;
  inline_ = other.inline_;
  return st;
}

int16_t QonZTiffExifMinolta::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kMinoltaTagNames);
}

// ---- reading ------------------------------------------------------------------------

int16_t QonZTiffExifMinolta::ReadFrom(QonZStorage* storage) {
  if (storage == nullptr) return kFail;
  // The blocks' bytes are not cleared, so these flags alone keep the getters from answering with
  // the data of an earlier file.
  wbFlag_ = settingsFlag_ = 0;
  const int32_t start = QonZStorageTell(storage);
  if (start < 0) return kFail;
  uint8_t tag[4];
  int16_t st = QonZStorageReadExact(storage, tag, 4);
  if (st != 0) return st;
  if (!IsBlock(tag, "MRM")) {
    mrwFlag_ = 0;
    // The four bytes read as a test belong to the TIFF header in this case, so the reading starts
    // again from the first position.
    if ((st = QonZStorageSeek(storage, start, QON_SEEK_BEGIN)) != 0) return st;
    return QonZTiffExifWithMakerNote::ReadFrom(storage);
  }
  mrwFlag_ = 1;
  std::memcpy(mrwHeader_, tag, 4);
  if ((st = QonZStorageReadExact(storage, mrwHeader_ + 4, 4)) != 0) return st;
  // The length in the MRW header is big-endian whatever the byte order of the TIFF data inside.
  fileBlockLength_ = BigEndian32(mrwHeader_ + 4);
  return ReadBlocks(storage);
}

int16_t QonZTiffExifMinolta::ReadBlocks(QonZStorage* storage) {
  uint8_t tag[4], length[4];
  // Takes four blocks in whatever order they come. A tag other than the four known ones ends the
  // reading with -1, and a repeated block replaces the earlier one but uses up a pass.
  for (int pass = 0; pass < 4; ++pass) {
    // Block ends are worked out from here: the tag and the length take 8 bytes, and the length
    // counts what follows them.
    const int32_t blockStart = QonZStorageTell(storage);
    if (blockStart < 0 || QonZStorageReadExact(storage, tag, 4) != 0) return kFail;
    int16_t st = 0;
    if (IsBlock(tag, "PRD")) {
      // Geometry: taken as 24 data bytes whatever the length says.
      if ((st = QonZStorageReadExact(storage, geometry_, 28)) != 0) return st;
      std::memcpy(mrwHeader_ + 8, tag, 4);
      std::memcpy(mrwHeader_ + 12, geometry_, 28);
    } else if (IsBlock(tag, "TTW")) {
      if ((st = QonZStorageReadExact(storage, length, 4)) != 0) return st;
      tiffBlockLength_ = BigEndian32(length);
      // A block at 40 with length 1000 ends at 40 + 8 + 1000 = 1048.
      const int32_t end = Advance(int64_t{blockStart} + 8, tiffBlockLength_);
      // The storage now stands on the TIFF header, the first data byte of the block, which is
      // where the base's reader has to begin.
      if ((st = QonZTiffExifWithMakerNote::ReadFrom(storage)) != 0) return st;
      if (end < 0) return kFail;
      // The TIFF reader follows offsets and can stop at any place, so the next tag is found by the
      // block's length.
      if ((st = QonZStorageSeek(storage, end, QON_SEEK_BEGIN)) != 0) return st;
      std::memcpy(mrwHeader_ + 40, tag, 4);
      std::memcpy(mrwHeader_ + 44, length, 4);
    } else if (IsBlock(tag, "WBG")) {
      // The length field, four scale bytes and four 16-bit coefficients. There is no seek
      // afterwards: the next tag is expected right behind these 16 bytes.
      if ((st = QonZStorageReadExact(storage, wb_, 16)) != 0) return st;
      wbFlag_ = 1;
    } else if (IsBlock(tag, "RIF")) {
      // Takes the length field and 60 bytes of data; the seek below then uses the stored length,
      // so a longer block is passed over whole.
      if ((st = QonZStorageReadExact(storage, settings_, 64)) != 0) return st;
      const int32_t end = Advance(int64_t{blockStart} + 8, BigEndian32(settings_));
      if (end < 0) return kFail;
      if ((st = QonZStorageSeek(storage, end, QON_SEEK_BEGIN)) != 0) return st;
      settingsFlag_ = 1;
    } else {
      return kFail;
    }
  }
  return 0;
}

// ---- MRW header fields ------------------------------------------------------------------

uint32_t QonZTiffExifMinolta::Header16(int32_t at) const {
  // The byte order is that of the TIFF data, so header numbers can be relied on only after the TTW
  // block has been read. In big-endian order the bytes 07 A8 give 1960.
  const uint8_t* p = mrwHeader_ + at;
  return IsBigEndian() ? BigEndian16(p) : uint32_t(p[0] | p[1] << 8);
}

uint32_t QonZTiffExifMinolta::Header32(int32_t at) const {
  const uint8_t* p = mrwHeader_ + at;
  return IsBigEndian() ? BigEndian32(p)
                       : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The block stores height before width: 24 and 26 for the full image, 28 and 30 for the valid
// part. Without an MRW header the answer is -1.
int32_t QonZTiffExifMinolta::GetRawImageWidth() { return mrwFlag_ ? int32_t(Header16(26)) : -1; }
int32_t QonZTiffExifMinolta::GetRawImageHeight() { return mrwFlag_ ? int32_t(Header16(24)) : -1; }
int32_t QonZTiffExifMinolta::GetRawImageOffset() { return mrwFlag_ ? int32_t(Header32(4)) : -1; }
int32_t QonZTiffExifMinolta::GetRawValidWidth() { return mrwFlag_ ? int32_t(Header16(30)) : -1; }
int32_t QonZTiffExifMinolta::GetRawValidHeight() { return mrwFlag_ ? int32_t(Header16(28)) : -1; }

// ---- maker-note tags ----------------------------------------------------------------------

int16_t QonZTiffExifMinolta::GetCameraSettings(uint32_t out[kCameraSettingsBytes / 4]) {
  QonZTiffExifTag t;
  // Tag 3 is preferred; tag 1 is looked up just when tag 3 is missing.
  if (GetMakerNoteTag(&t, 3) != 0 && GetMakerNoteTag(&t, 1) != 0) return kFail;
  const int64_t n = ValueCount(t, QON_TIFF_UNDEFINED, 1);
  // A length that is no whole number of words gives no settings (the
  // output would otherwise be reported filled while left as it was).
  if (out == nullptr || n < 0 || n % 4 != 0) return kRefused;
  // Clearing first makes the words beyond a short block read as 0.
  std::memset(out, 0, kCameraSettingsBytes);
  // Longer data is cut to the size of the output array, so the loop cannot write past its end.
  const int64_t words = (n < kCameraSettingsBytes ? n : kCameraSettingsBytes) / 4;
  for (int64_t k = 0; k < words; ++k) out[k] = BigEndian32(t.GetData() + 4 * k);
  // Word 37, bytes 148 to 151, doubles as the model code. It is kept the first time, so a call of
  // this method can settle what GetMinoltaModelCode answers later.
  if (modelCode_ == -1) modelCode_ = static_cast<int32_t>(out[37]);
  return 0;
}

int32_t QonZTiffExifMinolta::GetMinoltaModelCode() {
  if (modelCode_ != -1) return modelCode_;
  uint32_t settings[kCameraSettingsBytes / 4];
  // The second test covers a stored word of FFFFFFFF, which equals the "not yet known" mark -1;
  // the model text then decides.
  if (GetCameraSettings(settings) == 0 && modelCode_ != -1) return modelCode_;
  QonZStringEx2 model;
  // -2 is set before the text is looked at, so an unknown or missing model is remembered too and
  // not searched for again.
  modelCode_ = -2;
  if (GetModelText(&model, 0) == 0) {
    if (std::strcmp(model.GetString(), "DiMAGE A200") == 0)
      modelCode_ = 100;
    else if (std::strcmp(model.GetString(), "ALPHA-7 DIGITAL") == 0)
      modelCode_ = 101;
  }
  return modelCode_;
}

int16_t QonZTiffExifMinolta::GetJpegScreenNail(QonZBuffer<uint8_t>* out) {
  QonZTiffExifTag t;
  int16_t st = GetMakerNoteTag(&t, 129);
  if (st != 0) return st;
  if (out == nullptr || ValueCount(t, QON_TIFF_UNDEFINED, 1) < 0) return kRefused;
  // At least one byte must be there before the first is overwritten. It becomes 0xFF, the value
  // with which a JPEG stream begins, whatever was stored.
  if (t.GetUndefinedBytes(out) != 0 || out->GetCount() < 1) return kRefused;
  *out->GetData() = 0xFF;
  return 0;
}

int32_t QonZTiffExifMinolta::GetJpegScreenNailOffset() {
  int32_t v = 0;
  if (GetMakerNoteIntegerTag(&v, 0, 136) != 0) return -1;
  // The tag counts from the TIFF header. With that header at byte 48 of an MRW file, a value of
  // 900 means file position 948.
  const int64_t at = int64_t{v} + GetTiffHeaderOffset();
  return at > INT32_MAX || at < INT32_MIN ? -1 : static_cast<int32_t>(at);
}

int32_t QonZTiffExifMinolta::GetJpegScreenNailLength() {
  int32_t v = 0;
  return GetMakerNoteIntegerTag(&v, 0, 137) == 0 ? v : -1;
}

int16_t QonZTiffExifMinolta::ReadJpegScreenNail(QonZBuffer<uint8_t>* out, QonZStorage* storage) {
  int16_t st = GetJpegScreenNail(out);
  // The copy inside tag 129 comes first; the storage is used only when that copy cannot be had.
  if (st == 0 || storage == nullptr || out == nullptr) return st;
  const int32_t offset = GetJpegScreenNailOffset(), length = GetJpegScreenNailLength();
  // Missing tags arrive here as -1, so they and zero values both end with the status of the first
  // attempt.
  if (offset <= 0 || length <= 0) return st;
  // The length comes from the file: it must lie inside the storage before
  // room is taken for it.
  if (storage->GetCapabilities() & QON_STORAGE_KNOWS_SIZE) {
    // The sum is made in 64 bits, so two large values cannot wrap round and appear to fit.
    if (int64_t{offset} + length > storage->GetSize()) return kFail;
  }
  if (out->Alloc(length, true) == nullptr) return kFail;
  st = QonZStorageSeek(storage, offset, QON_SEEK_BEGIN);
  if (st == 0) st = QonZStorageReadExact(storage, out->GetData(), length);
  if (st != 0) {
    // The buffer is emptied after a failed read, so the caller does not take partly filled bytes
    // for an image.
    out->Alloc(0, true);
    return st;
  }
  *out->GetData() = 0xFF;
  return 0;
}

int16_t QonZTiffExifMinolta::GetMakerNoteVersion(QonZBuffer<uint8_t>* out) {
  QonZTiffExifTag t;
  if (out == nullptr || GetMakerNoteTag(&t, 0) != 0 || ValueCount(t, QON_TIFF_UNDEFINED, 4) < 0) return kFail;
  return t.GetUndefinedBytes(out) == 0 ? 0 : kFail;
}

int16_t QonZTiffExifMinolta::FirstLong(uint16_t id, int32_t* out) {
  QonZTiffExifTag t;
  // ValueCount is negative for another type or too few values, so the output is written only for a
  // LONG tag that has a value.
  if (out == nullptr || GetMakerNoteTag(&t, id) != 0 || ValueCount(t, QON_TIFF_LONG, 1) < 0) return kFail;
  *out = static_cast<int32_t>(LongAt(t, 0));
  return 0;
}

int16_t QonZTiffExifMinolta::GetTag257Values(QonZBuffer<uint32_t>* out) {
  QonZTiffExifTag t;
  if (out == nullptr || GetMakerNoteTag(&t, 257) != 0 || ValueCount(t, QON_TIFF_LONG, 1) < 0) return kFail;
  return t.GetLongArray(out) == 0 ? 0 : kFail;
}

int16_t QonZTiffExifMinolta::GetTag257Mode(int32_t* out, uint8_t* high) {
  int32_t v = 0;
  if (out == nullptr || FirstLong(257, &v) != 0) return kFail;
  *out = v & 0xF;
  // Tests whether bits 4 to 7 hold anything: 0x12 gives mode 2 and high 1, while 0x102 gives mode
  // 2 and high 0, as bits from 8 up are ignored.
  if (high) *high = (v & 0xFF) >= 16 ? 1 : 0;
  return 0;
}

int16_t QonZTiffExifMinolta::GetTag260Value(int32_t* numerator, int32_t* denominator) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 260) != 0 || ValueCount(t, QON_TIFF_SRATIONAL, 1) < 0) return kFail;
  // The two halves are handed over undivided, so a denominator of 0 reaches the caller, who must
  // test for it before dividing.
  if (numerator) *numerator = static_cast<int32_t>(LongAt(t, 0));
  if (denominator) *denominator = static_cast<int32_t>(LongAt(t, 1));
  return 0;
}

int16_t QonZTiffExifMinolta::GetTag273Value(int32_t* out) {
  QonZTiffExifTag t;
  if (out == nullptr || GetMakerNoteTag(&t, 273) != 0 || ValueCount(t, QON_TIFF_SLONG, 1) < 0) return kFail;
  *out = static_cast<int32_t>(LongAt(t, 0));
  return 0;
}

// ---- white-balance and settings blocks -------------------------------------------------------

int16_t QonZTiffExifMinolta::GetWBGScales(QonZBuffer<uint8_t>* out) {
  // The flag is tested before the allocation, so without a WBG block the caller's buffer stays as
  // it was.
  if (!wbFlag_ || out == nullptr || out->Alloc(4, true) == nullptr) return kFail;
  std::memcpy(out->GetData(), wb_ + 4, 4);
  return 0;
}

int16_t QonZTiffExifMinolta::GetWBGCoefficients(QonZBuffer<uint16_t>* out) {
  if (!wbFlag_ || out == nullptr || out->Alloc(4, true) == nullptr) return kFail;
  // wb_ holds the length in bytes 0 to 3 and the scales in 4 to 7, so the coefficients begin at 8,
  // two bytes each.
  for (int k = 0; k < 4; ++k) *out->At(k) = BigEndian16(wb_ + 8 + 2 * k);
  return 0;
}

int16_t QonZTiffExifMinolta::SettingsByte(int32_t at, uint8_t* out) {
  if (!settingsFlag_) return kFail;
  // at counts from the block's data and the 4 skips the length field. There is no range test, so
  // callers must keep at within 0 to 59.
  if (out) *out = settings_[4 + at];
  return 0;
}

int16_t QonZTiffExifMinolta::SettingsWords(int32_t at, QonZBuffer<uint16_t>* out) {
  if (!settingsFlag_) return kFail;
  // A null output still tells whether the settings block was read.
  if (out == nullptr) return 0;
  if (out->Alloc(12, true) == nullptr) return kFail;
  // Twelve words take 24 bytes, so at may be 36 at most to stay inside the 64 bytes of settings_.
  for (int k = 0; k < 12; ++k) *out->At(k) = BigEndian16(settings_ + 4 + at + 2 * k);
  return 0;
}

int16_t QonZTiffExifMinolta::GetSettingsByte4(int32_t* out, int8_t* high) {
  if (!settingsFlag_) return kFail;
  const uint8_t b = settings_[4 + 4];
  // Both halves of the byte are used: 0xA5 gives 5 and 10 - 8 = +2. A low half above 9 gives -1
  // with status 0, and the high half covers -8 to 7.
  if (out) *out = (b & 0xF) <= 9 ? (b & 0xF) : -1;
  if (high) *high = static_cast<int8_t>((b >> 4) - 8);
  return 0;
}

int16_t QonZTiffExifMinolta::GetSettingsByte5(int32_t* out) {
  if (!settingsFlag_) return kFail;
  const uint8_t b = settings_[4 + 5];
  // A value above 6 is reported as -1 in the output, not as a failed status.
  if (out) *out = b <= 6 ? b : -1;
  return 0;
}

int16_t QonZTiffExifMinolta::GetSettingsByte7(int32_t* out, uint8_t* high) {
  if (!settingsFlag_) return kFail;
  const uint8_t b = settings_[4 + 7];
  if (out) *out = (b & 0xF) <= 4 ? (b & 0xF) : -1;
  // The upper half counts only as zero or not: 0x13 gives 3 and 1, 0x03 gives 3 and 0.
  if (high) *high = (b >> 4) != 0 ? 1 : 0;
  return 0;
}

// ---- the embedded image and building ------------------------------------------------------

int16_t QonZTiffExifMinolta::SetEmbeddedImage(const uint8_t* bytes, int32_t size, int32_t width, int32_t height,
                                              const QonZRect* valid, bool inlineImage) {
  // Null or empty input removes the image together with its rectangles, which makes BuildMakerNote
  // drop the preview tags.
  if (bytes == nullptr || size < 1) {
    embedded_.Alloc(0, true);
    fullRect_ = validRect_ = QonZRect();
    inline_ = 0;
    return 0;
  }
  // The buffer is reallocated before the copy, so bytes must not point into embedded_ itself.
  if (embedded_.Alloc(size, true) == nullptr) return kFail;
  std::memcpy(embedded_.GetData(), bytes, size_t(size));
  fullRect_ = QonZRect(0, 0, width, height);
  // Without a valid area the whole image counts as valid.
  validRect_ = valid ? *valid : fullRect_;
  inline_ = inlineImage ? 1 : 0;
  return 0;
}

int16_t QonZTiffExifMinolta::BuildMakerNote(QonZBuffer<uint8_t>* out, int64_t baseDelta) {
  if (out == nullptr) return kFail;
  const bool haveImage = embedded_.GetCount() > 0;
  // An image that is not placed inline is not written at all: tags 136 and
  // 137 would otherwise name bytes that the note does not hold.
  if (GetMakerNoteTagCount() == 0 || !haveImage || !inline_) {
    // Building changes the object: the tags removed here, or set further down, stay that way in
    // the maker-note IFD after the call.
    for (uint16_t id : {136, 137, 2, 128, 129}) DeleteMakerNoteTag(0, id);
    return QonZTiffExifWithMakerNote::BuildMakerNote(out, baseDelta);
  }
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 129) == 0) {
    // A note that already has tag 129 keeps that form: the new image replaces the tag's value and
    // no separate offset and length are added.
    if (t.SetUndefined(129, embedded_.GetData(), embedded_.GetCount()) != 0 || SetMakerNoteTag(t, 0) != 0)
      return kFail;
    return QonZTiffExifWithMakerNote::BuildMakerNote(out, baseDelta);
  }
  // Tag 136 gets 0 for now, so that its entry is already counted when the IFD's size is measured;
  // the real offset needs that size.
  if (t.SetLong(136, 0) != 0 || SetMakerNoteTag(t, 0) != 0) return kFail;
  if (t.SetLong(137, uint32_t(embedded_.GetCount())) != 0 || SetMakerNoteTag(t, 0) != 0) return kFail;
  // The IFD's length does not depend on the values of the two LONG tags.
  const int32_t ifdLength = GetMakerNoteIfd()->GetWriteSize();
  // The image follows the IFD directly. With an IFD of 300 bytes and a baseDelta of -1000 the
  // stored offset is 1300.
  const int64_t offset = int64_t{ifdLength} - baseDelta;
  if (ifdLength < 0 || offset < 0 || offset > UINT32_MAX) return kFail;
  if (t.SetLong(136, static_cast<uint32_t>(offset)) != 0 || SetMakerNoteTag(t, 0) != 0) return kFail;
  QonZBuffer<uint8_t> ifd;
  int16_t st = QonZTiffExifWithMakerNote::BuildMakerNote(&ifd, baseDelta);
  if (st != 0) return st;
  // The offset in tag 136 was worked out from the measured size; if the built IFD differed, it
  // would point beside the image.
  if (ifd.GetCount() != ifdLength) return kFail;
  const int64_t total = int64_t{ifdLength} + embedded_.GetCount();
  if (total > INT32_MAX) return kFail;
  uint8_t* p = out->Alloc(static_cast<int32_t>(total), true);
  if (p == nullptr) return kFail;
  std::memcpy(p, ifd.GetData(), size_t(ifdLength));
  std::memcpy(p + ifdLength, embedded_.GetData(), size_t(embedded_.GetCount()));
  return 0;
}

// ---- layout --------------------------------------------------------------------------------

int16_t QonZTiffExifMinolta::AddLayoutRegions(QonZMapAnalizeList* map) {
  if (map == nullptr) return kFail;
  char line[128];
  const uint8_t* h = mrwHeader_;
  // add passes on whatever text line holds, so each line has to be formatted before its add; word
  // does both and overwrites the buffer.
  auto add = [&](int32_t at, uint32_t size) { return map->Insert(at, size, line); };
  auto word = [&](const char* name, int32_t at) {
    std::snprintf(line, sizeof line, "MRWHEADER %s : %02x %02x %02x %02x\n", name, h[at], h[at + 1], h[at + 2],
                  h[at + 3]);
    return add(at, 4);
  };
  if (mrwFlag_) {
    // The regions cover bytes 0 to 47 without a gap, and the fixed positions expect the PRD block
    // at 8 and the TTW block at 40. After the first failure st blocks the remaining insertions.
    int16_t st = word("Marker", 0);
    std::snprintf(line, sizeof line, "MRWHEADER RawImageOffset : %02x %02x %02x %02x (%d)\n", h[4], h[5], h[6], h[7],
                  GetRawImageOffset());
    if (st == 0) st = add(4, 4);
    if (st == 0) st = word("Marker2", 8);
    if (st == 0) st = word("ImageSizeOffset", 12);
    // The precision of 8 is needed because the field has no terminating zero and the next header
    // bytes follow at once.
    std::snprintf(line, sizeof line, "MRWHEADER SerialNo : %.8s\n", reinterpret_cast<const char*>(h + 16));
    if (st == 0) st = add(16, 8);
    std::snprintf(line, sizeof line, "MRWHEADER RawImageHeight : %02x %02x (%d)\n", h[24], h[25], GetRawImageHeight());
    if (st == 0) st = add(24, 2);
    std::snprintf(line, sizeof line, "MRWHEADER RawImageWidth : %02x %02x (%d)\n", h[26], h[27], GetRawImageWidth());
    if (st == 0) st = add(26, 2);
    std::snprintf(line, sizeof line, "MRWHEADER RawValidHeight : %02x %02x\n", h[28], h[29]);
    if (st == 0) st = add(28, 2);
    std::snprintf(line, sizeof line, "MRWHEADER RawValidWidth : %02x %02x\n", h[30], h[31]);
    if (st == 0) st = add(30, 2);
    std::snprintf(line, sizeof line, "MRWHEADER Unknown\n");
    if (st == 0) st = add(32, 8);
    if (st == 0) st = word("Marker3", 40);
    if (st == 0) st = word("UnknownOffset", 44);
    if (st != 0) return st;
  }
  int16_t st = QonZTiffExifWithMakerNote::AddLayoutRegions(map);
  // For a plain TIFF file the base's regions are the whole answer.
  if (st != 0 || !mrwFlag_) return st;
  // Two bytes per pixel, multiplied in 64 bits: two 16-bit sides can give up to 2 x 65535 x 65535,
  // about 8.6 billion. A size that does not fit 32 bits is left out of the map.
  const int64_t raw = 2 * int64_t{GetRawImageWidth()} * GetRawImageHeight();
  if (raw > 0 && raw <= UINT32_MAX) {
    std::snprintf(line, sizeof line, "Raw Image (Bytes = %d)\n", static_cast<int32_t>(raw));
    if ((st = map->Insert(uint32_t(GetRawImageOffset()), uint32_t(raw), line)) != 0) return st;
  }
  const int32_t offset = GetJpegScreenNailOffset(), length = GetJpegScreenNailLength();
  // Both getters return -1 for a missing tag, so a file without a separate preview simply adds no
  // region.
  if (offset > 0 && length > 0) {
    std::snprintf(line, sizeof line, "Jpeg Screennail Image (Bytes = %d)\n", length);
    if ((st = map->Insert(offset, uint32_t(length), line)) != 0) return st;
  }
  return 0;
}
