// Truevision Targa decoder.
#include "codecs/jpeg/TargaDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A 5-bit component as a byte: floor(i x 255 / 31).
constexpr uint8_t Expand5(uint32_t i) { return static_cast<uint8_t>(i * 255 / 31); }

// A 5-5-5 value as blue, green, red and a zero fourth byte.
void Store555(uint32_t v, uint8_t* out) {
  // Five bits each from the lowest up, with bit 15 ignored: 0x4210 holds 16 three times and gives
  // 131, 131, 131.
  out[0] = Expand5(v & 31);
  out[1] = Expand5((v >> 5) & 31);
  out[2] = Expand5((v >> 10) & 31);
  out[3] = 0;
}

// Codes used below: 1 short or unsupported header, 2 unsupported depth or colour map, 3 no memory,
// 4 stopped by Progress, 5 data ended early. GetInfo and Decode catch the exception and return its
// code.
[[noreturn]] void Fail(int32_t code) { throw TargaDecoder::XERR{code}; }

}  // namespace

void TargaWriter::PutRow(int32_t, const uint8_t*, int32_t, bool) {}
TargaWriter::~TargaWriter() = default;

TargaDIBWriter::TargaDIBWriter(const JDIBHeader* header, uint8_t* bits, void* owner) : owner_(owner), bits_(bits) {
  // Otherwise width_ and height_ stay 0, and PutRow's range check turns every row away.
  if (header && header->width > 0 && header->height > 0) {
    width_ = header->width;
    height_ = header->height;
    stride_ = JDIBRowStride24(width_);
  }
}

void TargaDIBWriter::PutRow(int32_t y, const uint8_t* pixels, int32_t count, bool mirror) {
  if (!bits_ || !pixels || y < 0 || y >= height_ || count <= 0) return;
  uint8_t* row = bits_ + (int64_t{height_} - 1 - y) * stride_;
  // Surplus pixels are cut and missing ones leave the bitmap as it was. Mirrored, counting starts
  // at the last pixel: count 5 and width 3 store pixels 4, 3, 2.
  const int32_t n = std::min(width_, count);
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t* p = pixels + 4 * int64_t{mirror ? count - 1 - x : x};
    row[3 * x] = p[0];
    row[3 * x + 1] = p[1];
    row[3 * x + 2] = p[2];
  }
}

TargaDecoder::TargaDecoder() = default;
TargaDecoder::~TargaDecoder() = default;

bool TargaDecoder::Progress(int32_t) { return true; }

int32_t TargaDecoder::GetInfo(uint32_t* xOrigin, uint32_t* yOrigin, uint32_t* width, uint32_t* height) {
  try {
    ReadHeader();
  } catch (const XERR& e) {
    return e.code;
  }
  if (xOrigin) *xOrigin = xOrigin_;
  if (yOrigin) *yOrigin = yOrigin_;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

int32_t TargaDecoder::Decode(TargaWriter* writer) {
  // Clears what an earlier, perhaps aborted, run left behind; -1 makes even 0 percent count as a
  // change and be reported.
  lastPercent_ = -1;
  progress_ = 0;
  packetLeft_ = 0;
  writer_ = writer;
  int32_t code = 0;
  try {
    // The parts follow one another in the stream, so each step must consume exactly its own bytes
    // before the next one starts.
    ReadHeader();
    SkipImageID();
    ReadColorMap();
    DecodePixels();
  } catch (const XERR& e) {
    code = e.code;
  }
  // Reached after a failure too, so the next image cannot pick up this one's colour map.
  colorMap_.reset();
  colorMapCount_ = 0;
  writer_ = nullptr;
  return code;
}

void TargaDecoder::ReadExactly(uint8_t* buffer, int64_t count) {
  while (count > 0) {
    const int32_t part = static_cast<int32_t>(std::min<int64_t>(count, 1 << 20));
    const int32_t got = Read(buffer, part);
    // A short read just goes round again; nothing delivered, or more than was asked for, ends the
    // decoding.
    if (got <= 0 || got > part) Fail(5);
    buffer += got;
    count -= got;
  }
}

void TargaDecoder::ReadHeader() {
  // Starting from the beginning each time lets Decode follow GetInfo on the same object.
  Seek(0, 0);
  int32_t got = Read(header_, 18);
  if (got != 18) Fail(1);
  auto u16 = [this](int i) { return uint32_t{header_[i]} | uint32_t{header_[i + 1]} << 8; };
  xOrigin_ = u16(8);
  yOrigin_ = u16(10);
  width_ = u16(12);
  height_ = u16(14);
  // The low three bits are the class, the rest the run-length flag: type 10 gives class 2 with
  // runs, while type 17 gives 2 here and is refused.
  runLength_ = header_[2] >> 3;
  imageClass_ = header_[2] & 7;
  if (imageClass_ < 1 || imageClass_ > 3 || runLength_ > 1 || width_ == 0 || height_ == 0) Fail(1);
  // Only the depths a class can have: anything else would misread the rows.
  const uint32_t depth = header_[16];
  bool depthOk = false;
  if (imageClass_ == 3) depthOk = depth == 8;
  if (imageClass_ == 2) depthOk = depth == 15 || depth == 16 || depth == 24 || depth == 32;
  if (imageClass_ == 1) depthOk = depth == 8 || depth == 16;
  if (!depthOk) Fail(2);
}

void TargaDecoder::SkipImageID() {
  uint8_t skip[256];
  if (header_[0]) ReadExactly(skip, header_[0]);
}

void TargaDecoder::ReadColorMap() {
  if (header_[1] == 0) return;
  const uint32_t depth = header_[16];
  if (imageClass_ != 1 || (depth != 8 && depth != 16)) Fail(2);
  const uint32_t first = uint32_t{header_[3]} | uint32_t{header_[4]} << 8;
  const uint32_t length = uint32_t{header_[5]} | uint32_t{header_[6]} << 8;
  const uint32_t entrySize = header_[7];
  if (entrySize != 15 && entrySize != 16 && entrySize != 24 && entrySize != 32) Fail(2);
  // At least 256 zeroed entries are allocated, so an 8-bit index always falls inside the map, and
  // entries the file leaves out are black. The file's entries start at index first.
  const uint32_t count = first + length;
  const uint32_t allocated = std::max<uint32_t>(count, 256);
  colorMap_.reset(new (std::nothrow) uint32_t[allocated]());
  if (!colorMap_) Fail(3);
  colorMapCount_ = allocated;
  uint8_t* entries = reinterpret_cast<uint8_t*>(colorMap_.get()) + 4 * int64_t{first};
  const uint32_t bytes = (entrySize + 7) / 8;
  std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[int64_t{length} * bytes + 1]);
  if (!raw) Fail(3);
  ReadExactly(raw.get(), int64_t{length} * bytes);
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t* s = raw.get() + int64_t{i} * bytes;
    uint8_t* e = entries + 4 * int64_t{i};
    // Both 15 and 16 bits round up to 2 bytes.
    if (bytes == 2) {
      Store555(uint32_t{s[0]} | uint32_t{s[1]} << 8, e);
    } else {
      std::memcpy(e, s, bytes);
      if (bytes == 3) e[3] = 0;
    }
  }
}

void TargaDecoder::ReadPixels(uint8_t* out, uint32_t count, uint32_t bytes) {
  if (!runLength_) {
    ReadExactly(out, int64_t{count} * bytes);
    return;
  }
  // A packet that reaches past the row end goes on in the next row, as the
  // writers of such files mean it.
  uint32_t done = 0;
  while (done < count) {
    // Packet state lives in members so that it survives the row end. Header 0x83 is a run of 4
    // pixels: a row of width 3 takes 3, and the next call starts with the 1 left over.
    if (packetLeft_ == 0) {
      uint8_t h;
      ReadExactly(&h, 1);
      packetLeft_ = (h & 0x7F) + 1u;
      packetRun_ = (h & 0x80) != 0;
      if (packetRun_) ReadExactly(packetPixel_, bytes);
    }
    const uint32_t keep = std::min(packetLeft_, count - done);
    if (packetRun_) {
      for (uint32_t i = 0; i < keep; ++i) std::memcpy(out + int64_t{done + i} * bytes, packetPixel_, bytes);
    } else {
      ReadExactly(out + int64_t{done} * bytes, int64_t{keep} * bytes);
    }
    packetLeft_ -= keep;
    done += keep;
  }
}

void TargaDecoder::AdvanceProgress(uint32_t step) {
  progress_ += step;
  // progress_ counts percent in 1/65536 units, and Progress is called only when the whole percent
  // changes.
  const int32_t percent = static_cast<int32_t>(progress_ >> 16);
  if (percent != lastPercent_) {
    lastPercent_ = percent;
    if (!Progress(percent)) Fail(4);
  }
}

void TargaDecoder::DecodePixels() {
  const uint32_t depth = header_[16];
  if (imageClass_ == 1 && !colorMap_) Fail(2);
  const uint32_t bytes = (depth + 7) / 8;
  // 6553600 is 100 x 65536. The added 1 makes up for the rounded division: height 200 gives 32769,
  // and 200 rows sum to 6553800, which is 100 percent.
  const uint32_t step = 6553600 / height_ + 1;
  std::unique_ptr<uint8_t[]> fileRow(new (std::nothrow) uint8_t[int64_t{bytes} * width_]);
  // Zeroed because 8-bit grey and 24-bit rows never write the fourth byte.
  std::unique_ptr<uint8_t[]> outRow(new (std::nothrow) uint8_t[int64_t{width_} * 4]());
  if (!fileRow || !outRow) Fail(3);
  const bool topFirst = (header_[17] & 0x20) != 0;
  const bool mirror = (header_[17] & 0x10) != 0;
  const uint8_t* map = reinterpret_cast<const uint8_t*>(colorMap_.get());
  for (uint32_t i = 0; i < height_; ++i) {
    // Without the top-first bit the file starts at the bottom: with height 100, row 0 of the file
    // is y = 99.
    const int32_t y = static_cast<int32_t>(topFirst ? i : height_ - 1 - i);
    AdvanceProgress(step);
    uint8_t* f = fileRow.get();
    uint8_t* o = outRow.get();
    ReadPixels(f, width_, bytes);
    for (uint32_t x = 0; x < width_; ++x, o += 4) {
      if (imageClass_ == 3) {
        o[0] = o[1] = o[2] = f[x];
      } else if (imageClass_ == 2) {
        const uint8_t* p = f + int64_t{x} * bytes;
        if (bytes == 2) {
          Store555(uint32_t{p[0]} | uint32_t{p[1]} << 8, o);
        } else {
          std::memcpy(o, p, bytes);
        }
      } else {
        uint32_t index = bytes == 2 ? (uint32_t{f[2 * x]} | uint32_t{f[2 * x + 1]} << 8) : f[x];
        // An index beyond the map takes entry 0 instead of reading past the end; only 16-bit
        // indices can get here.
        if (index >= colorMapCount_) index = 0;
        std::memcpy(o, map + 4 * int64_t{index}, 4);
      }
    }
    // Without a writer the rows are still read and decoded, so errors in the data are still
    // reported.
    if (writer_) writer_->PutRow(y, outRow.get(), static_cast<int32_t>(width_), mirror);
  }
}
