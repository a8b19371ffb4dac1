// The older stand-alone JPEG decoder.
#include "codecs/jpeg/JPEGDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/jpeg/JDIBWriter.h"
#include "codecs/jpeg/QonBHJFDCT.h"
#include "codecs/jpeg/QonBHJHuffmanDecoder.h"
#include "codecs/jpeg/QonBHJMarker.h"

// ---------------------------------------------------------------- JReadBuffer

JReadBuffer::JReadBuffer() : capacity_(1) { buffer_.reset(new uint8_t[1]); }

// The source is borrowed, not owned, and must outlive this buffer. ReadHeader and Decode pass the
// decoder itself, so its Read supplies the compressed bytes.
JReadBuffer::JReadBuffer(JReadBuffer* source) : source_(source), capacity_(8192) {
  buffer_.reset(new uint8_t[8192]);
}

JReadBuffer::~JReadBuffer() = default;

// End of data is an exception here, not a short count, which lets the parsing code read without
// checking results. A count above the capacity is refused too, so end_ cannot pass the buffer.
void JReadBuffer::Refill() {
  int32_t got = source_ ? source_->Read(buffer_.get(), capacity_) : 0;
  if (got <= 0 || got > capacity_) throw JXPROBLEM(5);
  position_ = 0;
  end_ = got;
}

// With a source this delivers all count bytes or throws from Refill; without one it returns 0.
// Pushed-back bytes come out before buffered ones.
int32_t JReadBuffer::Read(uint8_t* destination, int32_t count) {
  if (!source_) return 0;
  for (int32_t done = 0; done < count;) {
    if (pushedStage_) {
      destination[done++] = ReadByte();
      continue;
    }
    if (position_ == end_) Refill();
    int32_t n = std::min(count - done, end_ - position_);
    std::memcpy(destination + done, buffer_.get() + position_, static_cast<size_t>(n));
    position_ += n;
    done += n;
  }
  return count;
}

// pushedStage_ counts the pushed-back bytes still to deliver: 2 yields the 0xFF prefix, 1 the
// marker code, and 0 returns to the buffer.
uint8_t JReadBuffer::ReadByte() {
  if (pushedStage_ == 2) {
    pushedStage_ = 1;
    return 0xFF;
  }
  if (pushedStage_ == 1) {
    pushedStage_ = 0;
    return static_cast<uint8_t>(pushed_);
  }
  if (!source_) {
    uint8_t b;
    if (Read(&b, 1) != 1) throw JXPROBLEM(5);
    return b;
  }
  if (position_ == end_) Refill();
  return buffer_[position_++];
}

// Big-endian: 0x01 then 0x02 gives 0x0102. The high byte is read in its own statement because C++
// does not fix the order in which the operands of | are evaluated.
uint16_t JReadBuffer::ReadWord() {
  uint16_t hi = ReadByte();
  return static_cast<uint16_t>(hi << 8 | ReadByte());
}

// Makes the next two reads return 0xFF and the marker, so a following NextMarker finds it again.
// There is one slot; a second push before it is drained replaces the first.
void JReadBuffer::PushBackMarker(uint8_t marker) {
  pushed_ = marker;
  pushedStage_ = 2;
}

// ---------------------------------------------------------------- internals

struct JHuffmanLookup {
  uint8_t symbols[256];
  int32_t lengths[256];    // code length of each symbol value
  uint8_t direct[65536];   // entry i: the symbol whose code prefixes i
  bool built;
};

namespace {

constexpr int32_t kFrameMax = 4;

bool IsSof(int32_t m) { return m >= 0 && IsJpegFrame(static_cast<uint32_t>(m)); }
bool IsRst(int32_t m) { return m >= 0 && IsJpegRestart(static_cast<uint32_t>(m)); }

// Builds the direct table (codes as in T.81 Annex C). Over-subscribed code
// lengths would fill past the 65536 entries: refused.
void BuildLookup(const JHuffmanSpec& spec, JHuffmanLookup* t) {
  // Cleared before the checks, so a table whose build throws stays marked unusable and decodeScan
  // refuses it.
  t->built = false;
  if (spec.symbolCount > 256) throw JXERR(4);
  int64_t room = 0;
  // A code of l + 1 bits covers 2^(15 - l) of the 16-bit windows: two 1-bit codes take 2 * 32768 =
  // 65536 entries, the whole table.
  for (int32_t l = 0; l < 16; ++l) room += int64_t{spec.counts[l]} << (15 - l);
  if (room > 65536) throw JXERR(4);
  std::memset(t->direct, 0, sizeof t->direct);
  std::memset(t->lengths, 0, sizeof t->lengths);
  std::memcpy(t->symbols, spec.symbols, sizeof t->symbols);
  int32_t k = 0;
  uint32_t code = 0;
  // Codes are numbered upwards within a length and doubled on moving to the next. With two 2-bit
  // codes, 00 fills entries 0 to 16383 and 01 fills 16384 to 32767; the next code value 2 doubles
  // to 4, so the first 3-bit code is 100 and starts at 4 << 13 = 32768.
  for (int32_t l = 1; l <= 16; ++l) {
    for (int32_t i = 0; i < spec.counts[l - 1]; ++i, ++k, ++code) {
      const uint8_t s = spec.symbols[k];
      t->lengths[s] = l;
      const uint32_t first = code << (16 - l);
      const uint32_t span = 1u << (16 - l);
      std::memset(t->direct + first, s, span);
    }
    code <<= 1;
  }
  t->built = true;
}

// Bit reader over the byte reader: 64-bit left-aligned buffer, a count that
// goes negative when bits past a marker were consumed (they read as zeros).
class JReadBitBuffer {
public:
  explicit JReadBitBuffer(JReadBuffer* in) : in_(in) {}

  // Tops the buffer up to more than 24 bits, enough for any 16-bit request. 0xFF followed by 0x00
  // is a stuffed data byte 0xFF; any other code is held in marker_, and no further byte is read
  // until that is cleared. Reading therefore never runs past a marker.
  void Fill() {
    while (bits_ <= 24 && marker_ < 0) {
      uint8_t b = in_->ReadByte();
      if (b == 0xFF) {
        uint8_t c = in_->ReadByte();
        while (c == 0xFF) c = in_->ReadByte();
        if (c != 0) {
          marker_ = c;
          break;
        }
      }
      Append(b);
    }
  }

  // Makes n bits available for value bits: a marker that stops the filling
  // throws when it is one that ends entropy-coded data, others are dropped.
  void Need(int32_t n) {
    // Without a pending marker one Fill is enough. After a marker is dropped the loop goes round
    // again to read the bytes behind it.
    while (bits_ < n) {
      Fill();
      if (bits_ >= n || marker_ < 0) return;
      const int32_t m = marker_;
      if (m == 0xC4 || IsRst(m) || m == 0xDA || m == 0xDB || m == 0xDE) throw JXMARKER(m);
      marker_ = -1;
    }
  }

  // Does not throw at a marker, unlike Need: the last code of a scan may have fewer than 16 bits
  // after it, and the missing ones read as zeros.
  uint32_t Peek16() {
    if (bits_ < 16) Fill();
    return static_cast<uint32_t>(buf_ >> 48);
  }

  // bits_ may drop below zero when a code reached into the zeros past a marker; Append settles
  // that debt later. Shifting a 64-bit value by 64 is undefined, hence the separate case.
  void Consume(int32_t n) {
    buf_ = n >= 64 ? 0 : buf_ << n;
    bits_ -= n;
  }

  int32_t Bits(int32_t n) {
    // Zero bits must return early, since the shift below would be by 64.
    if (n == 0) return 0;
    Need(n);
    int32_t v = static_cast<int32_t>(buf_ >> (64 - n));
    Consume(n);
    return v;
  }

  // Pending marker back into the byte reader; buffer cleared.
  void Reset() {
    // The marker is handed back before it is cleared, so NextMarker on the byte reader sees it.
    // Leftover padding bits are dropped, which makes the next read start on a byte boundary.
    if (marker_ >= 0) in_->PushBackMarker(static_cast<uint8_t>(marker_));
    marker_ = -1;
    buf_ = 0;
    bits_ = 0;
  }

private:
  void Append(uint8_t b) {
    // Pays back bits already taken as zeros. From bits_ = -12 the first byte is swallowed whole
    // and leaves -4; the second loses its top 4 bits and leaves 4 valid ones.
    if (bits_ <= -8) {
      bits_ += 8;  // a byte wholly consumed as zeros already
      return;
    }
    if (bits_ < 0) {
      const int32_t k = -bits_;
      buf_ = static_cast<uint64_t>(static_cast<uint8_t>(b << k)) << 56;
      bits_ = 8 - k;
      return;
    }
    buf_ |= static_cast<uint64_t>(b) << (56 - bits_);
    bits_ += 8;
  }

  JReadBuffer* in_;
  uint64_t buf_ = 0;
  int32_t bits_ = 0;
  int32_t marker_ = -1;
};

// Turns s magnitude bits into a signed value; s must be at least 1. For s = 3, 101 is 5 and stays
// 5, while 010 is 2, below 4, and becomes 2 - 8 + 1 = -5.
int32_t Extend(int32_t v, int32_t s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

// Chosen once per scan by decodeScan. kSequentialDcOnly parses a full block but stores just the DC
// value, which is what the shrink store has room for.
enum class BlockKind { kSequential, kSequentialDcOnly, kDcFirst, kDcRefine, kAcFirst, kAcRefine };

// Per scan component: its tables, prediction and end-of-band run.
struct JHuffmanDecoder {
  const JHuffmanLookup* dc = nullptr;
  const JHuffmanLookup* ac = nullptr;
  int32_t prediction = 0;
  // Blocks still to come that carry no new coefficients in this band.
  int32_t eobRun = 0;
};

// The 16-bit window selects the symbol directly; then just the bits of its code are consumed,
// leaving the rest for the value that follows.
int32_t DecodeSymbol(JReadBitBuffer* b, const JHuffmanLookup* t) {
  const uint8_t s = t->direct[b->Peek16()];
  b->Consume(t->lengths[s]);
  return s;
}

// A DC difference has at most 16 bits; larger sizes of a corrupt table are
// read as 16.
int32_t DcSize(int32_t s) { return s > 16 ? 16 : s; }

void DecodeBlock(BlockKind kind, JReadBitBuffer* b, JHuffmanDecoder* h, int16_t* block, int32_t ss, int32_t se,
                 int32_t al) {
  const uint8_t* nat = kJpegNaturalOrder;
  switch (kind) {
    case BlockKind::kSequential:
    case BlockKind::kSequentialDcOnly: {
      int32_t s = DcSize(DecodeSymbol(b, h->dc));
      int32_t diff = s ? Extend(b->Bits(s), s) : 0;
      // Narrowing to 16 bits at each step keeps the running sum from overflowing, whatever
      // differences a damaged stream holds.
      h->prediction = static_cast<int16_t>(h->prediction + diff);
      block[0] = static_cast<int16_t>(h->prediction);
      for (int32_t k = 1; k < 64; ++k) {
        int32_t sym = DecodeSymbol(b, h->ac);
        if (sym == 0) break;
        // The high nibble is the number of zeros to skip, the low one the value size. At k = 1,
        // symbol 0x23 skips to position 3 and reads 3 bits; 0xF0 adds 15, and the loop's own step
        // makes it 16 zeros.
        k += sym >> 4;
        const int32_t size = sym & 15;
        if (size) {
          // The value bits are read even when they are not stored, otherwise the next symbol would
          // be decoded from the wrong position.
          int32_t v = b->Bits(size);
          if (kind == BlockKind::kSequential) block[nat[k]] = static_cast<int16_t>(Extend(v, size));
        }
      }
      return;
    }
    case BlockKind::kDcFirst: {
      int32_t s = DcSize(DecodeSymbol(b, h->dc));
      int32_t diff = s ? Extend(b->Bits(s), s) : 0;
      h->prediction = static_cast<int16_t>(h->prediction + diff);
      // Shifted as unsigned because the prediction may be negative. The prediction itself stays
      // unshifted for the next block.
      block[0] = static_cast<int16_t>(static_cast<uint32_t>(h->prediction) << al);
      return;
    }
    case BlockKind::kDcRefine:
      // Setting the bit directly also works for negative values, which are two's complement.
      if (b->Bits(1)) block[0] = static_cast<int16_t>(block[0] | (1 << al));
      return;
    case BlockKind::kAcFirst: {
      // A block inside an end-of-band run has no bits in the stream, so nothing may be read for
      // it.
      if (h->eobRun > 0) {
        --h->eobRun;
        return;
      }
      for (int32_t k = ss; k <= se; ++k) {
        int32_t sym = DecodeSymbol(b, h->ac);
        int32_t r = sym >> 4, s = sym & 15;
        if (s) {
          k += r;
          block[nat[k]] = static_cast<int16_t>(static_cast<uint32_t>(Extend(b->Bits(s), s)) << al);
        } else if (r == 15) {
          k += 15;
        } else {
          // The run includes the current block, hence the - 1: r = 2 with extra bits 01 means 4 +
          // 1 = 5 blocks, this one and 4 more.
          h->eobRun = (1 << r) + (r ? b->Bits(r) : 0) - 1;
          break;
        }
      }
      return;
    }
    case BlockKind::kAcRefine: {
      // p1 and m1 are one unit at the bit position this scan adds. They serve both as the value of
      // a new coefficient and as the correction of an existing one.
      const int32_t p1 = 1 << al, m1 = -(1 << al);
      int32_t k = ss;
      auto refine = [&](int16_t* coef) {
        // The correction bit is read first in every case to keep the stream in step. It moves the
        // coefficient away from zero unless that bit position is already set.
        if (b->Bits(1) && (*coef & p1) == 0) *coef = static_cast<int16_t>(*coef + (*coef >= 0 ? p1 : m1));
      };
      if (h->eobRun == 0) {
        for (; k <= se; ++k) {
          int32_t sym = DecodeSymbol(b, h->ac);
          int32_t r = sym >> 4, s = sym & 15;
          int32_t value = 0;
          if (s) {
            value = b->Bits(1) ? p1 : m1;
          } else if (r != 15) {
            // Not reduced by one as in the first AC pass: the tail loop below still handles this
            // block and then decrements the run.
            h->eobRun = (1 << r) + (r ? b->Bits(r) : 0);
            break;
          }
          // Walks to the place of the new coefficient. Nonzero coefficients on the way take a
          // correction bit and do not count towards the run; with r = 2 two zero ones are passed
          // and the third ends the walk. For r = 15 without a value, the 16th zero ends it and
          // stays zero.
          do {
            int16_t* coef = block + nat[k];
            if (*coef != 0) {
              refine(coef);
            } else if (--r < 0) {
              break;
            }
            ++k;
          } while (k <= se);
          // The walk can leave the band without finding a free place, with k at 64 when se is 63;
          // the test keeps that write inside the block.
          if (value && k <= 63) block[nat[k]] = static_cast<int16_t>(value);
        }
      }
      if (h->eobRun > 0) {
        // Within an end-of-band run the coefficients that are already nonzero still have
        // correction bits, so the rest of the band must be visited.
        for (; k <= se; ++k) {
          int16_t* coef = block + nat[k];
          if (*coef != 0) refine(coef);
        }
        --h->eobRun;
      }
      return;
    }
  }
}

// 64 dequantisation multipliers and the floating-point AAN inverse DCT;
// results are four times the sample, centred on zero, truncated.
struct JIDCT {
  float mult[64] = {};

  void SetQuantTable(const uint16_t* q) {
    for (int32_t r = 0; r < 8; ++r) {
      for (int32_t c = 0; c < 8; ++c) {
        // The AAN flow graph leaves a division by 8 to the multipliers, and the output is wanted
        // at four times the sample, which makes 0.5. A lone DC of 10 with quantiser 16 gives 160 *
        // 0.5 = 80, that is four times a sample of 20.
        mult[8 * r + c] = static_cast<float>(q[8 * r + c] * JpegAanScaleFactor(r) * JpegAanScaleFactor(c) * 0.5);
      }
    }
  }

  // One 8-point inverse transform: even inputs form the first half, odd inputs the second, and
  // sums and differences of the two give the outputs. step is 8 for a column and 1 for a row. With
  // just in[0] set, all eight outputs equal it.
  static void Pass(const float* in, int32_t step, float* out) {
    float tmp0 = in[0], tmp1 = in[2 * step], tmp2 = in[4 * step], tmp3 = in[6 * step];
    float tmp10 = tmp0 + tmp2, tmp11 = tmp0 - tmp2;
    float tmp13 = tmp1 + tmp3, tmp12 = (tmp1 - tmp3) * 1.4142135f - tmp13;
    tmp0 = tmp10 + tmp13;
    tmp3 = tmp10 - tmp13;
    tmp1 = tmp11 + tmp12;
    tmp2 = tmp11 - tmp12;
    float tmp4 = in[step], tmp5 = in[3 * step], tmp6 = in[5 * step], tmp7 = in[7 * step];
    float z13 = tmp6 + tmp5, z10 = tmp6 - tmp5, z11 = tmp4 + tmp7, z12 = tmp4 - tmp7;
    tmp7 = z11 + z13;
    tmp11 = (z11 - z13) * 1.4142135f;
    float z5 = (z10 + z12) * 1.847759f;
    tmp10 = 1.0823922f * z12 - z5;
    tmp12 = -2.613126f * z10 + z5;
    tmp6 = tmp12 - tmp7;
    tmp5 = tmp11 - tmp6;
    tmp4 = tmp10 + tmp5;
    out[0] = tmp0 + tmp7;
    out[7 * step] = tmp0 - tmp7;
    out[step] = tmp1 + tmp6;
    out[6 * step] = tmp1 - tmp6;
    out[2 * step] = tmp2 + tmp5;
    out[5 * step] = tmp2 - tmp5;
    // This pair has the opposite sign from the other three: the sum belongs to output 4 and the
    // difference to output 3.
    out[4 * step] = tmp3 + tmp4;
    out[3 * step] = tmp3 - tmp4;
  }

  void Inverse(const int16_t* coef, int32_t* out) const {
    float in[64], ws[64], res[64];
    for (int32_t i = 0; i < 64; ++i) in[i] = coef[i] * mult[i];
    for (int32_t c = 0; c < 8; ++c) Pass(in + c, 8, ws + c);
    for (int32_t r = 0; r < 8; ++r) Pass(ws + 8 * r, 1, res + 8 * r);
    for (int32_t i = 0; i < 64; ++i) {
      // Clamped before the cast, because converting a float outside the int32_t range is undefined
      // and damaged coefficients can grow large.
      float v = std::max(-1.0e6f, std::min(1.0e6f, res[i]));
      out[i] = static_cast<int32_t>(v);
    }
  }
};

}  // namespace

// Coefficient store of the whole image: every block (full decode) or every
// block's DC value (shrink), handed to the writer at Flush.
class JCoefWriterBase {
public:
  JCoefWriterBase(const JImageInfo& info, bool shrink) : info_(info), shrink_(shrink) {}

  // Lays the components out one after another, with base_ as the start of each. Ten MCUs with 4, 1
  // and 1 blocks give bases 0, 2560 and 3200 and a total of 3840 coefficients. The store is zeroed
  // since refinement scans build on what is already there and blocks without data must read as
  // zero.
  void Allocate() {
    const QonBHJMcuGeometry& g = info_.mcu;
    int64_t mcus = int64_t{g.mcusPerRow} * g.mcuRows;
    int64_t perBlock = shrink_ ? 1 : 64;
    int64_t total = 0;
    for (int32_t c = 0; c < info_.componentCount; ++c) {
      base_[c] = total;
      total += mcus * g.compBlocks[c] * perBlock;
    }
    // The whole-image store is capped at 1 GiB of coefficients.
    if (total <= 0 || total > (int64_t{1} << 29)) throw JXERR(5);
    coef_.reset(new (std::nothrow) int16_t[static_cast<size_t>(total)]());
    if (!coef_) throw JXERR(5);
  }

  // Kept until Flush, so for a component that appears in several scans the table set by its last
  // scan dequantises all its coefficients.
  void SetQuantTable(int32_t component, const uint16_t* table) {
    idct_[component].SetQuantTable(table);
    dcQuant_[component] = table[0];
  }

  // Block b (row-major inside the MCU) of component c in MCU m.
  int16_t* Block(int32_t c, int64_t m, int32_t b) const {
    // With 4 blocks per MCU, block 2 of MCU 3 has index 14 and starts 896 coefficients into its
    // component. In shrink mode the pointer addresses a single int16_t, so callers may touch
    // element 0 only.
    int64_t index = m * info_.mcu.compBlocks[c] + b;
    return shrink_ ? coef_.get() + base_[c] + index : coef_.get() + base_[c] + index * 64;
  }

  void Flush(JImageWriter* writer) {
    // Without a writer the coefficients are still decoded and stay available to GetBlock.
    if (!writer || !coef_) return;
    const QonBHJMcuGeometry& g = info_.mcu;
    const int32_t nc = info_.componentCount;
    if (shrink_) {
      // Each block shrinks to one sample, so an MCU covers maxH by maxV samples: 40 MCUs per row
      // with maxH 2 make a plane 80 wide.
      const int32_t pw = g.mcusPerRow * g.maxH, ph = g.mcuRows * g.maxV;
      std::vector<std::vector<int32_t>> planes(static_cast<size_t>(nc));
      int32_t* ptr[kFrameMax] = {};
      for (int32_t c = 0; c < nc; ++c) {
        planes[c].assign(static_cast<size_t>(int64_t{pw} * ph), 0);
        ptr[c] = planes[c].data();
        const int32_t hr = info_.components[c].hRatio, vr = info_.components[c].vRatio;
        for (int32_t my = 0; my < g.mcuRows; ++my) {
          for (int32_t mx = 0; mx < g.mcusPerRow; ++mx) {
            for (int32_t bv = 0; bv < g.compV[c]; ++bv) {
              for (int32_t bh = 0; bh < g.compH[c]; ++bh) {
                const int16_t dc = *Block(c, int64_t{my} * g.mcusPerRow + mx, bv * g.compH[c] + bh);
                // DC times quantiser over 8 is the block's mean; the fourfold sample scale turns
                // that into a division by 2, matching the full transform.
                const int32_t s = dc * dcQuant_[c] / 2;
                const int32_t x0 = (mx * g.compH[c] + bh) * hr, y0 = (my * g.compV[c] + bv) * vr;
                for (int32_t j = 0; j < vr; ++j) {
                  // Repeats the sample hr by vr times, which brings a subsampled component up to
                  // the resolution of the plane.
                  for (int32_t i = 0; i < hr; ++i) ptr[c][int64_t{y0 + j} * pw + x0 + i] = s;
                }
              }
            }
          }
        }
      }
      // The rectangle is rounded up to whole MCUs and may exceed the picture, so the writer has to
      // clip it.
      writer->WriteRect(0, 0, pw, ph, ptr);
      return;
    }
    const int32_t mw = g.maxH * 8, mh = g.maxV * 8;
    // One MCU's worth of planes, reused for each MCU. The writer must finish with the samples
    // before WriteRect returns.
    std::vector<int32_t> planes(static_cast<size_t>(nc) * mw * mh);
    int32_t* ptr[kFrameMax] = {};
    for (int32_t c = 0; c < nc; ++c) ptr[c] = planes.data() + int64_t{c} * mw * mh;
    int32_t samples[64];
    const int64_t mcus = int64_t{g.mcusPerRow} * g.mcuRows;
    for (int64_t m = 0; m < mcus; ++m) {
      for (int32_t c = 0; c < nc; ++c) {
        const int32_t hr = info_.components[c].hRatio, vr = info_.components[c].vRatio;
        for (int32_t bv = 0; bv < g.compV[c]; ++bv) {
          for (int32_t bh = 0; bh < g.compH[c]; ++bh) {
            idct_[c].Inverse(Block(c, m, bv * g.compH[c] + bh), samples);
            for (int32_t y = 0; y < 8; ++y) {
              for (int32_t x = 0; x < 8; ++x) {
                const int32_t s = samples[8 * y + x];
                // Position of the first copy after upsampling: with hr = 2, column 3 of the second
                // block across goes to (8 + 3) * 2 = 22.
                const int32_t px = (bh * 8 + x) * hr, py = (bv * 8 + y) * vr;
                for (int32_t j = 0; j < vr; ++j) {
                  for (int32_t i = 0; i < hr; ++i) ptr[c][(py + j) * mw + px + i] = s;
                }
              }
            }
          }
        }
      }
      // MCU 43 in rows of 40, with 16 x 16 MCUs, is drawn at x = 48, y = 16.
      writer->WriteRect(static_cast<int32_t>(m % g.mcusPerRow) * mw, static_cast<int32_t>(m / g.mcusPerRow) * mh,
                        mw, mh, ptr);
    }
  }

  bool shrink() const { return shrink_; }

private:
  // A reference to the decoder's info_, not a copy: the geometry must stay unchanged while this
  // store is in use.
  const JImageInfo& info_;
  bool shrink_;
  std::unique_ptr<int16_t[]> coef_;
  int64_t base_[kFrameMax] = {};
  JIDCT idct_[kFrameMax];
  int32_t dcQuant_[kFrameMax] = {};
};

struct JPEGDecoder::State {
  JHuffmanSpec dcSpecs[4];
  JHuffmanSpec acSpecs[4];
  std::unique_ptr<JHuffmanLookup[]> dcLookup;
  std::unique_ptr<JHuffmanLookup[]> acLookup;
  std::unique_ptr<JCoefWriterBase> writer;
  // Each is one more than the highest table index defined so far, not a number of tables; gaps
  // among the Huffman tables are caught by the built flag.
  int32_t quantCount = 0, dcCount = 0, acCount = 0;
  int32_t restartInterval = 0;
  bool shrink = false;
  bool haveFrame = false;
  bool jfifDone = false;
  int64_t progress = 0;  // 1/256 percent
  // Starts at -1 so that the first report, at 0 percent, is passed on.
  int32_t lastPercent = -1;
};

namespace {

// Reads a segment's payload (length word already counted).
std::vector<uint8_t> ReadSegment(JReadBuffer* in) {
  // The length word counts itself, so the payload is two bytes shorter. Read fills the vector
  // completely or throws.
  const int32_t length = in->ReadWord();
  if (length < 3) throw JXERR(2);
  std::vector<uint8_t> p(static_cast<size_t>(length - 2));
  in->Read(p.data(), length - 2);
  return p;
}

// Bounds-checked reader over a segment payload: JXERR 2 past its end.
struct SegmentReader {
  // Refers to the caller's vector, which must outlive the reader.
  const std::vector<uint8_t>& p;
  size_t pos = 0;
  uint8_t Byte() {
    if (pos >= p.size()) throw JXERR(2);
    return p[pos++];
  }
  uint16_t Word() {
    uint16_t hi = Byte();
    return static_cast<uint16_t>(hi << 8 | Byte());
  }
  bool More() const { return pos < p.size(); }
};

// Finds 0xFF 0xD8 within the first 1024 bytes.
bool FindSoi(JReadBuffer* in) {
  // ReadByte throws if the data ends during the search; both callers catch that and treat it as a
  // missing start marker.
  return ScanToJpegSoi([in] { return in->ReadByte(); });
}

// The next marker code: bytes up to 0xFF, fill bytes skipped.
int32_t NextMarker(JReadBuffer* in) {
  // May return 0 for a stuffed 0xFF 0x00, which callers skip. Data without a further marker ends
  // the loop by the exception from ReadByte.
  for (;;) {
    uint8_t b = in->ReadByte();
    if (b != 0xFF) continue;
    uint8_t c = in->ReadByte();
    while (c == 0xFF) c = in->ReadByte();
    return c;
  }
}

void ParseJfif(const std::vector<uint8_t>& p, JImageInfo* info, bool* done) {
  // Just the first valid JFIF segment counts. The comparison of 5 bytes includes the terminating
  // zero, and 12 bytes are needed since the densities end at p[11].
  if (*done || p.size() < 12 || std::memcmp(p.data(), "JFIF", 5) != 0 || p[5] != 1) return;
  const int32_t units = p[7];
  const int32_t xd = p[8] << 8 | p[9], yd = p[10] << 8 | p[11];
  if (units == 2) {
    // Dots per centimetre become dots per inch: 118 * 2.54 = 299.72, rounded to 300.
    info->xDensity = info->yDensity = static_cast<int32_t>(std::lround(xd * 2.54));
  } else {
    info->xDensity = xd;
    info->yDensity = yd;
  }
  *done = true;
}

// Parses into a local and assigns at the end, so a throw leaves *info untouched. Density and
// quantisation tables are carried over because their segments may precede the frame.
void ParseFrame(const std::vector<uint8_t>& p, int32_t marker, JImageInfo* info) {
  SegmentReader r{p};
  JImageInfo f;
  f.xDensity = info->xDensity;
  f.yDensity = info->yDensity;
  f.frameMarker = marker;
  f.samplePrecision = r.Byte();
  f.height = r.Word();
  f.width = r.Word();
  f.componentCount = r.Byte();
  if (f.componentCount < 1 || f.componentCount > kFrameMax) throw JXERR(1);
  // Only 8-bit samples and a known size can be decoded.
  if (f.samplePrecision != 8 || f.width == 0 || f.height == 0) throw JXERR(1);
  QonBHJMcuGeometry& g = f.mcu;
  for (int32_t c = 0; c < f.componentCount; ++c) {
    f.components[c].id = r.Byte();
    const uint8_t hv = r.Byte();
    f.components[c].quantTable = r.Byte();
    g.compH[c] = hv >> 4;
    g.compV[c] = hv & 15;
    // Sampling factors of 0 divide by zero, above 4 overrun the MCU.
    if (g.compH[c] < 1 || g.compH[c] > 4 || g.compV[c] < 1 || g.compV[c] > 4) throw JXERR(1);
    if (f.components[c].quantTable >= 3) throw JXERR(1);
    g.compBlocks[c] = g.compH[c] * g.compV[c];
    g.blocksPerMcu += g.compBlocks[c];
    g.maxH = std::max(g.maxH, g.compH[c]);
    g.maxV = std::max(g.maxV, g.compV[c]);
  }
  for (int32_t c = 0; c < f.componentCount; ++c) {
    // Whole-number repeat factors for upsampling: a component with factor 1 beside a maximum of 2
    // gets ratio 2.
    f.components[c].hRatio = g.maxH / g.compH[c];
    f.components[c].vRatio = g.maxV / g.compV[c];
  }
  // Rounds up to whole MCUs: width 641 with maxH 2 gives 640 / 16 + 1 = 41.
  g.mcusPerRow = (f.width - 1) / (8 * g.maxH) + 1;
  g.mcuRows = (f.height - 1) / (8 * g.maxV) + 1;
  std::memcpy(f.quantTables, info->quantTables, sizeof f.quantTables);
  *info = f;
}

}  // namespace

// ---------------------------------------------------------------- JPEGDecoder

JPEGDecoder::JPEGDecoder() : state_(new State) {}
JPEGDecoder::~JPEGDecoder() = default;

// Default for callers that want no reports. An override returning false makes Decode stop with
// JXERR 6.
bool JPEGDecoder::Progress(int32_t) { return true; }

// Reads up to the first frame header and no further. Quantisation segments are skipped, so the
// quantTables returned do not come from the stream. The local buffer reads ahead and is discarded,
// so a later Decode, which looks for the start marker again, needs the source back at its
// beginning.
bool JPEGDecoder::ReadHeader(JImageInfo* info) {
  JReadBuffer in(this);
  info_ = JImageInfo();
  info_.xDensity = info_.yDensity = 96;
  bool jfif = false;
  try {
    if (!FindSoi(&in)) throw JXERR(0);
    for (;;) {
      const int32_t m = NextMarker(&in);
      // These codes carry no length word, so reading a segment after them would misinterpret the
      // bytes that follow.
      if (m == 0x00 || m == kJpegTem || IsRst(m) || m == kJpegSoi) continue;
      if (m == kJpegEoi) throw JXERR(0);
      std::vector<uint8_t> p = ReadSegment(&in);
      if (m == kJpegApp0) ParseJfif(p, &info_, &jfif);
      if (!IsSof(m)) continue;
      if (m > kJpegSof2) throw JXERR(1);
      ParseFrame(p, m, &info_);
      break;
    }
  } catch (const JXPROBLEM&) {
    throw JXERR(0);
  } catch (const JXMARKER&) {
    throw JXERR(0);
  }
  if (info) *info = info_;
  return true;
}

namespace {

struct ScanSetup {
  int32_t count = 0;
  int32_t comps[kFrameMax] = {};  // frame indexes, frame order
  int32_t ss = 0, se = 0, ah = 0, al = 0;
};

}  // namespace

// Returns false only when no start marker is found; other failures are thrown. Scans just fill the
// coefficient store, and pixels are written once, by Flush at the end marker or at a second frame
// header.
bool JPEGDecoder::Decode(JImageWriter* writer, bool shrink) {
  State& st = *state_;
  if (!st.dcLookup) st.dcLookup.reset(new (std::nothrow) JHuffmanLookup[4]);
  if (!st.acLookup) st.acLookup.reset(new (std::nothrow) JHuffmanLookup[4]);
  if (!st.dcLookup || !st.acLookup) throw JXERR(5);
  // The lookup arrays survive from one call to the next, so tables of an earlier image must be
  // invalidated.
  for (int32_t i = 0; i < 4; ++i) st.dcLookup[i].built = st.acLookup[i].built = false;
  info_ = JImageInfo();
  info_.xDensity = info_.yDensity = 96;
  st.quantCount = st.dcCount = st.acCount = 0;
  st.restartInterval = 0;
  st.shrink = shrink;
  st.haveFrame = false;
  st.jfifDone = false;
  st.writer.reset();
  JReadBuffer in(this);
  try {
    if (!FindSoi(&in)) return false;
  } catch (const JXPROBLEM&) {
    return false;
  }
  st.progress = 0;
  st.lastPercent = -1;
  // Calls Progress only when the whole percentage changes, and caps it at 100 because the per-scan
  // estimates can add up to more.
  auto report = [&] {
    int32_t percent = static_cast<int32_t>(std::min<int64_t>(st.progress / 256, 100));
    if (percent == st.lastPercent) return;
    st.lastPercent = percent;
    if (!Progress(percent)) throw JXERR(6);
  };
  report();
  JReadBitBuffer bits(&in);

  // One scan: header checks, then the MCU loop with its restart intervals.
  auto decodeScan = [&](const std::vector<uint8_t>& payload) {
    if (!st.haveFrame || !st.writer) throw JXPROBLEM(1);
    SegmentReader r{payload};
    ScanSetup sc;
    const int32_t ns = r.Byte();
    int32_t mask = 0;
    int32_t dcSel[kFrameMax] = {}, acSel[kFrameMax] = {};
    for (int32_t i = 0; i < ns; ++i) {
      const int32_t id = r.Byte();
      const uint8_t tables = r.Byte();
      int32_t c = 0;
      while (c < info_.componentCount && info_.components[c].id != id) ++c;
      if (c == info_.componentCount) throw JXPROBLEM(4);
      const int32_t td = tables >> 4, ta = tables & 15;
      if (td > 3 || ta > 3 || info_.components[c].quantTable >= st.quantCount) throw JXPROBLEM(3);
      info_.components[c].dcTable = td;
      info_.components[c].acTable = ta;
      dcSel[c] = td;
      acSel[c] = ta;
      mask |= 1 << c;
    }
    sc.ss = r.Byte();
    sc.se = r.Byte();
    const uint8_t a = r.Byte();
    sc.ah = a >> 4;
    sc.al = a & 15;
    // The shrink store has one slot per block, with no room for a scan that carries AC
    // coefficients only.
    if (st.shrink && sc.ss > 0) throw JXPROBLEM(5);
    const int32_t all = (1 << info_.componentCount) - 1;
    // A scan holds one component or all of them. The mask also exposes repeats: three entries
    // naming two distinct components set two bits, which differs from the full mask 7.
    if (ns < 1 || (ns == 1 ? __builtin_popcount(mask) != 1 : mask != all || ns != info_.componentCount)) {
      throw JXPROBLEM(2);
    }
    // Spectral selection and approximation that a block cannot hold.
    if (sc.ss > 0 && (sc.se > 63 || sc.ss > sc.se)) throw JXPROBLEM(3);
    if (sc.al > 13) throw JXPROBLEM(3);
    for (int32_t c = 0; c < info_.componentCount; ++c) {
      if (mask & (1 << c)) sc.comps[sc.count++] = c;
    }
    BlockKind kind;
    // The pass type follows from the band and the previous bit position, not from the frame
    // marker. A scan starting at 0 but not ending at 63 is treated as a DC pass.
    if (sc.ss == 0 && sc.se == 63) {
      kind = st.shrink ? BlockKind::kSequentialDcOnly : BlockKind::kSequential;
    } else if (sc.ss == 0) {
      kind = sc.ah ? BlockKind::kDcRefine : BlockKind::kDcFirst;
    } else {
      kind = sc.ah ? BlockKind::kAcRefine : BlockKind::kAcFirst;
    }
    const bool needDc = kind != BlockKind::kDcRefine && kind != BlockKind::kAcFirst && kind != BlockKind::kAcRefine;
    const bool needAc = kind != BlockKind::kDcFirst && kind != BlockKind::kDcRefine;
    // Fresh for each scan, so predictions and end-of-band runs begin at zero.
    JHuffmanDecoder dec[kFrameMax];
    for (int32_t i = 0; i < sc.count; ++i) {
      const int32_t c = sc.comps[i];
      // Selectors of the tables the scan uses lie below the table counts
      // (a DC scan of a progressive frame names AC tables not yet defined).
      if ((needDc && dcSel[c] >= st.dcCount) || (needAc && acSel[c] >= st.acCount)) throw JXPROBLEM(3);
      dec[i].dc = st.dcLookup.get() + dcSel[c];
      dec[i].ac = st.acLookup.get() + acSel[c];
      // Never decode with a table that was not built.
      if ((needDc && !dec[i].dc->built) || (needAc && !dec[i].ac->built)) throw JXPROBLEM(3);
      st.writer->SetQuantTable(c, info_.quantTables[info_.components[c].quantTable]);
    }
    const QonBHJMcuGeometry& g = info_.mcu;
    // A scan of one component is not padded to whole MCUs: its unit is one block, counted from the
    // component's own size. At width 641 a component with ratio 1 has 81 blocks per row, though
    // the 41 MCUs of the frame hold 82.
    int32_t perRow = g.mcusPerRow, rows = g.mcuRows;
    if (sc.count == 1) {
      const QonBHJComponentInfo& ci = info_.components[sc.comps[0]];
      perRow = (info_.width - 1) / (8 * ci.hRatio) + 1;
      rows = (info_.height - 1) / (8 * ci.vRatio) + 1;
    }
    const int64_t mcus = int64_t{perRow} * rows;
    const int32_t ri = st.restartInterval;
    // Estimates progress per restart interval in 1/256 percent. A full scan of all three
    // components weighs 64 * 3 * 4 / 3 = 256, so 25600 is 100 percent; with 1000 MCUs and an
    // interval of 11 the divisor is 100 and the step 257.
    const int64_t weight = int64_t{sc.se - sc.ss + 1} * sc.count * 4 / info_.componentCount;
    const int64_t divisor = std::max<int64_t>(1, ri > 1 ? mcus / (ri - 1) : 1);
    const int64_t step = weight * 100 / divisor + 1;
    int16_t scratch[64];
    int32_t restartCount = 0;
    bits.Reset();
    for (int64_t mcu = 0; mcu < mcus; ++mcu) {
      if (ri > 0 && mcu > 0 && mcu % ri == 0) {
        // Must come before NextMarker: the bit reader may already have taken the restart marker,
        // and this hands it back.
        bits.Reset();
        const int32_t marker = NextMarker(&in);
        if (!IsRst(marker)) {
          // Pushed back so that the marker is still in the byte reader when the exception leaves.
          in.PushBackMarker(static_cast<uint8_t>(marker));
          throw JXMARKER(marker);
        }
        st.progress += step;
        report();
        // Restart numbers cycle through 0 to 7, so the ninth restart, with restartCount 8, expects
        // number 0 again.
        if (marker - 0xD0 == restartCount % 8) {
          for (int32_t i = 0; i < sc.count; ++i) dec[i].prediction = dec[i].eobRun = 0;
        }
        ++restartCount;
      }
      if (sc.count == 1) {
        const int32_t c = sc.comps[0];
        const int32_t bx = static_cast<int32_t>(mcu % perRow), by = static_cast<int32_t>(mcu / perRow);
        // Converts the scan's block position into the store's MCU order. With 2 x 2 blocks per
        // MCU, block column 5 in row 3 belongs to MCU column 2, row 1, as block 1 * 2 + 1 = 3.
        const int32_t mx = bx / g.compH[c], my = by / g.compV[c];
        int16_t* block = scratch;
        if (mx < g.mcusPerRow && my < g.mcuRows) {
          block = st.writer->Block(c, int64_t{my} * g.mcusPerRow + mx, (by % g.compV[c]) * g.compH[c] + bx % g.compH[c]);
        } else {
          // A block outside the stored grid is still decoded, to keep the bit stream in step, but
          // into scratch. It is cleared first because refinement passes read the old coefficients.
          std::memset(scratch, 0, sizeof scratch);
        }
        DecodeBlock(kind, &bits, &dec[0], block, sc.ss, sc.se, sc.al);
        continue;
      }
      for (int32_t i = 0; i < sc.count; ++i) {
        const int32_t c = sc.comps[i];
        for (int32_t b = 0; b < g.compBlocks[c]; ++b) {
          // In shrink mode a block is its DC slot: only Ss = 0 scans reach
          // here, and they touch coefficient 0 alone.
          DecodeBlock(kind, &bits, &dec[i], st.writer->Block(c, mcu, b), sc.ss, sc.se, sc.al);
        }
      }
    }
    // Returns the marker that ended the scan to the byte reader, where the main loop picks it up.
    bits.Reset();
  };
  for (;;) {
    const int32_t m = NextMarker(&in);
    if (m == 0x00 || IsRst(m) || m == kJpegCom || m == kJpegTem || m == kJpegSoi) continue;
    if (m == kJpegEoi) {
      if (st.writer) st.writer->Flush(writer);
      // Adds a full 100 percent, so the last report is 100 whatever the estimates came to.
      st.progress += 25600;
      report();
      return true;
    }
    if (IsSof(m)) {
      if (st.haveFrame) {
        if (st.writer) st.writer->Flush(writer);
        st.progress += 25600;
        report();
        return true;
      }
      if (m > kJpegSof2) throw JXERR(1);
      std::vector<uint8_t> p = ReadSegment(&in);
      ParseFrame(p, m, &info_);
      st.haveFrame = true;
      // Created after ParseFrame, because Allocate sizes the store from the geometry now in info_.
      st.writer.reset(new (std::nothrow) JCoefWriterBase(info_, shrink));
      if (!st.writer) throw JXERR(5);
      st.writer->Allocate();
      continue;
    }
    std::vector<uint8_t> p = ReadSegment(&in);
    SegmentReader r{p};
    if (m == kJpegDqt) {
      // One segment may define several tables back to back.
      while (r.More()) {
        const uint8_t pt = r.Byte();
        const int32_t precision = pt >> 4, index = pt & 15;
        if (index > 3) throw JXERR(3);
        if (precision > 1) throw JXERR(4);
        for (int32_t i = 0; i < 64; ++i) {
          // The stream lists the entries in zigzag order; they are stored in natural order, the
          // order of the coefficients and of the transform's multipliers.
          info_.quantTables[index][kJpegNaturalOrder[i]] = precision ? r.Word() : r.Byte();
        }
        st.quantCount = std::max(st.quantCount, index + 1);
      }
    } else if (m == kJpegDht) {
      while (r.More()) {
        const uint8_t ct = r.Byte();
        const int32_t cls = ct >> 4, index = ct & 15;
        if (cls > 1) throw JXERR(4);
        if (index > 3) throw JXERR(3);
        JHuffmanSpec spec;
        for (int32_t i = 0; i < 16; ++i) {
          spec.counts[i] = r.Byte();
          spec.symbolCount += spec.counts[i];
        }
        // Checked before the symbols are read, since the 16 counts could add up to 4080 and
        // overrun the array.
        if (spec.symbolCount > 256) throw JXERR(4);
        for (int32_t i = 0; i < spec.symbolCount; ++i) spec.symbols[i] = r.Byte();
        (cls ? st.acSpecs : st.dcSpecs)[index] = spec;
        JHuffmanLookup* t = (cls ? st.acLookup : st.dcLookup).get() + index;
        int32_t& count = cls ? st.acCount : st.dcCount;
        // Raised before the table is built. If BuildLookup throws, the index counts as defined,
        // but the cleared built flag still bars its use.
        count = std::max(count, index + 1);
        BuildLookup(spec, t);
      }
    } else if (m == kJpegDri) {
      // Applies to the scans that follow; 0 turns restart handling off.
      st.restartInterval = r.Word();
    } else if (m == kJpegApp0) {
      ParseJfif(p, &info_, &st.jfifDone);
    } else if (m == kJpegSos) {
      decodeScan(p);
    }
  }
}

// Copies one block as decoded: still quantised, in natural order. Rows and columns count over the
// grid padded to whole MCUs. The store outlives Decode and is replaced by the next call.
bool JPEGDecoder::GetBlock(int32_t component, int32_t blockRow, int32_t blockColumn, int16_t* out) const {
  const State& st = *state_;
  if (!st.writer || !out || component < 0 || component >= info_.componentCount) return false;
  const QonBHJMcuGeometry& g = info_.mcu;
  const int32_t h = g.compH[component], v = g.compV[component];
  if (blockRow < 0 || blockColumn < 0 || blockRow >= g.mcuRows * v || blockColumn >= g.mcusPerRow * h) return false;
  const int64_t mcu = int64_t{blockRow / v} * g.mcusPerRow + blockColumn / h;
  const int16_t* b = st.writer->Block(component, mcu, (blockRow % v) * h + blockColumn % h);
  // In shrink mode just out[0] is written and the other 63 values keep what the caller had there.
  std::memcpy(out, b, st.writer->shrink() ? sizeof(int16_t) : 64 * sizeof(int16_t));
  return true;
}
