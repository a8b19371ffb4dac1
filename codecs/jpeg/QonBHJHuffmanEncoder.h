// Entropy coder of the JPEG encoder: the bit writer with byte stuffing, code
// tables built from Huffman specs, the coding of sequential scans and of the
// four kinds of progressive scans, the statistics pass that counts the
// symbols a scan will produce, and optimal Huffman specs from those counts
// (ITU-T T.81 Annexes C, F.1.2, G.1.2 and K.2).
#pragma once

#include <cstdint>

#include "codecs/jpeg/QonBHJHuffmanTable.h"
#include "codecs/jpeg/QonBHJWriteBuffer.h"

// Natural index of each zigzag position (T.81 Figure A.6).
extern const uint8_t kJpegEncodeZigzag[64];

// The standard tables of T.81 Annex K: K.3 DC luminance, K.4 DC
// chrominance, K.5 AC luminance, K.6 AC chrominance.
const QonBHJHuffmanSpec& JpegStandardHuffmanSpec(bool ac, int32_t table);

// The encoder's AVX-512 forms (the sequential coder puts each block in
// zigzag order by vector permutes; two luma blocks side by side are
// transformed and quantised at once), on by default where the processor
// has AVX-512BW; they run only while the encoder's AVX2 forms are on.
// Returns the form now in use.
bool SetJpegEncodeAvx512(bool on);
bool GetJpegEncodeAvx512();

// One scan of the encoder: Ss, Se, Ah, Al and the component index (-1: all).
struct QonBHJEncodeScan {
  int32_t ss = 0;
  int32_t se = 63;
  int32_t ah = 0;
  int32_t al = 0;
  int32_t component = -1;
};

class QonBHJBitWriter {
public:
  explicit QonBHJBitWriter(QonBHJWriteSimpleBuffer* out) : out_(out) {}
  // Appends the low length bits of value (no other bits set), 0..32 bits.
  // Whole bytes go out once 32 or more bits wait: four at a time when none
  // of them is 0xFF, else one by one with the 0x00 after each 0xFF.
  void PutBits(uint32_t value, int32_t length) {
    acc_ = (acc_ << length) | value;
    count_ += length;
    if (count_ >= 32) Drain();
  }
  // Writes every whole byte waiting, then completes the last partial byte
  // with 1-bits and writes it.
  void PadBits() {
    while (count_ >= 8) {
      count_ -= 8;
      PutStuffed(uint8_t(acc_ >> count_));
    }
    if (count_ > 0) PutStuffed(uint8_t((acc_ << (8 - count_)) | (0xFFu >> count_)));
    acc_ = 0;
    count_ = 0;
  }

  // The pending bits (the low count of acc), for a coder that keeps them
  // in registers over a block and then hands them back.
  uint64_t PendingBits() const { return acc_; }
  int32_t PendingCount() const { return count_; }
  void SetPending(uint64_t acc, int32_t count) {
    acc_ = acc;
    count_ = count;
  }
  QonBHJWriteSimpleBuffer* Output() const { return out_; }
  // Four whole bytes, the first from the top of w, stuffed.
  __attribute__((always_inline)) void PutWord(uint32_t w) {
    if ((((~w) - 0x01010101u) & w & 0x80808080u) == 0 && out_->PutWord(w)) return;
    DrainStuffed(w);
  }

private:
  void PutStuffed(uint8_t b) {
    out_->PutByte(b);
    if (b == 0xFF) out_->PutByte(0);
  }
  __attribute__((always_inline)) void Drain() {
    count_ -= 32;
    // No byte of the word is 0xFF: the usual case, one store.
    PutWord(uint32_t(acc_ >> count_));
  }
  __attribute__((noinline)) void DrainStuffed(uint32_t w) {
    PutStuffed(uint8_t(w >> 24));
    PutStuffed(uint8_t(w >> 16));
    PutStuffed(uint8_t(w >> 8));
    PutStuffed(uint8_t(w));
  }

  QonBHJWriteSimpleBuffer* out_;
  uint64_t acc_ = 0;  // the low count_ bits wait, older bits above
  int32_t count_ = 0;
};

// Codes of one table pair: code right-aligned, length 0 for no code.
struct QonBHJCodeTable {
  uint32_t dcCode[256] = {};
  int32_t dcLength[256] = {};
  uint32_t acCode[256] = {};
  int32_t acLength[256] = {};
};

// False when a spec lists more than 256 symbols or more codes than fit.
bool BuildCodeTable(const QonBHJHuffmanSpec& dc, const QonBHJHuffmanSpec& ac, QonBHJCodeTable* table);

// Annex K.2 with counts[0..256] (counts[256] is overwritten with the reserved
// symbol's 1); false when a code length above 32 arises.
bool MakeOptimalSpec(const uint32_t* counts, QonBHJHuffmanSpec* spec);

// Kinds of scan coding.
enum class QonBHJScanKind { kSequential, kDcFirst, kDcRefine, kAcFirst, kAcRefine };
QonBHJScanKind JpegScanKind(const QonBHJEncodeScan& scan);

// Per-component state of coding or counting a scan.
struct QonBHJCodingState {
  int16_t prediction = 0;
  int32_t eobRun = 0;
  int32_t correctionCount = 0;  // BE
  uint8_t corrections[1000] = {};
};

class QonBHJHuffmanEncodeBase {
public:
  virtual ~QonBHJHuffmanEncodeBase() = default;
};

class QonBHJHuffmanEncoder : public QonBHJHuffmanEncodeBase {
public:
  void Setup(QonBHJBitWriter* bitWriter, const QonBHJEncodeScan& scan, const QonBHJCodeTable* codeTable);
  // One block of 64 quantised coefficients in natural order. Throws
  // QonBHJXERR when a symbol has no code.
  void Encode(const int16_t* block);
  // Writes a pending end-of-band run and its correction bits.
  void FlushRun();
  // The longest end-of-band run kept pending (0x7FFF after Setup). The
  // standard tables hold no run symbols but EOB itself: with them every run
  // is written at the end of its block (limit 1).
  void SetRunLimit(int32_t limit) { maxRun_ = limit; }
  // After a restart: prediction 0, run and corrections gone.
  void ResetPrediction() { state_.prediction = 0; }

private:
  QonBHJScanKind kind_ = QonBHJScanKind::kSequential;
  QonBHJEncodeScan scan_;
  QonBHJBitWriter* bits_ = nullptr;
  const QonBHJCodeTable* table_ = nullptr;
  int32_t maxRun_ = 0x7FFF;
  QonBHJCodingState state_;
};

class QonBHJHuffmanCollector : public QonBHJHuffmanEncodeBase {
public:
  void Setup(const QonBHJEncodeScan& scan);
  void Count(const int16_t* block, QonBHJCodingState* state);
  void FlushRun(QonBHJCodingState* state);
  bool MakeOptimalSpecs(QonBHJHuffmanSpec* dc, QonBHJHuffmanSpec* ac) const;

  uint32_t dcCounts[257] = {};
  uint32_t acCounts[257] = {};

private:
  QonBHJScanKind kind_ = QonBHJScanKind::kSequential;
  QonBHJEncodeScan scan_;
};
