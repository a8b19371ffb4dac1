// The MAG decoder: header and palette, the three sections, line decode.
#include "codecs/formats/legacy/QonBGDmag.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/formats/legacy/QonBGCodecTexts.h"

namespace {

// Decodes a picture whose lines are built from copies of earlier units. DoOpen takes the geometry,
// palette and section sizes from the header; BeginDecode allocates the buffers and has
// RestartDecode aim three section readers at their starts. DecodeLine then uses flag-A bits to
// decide which bytes of flagRow_ change by a flag-B byte, and each nibble of flagRow_ either
// copies a unit from ring_ or takes a new one from the pixel section. Each line depends on the
// state left by the lines before it, so SetLinePosition replays from the top.
constexpr char kSignature[8] = {'M', 'A', 'K', 'I', '0', '2', ' ', ' '};
constexpr int32_t kCommentStart = 12;
constexpr int32_t kHeaderBytes = 32;
constexpr int32_t kMaxReadBuffer = 512000;
constexpr int32_t kRingRows = 16;

// Where a flag nibble copies its unit from: units to the left, lines up.
constexpr int16_t kCopy[16][2] = {{0, 0},   {-1, 0},  {-2, 0},  {-4, 0},  {0, -1},  {-1, -1},
                                  {0, -2},  {-1, -2}, {-2, -2}, {0, -4},  {-1, -4}, {-2, -4},
                                  {0, -8},  {-1, -8}, {-2, -8}, {0, -16}};

// The result is signed: bytes FF FF give -1. DoOpen casts the x edges back to unsigned before
// aligning them.
int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

QonBGDmag::QonBGDmag(QonBGFioBase* stream) : stream_(stream) { DoClose(); }

QonBGDmag::~QonBGDmag() {
  if (decoding_) EndDecode();
  if (open_) Close();
  DoClose();
}

int32_t QonBGDmag::Open() {
  try {
    return QonBGDecodeBase::Open();
  } catch (...) {
    DoClose();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDmag::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  // EndDecode needs open_ still set, so it comes before DoClose.
  if (decoding_) EndDecode();
  FreeBuffers();
  DoClose();
  return 0;
}

int32_t QonBGDmag::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  const int32_t b = Is256() ? 8 : 4;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = static_cast<int32_t>(QonBGDibRowBytes(width_, b));
  if (bits) *bits = b;
  if (compression) *compression = Is256() ? 1 : -1;
  return 0;
}

int32_t QonBGDmag::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return QonBGAnswerNameProperty(id, out, item, "mag", "Device Independent Bitmap[*.mag]");
}

int32_t QonBGDmag::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) return QON_BG_ALREADY_DECODING;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  try {
    ResetDecode();
    FreeBuffers();
    AllocReadBuffers();
    flagRow_.assign(static_cast<size_t>(flagCount_), 0);
    // For x from 0 to 639 in 16 colours, unitCount_ is 160 and the ring takes 16 x 160 x 2 = 5120
    // bytes.
    ring_.assign(static_cast<size_t>(kRingRows) * unitCount_ * 2, 0);
    int32_t status = RestartDecode();
    if (status != 0) return status;
    decoding_ = true;
    return 0;
  } catch (...) {
    ResetDecode();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDmag::EndDecode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  // The buffers stay allocated here; Close or the next BeginDecode frees them.
  ResetDecode();
  return 0;
}

int32_t QonBGDmag::ReadLine(uint8_t* out) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ >= height_) return QON_BG_PAST_END;
  try {
    return DecodeLine(out);
  } catch (...) {
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDmag::SetLinePosition(int32_t line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (line == line_) return 0;
  if (line < 0 || line > height_) return QON_BG_BAD_ARGUMENT;
  try {
    int32_t status = RestartDecode();
    std::vector<uint8_t> scratch(static_cast<size_t>(QonBGDibRowBytes(width_, Is256() ? 8 : 4)));
    while (status == 0 && line_ < line) status = DecodeLine(scratch.data());
    return status;
  } catch (...) {
    return QON_BG_EXCEPTION;
  }
}

// Returns the position just after the first 0x1A at or beyond byte 12. With "ABC" and then 0x1A
// there, count is 3 and the header starts at 12 + 3 + 1 = 16. Without a 0x1A the count covers all
// bytes read, so the result lies past them.
int32_t QonBGDmag::ScanComment() {
  if (stream_->Seek(kCommentStart, QON_BG_SEEK_START) != 0) return kCommentStart + 1;
  int64_t count = 0;
  uint8_t chunk[4096];
  for (;;) {
    const int32_t n = stream_->Read(chunk, sizeof chunk, nullptr);
    if (n <= 0) break;
    const void* end = std::memchr(chunk, 0x1A, static_cast<size_t>(n));
    if (end) {
      count += static_cast<const uint8_t*>(end) - chunk;
      break;
    }
    count += n;
  }
  const int64_t h = kCommentStart + count + 1;
  return h > INT32_MAX ? INT32_MAX : static_cast<int32_t>(h);
}

int32_t QonBGDmag::GetHeaderOffset() { return ScanComment(); }

int32_t QonBGDmag::DoOpen() {
  if (stream_ == nullptr) return QON_BG_NO_STREAM;
  int32_t status = stream_->Seek(0, QON_BG_SEEK_START);
  if (status != 0) return status;
  uint8_t signature[8];
  if (stream_->Read(signature, 8, nullptr) != 8) return QON_BG_STREAM_FAILED;
  if (std::memcmp(signature, kSignature, 8) != 0) return QON_BG_UNSUPPORTED;
  headerOffset_ = ScanComment();
  uint8_t h[kHeaderBytes];
  if (stream_->Seek(headerOffset_, QON_BG_SEEK_START) != 0 ||
      stream_->Read(h, kHeaderBytes, nullptr) != kHeaderBytes)
    return QON_BG_STREAM_FAILED;
  // Has to come before the palette read: Is256 and PaletteBytes test bit 0x80 of mode_[2], which
  // is h[3].
  std::memcpy(mode_, h + 1, 3);
  x0_ = Le16(h + 4);
  y0_ = Le16(h + 6);
  x1_ = Le16(h + 8);
  y1_ = Le16(h + 10);
  flagAOffset_ = Le32(h + 12);
  flagBOffset_ = Le32(h + 16);
  pixelOffset_ = Le32(h + 24);
  pixelSize_ = Le32(h + 28);
  if (stream_->Read(palette_, PaletteBytes(), nullptr) != PaletteBytes()) return QON_BG_STREAM_FAILED;

  // Geometry: refused when an edge runs backwards or a line has no flags.
  if (x1_ < x0_ || y1_ < y0_) return QON_BG_UNSUPPORTED;
  // Both edges are inclusive, so x0 = 0 and x1 = 639 give 640 pixels.
  width_ = x1_ - x0_ + 1;
  height_ = y1_ - y0_ + 1;
  const int32_t ux0 = static_cast<uint16_t>(x0_), ux1 = static_cast<uint16_t>(x1_);
  const int32_t align = Is256() ? 0xFFFC : 0xFFF8;
  const int32_t unitPixels = Is256() ? 2 : 4;
  // One flag byte covers 8 pixels in 16 colours and 4 in 256. With x0 = 4 and x1 = 19 in 16
  // colours the edges align to 0 and 16, and (16 + 15) / 8 gives 3 flag bytes, or 24 pixels.
  flagCount_ = Is256() ? ((ux1 & align) - (ux0 & align) + 7) / 4 : ((ux1 & align) - (ux0 & align) + 15) / 8;
  if (flagCount_ < 1) return QON_BG_UNSUPPORTED;
  unitCount_ = 2 * flagCount_;
  firstPixel_ = ux0 - (ux0 & align);
  // Keeps the ExpandLine methods inside one ring row, since they read firstPixel_ + width_ pixels
  // from it.
  if (firstPixel_ + width_ > unitCount_ * unitPixels) return QON_BG_UNSUPPORTED;

  // Sections: each must start after the one before it and lie in the file.
  if (flagBOffset_ < flagAOffset_ || pixelOffset_ < flagBOffset_) return QON_BG_UNSUPPORTED;
  // Only differences between the stored offsets are used: 80, 1080 and 1500 give sizes 1000 and
  // 420. The first section is taken to start right after the palette, whatever flagAOffset_ holds.
  // The order test above keeps these unsigned subtractions from wrapping.
  flagASize_ = flagBOffset_ - flagAOffset_;
  flagBSize_ = pixelOffset_ - flagBOffset_;
  const int64_t fileSize = stream_->GetSize();
  const int64_t flagAAt = int64_t{headerOffset_} + kHeaderBytes + PaletteBytes();
  const int64_t pixelAt = flagAAt + flagASize_ + flagBSize_;
  if (pixelAt > fileSize) return QON_BG_UNSUPPORTED;
  return 0;
}

void QonBGDmag::DoClose() {
  headerOffset_ = 0;
  ResetDecode();
  open_ = false;
}

int32_t QonBGDmag::ResetDecode() {
  flagMask_ = 0x80;
  line_ = 0;
  // A fill of -1 marks the buffer as empty, so the next ReadSectionByte has to refill it.
  for (Section* s : {&flagASection_, &flagBSection_, &pixelSection_}) s->fill = -1;
  decoding_ = false;
  return 0;
}

int32_t QonBGDmag::GetBitmapInfo(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution) {
  const int32_t status = QonBGDecodeBase::GetBitmapInfo(out, image, resolution);
  if (status == 0) out->compression = 0;
  return status;
}

int32_t QonBGDmag::GetPaletteCount(int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return -1;
  return Is256() ? 256 : 16;
}

int32_t QonBGDmag::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return -1;
  const int32_t count = Is256() ? 256 : 16;
  // Turns stored green, red, blue into blue, green, red, zero: 10, 20, 30 becomes 30, 10, 20, 0.
  // The caller's buffer needs 4 bytes per entry, so 64 or 1024.
  for (int32_t i = 0; i < count; ++i) {
    out[4 * i] = palette_[3 * i + 2];
    out[4 * i + 1] = palette_[3 * i];
    out[4 * i + 2] = palette_[3 * i + 1];
    out[4 * i + 3] = 0;
  }
  return 0;
}

void QonBGDmag::AllocReadBuffers() {
  const uint32_t sizes[3] = {flagASize_, flagBSize_, pixelSize_};
  Section* sections[3] = {&flagASection_, &flagBSection_, &pixelSection_};
  for (int32_t i = 0; i < 3; ++i) {
    // pixelSize_ serves only to choose a buffer size here; it does not limit how much is read. A
    // section under 4 bytes gets no buffer.
    int32_t size = sizes[i] < static_cast<uint32_t>(kMaxReadBuffer) ? static_cast<int32_t>(sizes[i]) : kMaxReadBuffer;
    sections[i]->buffer.reset();
    sections[i]->size = 0;
    // Smaller and smaller buffers while memory is short; none at all means
    // the section is read byte by byte.
    while (size >= 4) {
      sections[i]->buffer.reset(new (std::nothrow) uint8_t[size]);
      if (sections[i]->buffer) {
        sections[i]->size = size;
        break;
      }
      size = size / 2 & ~1;
    }
  }
}

void QonBGDmag::FreeBuffers() {
  for (Section* s : {&flagASection_, &flagBSection_, &pixelSection_}) {
    s->buffer.reset();
    s->size = 0;
    s->fill = -1;
  }
  // Swapping with an empty vector releases the memory and also sets the size to 0, which
  // DecodeLine and RestartDecode test to refuse work without buffers.
  std::vector<uint8_t>().swap(flagRow_);
  std::vector<uint8_t>().swap(ring_);
}

int32_t QonBGDmag::RestartDecode() {
  if (flagRow_.size() != static_cast<size_t>(flagCount_) ||
      ring_.size() != static_cast<size_t>(kRingRows) * unitCount_ * 2)
    return QON_BG_STREAM_FAILED;  // the buffers went with a failed read
  line_ = 0;
  flagMask_ = 0x80;
  failed_ = false;
  const int64_t flagAAt = int64_t{headerOffset_} + kHeaderBytes + PaletteBytes();
  flagASection_.next = flagAAt;
  flagBSection_.next = flagAAt + flagASize_;
  pixelSection_.next = flagBSection_.next + flagBSize_;
  for (Section* s : {&flagASection_, &flagBSection_, &pixelSection_}) {
    s->fill = -1;
    s->index = 0;
  }
  // Zeroed state gives the first line a defined start: its flag bytes change from 0, and copies
  // from above the picture yield 0.
  std::fill(flagRow_.begin(), flagRow_.end(), 0);
  std::fill(ring_.begin(), ring_.end(), 0);
  // The first flag-A byte is loaded here, so DecodeLine must not fetch another until its 8 bits
  // are used up.
  needFlagA_ = false;
  if (!ReadSectionByte(&flagASection_, &flagA_)) return QON_BG_STREAM_FAILED;
  return 0;
}

bool QonBGDmag::ReadSectionByte(Section* s, uint8_t* out) {
  if (s->next > INT32_MAX) return false;
  if (s->size == 0) {
    if (stream_->Seek(static_cast<int32_t>(s->next), QON_BG_SEEK_START) != 0) return false;
    if (stream_->Read(out, 1, nullptr) != 1) return false;
    ++s->next;
    return true;
  }
  if (s->fill < 0 || s->index >= s->fill) {
    // The three sections share one stream, so each refill seeks to its own position first. In
    // buffered mode next is the position after the block held, not that of the next byte handed
    // out.
    if (stream_->Seek(static_cast<int32_t>(s->next), QON_BG_SEEK_START) != 0) return false;
    const int32_t n = stream_->Read(s->buffer.get(), s->size, nullptr);
    if (n <= 0) return false;
    s->fill = n;
    s->index = 0;
    s->next += n;
  }
  *out = s->buffer[s->index++];
  return true;
}

int32_t QonBGDmag::DecodeLine(uint8_t* out) {
  if (failed_ || ring_.empty()) return QON_BG_STREAM_FAILED;
  const int32_t y = line_;
  uint8_t* row = ring_.data() + static_cast<size_t>(y % kRingRows) * unitCount_ * 2;
  for (int32_t i = 0; i < flagCount_; ++i) {
    // The next flag-A byte is read when its first bit is needed.
    if (needFlagA_) {
      if (!ReadSectionByte(&flagASection_, &flagA_)) return QON_BG_STREAM_FAILED;
      needFlagA_ = false;
    }
    if (flagA_ & flagMask_) {
      uint8_t b = 0;
      if (!ReadSectionByte(&flagBSection_, &b)) return QON_BG_STREAM_FAILED;
      // flagRow_ still holds the line above, so a clear flag-A bit repeats its byte and a set bit
      // changes it: 0x41 with a flag-B byte of 0x40 becomes 0x01.
      flagRow_[i] ^= b;
    }
    // The mask carries over between lines, as flag bits are not aligned to line starts: with 5
    // flag bytes per line, the second line begins at mask 0x04.
    flagMask_ >>= 1;
    if (flagMask_ == 0) {
      flagMask_ = 0x80;
      needFlagA_ = true;
    }
    for (int32_t half = 0; half < 2; ++half) {
      const int32_t unit = 2 * i + half;
      // The high nibble drives the left unit. For 0x41 the left unit copies the one directly above
      // (4) and the right unit copies its left neighbour (1).
      const int32_t k = half ? flagRow_[i] & 15 : flagRow_[i] >> 4;
      uint8_t value[2] = {0, 0};
      if (k == 0) {
        if (!ReadSectionByte(&pixelSection_, &value[0]) || !ReadSectionByte(&pixelSection_, &value[1])) {
          // The decode cannot go on: its buffers go until the next BeginDecode.
          failed_ = true;
          FreeBuffers();
          return QON_BG_STREAM_FAILED;
        }
      } else {
        // A unit left of the ring's first row reads as zero.
        const int64_t from = int64_t{(y + kCopy[k][1]) & (kRingRows - 1)} * unitCount_ + unit + kCopy[k][0];
        // The mask wraps lines above the picture into slots that are still zero. For 16 lines up
        // it gives the current slot, which works because this unit has not been overwritten yet.
        // Outside slot 0, a copy past the left edge lands in an earlier slot.
        if (from >= 0) std::memcpy(value, ring_.data() + from * 2, 2);
      }
      row[2 * unit] = value[0];
      row[2 * unit + 1] = value[1];
    }
  }
  if (Is256()) {
    ExpandLine256(row, out);
  } else {
    ExpandLine16(row, out);
  }
  ++line_;
  return 0;
}

// The left pixel is the high nibble on both sides, but firstPixel_ may shift the pairs: if it is
// 1, the low nibble of row[0] becomes the high nibble of out[0]. With an odd width the last low
// nibble of out keeps its old value.
void QonBGDmag::ExpandLine16(const uint8_t* row, uint8_t* out) const {
  for (int32_t n = 0; n < width_; ++n) {
    const int32_t k = firstPixel_ + n;
    const uint8_t nibble = (k & 1) ? row[k / 2] & 15 : row[k / 2] >> 4;
    uint8_t& o = out[n / 2];
    o = (n & 1) ? static_cast<uint8_t>((o & 0xF0) | nibble) : static_cast<uint8_t>((o & 0x0F) | nibble << 4);
  }
}

// One byte is one pixel here, so firstPixel_ (0 to 3) is also the byte offset. Row padding in out
// is not written.
void QonBGDmag::ExpandLine256(const uint8_t* row, uint8_t* out) const {
  std::memcpy(out, row + firstPixel_, static_cast<size_t>(width_));
}
