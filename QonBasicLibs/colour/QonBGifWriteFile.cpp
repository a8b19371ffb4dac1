// The GIF file writer and its LZW encoder.
#include "QonBasicLibs/colour/QonBGifWriteFile.h"

#include <memory>
#include <mutex>
#include <new>

#include "QonBasicLibs/colour/QonBGDecolorAdapters.h"
#include "platform/File.h"

namespace {

// Turns a picture into a GIF with one palette of 256 colours. QonBGifWriteFile runs the colour
// reduction in order, histogram, colours, mapping, into an index image, collects its rows and
// passes them to QonBGifEncode. That builds the whole file in memory, feeding the pixels to
// LzwEncoder in file row order. The encoder needs Start before the first Add and Finish after the
// last. The process-wide decolor lock is held from before the reduction until the file has been
// replaced.
constexpr int32_t kMaxSide = 65535;
constexpr int32_t kHashSize = 5003;  // dictionary slots, a prime above 4096 codes
constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMinCodeSize = 8;

// Low byte first, as GIF stores its 16-bit numbers; kMaxSide keeps the sides within this range.
void PutU16(std::vector<uint8_t>* out, int32_t v) {
  out->push_back(static_cast<uint8_t>(v & 0xFF));
  out->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// GIF's LZW: variable-width codes from 9 to 12 bits, packed least
// significant bit first into data blocks of up to 255 bytes.
class LzwEncoder {
public:
  explicit LzwEncoder(std::vector<uint8_t>* out)
      : out_(out), code_(kHashSize, 0), prefix_(kHashSize, 0), byte_(kHashSize, 0) {}

  // Sets the first free code to 258, after the clear and end codes, and opens the stream with a
  // clear code of 9 bits.
  void Start() {
    ResetWidth();
    nextCode_ = endCode_ + 1;
    Emit(clearCode_);
  }

  // Extends the current string as long as the dictionary knows it. On the first unknown extension
  // it emits the code of the known part, records the extension and restarts from c.
  void Add(uint8_t c) {
    if (first_) {
      first_ = false;
      prefix_code_ = c;
      return;
    }
    // The largest sum is 255 * 16 + 4095 = 8175, so a single subtraction brings it into the table.
    int32_t slot = c * 16 + prefix_code_;
    if (slot >= kHashSize) slot -= kHashSize;
    if (code_[slot] != 0 && !Matches(slot, c)) {
      // The table size is prime, so any step reaches every slot. At most 3838 codes are stored in
      // 5003 slots, so the probe always meets a match or an empty slot.
      const int32_t step = slot == 0 ? 1 : kHashSize - slot;
      do {
        slot -= step;
        if (slot < 0) slot += kHashSize;
      } while (code_[slot] != 0 && !Matches(slot, c));
    }
    if (code_[slot] != 0) {
      prefix_code_ = code_[slot];
      return;
    }
    // Comes before the new code is taken, because EmitData's width test relies on nextCode_ as it
    // stands at this moment.
    EmitData(prefix_code_);
    if (nextCode_ < kMaxCodes) {
      code_[slot] = static_cast<uint16_t>(nextCode_++);
      prefix_[slot] = static_cast<uint16_t>(prefix_code_);
      byte_[slot] = c;
    } else {
      // Clearing code_ is enough to empty the dictionary, as the other two arrays are read only
      // where code_ is nonzero.
      std::fill(code_.begin(), code_.end(), 0);
      nextCode_ = endCode_ + 1;
      // The clear code still goes out at the old width, which the decoder is reading; only then
      // does the width fall back to 9 bits.
      Emit(clearCode_);
      ResetWidth();
    }
    prefix_code_ = c;
  }

  void Finish() {
    if (!first_) EmitData(prefix_code_);
    Emit(endCode_);
    // Pads the last partial byte with zero bits.
    if (bits_ > 0) PutByte(static_cast<uint8_t>(acc_ & 0xFF));
    acc_ = 0;
    bits_ = 0;
    FlushBlock();
  }

private:
  bool Matches(int32_t slot, uint8_t c) const { return prefix_[slot] == prefix_code_ && byte_[slot] == c; }

  void ResetWidth() {
    width_ = kMinCodeSize + 1;
    largest_ = (1 << width_) - 1;
  }

  // Emits a data code and widens the codes once the next free code no
  // longer fits, as the decoder does after taking the same code.
  void EmitData(int32_t code) {
    Emit(code);
    // Once code 511 has been assigned nextCode_ is 512, and the codes after this one take 10 bits.
    // At 12 bits the limit is 4096, which nextCode_ never exceeds, so the width stops there.
    if (nextCode_ > largest_) {
      ++width_;
      largest_ = width_ == 12 ? kMaxCodes : (1 << width_) - 1;
    }
  }

  void Emit(int32_t code) {
    // Fewer than 8 bits are left over between calls, so at most 19 are in use. The opening clear
    // code, 256 in 9 bits, writes a 0 byte and leaves a single 1 bit.
    acc_ |= static_cast<uint32_t>(code) << bits_;
    bits_ += width_;
    while (bits_ >= 8) {
      PutByte(static_cast<uint8_t>(acc_ & 0xFF));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }

  void PutByte(uint8_t b) {
    block_[blockLength_++] = b;
    if (blockLength_ == 255) FlushBlock();
  }

  void FlushBlock() {
    // An empty block must not be written, since a zero length marks the end of the image data.
    if (blockLength_ == 0) return;
    out_->push_back(static_cast<uint8_t>(blockLength_));
    out_->insert(out_->end(), block_, block_ + blockLength_);
    blockLength_ = 0;
  }

  std::vector<uint8_t>* out_;
  std::vector<uint16_t> code_;  // 0: an empty slot
  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> byte_;
  const int32_t clearCode_ = 1 << kMinCodeSize;
  // Initialised from clearCode_, so it has to stay declared after it.
  const int32_t endCode_ = clearCode_ + 1;
  int32_t nextCode_ = 0;
  int32_t width_ = 0;
  int32_t largest_ = 0;
  uint32_t acc_ = 0;
  int32_t bits_ = 0;
  uint8_t block_[255] = {};
  int32_t blockLength_ = 0;
  bool first_ = true;
  // Code of the longest known string that ends at the last pixel added; not yet emitted.
  int32_t prefix_code_ = 0;
};

// Rows in file order: plain, or GIF's four interlace passes.
std::vector<int32_t> RowOrder(int32_t height, bool interlaced) {
  std::vector<int32_t> rows;
  rows.reserve(static_cast<size_t>(height));
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  // For height 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
  for (int p = 0; p < 4; ++p) {
    for (int32_t y = kStart[p]; y < height; y += kStep[p]) rows.push_back(y);
  }
  return rows;
}

}  // namespace

// Expects width * height indices, packed row by row, and 256 palette entries. The transparent form
// needs the GIF89a signature because the control extension belongs to that version.
std::vector<uint8_t> QonBGifEncode(const uint8_t* indices, int32_t width, int32_t height,
                                   const QonZPixel32* palette, bool interlaced, bool transparent) {
  std::vector<uint8_t> out;
  // 800 is the count of bytes ahead of the compressed data when the control extension is present;
  // the rest is an estimate.
  out.reserve(800 + static_cast<size_t>(width) * static_cast<size_t>(height) / 2);
  const char* signature = transparent ? "GIF89a" : "GIF87a";
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(signature[i]));
  PutU16(&out, width);
  PutU16(&out, height);
  const int32_t bits = 8;  // 256 colours
  // Gives 0xF7: a global palette is present, and both size fields hold 7, meaning 8 bits or 256
  // entries.
  out.push_back(static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
  out.push_back(0);  // background colour
  out.push_back(0);  // pixel ratio: none given
  for (int32_t i = 0; i < (1 << bits); ++i) {
    out.push_back(palette[i].red);
    out.push_back(palette[i].green);
    out.push_back(palette[i].blue);
  }
  if (transparent) {
    // Graphic control extension: disposal 1, transparent colour index 0.
    for (uint8_t b : {0x21, 0xF9, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00}) out.push_back(b);
  }
  out.push_back(0x2C);
  PutU16(&out, 0);
  PutU16(&out, 0);
  PutU16(&out, width);
  PutU16(&out, height);
  out.push_back(interlaced ? 0x40 : 0x00);
  out.push_back(kMinCodeSize);
  LzwEncoder lzw(&out);
  lzw.Start();
  for (int32_t y : RowOrder(height, interlaced)) {
    const uint8_t* row = indices + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) lzw.Add(row[x]);
  }
  lzw.Finish();
  // Ends the data blocks; the 0x3B after it closes the file.
  out.push_back(0);  // zero-length block
  out.push_back(0x3B);
  return out;
}

// Returns 1 when the file was written and 0 for any failure.
int32_t QonBGifWriteFile(const char* fileName, const QonBGDecolorImage* source, bool interlaced,
                         const uint8_t* transparentBGR, QonZDecolorNotify2 notify) {
  if (!fileName || !*fileName || !source) return 0;
  const int32_t width = source->GetWidth(), height = source->GetHeight();
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return 0;
  // Held across all three passes, so the held forms are called; the locking ones would lock the
  // same mutex twice.
  std::lock_guard<std::mutex> hold(QonBGDecolorLock());
  try {
    std::unique_ptr<QonBGDecolorImage> index;
    if (source->CreateIndexImage(width, height, &index) != 0 || !index) return 0;
    QonZDecolor decolor(QonZDecolorCodeSet::GifWriter);
    if (transparentBGR) {
      const QonZPixel32 colour{transparentBGR[0], transparentBGR[1], transparentBGR[2], 0};
      // The colour goes into entry 0 because the encoder declares index 0 transparent.
      if (decolor.SetPalette(0, &colour, 5) != 0) return 0;
    }
    decolor.PreScan();
    // With 4 bytes per pixel, source pixels whose fourth byte is not 0 are reported to the
    // reduction as transparent.
    if (QonBGDecolorHeld::ScanHist(source, &decolor, notify, 0, 0, width, height, 4) != 0) return 0;
    if (QonBGDecolorHeld::Scan(source, &decolor, notify, 0, 0, width, height, 4) != 0) return 0;
    if (QonBGDecolorHeld::Map(index.get(), &decolor, source, notify, 4, 0, 0, width, height, 0, 0) != 0) return 0;
    QonZPixel32 palette[QonZDecolor::kPaletteSize];
    decolor.GetPalette(palette);
    const size_t w = static_cast<size_t>(width);
    std::vector<uint8_t> indices(w * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      if (index->GetLine(0, y, indices.data() + static_cast<size_t>(y) * w, 1, width, 0) != 0) return 0;
      // The product is 64-bit; the percentage ends below 100, such as 99 for the last of 200 rows.
      if (notify) notify(100, static_cast<int32_t>(int64_t{y} * 100 / height));
    }
    const std::vector<uint8_t> bytes =
        QonBGifEncode(indices.data(), width, height, palette, interlaced, transparentBGR != nullptr);
    // Reached only with the complete file in memory, so an earlier failure leaves an existing file
    // untouched.
    return plat::ReplaceFileContents(fileName, bytes.data(), static_cast<int64_t>(bytes.size())) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
