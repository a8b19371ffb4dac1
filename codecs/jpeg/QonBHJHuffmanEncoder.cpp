// Entropy coder of the JPEG encoder.
#include "codecs/jpeg/QonBHJHuffmanEncoder.h"

#include <cpuid.h>
#include <immintrin.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJFDCT.h"
#include "codecs/jpeg/QonBHJZigzagMask.h"

// Turns quantised blocks into Huffman symbols plus raw value bits, with the per-component
// QonBHJCodingState carried from block to block. The progressive coders are templates over a sink,
// so one body either writes through a code table or counts symbols. Sequential blocks are written
// by a separate register-based coder in three instruction-set forms, while counting them uses the
// template; both must yield the same symbols. For optimal tables the order is: count the scan,
// flush the collector's run, make specs, build the code table, then encode the scan and flush its
// run.
const uint8_t kJpegEncodeZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                       12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                       35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                       58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// count must equal the sum of bits, because BuildOne takes one value for each code counted.
QonBHJHuffmanSpec MakeSpec(const uint8_t (&bits)[16], const uint8_t* values, int32_t count) {
  QonBHJHuffmanSpec s;
  for (int32_t i = 0; i < 16; ++i) s.counts[i] = bits[i];
  std::memcpy(s.values, values, size_t(count));
  return s;
}

// Entry i is the number of codes that are i + 1 bits long; the value lists give the symbols in
// order of increasing code length.
constexpr uint8_t kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChromBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLumValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChromBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Magnitude category: bits of |v|, |v| up to 32768.
inline int32_t Category(int32_t v) {
  // Zero is split off because __builtin_clz(0) is undefined. For -5 the magnitude is binary 101,
  // clz gives 29 and the category is 3.
  uint32_t a = uint32_t(v < 0 ? -v : v);
  return a == 0 ? 0 : 32 - __builtin_clz(a);
}

// Writes symbols and bits through code tables.
struct WriteSink {
  QonBHJBitWriter* bits;
  const QonBHJCodeTable* table;
  void Dc(int32_t s) {
    // Length 0 marks a symbol without a code. Throwing here stops the coder from silently dropping
    // the symbol, which would leave the stream undecodable.
    if (table->dcLength[s] == 0) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    bits->PutBits(table->dcCode[s], table->dcLength[s]);
  }
  void Ac(int32_t s) {
    if (table->acLength[s] == 0) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    bits->PutBits(table->acCode[s], table->acLength[s]);
  }
  // PutBits ORs the value in unmasked, so the sign-extended upper bits of a negative value must be
  // cut off here.
  void Bits(uint32_t v, int32_t n) { bits->PutBits(v & ((1u << n) - 1), n); }
  // A symbol and its n value bits (n up to 16) in one write.
  void DcWith(int32_t s, uint32_t v, int32_t n) {
    const int32_t len = table->dcLength[s];
    if (len == 0) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    // A code has at most 16 bits and n is at most 16, so the joined value fits the 32 bits that
    // PutBits accepts.
    bits->PutBits((table->dcCode[s] << n) | (v & ((1u << n) - 1)), len + n);
  }
  void AcWith(int32_t s, uint32_t v, int32_t n) {
    const int32_t len = table->acLength[s];
    if (len == 0) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    bits->PutBits((table->acCode[s] << n) | (v & ((1u << n) - 1)), len + n);
  }
  static constexpr bool kKeepsBits = true;
};

// Counts symbols only.
struct CountSink {
  // Both pointers refer to the collector's arrays. No code is looked up, since counting comes
  // before the table exists.
  uint32_t* dc;
  uint32_t* ac;
  void Dc(int32_t s) { ++dc[s]; }
  void Ac(int32_t s) { ++ac[s]; }
  void Bits(uint32_t, int32_t) {}
  void DcWith(int32_t s, uint32_t, int32_t) { ++dc[s]; }
  void AcWith(int32_t s, uint32_t, int32_t) { ++ac[s]; }
  // Lets the loops over buffered correction bits be compiled out when nothing is written.
  static constexpr bool kKeepsBits = false;
};

// Writes the pending end-of-band run as symbol n << 4, n being the position of the run's top bit,
// then the run's low n bits. A run of 5 gives n = 2, symbol 0x20 and bits 01; a run of 1 gives
// symbol 0 and no bits. The correction bits collected from the blocks of the run must follow in
// that order. With no run pending nothing happens.
template <class Sink>
void FlushRunTo(Sink& sink, QonBHJCodingState& st) {
  if (st.eobRun > 0) {
    int32_t n = 0;
    for (int32_t t = st.eobRun >> 1; t; t >>= 1) ++n;
    sink.Ac(n << 4);
    if (n) sink.Bits(uint32_t(st.eobRun), n);
    st.eobRun = 0;
    if constexpr (Sink::kKeepsBits)
      for (int32_t i = 0; i < st.correctionCount; ++i) sink.Bits(st.corrections[i], 1);
    st.correctionCount = 0;
  }
}

template <class Sink>
__attribute__((always_inline)) inline void CodeSequential(Sink& sink, QonBHJCodingState& st, const int16_t* block) {
  // The difference is against the previous block of the same component, so blocks must arrive in
  // scan order.
  const int16_t diff = int16_t(block[0] - st.prediction);
  st.prediction = block[0];
  int32_t n = Category(diff);
  // A negative difference is sent as the low n bits of diff - 1, which is the one's complement of
  // its magnitude. For -3, n is 2 and -4 ends in 00; +3 would send 11.
  sink.DcWith(n, uint32_t(diff < 0 ? diff - 1 : diff), n);
  // A mask of the non-zero AC coefficients in zigzag order; the coding
  // then visits only those.
  uint64_t nonzero = JpegZigzagNonZeroMask(block) & ~uint64_t{1};
  // An EOB follows unless the last coefficient is non-zero.
  const bool endsNonZero = (nonzero >> 63) != 0;
  int32_t next = 1;  // zigzag position after the last coded coefficient
  while (nonzero) {
    const int32_t k = __builtin_ctzll(nonzero);
    // Clears the lowest set bit, so positions come out in ascending zigzag order.
    nonzero &= nonzero - 1;
    int32_t r = k - next;
    if (__builtin_expect(r > 15, 0))
      for (; r > 15; r -= 16) sink.Ac(0xF0);
    const int32_t v = block[kJpegEncodeZigzag[k]];
    // The mask guarantees v is non-zero, so the clz is defined without a test for zero.
    n = 32 - __builtin_clz(uint32_t(v < 0 ? -v : v));
    sink.AcWith((r << 4) + n, uint32_t(v + (v >> 31)), n);
    next = k + 1;
  }
  if (!endsNonZero) sink.Ac(0);
}

// Words with an 0xFF byte go through the bit writer, which stuffs them.
__attribute__((noinline)) uint8_t* PutStuffedWord(QonBHJBitWriter* bits, uint8_t* at, uint32_t w) {
  // The writer appends at the buffer's own cursor, so the register copy is stored first and read
  // back afterwards: stuffing can turn four bytes into eight, and a flush can move the cursor.
  QonBHJWriteSimpleBuffer* out = bits->Output();
  out->SetCursor(at);
  bits->PutWord(w);
  return out->Cursor();
}

[[noreturn]] __attribute__((noinline)) void FailWithCursor(QonBHJBitWriter* bits, uint8_t* at) {
  // The buffer's cursor lags behind the register copy during a block; storing it keeps the bytes
  // already placed in the buffer accounted for when the exception leaves.
  bits->Output()->SetCursor(at);
  ThrowJpegErr(QON_JPEG_ERR_TABLE);
}

// CodeSequential with the pending bits and the cursor in registers and the
// fewest values live in the loop: the writer and the tables are reached
// again through their pointers. A word goes straight to the buffer when it
// has no 0xFF byte and leaves room after it; else through the bit writer,
// which stuffs it and flushes a full buffer.
struct RegisterState {
  uint64_t acc;
  int32_t free;  // 64 less the pending bits (the low bits of acc)
  uint8_t* at;
  // Taken once per block and not read again after a flush, so the coder relies on End() staying
  // put while a block is coded.
  uint8_t* stop;  // eight bytes before the buffer's end
};

// Eight bytes, the first from the top of w: one store, or two stuffed
// words through the bit writer.
__attribute__((always_inline)) inline void RegisterPutLong(QonBHJBitWriter* bits, RegisterState& s, uint64_t w) {
  // A 0xFF byte in w is a zero byte in ~w; the subtraction borrows into that byte's top bit, which
  // makes the masked result non-zero. Such a word needs 0x00 stuffing and cannot be stored as it
  // is.
  if (__builtin_expect((((~w) - 0x0101010101010101u) & w & 0x8080808080808080u) == 0 && s.at < s.stop, 1)) {
    // The processor is little-endian, so the bytes are swapped to put the top byte of w at the
    // lowest address.
    const uint64_t b = __builtin_bswap64(w);
    __builtin_memcpy(s.at, &b, 8);
    s.at += 8;
  } else {
    s.at = PutStuffedWord(bits, s.at, uint32_t(w >> 32));
    s.at = PutStuffedWord(bits, s.at, uint32_t(w));
  }
}

// n bits of v (n at most 31, no higher bits set); the pending bits go out
// once 64 are complete.
__attribute__((always_inline)) inline void RegisterPut(QonBHJBitWriter* bits, RegisterState& s, uint32_t v, int32_t n) {
  if (__builtin_expect(n <= s.free, 1)) {
    s.acc = (s.acc << n) | v;
    s.free -= n;
    return;
  }
  const int32_t rest = n - s.free;
  // The top bits of v fill the word and the remaining rest bits start the next one. With 5 bits
  // free and n = 12, five bits complete the word, rest is 7 and 57 bits are free afterwards. All
  // of v is kept in acc: the bits already sent lie above the pending ones and are shifted out
  // before the next word is formed.
  RegisterPutLong(bits, s, (s.acc << s.free) | (v >> rest));
  s.acc = v;
  s.free = 64 - rest;
}

// The state from the writer's pending bits (fewer than 32) and back: 32 of
// them go out first when 32 or more wait.
__attribute__((always_inline)) inline RegisterState LoadRegisterState(QonBHJBitWriter* bits) {
  QonBHJWriteSimpleBuffer* out = bits->Output();
  return RegisterState{bits->PendingBits(), 64 - bits->PendingCount(), out->Cursor(), out->End() - 8};
}

__attribute__((always_inline)) inline void StoreRegisterState(QonBHJBitWriter* bits, RegisterState& s) {
  // Sends the oldest 32 bits if that many wait. With 45 pending, the word is acc >> 13 and 13 bits
  // go back to the writer. Skipping this could overfill the writer's 64-bit accumulator at its
  // next PutBits.
  int32_t count = 64 - s.free;
  if (count >= 32) {
    count -= 32;
    s.at = PutStuffedWord(bits, s.at, uint32_t(s.acc >> count));
  }
  bits->Output()->SetCursor(s.at);
  bits->SetPending(s.acc, count);
}

// coefs: the block in natural order, or (kZigzagOrder) in zigzag order;
// nonzero: the zigzag mask of its non-zero coefficients.
template <bool kZigzagOrder>
__attribute__((always_inline)) inline void CodeSequentialInRegistersBody(QonBHJBitWriter* bits,
                                                                   const QonBHJCodeTable* table,
                                                                   QonBHJCodingState& st, const int16_t* coefs,
                                                                   uint64_t nonzero) {
  // From here to StoreRegisterState the writer's own pending bits and cursor are stale, so nothing
  // may call PutBits in between.
  RegisterState s = LoadRegisterState(bits);
  const int16_t diff = int16_t(coefs[0] - st.prediction);
  st.prediction = coefs[0];
  int32_t n = Category(diff);
  int32_t len = table->dcLength[n];
  if (len == 0) FailWithCursor(bits, s.at);
  RegisterPut(bits, s, (table->dcCode[n] << n) | (uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << n) - 1)), len + n);
  nonzero &= ~uint64_t{1};
  const bool endsNonZero = (nonzero >> 63) != 0;
  int32_t next = 1;
  while (nonzero) {
    const int32_t k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int32_t r = k - next;
    if (__builtin_expect(r > 15, 0))
      for (; r > 15; r -= 16) {
        // The table is checked at each symbol because an optimal table holds codes just for the
        // symbols that were counted.
        if (table->acLength[0xF0] == 0) FailWithCursor(bits, s.at);
        RegisterPut(bits, s, table->acCode[0xF0], table->acLength[0xF0]);
      }
    const int32_t v = coefs[kZigzagOrder ? k : kJpegEncodeZigzag[k]];
    n = 32 - __builtin_clz(uint32_t(v < 0 ? -v : v));
    const int32_t sym = (r << 4) + n;
    len = table->acLength[sym];
    if (__builtin_expect(len == 0, 0)) FailWithCursor(bits, s.at);
    // v >> 31 is -1 for a negative v and 0 otherwise, which subtracts 1 without a branch. For v =
    // -5, n is 3 and -6 ends in 010.
    RegisterPut(bits, s, (table->acCode[sym] << n) | (uint32_t(v + (v >> 31)) & ((1u << n) - 1)), len + n);
    next = k + 1;
  }
  if (!endsNonZero) {
    if (table->acLength[0] == 0) FailWithCursor(bits, s.at);
    RegisterPut(bits, s, table->acCode[0], table->acLength[0]);
  }
  StoreRegisterState(bits, s);
}

void CodeSequentialInRegisters(QonBHJBitWriter* bits, const QonBHJCodeTable* table, QonBHJCodingState& st,
                         const int16_t* block) {
  CodeSequentialInRegistersBody<false>(bits, table, st, block, JpegZigzagNonZeroMask(block));
}

// The same with the one-step variable shifts and bit masks of BMI2, taken
// with the encoder's AVX2 forms (processors with AVX2 have BMI2).
__attribute__((target("bmi,bmi2,lzcnt"))) void CodeSequentialInRegistersBmi2(QonBHJBitWriter* bits,
                                                                      const QonBHJCodeTable* table,
                                                                      QonBHJCodingState& st, const int16_t* block) {
  // The body is force-inlined and so compiled for this function's target. It may run only on a
  // processor with these features, which Encode checks through gHasBmi2.
  CodeSequentialInRegistersBody<false>(bits, table, st, block, JpegZigzagNonZeroMask(block));
}

// The same with the block put in zigzag order first by two 32-lane word
// permutes, whose non-zero lanes give the mask: each coefficient is then
// one load at its zigzag position.
__attribute__((target("avx512f,avx512bw,bmi,bmi2,lzcnt"))) void CodeSequentialInRegistersAvx512(
    QonBHJBitWriter* bits, const QonBHJCodeTable* table, QonBHJCodingState& st, const int16_t* block) {
  // The order of kJpegEncodeZigzag, widened to 16 bits because the permute takes word indices. Bit
  // 5 of an index picks the source: 8 is lane 8 of lo, 40 is lane 8 of hi.
  alignas(64) static constexpr int16_t kIndex[64] = {
      0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
      41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
      30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  const __m512i lo = _mm512_loadu_si512(block), hi = _mm512_loadu_si512(block + 32);
  const __m512i z0 = _mm512_permutex2var_epi16(lo, _mm512_load_si512(kIndex), hi);
  const __m512i z1 = _mm512_permutex2var_epi16(lo, _mm512_load_si512(kIndex + 32), hi);
  alignas(64) int16_t zigzag[64];
  _mm512_store_si512(zigzag, z0);
  _mm512_store_si512(zigzag + 32, z1);
  // Each test yields one bit per non-zero lane. The second mask is widened before the shift so
  // that positions 32 to 63 land in the upper half.
  const uint64_t nonzero = uint64_t(_mm512_test_epi16_mask(z0, z0)) | uint64_t(_mm512_test_epi16_mask(z1, z1)) << 32;
  CodeSequentialInRegistersBody<true>(bits, table, st, zigzag, nonzero);
}

// LZCNT from the processor's extended feature bits: not every compiler
// knows the name for __builtin_cpu_supports.
bool HasLzcnt() {
  unsigned a, b, c, d;
  // __get_cpuid returns 0 when the processor lacks this extended leaf, which then counts as no
  // LZCNT.
  return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 5)) != 0;
}

// LZCNT must be tested separately: a processor without it runs the same encoding as BSR, which
// returns a different number instead of faulting. This constant is defined ahead of gHasAvx512 and
// gAvx512, which are initialised from it in that order.
const bool gHasBmi2 = __builtin_cpu_supports("bmi2") && HasLzcnt();

const bool gHasAvx512 = gHasBmi2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512vl");

// Read by encoders on any thread; tests switch it.
std::atomic<bool> gAvx512{gHasAvx512};

// The prediction is kept in shifted form, so differences are between values already reduced by al.
// The arithmetic shift rounds down: with al = 1, -5 becomes -3, whereas the AC coders shift the
// magnitude and get -2.
template <class Sink>
void CodeDcFirst(Sink& sink, QonBHJCodingState& st, const int16_t* block, int32_t al) {
  const int16_t t = int16_t(block[0] >> al);
  const int16_t diff = int16_t(t - st.prediction);
  st.prediction = t;
  const int32_t n = Category(diff);
  sink.Dc(n);
  if (n) sink.Bits(uint32_t(diff < 0 ? diff - 1 : diff), n);
}

// Codes the first pass of an AC band. A block that ends in zeros writes no symbol for them but
// lengthens the end-of-band run, which may span many blocks. The caller must therefore flush the
// run after the last block.
template <class Sink>
void CodeAcFirst(Sink& sink, QonBHJCodingState& st, const int16_t* block, int32_t ss, int32_t se, int32_t al,
                 int32_t maxRun) {
  int32_t r = 0;
  for (int32_t k = ss; k <= se; ++k) {
    int32_t v = block[kJpegEncodeZigzag[k]];
    int32_t t, b;
    if (v < 0) {
      // The magnitude is shifted, so the value is rounded towards zero. For v = -5 and al = 1, t
      // is 2 and the low two bits of ~2 are 01.
      t = (-v) >> al;
      b = ~t;
    } else {
      t = v >> al;
      b = t;
    }
    if (t == 0) {
      ++r;
      continue;
    }
    // The waiting run covers earlier blocks, so it must be written before this block's first
    // symbol.
    FlushRunTo(sink, st);
    while (r > 15) {
      sink.Ac(0xF0);
      r -= 16;
    }
    const int32_t n = Category(t);
    sink.Ac((r << 4) + n);
    sink.Bits(uint32_t(b), n);
    r = 0;
  }
  if (r > 0) {
    ++st.eobRun;
    // 0x7FFF is the longest run a symbol can express, with 14 extra bits. With a limit of 1 each
    // run is written at once as symbol 0.
    if (st.eobRun >= maxRun) FlushRunTo(sink, st);
  }
}

// Refines an AC band by one bit. Coefficients that become non-zero in this pass are coded with a
// zero run and a sign; those already non-zero contribute a correction bit each and do not count in
// the run. Correction bits wait in st.corrections until the symbol that covers them has been
// written.
template <class Sink>
void CodeAcRefine(Sink& sink, QonBHJCodingState& st, const int16_t* block, int32_t ss, int32_t se, int32_t al,
                  int32_t maxRun) {
  int32_t abs[64];
  int32_t eob = 0;
  for (int32_t k = ss; k <= se; ++k) {
    int32_t v = block[kJpegEncodeZigzag[k]];
    if (v < 0) v = -v;
    v >>= al;
    abs[k] = v;
    // Exactly 1 after the shift means the coefficient becomes non-zero in this pass. eob ends as
    // the last such position, or 0 if there is none.
    if (v == 1) eob = k;
  }
  int32_t r = 0, br = 0;
  int32_t brStart = st.correctionCount;  // where this block's correction bits begin
  for (int32_t k = ss; k <= se; ++k) {
    const int32_t t = abs[k];
    if (t == 0) {
      ++r;
      continue;
    }
    // 0xF0 is needed only while a new coefficient is still to come. Zeros after eob fall under the
    // end-of-band run however many they are, so none is written for them.
    while (r > 15 && k <= eob) {
      FlushRunTo(sink, st);
      sink.Ac(0xF0);
      r -= 16;
      if constexpr (Sink::kKeepsBits)
        for (int32_t i = 0; i < br; ++i) sink.Bits(st.corrections[brStart + i], 1);
      brStart = 0;
      br = 0;
    }
    if (t > 1) {
      // The low bit of the shifted magnitude is the bit this pass adds: a shifted value of 5 sends
      // 1, a value of 6 sends 0.
      st.corrections[brStart + br] = uint8_t(t & 1);
      ++br;
      continue;
    }
    FlushRunTo(sink, st);
    sink.Ac((r << 4) + 1);
    // The sign goes straight after the symbol, and the correction bits of the coefficients passed
    // over follow it; the decoder reads them in this order.
    sink.Bits(block[kJpegEncodeZigzag[k]] < 0 ? 0u : 1u, 1);
    if constexpr (Sink::kKeepsBits)
      for (int32_t i = 0; i < br; ++i) sink.Bits(st.corrections[brStart + i], 1);
    // The flush has emptied the buffer and this block's bits are written, so collecting starts
    // again at index 0.
    brStart = 0;
    br = 0;
    r = 0;
  }
  if (r > 0 || br > 0) {
    ++st.eobRun;
    // The block's bits stay buffered after the ones already waiting.
    if (brStart != st.correctionCount && br > 0)
      std::memmove(st.corrections + st.correctionCount, st.corrections + brStart, size_t(br));
    st.correctionCount += br;
    // A block adds at most 63 correction bits. Flushing above 937 leaves room for the next block,
    // as 937 + 63 is exactly the 1000 entries.
    if (st.eobRun >= maxRun || st.correctionCount > 1000 - 64 + 1) FlushRunTo(sink, st);
  }
}

template <class Sink>
void CodeBlock(QonBHJScanKind kind, const QonBHJEncodeScan& scan, Sink& sink, QonBHJCodingState& st,
               const int16_t* block, int32_t maxRun = 0x7FFF) {
  switch (kind) {
    case QonBHJScanKind::kSequential:
      CodeSequential(sink, st, block);
      break;
    case QonBHJScanKind::kDcFirst:
      CodeDcFirst(sink, st, block, scan.al);
      break;
    case QonBHJScanKind::kDcRefine:
      // A DC refinement is one raw bit per block, bit al of the two's complement value, with no
      // Huffman symbol and no prediction.
      sink.Bits(uint32_t(block[0] >> scan.al) & 1u, 1);
      break;
    case QonBHJScanKind::kAcFirst:
      CodeAcFirst(sink, st, block, scan.ss, scan.se, scan.al, maxRun);
      break;
    case QonBHJScanKind::kAcRefine:
      CodeAcRefine(sink, st, block, scan.ss, scan.se, scan.al, maxRun);
      break;
  }
}

}  // namespace

bool SetJpegEncodeAvx512(bool on) {
  // A request to switch on is ignored where the processor lacks the features, so gAvx512 cannot
  // lead Encode to instructions it does not have.
  const bool use = on && gHasAvx512;
  gAvx512 = use;
  return use;
}

bool GetJpegEncodeAvx512() { return gAvx512; }

const QonBHJHuffmanSpec& JpegStandardHuffmanSpec(bool ac, int32_t table) {
  // Built on the first call, with initialisation that is thread-safe in C++; later calls return
  // references to the same objects.
  static const QonBHJHuffmanSpec specs[4] = {
      MakeSpec(kDcLumBits, kDcValues, 12), MakeSpec(kDcChromBits, kDcValues, 12),
      MakeSpec(kAcLumBits, kAcLumValues, 162), MakeSpec(kAcChromBits, kAcChromValues, 162)};
  // DC specs come first, then AC, and any non-zero table number selects chrominance.
  return specs[(ac ? 2 : 0) + (table != 0 ? 1 : 0)];
}

// A scan over the full band counts as sequential whatever ah and al hold. Otherwise ss = 0 means a
// DC scan, without a look at se, and ah tells a first pass from a refinement.
QonBHJScanKind JpegScanKind(const QonBHJEncodeScan& scan) {
  if (scan.ss == 0 && scan.se == 63) return QonBHJScanKind::kSequential;
  if (scan.ss == 0) return scan.ah == 0 ? QonBHJScanKind::kDcFirst : QonBHJScanKind::kDcRefine;
  return scan.ah == 0 ? QonBHJScanKind::kAcFirst : QonBHJScanKind::kAcRefine;
}

namespace {
// Assigns canonical codes: consecutive numbers within a length, doubled on moving to the next.
// Counts 0, 1, 5 give 00, then 010 to 110. Symbols not listed keep length 0, which the coders
// treat as having no code.
bool BuildOne(const QonBHJHuffmanSpec& spec, uint32_t* codes, int32_t* lengths) {
  std::memset(codes, 0, 256 * sizeof(uint32_t));
  std::memset(lengths, 0, 256 * sizeof(int32_t));
  uint32_t code = 0;
  int32_t k = 0;
  for (int32_t len = 1; len <= 16; ++len) {
    for (uint32_t i = 0; i < spec.counts[len - 1]; ++i) {
      if (k >= 256) return false;
      const uint8_t sym = spec.values[k++];
      codes[sym] = code++;
      lengths[sym] = len;
    }
    // Every code of this length must fit in len bits.
    if (code > (1u << len)) return false;
    // A code equal to 1 << len passes the check above, since it means the code space is exactly
    // used up; any further code at a greater length then fails it.
    code <<= 1;
  }
  return true;
}
}  // namespace

bool BuildCodeTable(const QonBHJHuffmanSpec& dc, const QonBHJHuffmanSpec& ac, QonBHJCodeTable* table) {
  return BuildOne(dc, table->dcCode, table->dcLength) && BuildOne(ac, table->acCode, table->acLength);
}

bool MakeOptimalSpec(const uint32_t* countsIn, QonBHJHuffmanSpec* spec) {
  // 64 bits wide, so merging the 32-bit counts cannot overflow. The caller's array is left
  // unchanged.
  uint64_t freq[257];
  for (int32_t i = 0; i < 256; ++i) freq[i] = countsIn[i];
  // The reserved symbol takes part in the tree so that no real symbol receives the code of all
  // 1-bits.
  freq[256] = 1;
  int32_t codesize[257] = {};
  // others links the symbols of one subtree into a list, with -1 at its end.
  int32_t others[257];
  for (int32_t& o : others) o = -1;
  for (;;) {
    int32_t c1 = -1, c2 = -1;
    uint64_t v = UINT64_MAX;
    // The <= makes the highest index win a tie, so the reserved symbol 256 is picked first among
    // counts of 1 and ends up with a longest code.
    for (int32_t i = 0; i <= 256; ++i)
      if (freq[i] && freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    v = UINT64_MAX;
    for (int32_t i = 0; i <= 256; ++i)
      if (freq[i] && freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
      }
    // A single remaining tree ends the merging. If nothing was counted this happens at once and
    // the resulting spec is empty.
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    ++codesize[c1];
    // Each symbol of both merged subtrees moves one level deeper; the second list is hooked onto
    // the end of the first.
    while (others[c1] >= 0) {
      c1 = others[c1];
      ++codesize[c1];
    }
    others[c1] = c2;
    ++codesize[c2];
    while (others[c2] >= 0) {
      c2 = others[c2];
      ++codesize[c2];
    }
  }
  int32_t bits[33] = {};
  for (int32_t i = 0; i <= 256; ++i)
    if (codesize[i]) {
      // Also keeps the index inside bits, which has entries up to 32.
      if (codesize[i] > 32) return false;
      ++bits[codesize[i]];
    }
  // Shortens codes above 16 bits. Two codes of length i leave: one takes their shared prefix at i
  // - 1, the other pairs up with a shorter code of length j, and both become j + 1 long. The
  // number of codes stays the same: -2 + 1 + 2 - 1 = 0.
  for (int32_t i = 32; i > 16; --i) {
    while (bits[i] > 0) {
      int32_t j = i - 2;
      while (j > 0 && bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1] += 1;
      bits[j + 1] += 2;
      bits[j] -= 1;
    }
  }
  int32_t i = 16;
  while (i > 0 && bits[i] == 0) --i;
  // Removes the reserved symbol's code from the longest length in use. With one real symbol
  // counted, two codes of length 1 become one.
  if (i > 0) bits[i] -= 1;
  *spec = QonBHJHuffmanSpec();
  for (int32_t n = 1; n <= 16; ++n) spec->counts[n - 1] = uint32_t(bits[n]);
  int32_t p = 0;
  // Sorted by the lengths from before the shortening, hence up to 32. Only the order matters here,
  // as the adjusted counts decide the final lengths. The reserved symbol is left out by s < 256.
  for (int32_t size = 1; size <= 32; ++size)
    for (int32_t s = 0; s < 256; ++s)
      if (codesize[s] == size && p < 256) spec->values[p++] = uint8_t(s);
  return true;
}

// The writer and the table are kept as pointers and must outlive the encoding. maxRun_ is reset
// here, so SetRunLimit has to be called after Setup.
void QonBHJHuffmanEncoder::Setup(QonBHJBitWriter* bitWriter, const QonBHJEncodeScan& scan,
                                 const QonBHJCodeTable* codeTable) {
  bits_ = bitWriter;
  scan_ = scan;
  table_ = codeTable;
  kind_ = JpegScanKind(scan);
  maxRun_ = 0x7FFF;
  state_.prediction = 0;
  state_.eobRun = 0;
  state_.correctionCount = 0;
}

void QonBHJHuffmanEncoder::Encode(const int16_t* block) {
  if (kind_ == QonBHJScanKind::kSequential) {
    // Each form hands its pending bits back to the writer after the block, so the choice may
    // change between blocks without affecting the output.
    if (!GetJpegEncodeAvx2() || !gHasBmi2)
      CodeSequentialInRegisters(bits_, table_, state_, block);
    else if (gAvx512.load(std::memory_order_relaxed))
      CodeSequentialInRegistersAvx512(bits_, table_, state_, block);
    else
      CodeSequentialInRegistersBmi2(bits_, table_, state_, block);
    return;
  }
  WriteSink sink{bits_, table_};
  CodeBlock(kind_, scan_, sink, state_, block, maxRun_);
}

// Needed after the last block of a progressive AC scan and before the writer pads its bits, or the
// pending run would be missing from the stream. It does nothing for the other kinds, whose eobRun
// stays 0.
void QonBHJHuffmanEncoder::FlushRun() {
  WriteSink sink{bits_, table_};
  FlushRunTo(sink, state_);
}

void QonBHJHuffmanCollector::Setup(const QonBHJEncodeScan& scan) {
  scan_ = scan;
  kind_ = JpegScanKind(scan);
  std::memset(dcCounts, 0, sizeof dcCounts);
  std::memset(acCounts, 0, sizeof acCounts);
}

void QonBHJHuffmanCollector::Count(const int16_t* block, QonBHJCodingState* state) {
  // This kind writes raw bits and no symbols, so there is nothing to count.
  if (kind_ == QonBHJScanKind::kDcRefine) return;
  CountSink sink{dcCounts, acCounts};
  // Counts with the default run limit of 0x7FFF. An encoder using tables made from these counts
  // needs the same limit, or it may meet a run symbol that was not counted.
  CodeBlock(kind_, scan_, sink, *state, block);
}

// Must follow the last counted block, so that the final run's symbol gets a code.
void QonBHJHuffmanCollector::FlushRun(QonBHJCodingState* state) {
  CountSink sink{dcCounts, acCounts};
  FlushRunTo(sink, *state);
}

bool QonBHJHuffmanCollector::MakeOptimalSpecs(QonBHJHuffmanSpec* dc, QonBHJHuffmanSpec* ac) const {
  return MakeOptimalSpec(dcCounts, dc) && MakeOptimalSpec(acCounts, ac);
}
