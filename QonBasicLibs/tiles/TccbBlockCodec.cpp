// The tile stream's block codec.
#include "QonBasicLibs/tiles/TccbBlockCodec.h"

#include <array>
#include <cstring>

namespace {

// Codes arrays of 32-bit units as byte planes, each byte stored as its difference from the same
// byte one unit before, under the fixed prefix code below. An encoder sends planes through
// EncodePlane into a BitWriter and falls back to a plain copy when the writer overflows; a decoder
// looks at the form byte, then undoes each plane with DecodePlane over a BitReader. Both sides end
// a plane at a byte boundary, which the raw first byte of the next plane relies on. The table is
// part of the format: its index is the symbol, and a changed entry makes data coded earlier decode
// wrongly.
constexpr TccbBlockCode kCodes[257] = {
    {3, 0x3}, {4, 0x9}, {4, 0x1}, {5, 0x1F}, {5, 0x1A}, {5, 0x7}, {6, 0x39}, {6, 0x2D},
    {6, 0x2E}, {6, 0x12}, {7, 0x76}, {7, 0x63}, {7, 0x64}, {7, 0x29}, {7, 0x6}, {7, 0x1},
    {7, 0x2}, {8, 0xCF}, {8, 0xC5}, {8, 0x51}, {8, 0x56}, {8, 0x36}, {8, 0xB}, {9, 0x1C2},
    {9, 0x1C3}, {9, 0x1C4}, {9, 0x1C5}, {9, 0xB0}, {9, 0xB1}, {9, 0xB2}, {9, 0xB3}, {9, 0x15},
    {9, 0x62}, {9, 0x63}, {9, 0x64}, {9, 0x65}, {10, 0xD7}, {10, 0x170}, {10, 0x171}, {10, 0x172},
    {10, 0x173}, {10, 0x174}, {10, 0x175}, {10, 0x176}, {10, 0x177}, {11, 0x404}, {11, 0x405}, {11, 0x406},
    {11, 0x407}, {11, 0x408}, {11, 0x409}, {11, 0x40A}, {11, 0x40B}, {11, 0x40C}, {11, 0x40D}, {11, 0x40E},
    {11, 0x40F}, {11, 0x410}, {11, 0x411}, {11, 0x412}, {11, 0x413}, {11, 0x414}, {11, 0x415}, {11, 0x416},
    {11, 0x417}, {11, 0x418}, {11, 0x419}, {11, 0x41A}, {11, 0x41B}, {11, 0x41C}, {11, 0x41D}, {11, 0x41E},
    {11, 0x41F}, {11, 0x420}, {11, 0x421}, {11, 0x422}, {11, 0x423}, {11, 0x424}, {11, 0x425}, {11, 0x426},
    {11, 0x427}, {11, 0x428}, {11, 0x429}, {11, 0x42A}, {11, 0x42B}, {11, 0x42C}, {11, 0x42D}, {11, 0x42E},
    {11, 0x42F}, {11, 0x430}, {11, 0x431}, {11, 0x432}, {11, 0x433}, {11, 0x434}, {11, 0x435}, {11, 0x436},
    {11, 0x437}, {11, 0x438}, {11, 0x439}, {11, 0x43A}, {11, 0x43B}, {11, 0x43C}, {11, 0x43D}, {11, 0x43E},
    {11, 0x43F}, {11, 0x440}, {11, 0x441}, {11, 0x442}, {11, 0x443}, {11, 0x444}, {11, 0x445}, {11, 0x446},
    {11, 0x447}, {11, 0x448}, {11, 0x449}, {11, 0x44A}, {11, 0x44B}, {11, 0x44C}, {11, 0x44D}, {11, 0x44E},
    {11, 0x44F}, {11, 0x450}, {11, 0x451}, {11, 0x452}, {11, 0x453}, {11, 0x454}, {11, 0x455}, {11, 0x456},
    {11, 0x457}, {11, 0x458}, {11, 0x459}, {11, 0x45A}, {11, 0x45B}, {11, 0x45C}, {11, 0x45D}, {11, 0x45E},
    {11, 0x45F}, {11, 0x460}, {11, 0x461}, {11, 0x462}, {11, 0x463}, {11, 0x464}, {11, 0x465}, {11, 0x466},
    {11, 0x467}, {11, 0x468}, {11, 0x469}, {11, 0x46A}, {11, 0x46B}, {11, 0x46C}, {11, 0x46D}, {11, 0x46E},
    {11, 0x46F}, {11, 0x470}, {11, 0x471}, {11, 0x472}, {11, 0x473}, {11, 0x474}, {11, 0x475}, {11, 0x476},
    {11, 0x477}, {11, 0x478}, {11, 0x479}, {11, 0x47A}, {11, 0x47B}, {11, 0x47C}, {11, 0x47D}, {11, 0x47E},
    {11, 0x47F}, {11, 0x580}, {11, 0x581}, {11, 0x582}, {11, 0x583}, {11, 0x584}, {11, 0x585}, {11, 0x586},
    {11, 0x587}, {11, 0x588}, {11, 0x589}, {11, 0x58A}, {11, 0x58B}, {11, 0x58C}, {11, 0x58D}, {11, 0x58E},
    {11, 0x58F}, {11, 0x590}, {11, 0x591}, {11, 0x592}, {11, 0x593}, {11, 0x594}, {11, 0x595}, {11, 0x596},
    {11, 0x597}, {11, 0x598}, {11, 0x599}, {11, 0x59A}, {11, 0x59B}, {11, 0x59C}, {11, 0x59D}, {11, 0x59E},
    {11, 0x59F}, {11, 0x620}, {11, 0x621}, {11, 0x622}, {11, 0x623}, {11, 0x624}, {11, 0x625}, {11, 0x626},
    {11, 0x627}, {10, 0x28}, {10, 0x29}, {10, 0x178}, {10, 0x179}, {10, 0x17A}, {10, 0x17B}, {10, 0x17C},
    {10, 0x17D}, {10, 0x17E}, {10, 0x17F}, {10, 0x200}, {10, 0x201}, {9, 0x66}, {9, 0x67}, {9, 0x68},
    {9, 0x69}, {9, 0x6A}, {9, 0xB4}, {9, 0xB5}, {9, 0xB6}, {9, 0xB7}, {9, 0x1C6}, {9, 0x1C7},
    {8, 0x0}, {8, 0x1}, {8, 0x30}, {8, 0x37}, {8, 0x50}, {8, 0x57}, {8, 0xCE}, {8, 0xE0},
    {7, 0x3}, {7, 0x4}, {7, 0x7}, {7, 0x2A}, {7, 0x65}, {7, 0x66}, {7, 0x77}, {6, 0x13},
    {6, 0x2F}, {6, 0x30}, {6, 0x3A}, {5, 0x8}, {5, 0x1B}, {5, 0x1E}, {4, 0x2}, {4, 0xA},
    {10, 0xD6},
};

// Decoding by the next 11 bits: the symbol and its code length.
struct DecodeEntry {
  uint16_t symbol;
  uint8_t length;
};
constexpr int kPeekBits = 11;

// Built once, on first use. A code of length L fills the 2^(11 - L) entries that begin with its
// bits: symbol 0, the 3 bits 011, takes entries 0x300 to 0x3FF. Together the codes fill all 2048
// entries without overlap, so a lookup gives a length of 3 to 11 for any input. An edited code
// table has to keep that, since an entry of length 0 would consume nothing.
const std::array<DecodeEntry, 1 << kPeekBits>& DecodeTable() {
  static const std::array<DecodeEntry, 1 << kPeekBits> table = [] {
    std::array<DecodeEntry, 1 << kPeekBits> t{};
    for (int s = 0; s < 257; ++s) {
      const int shift = kPeekBits - kCodes[s].length;
      for (int tail = 0; tail < (1 << shift); ++tail)
        t[(kCodes[s].value << shift) | tail] = DecodeEntry{static_cast<uint16_t>(s), kCodes[s].length};
    }
    return t;
  }();
  return table;
}

// Bits most significant first into a buffer of a fixed capacity; once full
// it only records that it overflowed.
class BitWriter {
public:
  BitWriter(uint8_t* out, int64_t capacity) : out_(out), capacity_(capacity) {}
  void Put(const TccbBlockCode& c) {
    // Only the low bits_ bits of acc_ are still to be written; older ones drift upwards and fall
    // out. At most 7 wait between calls.
    acc_ = (acc_ << c.length) | c.value;
    bits_ += c.length;
    while (bits_ >= 8) {
      bits_ -= 8;
      Byte(static_cast<uint8_t>(acc_ >> bits_));
    }
  }
  void PutRaw(uint8_t b) { Byte(b); }  // at a byte boundary only
  void Align() {
    // Zeros fill the low end: the 3 pending bits 011 become 0x60. With nothing pending no byte is
    // added.
    if (bits_ > 0) Byte(static_cast<uint8_t>(acc_ << (8 - bits_)));
    bits_ = 0;
    acc_ = 0;
  }
  bool Overflowed() const { return overflow_; }
  int64_t Size() const { return pos_; }

private:
  void Byte(uint8_t b) {
    if (pos_ < capacity_) out_[pos_++] = b;
    else overflow_ = true;
  }
  uint8_t* out_;
  int64_t capacity_;
  int64_t pos_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
  bool overflow_ = false;
};

// One plane: byte `plane` of each of n units (stride 4).
void EncodePlane(const uint8_t* b, int32_t n, BitWriter* w) {
  auto diff = [b](int32_t i) { return static_cast<uint8_t>(b[4 * i] - b[4 * (i - 1)]); };
  w->PutRaw(b[0]);
  int32_t i = 1;
  // The loop stops before unit n - 1, whose difference is coded alone after it, so runs reach n -
  // 2 at most. Twelve equal bytes give the raw byte, the code of 0, the escape with k = 9 sent as
  // symbol 1, and a last 0: 3 + 10 + 4 + 3 = 20 bits, so 4 bytes for the plane.
  while (i < n - 1 && !w->Overflowed()) {
    const uint8_t d = diff(i);
    int32_t k = 0;
    while (k < 263 && i + 1 + k <= n - 2 && diff(i + 1 + k) == d) ++k;
    w->Put(kCodes[d]);
    // The difference itself is already out, so k counts further repeats only. Fewer than 8 are
    // coded one by one in the next rounds; 263, the limit of the count, gives symbol 255, the
    // largest below the escape.
    if (k >= 8) {
      w->Put(kCodes[kTccbBlockEscape]);
      w->Put(kCodes[k - 8]);
      i += k;
    }
    ++i;
  }
  if (n >= 2) w->Put(kCodes[diff(n - 1)]);
  w->Align();
}

// Bits most significant first from a bounded buffer; past its end it reads
// zero bits and remembers how far it went.
class BitReader {
public:
  BitReader(const uint8_t* data, int64_t length, int64_t pos) : data_(data), length_(length), pos_(pos) {}
  bool RawByte(uint8_t* out) {
    // Raw bytes bypass the accumulator, so one can be taken only before the first Symbol or after
    // Align; in between, Refill has already moved pos_ ahead.
    if (bits_ != 0 || pos_ >= length_) return false;
    *out = data_[pos_++];
    return true;
  }
  int Symbol() {
    Refill();
    // The next bits sit at the top of acc_, and Refill leaves at least 57 of them, more than the
    // longest code needs.
    const DecodeEntry e = DecodeTable()[acc_ >> (64 - kPeekBits)];
    acc_ <<= e.length;
    bits_ -= e.length;
    return e.symbol;
  }
  // Drops the rest of the current byte; false when more was consumed than
  // the data holds.
  bool Align() {
    // Refill reads ahead, so pos_ alone does not tell what was used. After 20 bits read from byte
    // 2 on, pos_ * 8 - bits_ is 36, which rounds up to byte 5, where the next plane starts.
    const int64_t consumedBits = pos_ * 8 - bits_;
    pos_ = (consumedBits + 7) / 8;
    acc_ = 0;
    bits_ = 0;
    return pos_ <= length_;
  }
  int64_t Position() const { return pos_; }

private:
  void Refill() {
    while (bits_ <= 56) {
      // pos_ goes on counting past the end, which lets Align see that zero bits were taken as
      // data.
      const uint64_t b = pos_ < length_ ? data_[pos_] : 0;
      ++pos_;
      acc_ |= b << (56 - bits_);
      bits_ += 8;
    }
  }
  const uint8_t* data_;
  int64_t length_;
  int64_t pos_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

bool DecodePlane(uint8_t* b, int32_t n, BitReader* r) {
  uint8_t prev = 0;
  if (!r->RawByte(&prev)) return false;
  b[0] = prev;
  // An escape straight after the raw byte repeats that byte, as the difference starts at 0.
  uint8_t last = 0;
  int32_t done = 1;
  while (done < n) {
    const int s = r->Symbol();
    if (s < kTccbBlockEscape) {
      prev = static_cast<uint8_t>(prev + s);
      last = static_cast<uint8_t>(s);
      b[4 * done++] = prev;
      continue;
    }
    const int count = r->Symbol();
    // Checked before the run is written, so no write passes unit n.
    if (count == kTccbBlockEscape || done + count + 8 > n) return false;
    for (int k = 0; k < count + 8; ++k) {
      prev = static_cast<uint8_t>(prev + last);
      b[4 * done++] = prev;
    }
  }
  return r->Align();
}

// Nothing in the coded bytes names a plane, so encoder and decoder have to walk this same order.
constexpr int kPlanes[4] = {2, 1, 0, 3};

}  // namespace

// There is no range check: symbol has to be 0 to 256.
const TccbBlockCode& TccbBlockCodeOf(int32_t symbol) { return kCodes[symbol]; }

int32_t TccbBlockEncode(const uint32_t* units, uint8_t* out, int32_t n) {
  // The upper limit keeps the raw size, 4n + 1, within int32_t.
  if (n < 1 || n > (INT32_MAX - 1) / 4) return 0;
  const int64_t raw = int64_t{n} * 4;
  // The coded form counts only when the whole output stays below 4n bytes.
  BitWriter w(out + 1, raw - 2);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(units);
  for (int p : kPlanes) {
    EncodePlane(bytes + p, n, &w);
    if (w.Overflowed()) break;
  }
  if (!w.Overflowed()) {
    out[0] = 1;
    return static_cast<int32_t>(1 + w.Size());
  }
  // The raw form overwrites whatever the stopped attempt left behind the form byte.
  out[0] = 0;
  std::memcpy(out + 1, units, static_cast<size_t>(raw));
  return static_cast<int32_t>(raw + 1);
}

// The count returned includes the form byte, so a caller can step to the next record by it; bytes
// beyond the record are ignored. On -1 the units may already hold some decoded planes.
int32_t TccbBlockDecode(uint32_t* units, const uint8_t* coded, int64_t codedLength, int32_t n) {
  if (n < 1 || codedLength < 1 || n > (INT32_MAX - 1) / 4) return -1;
  if (coded[0] == 0) {
    const int64_t raw = int64_t{n} * 4;
    if (codedLength < raw + 1) return -1;
    std::memcpy(units, coded + 1, static_cast<size_t>(raw));
    return static_cast<int32_t>(raw + 1);
  }
  if (coded[0] != 1) return -1;
  BitReader r(coded, codedLength, 1);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(units);
  for (int p : kPlanes)
    if (!DecodePlane(bytes + p, n, &r)) return -1;
  return static_cast<int32_t>(r.Position());
}

int32_t TccbBlockEncode2(const uint32_t* units, uint8_t* out, int32_t n) {
  if (n < 1 || n > (INT32_MAX - 1) / 4) return 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(units);
  // The limit is that of TccbBlockEncode, not the n + 1 bytes of the raw form. A coded plane may
  // therefore come out longer than n + 1, and the buffer must not be sized by the raw form.
  BitWriter w(out + 1, int64_t{n} * 4 - 2);
  EncodePlane(bytes + 3, n, &w);
  if (!w.Overflowed()) {
    out[0] = 1;
    return static_cast<int32_t>(1 + w.Size());
  }
  out[0] = 0;
  for (int32_t i = 0; i < n; ++i) out[1 + i] = bytes[4 * i + 3];
  return n + 1;
}

int32_t TccbBlockDecode2(uint32_t* units, const uint8_t* coded, int64_t codedLength, int32_t n) {
  if (n < 1 || codedLength < 1 || n > (INT32_MAX - 1) / 4) return -1;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(units);
  if (coded[0] == 0) {
    if (codedLength < int64_t{n} + 1) return -1;
    for (int32_t i = 0; i < n; ++i) bytes[4 * i + 3] = coded[1 + i];
    return n + 1;
  }
  if (coded[0] != 1) return -1;
  BitReader r(coded, codedLength, 1);
  // Bytes 0 to 2 keep what the caller put there; after a failure byte 3 may be replaced in the
  // first units only.
  if (!DecodePlane(bytes + 3, n, &r)) return -1;
  return static_cast<int32_t>(r.Position());
}
