// The BMP and DIB decoders and the BMP encoder of the codec layer.
#include "codecs/formats/bmp/QonBGDbmp.h"

#include <cstring>
#include <vector>

#include "codecs/formats/bmp/QonBBmpFile.h"
#include "codecs/formats/bmp/QonBGCodecTexts.h"

// ---- QonBGDbmp ----

QonBGDbmp::QonBGDbmp(QonBGFioBase* stream) : stream_(stream) { DoClose(); }

QonBGDbmp::~QonBGDbmp() { DoClose(); }

// Leaves the stream behind the two bytes it read; DoOpen seeks to the start itself, so the two can
// be called in either order.
bool QonBGDbmp::CheckSignature() {
  if (stream_ == nullptr || stream_->Seek(0, QON_BG_SEEK_START) != 0) return false;
  uint8_t sig[2] = {0, 0};
  return stream_->Read(sig, 2, nullptr) == 2 && sig[0] == 'B' && sig[1] == 'M';
}

int32_t QonBGDbmp::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution) || !dib_.IsValid()) return QON_BG_BAD_ARGUMENT;
  if (width) *width = dib_.GetWidth();
  if (height) *height = dib_.GetHeight();
  if (rowBytes) *rowBytes = dib_.GetRowBytes();
  if (bits) *bits = dib_.GetBitCount();
  // Taken from the bitmap built in memory, whose rows are already expanded, and not from the
  // file's own header.
  if (compression) *compression = int32_t(dib_.GetHeader()->compression);
  return 0;
}

// The text properties need no open file; the resolution needs a valid bitmap, since it is read
// from its header.
int32_t QonBGDbmp::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (id == QON_BG_PROP_MASKS) {
    auto* m = static_cast<uint32_t*>(out);
    for (int i = 0; i < 3; ++i) m[i] = dib_.GetMask(i);
    return 0;
  }
  if (id == QON_BG_PROP_RESOLUTION) {
    if (!dib_.IsValid()) return QON_BG_BAD_ARGUMENT;
    auto* r = static_cast<QonBGResolution*>(out);
    // Unit 2 goes with the per-metre values of the header; QonBGEbmp::SetProperty asks for the
    // same unit when it fills its own per-metre fields.
    r->unit = 2;
    r->x = dib_.GetHeader()->xPelsPerMeter;
    r->y = dib_.GetHeader()->yPelsPerMeter;
    return 0;
  }
  return QonBGCodecTextProperty(id, out, item, "bmp", "Windows,OS/2 Bitmap[*.bmp]", -1);
}

int32_t QonBGDbmp::ReadLine(uint8_t* out) {
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!IsDecoding()) return QON_BG_NOT_DECODING;
  if (line_ < 0 || line_ >= dib_.GetHeight()) return QON_BG_PAST_END;
  if (!dib_.ReadRow(line_, out)) return QON_BG_UNSUPPORTED;
  // Advanced only after a successful read, so a failed line can be asked for again.
  ++line_;
  return 0;
}

int32_t QonBGDbmp::DoOpen() {
  if (stream_ == nullptr) return QON_BG_NO_STREAM;
  const int32_t size = stream_->GetSize();
  if (size < 0) return -1;
  int32_t status = stream_->Seek(0, QON_BG_SEEK_START);
  if (status != 0) return status;
  // The pixels are copied into the decoder's own bitmap, whatever kind of
  // block the stream hands out.
  const uint8_t* data = nullptr;
  std::vector<uint8_t> copy;
  // First asks the stream to lend its bytes; if it cannot lend all of them, they are read into
  // copy. Either source is needed only until QonBBmpMakeDIB has built its own block. For an empty
  // stream data stays null, which QonBBmpParse refuses.
  if (size > 0 && (stream_->Read(nullptr, size, &data) != size || data == nullptr)) {
    copy.resize(size_t(size));
    if (stream_->Seek(0, QON_BG_SEEK_START) != 0 || stream_->Read(copy.data(), size, nullptr) != size) return -1;
    data = copy.data();
  }
  DIBFree(block_);
  block_ = nullptr;
  QonBBmpLayout layout;
  QonBBmpResult r = QonBBmpParse(data, size, &layout);
  // The step code that tells why the file was refused ends here; the caller sees only -1.
  if (!r.Ok()) return -1;
  int64_t total = 0;
  block_ = QonBBmpMakeDIB(layout, data, &total, &r);
  if (block_ == nullptr) return -1;
  if (!dib_.Attach(block_, size_t(total))) return -1;
  return 0;
}

// Also runs from the constructor and the destructor, so it must cope with a decoder that holds no
// bitmap. block_ is the owning pointer and is cleared after the free, so that a second call does
// not free it again; dib_ is then detached from the freed memory.
void QonBGDbmp::DoClose() {
  open_ = false;
  dib_.FreeOwned();
  DIBFree(block_);
  block_ = nullptr;
  dib_.Attach(nullptr);
  ResetDecode();
}

int32_t QonBGDbmp::GetPaletteCount(int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!dib_.IsValid()) return -1;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return dib_.GetColorCount();
}

// out needs 4 bytes per entry, so 1024 for 256 colours; GetPaletteCount gives the number of
// entries.
int32_t QonBGDbmp::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  for (int32_t i = 0; i < dib_.GetColorCount(); ++i) {
    plat::RgbQuad q;
    if (!dib_.GetPaletteEntry(i, &q)) return -1;
    out[4 * i] = q.blue;
    out[4 * i + 1] = q.green;
    out[4 * i + 2] = q.red;
    out[4 * i + 3] = q.reserved;
  }
  return 0;
}

// ---- QonBGDdib ----

int32_t QonBGDdib::Open() {
  if (IsOpen()) return QON_BG_ALREADY_OPEN;
  DoClose();
  return QON_BG_EXCEPTION;
}

int32_t QonBGDdib::Close() {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  // Must come before DoClose, because EndDecode refuses a decoder that is not open.
  if (IsDecoding()) EndDecode();
  DoClose();
  return 0;
}

int32_t QonBGDdib::GetImageInfo(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return -1;
}

int32_t QonBGDdib::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  // Unlike the BMP classes, which answer -1, a wrong item number gives QON_BG_BAD_ARGUMENT here.
  return QonBGCodecTextProperty(id, out, item, "dib", "Device Independent Bitmap[*.dib]", QON_BG_BAD_ARGUMENT);
}

int32_t QonBGDdib::BeginDecode(int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (IsDecoding()) return QON_BG_ALREADY_DECODING;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  ResetDecode();
  return QON_BG_EXCEPTION;
}

int32_t QonBGDdib::EndDecode() {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!IsDecoding()) return QON_BG_NOT_DECODING;
  ResetDecode();
  return 0;
}

int32_t QonBGDdib::ReadLine(uint8_t* out) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!IsDecoding()) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  return QON_BG_EXCEPTION;
}

// ---- QonBGEbmp ----

int32_t QonBGEbmp::Open(int32_t mode) {
  if (mode != 1) return -1;
  open_ = true;
  // Cleared here and set again by SetImageInfo, so for 16 and 32 bits SetImageInfo must follow
  // Open; otherwise BeginEncode writes no masks.
  bitFields_ = false;
  encoding_ = false;
  return 0;
}

int32_t QonBGEbmp::Close() {
  // Nothing is left to write: BeginEncode already stored the final sizes in the headers. WriteLine
  // tests open_, and the next Open clears encoding_.
  open_ = false;
  return 0;
}

// Call this before setting masks or a palette, as it resets the masks for 16 and 32 bits and
// resizes the palette for depths up to 8.
int32_t QonBGEbmp::SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) {
  if (image != 0) return -1;
  // Only the magnitude is kept, since WriteLine stores rows bottom-up. INT32_MIN has no positive
  // counterpart; it becomes 0 and is refused by the rows test.
  const int32_t rows = height < 0 ? (height == INT32_MIN ? 0 : -height) : height;
  const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  // Adds room for the headers, the masks and the largest table of 256 * 4 bytes. This keeps the
  // file size within 32 bits in BeginEncode and the row positions within int32_t in WriteLine.
  if (!known || width < 1 || rows < 1 || DIBImageBytes(width, rows, bits) + 54 + 12 + 1024 > kDIBMaxTotal) return -1;
  width_ = width;
  height_ = rows;
  bits_ = bits;
  if (bits <= 8) palette_.Resize(1 << bits);
  if (bits == 16 || bits == 32) {
    if (bits == 16) {
      // These are 5-6-5 masks, whereas the reader takes 16-bit pixels without masks as 5-5-5; the
      // masks written to the file tell it the difference.
      masks_[0] = 0xF800, masks_[1] = 0x07E0, masks_[2] = 0x001F;
    } else {
      masks_[0] = 0xFF0000, masks_[1] = 0xFF00, masks_[2] = 0xFF;
    }
    bitFields_ = true;
  }
  return 0;
}

int32_t QonBGEbmp::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return -1;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = GetLineBytes();
  if (bits) *bits = bits_;
  if (compression) *compression = 0;
  return 0;
}

int32_t QonBGEbmp::SetProperty(uint32_t id, const void* value, int32_t, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return -1;
  // A null value is accepted and changes nothing, and so does an id not handled below.
  if (value == nullptr) return 0;
  if (id == QON_BG_PROP_MASKS) {
    std::memcpy(masks_, value, sizeof masks_);
  } else if (id == QON_BG_PROP_RESOLUTION) {
    const auto& r = *static_cast<const QonBGResolution*>(value);
    xPelsPerMeter_ = GetResolutionX(r, 2);
    yPelsPerMeter_ = GetResolutionY(r, 2);
  }
  return 0;
}

int32_t QonBGEbmp::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  // These ids succeed without touching out, which may even be null.
  if (id >= 6 && id <= 9) return 0;
  return QonBGCodecTextProperty(id, out, item, "bmp", "Windows Bitmap[*.bmp]", -1);
}

int32_t QonBGEbmp::GetLineBytes() { return int32_t(DIBRowBytes(width_, bits_)); }

// Needs Open and an accepted SetImageInfo first. Headers, masks and colour table are assembled in
// memory, then written from the start of the stream.
int32_t QonBGEbmp::BeginEncode(int32_t reserved) {
  if (reserved != 0 || !open_ || stream_ == nullptr || bits_ == 0) return -1;
  // A colour table only for palette depths, and no longer than the depth
  // allows.
  int32_t colours = bits_ <= 8 ? palette_.GetCount() : 0;
  // SetPalette may have stored more entries than the depth can index: 256 entries at 4 bits are
  // cut to 16.
  if (colours > (1 << (bits_ & 15))) colours = 1 << bits_;
  const uint32_t maskBytes = bitFields_ ? 12 : 0;
  // Gives 54 + 1024 = 1078 for 8 bits with 256 colours, 54 for 24 bits, and 66 for 32 bits with
  // masks.
  pixelOffset_ = 54 + maskBytes + 4 * uint32_t(colours);
  const uint32_t image = uint32_t(DIBImageBytes(width_, height_, bits_));
  uint8_t head[54];
  QonBBmpPutFileHeader(head, pixelOffset_ + image, pixelOffset_);
  QonBBmpPutInfoHeader(head + 14, width_, height_, bits_, bitFields_ ? plat::kBitmapBitFields : plat::kBitmapRgb,
                       image, xPelsPerMeter_, yPelsPerMeter_, uint32_t(colours), 0);
  std::vector<uint8_t> tail(maskBytes + 4 * size_t(colours));
  for (uint32_t i = 0; i < maskBytes / 4; ++i) QonBBmpPut32(tail.data() + 4 * i, masks_[i]);
  for (int32_t i = 0; i < colours * 4; ++i) tail[maskBytes + size_t(i)] = palette_.GetByte(i);
  int32_t status = stream_->Seek(0, QON_BG_SEEK_START);
  if (status != 0) return status;
  if (stream_->Write(head, 54) != 54) return -1;
  if (!tail.empty() && stream_->Write(tail.data(), int32_t(tail.size())) != int32_t(tail.size())) return -1;
  linesWritten_ = 0;
  // Set last, so a failed header write does not start a new encode.
  encoding_ = true;
  return 0;
}

int32_t QonBGEbmp::WriteLine(const uint8_t* line) {
  if (!open_ || !encoding_ || line == nullptr || linesWritten_ >= height_) return -1;
  const int32_t rowBytes = GetLineBytes();
  // Lines arrive top first but are stored bottom-up. With 3 rows of 12 bytes and an offset of 54,
  // the first line goes to 78 and the last to 54, so the stream must allow seeking past what has
  // been written so far.
  const int64_t at = pixelOffset_ + int64_t{height_ - linesWritten_ - 1} * rowBytes;
  int32_t status = stream_->Seek(int32_t(at), QON_BG_SEEK_START);
  if (status != 0) return status;
  const int32_t n = stream_->Write(line, rowBytes);
  if (n != rowBytes) return n;
  // Counted only after a full write; until then the next call aims at the same row.
  ++linesWritten_;
  return 0;
}

int32_t QonBGEbmp::SetPalette(const uint8_t* colours, int32_t byteCount) {
  if (colours == nullptr || byteCount < 0) return -1;
  // Rounds down to whole 4-byte entries: 10 bytes store 2 colours, and the last 2 bytes are
  // ignored.
  return palette_.SetBytes(colours, byteCount / 4 * 4) ? 0 : -1;
}

int32_t QonBGEbmp::GetPaletteCount(int32_t image, int32_t resolution) {
  return QonBGIsImageZero(image, resolution) ? palette_.GetCount() : -1;
}

int32_t QonBGEbmp::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return -1;
  // No length is passed, so out must have room for the whole palette, 4 bytes for each entry
  // GetPaletteCount reports.
  palette_.CopyTo(out);
  return 0;
}
