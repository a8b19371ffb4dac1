// The GIF decoder: the block walk up to the first image, the LZW decode of
// that image into memory, and the row hand-out.
#include "codecs/formats/gif/QonBGDgif.h"

#include <cstring>

#include "codecs/formats/legacy/QonBGCodecTexts.h"

namespace {

constexpr int32_t kOutOfMemory = 1003;
constexpr int32_t kTableSize = 4096;
constexpr int32_t kLongestString = 4096;

constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

int32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

QonBGDgif::QonBGDgif(QonBGFioBase* stream) : stream_(stream) { DoClose(); }

QonBGDgif::~QonBGDgif() {
  if (decoding_) EndDecode();
  if (open_) Close();
  DoClose();
}

int32_t QonBGDgif::Open() {
  try {
    return QonBGDecodeBase::Open();
  } catch (...) {
    DoClose();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDgif::Close() {
  try {
    return QonBGDecodeBase::Close();
  } catch (...) {
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDgif::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = 8;
  if (compression) *compression = 0;
  return 0;
}

int32_t QonBGDgif::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (id == QON_BG_PROP_GIF_TRANSPARENT) {
    *static_cast<int32_t*>(out) = transparent_ ? 1 : 0;
    return 0;
  }
  if (id == QON_BG_PROP_GIF_TRANSPARENT_INDEX) {
    *static_cast<int32_t*>(out) = transparentIndex_;
    return 0;
  }
  return QonBGAnswerNameProperty(id, out, item, "gif", "GIF[*.gif]");
}

int32_t QonBGDgif::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) return QON_BG_ALREADY_DECODING;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  try {
    ResetDecode();
    int32_t status = DecodeImage();
    if (status != 0) {
      ResetDecode();
      return status;
    }
    decoding_ = true;
    return 0;
  } catch (...) {
    ResetDecode();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDgif::EndDecode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  ResetDecode();
  return 0;
}

int32_t QonBGDgif::ReadLine(uint8_t* out) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ < 0 || line_ >= height_) return QON_BG_PAST_END;
  if (rowBytes_ > 0) std::memcpy(out, image_.get() + static_cast<int64_t>(line_) * rowBytes_, rowBytes_);
  ++line_;
  return 0;
}

int32_t QonBGDgif::DoOpen() {
  if (stream_ == nullptr) return QON_BG_NO_STREAM;
  palette_.Resize(0);
  int32_t status = ReadScreenHeader(false);
  stream_->Seek(0, QON_BG_SEEK_START);
  return status == 0 ? 0 : QON_BG_UNSUPPORTED;
}

void QonBGDgif::DoClose() {
  width_ = rowBytes_ = height_ = 0;
  transparent_ = false;
  ResetDecode();
  open_ = false;
}

int32_t QonBGDgif::ResetDecode() {
  image_.reset();
  std::vector<Entry>().swap(table_);
  std::vector<uint8_t>().swap(lineBuffer_);
  line_ = 0;
  decoding_ = false;
  return 0;
}

int32_t QonBGDgif::GetPaletteCount(int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return palette_.GetCount();
}

int32_t QonBGDgif::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  palette_.CopyTo(out);
  return 0;
}

bool QonBGDgif::HasPalette(int32_t image, int32_t resolution) {
  return QonBGIsImageZero(image, resolution) && palette_.GetCount() > 0;
}

// ---- the block walk ----

bool QonBGDgif::ReadColourTable(int32_t flags) {
  const int32_t count = 1 << ((flags & 7) + 1);
  uint8_t rgb[3 * 256];
  if (stream_->Read(rgb, 3 * count, nullptr) != 3 * count) return false;
  if (!palette_.Resize(count)) return false;
  for (int32_t i = 0; i < count; ++i) palette_.SetColour(i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return true;
}

// An extension after its introducer: the label, then sub-blocks up to the
// zero size. The first sub-block of a graphic control block of at least
// four bytes gives the transparency.
bool QonBGDgif::ReadExtension() {
  uint8_t label = 0;
  if (stream_->Read(&label, 1, nullptr) != 1) return false;
  uint8_t data[256];
  for (bool first = true;; first = false) {
    uint8_t size = 0;
    if (stream_->Read(&size, 1, nullptr) != 1) return false;
    if (size == 0) return true;
    if (stream_->Read(data, size, nullptr) != size) return false;
    if (first && label == 0xF9 && size >= 4) {
      transparent_ = (data[0] & 1) != 0;
      transparentIndex_ = data[3];
    }
  }
}

int32_t QonBGDgif::ReadScreenHeader(bool strictLocalTable) {
  if (stream_->Seek(0, QON_BG_SEEK_START) != 0) return QON_BG_STREAM_FAILED;
  // The signature's bytes are not compared: a stream of valid blocks is
  // read whatever its first six bytes say.
  uint8_t header[13];
  if (stream_->Read(header, 13, nullptr) != 13) return QON_BG_STREAM_FAILED;
  if ((header[10] & 0x80) && !ReadColourTable(header[10])) return QON_BG_STREAM_FAILED;
  for (;;) {
    uint8_t byte = 0;
    if (stream_->Read(&byte, 1, nullptr) != 1) return QON_BG_UNSUPPORTED;
    if (byte == 0x21) {
      if (!ReadExtension()) return QON_BG_STREAM_FAILED;
    } else if (byte == 0x2C) {
      uint8_t d[9];
      if (stream_->Read(d, 9, nullptr) != 9) return QON_BG_STREAM_FAILED;
      width_ = Le16(d + 4);
      height_ = Le16(d + 6);
      rowBytes_ = static_cast<int32_t>(QonBGDibRowBytes(width_, 8));
      interlaced_ = (d[8] & 0x40) != 0;
      if (d[8] & 0x80) {
        // A short local table keeps the palette read so far while opening;
        // decoding needs the whole table.
        const int32_t keep = palette_.GetCount();
        std::vector<uint8_t> saved(static_cast<size_t>(palette_.GetByteCount()));
        if (keep > 0) palette_.CopyTo(saved.data());
        if (!ReadColourTable(d[8])) {
          if (strictLocalTable) return QON_BG_STREAM_FAILED;
          palette_.SetBytes(saved.data(), static_cast<int32_t>(saved.size()));
        }
      }
      return 0;
    }
    // Any other byte between blocks is skipped.
  }
}

// ---- the image data ----

int32_t QonBGDgif::DecodeImage() {
  if (stream_ == nullptr) return QON_BG_NO_STREAM;
  if (ReadScreenHeader(true) != 0) return QON_BG_STREAM_FAILED;
  uint8_t minimumCodeSize = 0;
  if (stream_->Read(&minimumCodeSize, 1, nullptr) != 1) return QON_BG_STREAM_FAILED;
  if (minimumCodeSize < 1 || minimumCodeSize > 11) return QON_BG_UNSUPPORTED;
  const int64_t imageBytes = static_cast<int64_t>(rowBytes_) * height_;
  image_ = QonBGAllocZeroed(imageBytes);
  if (!image_) return kOutOfMemory;
  RunLzw(minimumCodeSize);
  std::vector<Entry>().swap(table_);
  std::vector<uint8_t>().swap(lineBuffer_);
  return 0;
}

void QonBGDgif::ResetTable(int32_t rootCount) {
  for (int32_t i = 0; i < rootCount + 2; ++i) table_[i] = {-1, static_cast<uint8_t>(i), static_cast<uint8_t>(i), 1};
  nextFree_ = rootCount + 2;
}

void QonBGDgif::RunLzw(int32_t minimumCodeSize) {
  if (width_ <= 0 || height_ <= 0) return;
  table_.assign(kTableSize, Entry{-1, 0, 0, 1});
  lineBuffer_.assign(static_cast<size_t>(width_) + kLongestString, 0);
  linePos_ = 0;
  row_ = 0;
  pass_ = 0;
  step_ = interlaced_ ? kPassStep[0] : 1;
  haveBlock_ = false;
  bitsLeft_ = 0;

  const int32_t clearCode = 1 << minimumCodeSize;
  const int32_t endCode = clearCode + 1;
  ResetTable(clearCode);
  int32_t codeWidth = minimumCodeSize + 1;
  // -1 after a clear and before the first code: the next code must then be
  // a root code, and it adds no entry.
  int32_t previous = -1;
  int32_t code = 0;
  while (ReadCode(codeWidth, &code)) {
    if (code == endCode) break;
    if (code == clearCode) {
      ResetTable(clearCode);
      codeWidth = minimumCodeSize + 1;
      previous = -1;
      continue;
    }
    if (previous < 0) {
      if (code >= clearCode) break;
      OutputString(code);
    } else {
      uint8_t suffix;
      if (code < nextFree_) {
        OutputString(code);
        suffix = table_[code].first;
      } else if (code == nextFree_) {
        suffix = OutputFirstByte(previous);
      } else {
        break;  // a code not defined yet
      }
      if (nextFree_ < kTableSize) {
        const Entry& p = table_[previous];
        table_[nextFree_] = {previous, suffix, p.first, p.length + 1};
        // The width grows once the entries fill the codes of this width
        // (after entry 511 for 10 bits, after entry 2047 for 12); with a
        // code size of 1 that is right at the first entry.
        ++nextFree_;
        if (nextFree_ >= (1 << codeWidth) && codeWidth < 12) ++codeWidth;
      }
    }
    previous = code;
    if (!FlushRows()) break;  // every row is stored: the rest changes nothing
  }
}

void QonBGDgif::OutputString(int32_t code) {
  const int32_t length = table_[code].length;
  int32_t c = code;
  for (int32_t i = length - 1; i >= 0 && c >= 0; --i) {
    lineBuffer_[static_cast<size_t>(linePos_ + i)] = table_[c].suffix;
    c = table_[c].prefix;
  }
  linePos_ += length;
}

uint8_t QonBGDgif::OutputFirstByte(int32_t previous) {
  OutputString(previous);
  const uint8_t first = table_[previous].first;
  lineBuffer_[static_cast<size_t>(linePos_++)] = first;
  return first;
}

bool QonBGDgif::FlushRows() {
  while (linePos_ >= width_) {
    if (row_ < height_) std::memcpy(image_.get() + static_cast<int64_t>(row_) * rowBytes_, lineBuffer_.data(), width_);
    std::memmove(lineBuffer_.data(), lineBuffer_.data() + width_, static_cast<size_t>(linePos_ - width_));
    linePos_ -= width_;
    row_ += step_;
    if (interlaced_) {
      while (row_ >= height_ && pass_ < 3) {
        ++pass_;
        row_ = kPassStart[pass_];
        step_ = kPassStep[pass_];
      }
    }
    if (row_ >= height_) return false;
  }
  return true;
}

bool QonBGDgif::LoadSubBlock() {
  haveBlock_ = false;
  uint8_t size = 0;
  if (stream_->Read(&size, 1, nullptr) != 1 || size == 0) return false;
  if (stream_->Read(block_, size, nullptr) != size) return false;
  blockSize_ = size;
  blockPos_ = 0;
  haveBlock_ = true;
  return true;
}

// Codes are packed from the least significant bit of each byte. The next
// sub-block is loaded only when its bits are needed, so a last code that
// ends exactly at the end of the data is still delivered.
bool QonBGDgif::ReadCode(int32_t width, int32_t* code) {
  if (width < 1 || width > 12) return false;
  uint32_t value = 0;
  int32_t gathered = 0;
  while (gathered < width) {
    if (bitsLeft_ == 0) {
      if ((!haveBlock_ || blockPos_ >= blockSize_) && !LoadSubBlock()) return false;
      current_ = block_[blockPos_++];
      bitsLeft_ = 8;
    }
    const int32_t take = bitsLeft_ < width - gathered ? bitsLeft_ : width - gathered;
    value |= (current_ & ((1u << take) - 1)) << gathered;
    current_ >>= take;
    bitsLeft_ -= take;
    gathered += take;
  }
  *code = static_cast<int32_t>(value);
  return true;
}
