// PICT decoder over a byte stream and a QonZDIB.
#include "codecs/jpeg/PictRead.h"

#include <algorithm>
#include <cstring>

// Feeds the picture decoder its bytes and takes its rows: Begin rewinds the stream and zeroes the
// byte count, Read and AlignWord pull bytes and advance it, and PutRow48 and PutRow8 store rows in
// the bitmap. CreateBitmap has to succeed before rows arrive, since both row methods drop them
// without a valid bitmap. Palette entries are kept beside the bitmap, so they may come before or
// after it is made. A short read sets the error flag and fills the rest of the buffer with zeros.
PictStream::~PictStream() = default;
PictProgressSink::~PictProgressSink() = default;

PictRead::PictRead() = default;
PictRead::~PictRead() = default;

QonZDIB* PictRead::CreateBitmap(int32_t width, int32_t height) {
  if (width <= 0 || height == 0) return nullptr;
  if (!bitmap_.Create(width, height, indexed_ ? 8 : 24)) return nullptr;
  if (indexed_) {
    // Entries set before the bitmap existed went into palette_ alone, so they are copied now.
    for (int32_t i = 0; i < 256; ++i) bitmap_.SetPaletteEntry(i, palette_[i]);
  }
  return &bitmap_;
}

void PictRead::Progress(int32_t totalRows, int32_t rowsDone) {
  // Multiplied in 64 bits, as rowsDone * 100 could overflow 32; 50 of 200 rows give 25.
  if (sink_ && totalRows != 0) sink_->Percent(static_cast<int32_t>(int64_t{rowsDone} * 100 / totalRows));
}

void PictRead::SetResolution(int32_t dpi) {
  if (bitmap_.IsValid()) bitmap_.SetResolutionDpi(dpi, dpi);
}

void PictRead::PutRow48(const uint16_t* pixels, int32_t x, int32_t y, int32_t count) {
  // Rows are clipped to the bitmap; colour pixels go into 24-bit bitmaps only.
  if (!bitmap_.IsValid() || bitmap_.GetBitCount() != 24 || x < 0 || count <= 0) return;
  uint8_t* row = bitmap_.GetRowPointer(y);
  if (!row) return;
  const int64_t room = int64_t{bitmap_.GetWidth()} - x;
  if (room <= 0) return;
  // Width 100, x 90 and count 20 store 10 pixels.
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, room));
  uint8_t* out = row + int64_t{x} * 3;
  for (int32_t i = 0; i < n; ++i, out += 3, pixels += 3) {
    // Input runs red, green, blue; the bitmap wants blue first. The high byte is kept: 0xABCD
    // becomes 0xAB.
    out[0] = static_cast<uint8_t>(pixels[2] >> 8);
    out[1] = static_cast<uint8_t>(pixels[1] >> 8);
    out[2] = static_cast<uint8_t>(pixels[0] >> 8);
  }
}

void PictRead::PutRow8(const uint8_t* indexes, int32_t x, int32_t y, int32_t count) {
  if (!bitmap_.IsValid() || x < 0 || count <= 0) return;
  uint8_t* row = bitmap_.GetRowPointer(y);
  if (!row) return;
  const int64_t room = int64_t{bitmap_.GetWidth()} - x;
  if (room <= 0) return;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, room));
  if (bitmap_.GetBitCount() == 8) {
    std::memcpy(row + x, indexes, static_cast<size_t>(n));
  } else if (bitmap_.GetBitCount() == 24) {
    // An indexed image after a colour one: its palette colours.
    uint8_t* out = row + int64_t{x} * 3;
    for (int32_t i = 0; i < n; ++i, out += 3) {
      const plat::RgbQuad& q = palette_[indexes[i]];
      out[0] = q.blue;
      out[1] = q.green;
      out[2] = q.red;
    }
  }
}

void PictRead::SetPaletteEntry(int32_t index, const PictColor& colour) {
  if (index < 0 || index > 255) return;
  plat::RgbQuad q{static_cast<uint8_t>(colour.blue >> 8), static_cast<uint8_t>(colour.green >> 8),
                  static_cast<uint8_t>(colour.red >> 8), 0};
  palette_[index] = q;
  // A 24-bit bitmap takes palette colours in PutRow8, so a change there affects later rows only.
  if (bitmap_.IsValid() && bitmap_.GetBitCount() == 8) bitmap_.SetPaletteEntry(index, q);
}

void PictRead::Begin() {
  position_ = 0;
  indexed_ = 0;
  if (!stream_ || !stream_->Rewind()) error_ = 1;
}

void PictRead::Read(int32_t count, uint8_t* buffer) {
  if (count <= 0) return;
  int32_t got = 0;
  if (stream_) {
    if (buffer) {
      got = std::max(0, stream_->Read(buffer, count));
    } else {
      uint8_t scratch[4096];
      // Skipping 10000 bytes reads 4096, 4096 and 1808; a short part ends the loop.
      while (got < count) {
        const int32_t part = std::min<int32_t>(count - got, sizeof scratch);
        const int32_t n = stream_->Read(scratch, part);
        if (n <= 0) break;
        got += std::min(n, part);
        if (n < part) break;
      }
    }
  }
  got = std::min(got, count);
  // Only bytes really read count, as AlignWord relies on the parity.
  position_ += static_cast<uint32_t>(got);
  if (got < count) {
    // The error stays set until the next GetInfo or Decode: a later read
    // that succeeds does not hide it.
    error_ = 1;
    if (buffer) std::memset(buffer + got, 0, static_cast<size_t>(count - got));
  }
}

void PictRead::AlignWord() {
  if (position_ & 1) Read(1, nullptr);
}

void PictRead::End() {}
