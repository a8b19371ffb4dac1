// The Epson maker note: header, image size, VGA preview, black levels and
// the hex dumps of its two data blocks.
#include "QonBasicLibs/metadata/QonZTiffExifEpson.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"

using namespace qon_makernote;

namespace {

constexpr int16_t kFail = -1;

// The zero id with a null name ends the table, so new names go before it.
const MakerNoteTagNameTable kEpsonTagNames[] = {
    {513, "ResolutionMode"}, {515, "ColorMode"},      {518, "FilterEffects"},
    {521, "CameraID"},       {522, "User"},           {523, "MainImageXDimension"},
    {524, "MainImageYDimension"}, {525, "CameraModel"}, {640, "VGAImage"},
    {1024, "ValidImageArea"}, {1025, "ReferenceBlack"}, {1152, "DevelopParam"},
    {3328, "ThumbnailInfo"}, {3712, "DiagInfo"},      {0, nullptr}};

}  // namespace

// The qualified call hands the Epson table straight to the base; virtual dispatch would not reach
// a further derived class during construction anyway.
QonZTiffExifEpson::QonZTiffExifEpson() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kEpsonTagNames); }

// Returns null when memory runs out instead of throwing; the caller owns the copy.
QonZTiffExif* QonZTiffExifEpson::Clone() const { return new (std::nothrow) QonZTiffExifEpson(*this); }

int32_t QonZTiffExifEpson::TestMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, "EPSON", 5) != 0) return -1;
  return kHeaderSize;
}

int16_t QonZTiffExifEpson::WriteMakerNoteHeader(uint8_t* buffer) {
  // The buffer must have room for kHeaderSize bytes, which is not checked.
  if (buffer == nullptr) return kFail;
  // The three bytes after the name are never read; zeros keep the output
  // independent of whatever the buffer held.
  std::memcpy(buffer, "EPSON\0\0\0", kHeaderSize);
  return 0;
}

int16_t QonZTiffExifEpson::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kEpsonTagNames);
}

int32_t QonZTiffExifEpson::GetMainImageXDimension() {
  int32_t v = 0;
  // Any failure to get the integer gives -1, so callers should treat a negative result as no size.
  return GetMakerNoteIntegerTag(&v, 0, 523) == 0 ? v : -1;
}

int32_t QonZTiffExifEpson::GetMainImageYDimension() {
  int32_t v = 0;
  return GetMakerNoteIntegerTag(&v, 0, 524) == 0 ? v : -1;
}

int16_t QonZTiffExifEpson::GetVGAImage(QonZBuffer<uint8_t>* out) {
  QonZTiffExifTag t;
  int16_t st = GetMakerNoteTag(&t, 640);
  if (st != 0) return st;
  // The type and count are checked before out is filled. As an int16_t, 0xFFFF has the value -1,
  // so test the result against 0 or -1.
  if (out == nullptr || ValueCount(t, QON_TIFF_BYTE, 1) < 1) return int16_t(0xFFFF);
  if (t.GetByteArray(out) != 0 || out->GetCount() < 1) return int16_t(0xFFFF);
  *out->GetData() = 0xFF;
  return 0;
}

int16_t QonZTiffExifEpson::GetReferenceBlack(uint16_t levels[4]) {
  QonZTiffExifTag t;
  if (levels == nullptr || GetMakerNoteTag(&t, 1025) != 0) return kFail;
  // Both types are tried before anything is written. Each value is then cut to 16 bits: 0x00010040
  // gives 0x0040.
  if (ValueCount(t, QON_TIFF_LONG, 4) < 0 && ValueCount(t, QON_TIFF_IFD, 4) < 0) return kFail;
  for (int k = 0; k < 4; ++k) levels[k] = static_cast<uint16_t>(LongAt(t, k));
  return 0;
}

int16_t QonZTiffExifEpson::Dump(DumpTextCallback callback, void* context) {
  int16_t st = QonZTiffExifWithMakerNote::Dump(callback, context);
  // The base listing still runs with a null callback and its status is returned; only the hex
  // dumps are left out.
  if (st != 0 || callback == nullptr) return st;
  HexDump(1152, "DEVELOP PARAMETER DUMP\n", callback, context);
  HexDump(3712, "DIAG INFO DUMP\n", callback, context);
  return 0;
}

void QonZTiffExifEpson::HexDump(uint16_t id, const char* title, DumpTextCallback callback, void* context) {
  QonZTiffExifTag t;
  // A missing tag becomes -1 and prints nothing, not even the title. A present but empty tag
  // prints the title and a blank line.
  const int64_t n = GetMakerNoteTag(&t, id) == 0 ? ValueCount(t, QON_TIFF_UNDEFINED, 0) : -1;
  if (n < 0) return;
  EmitDumpText(title, callback, context);
  char cell[8];
  for (int64_t i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, "%02x ", t.GetData()[i]);
    EmitDumpText(cell, callback, context);
    // Rows hold 16 bytes. With n = 20 there is a full row and one of 4, ended by the newline after
    // the loop; with n = 16 that newline leaves a blank line.
    if (i % 16 == 15) EmitDumpText("\n", callback, context);
  }
  EmitDumpText("\n", callback, context);
}
