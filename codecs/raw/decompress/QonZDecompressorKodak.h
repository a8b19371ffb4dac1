// Decoder of the compressed image data of Kodak DCR files, row by row, for
// three photometric kinds: 32803 (one sensor value per pixel), 6 (YCbCr:
// luminance per pixel, colour differences per 2 x 2 pixels) and 2 (RGB).
//
// Every block of data opens with a table of 4-bit difference lengths, two
// per byte, low nibble first, followed by the differences, packed from the
// least significant end of big-endian 16-bit words. A length table holding
// a length above 12 marks a block stored plainly instead (CFA and RGB).
// Blocks restart their predictors; each row (each row pair for YCbCr)
// starts a new block.
//
// The caller positions the storage at the image data before Begin. Bytes
// are read one at a time: the storages below are buffered.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "codecs/raw/decompress/QonZRawDamage.h"

class QonZStorage;

class QonZDecompressorKodak : public QonZObjContents {
public:
  static constexpr int32_t kCfa = 32803;
  static constexpr int32_t kYCbCr = 6;
  static constexpr int32_t kRgb = 2;

  struct Pixel3 {
    uint16_t v[3];
  };

  QonZDecompressorKodak() = default;
  ~QonZDecompressorKodak() override = default;
  QonZDecompressorKodak(const QonZDecompressorKodak&) = delete;
  QonZDecompressorKodak& operator=(const QonZDecompressorKodak&) = delete;

  // Keeps the arguments (the compression word is not read), fills the curve
  // with 0..4095 and, for YCbCr, makes the kept-row buffer. bigEndian: the
  // 16-bit values of plain CFA blocks are big-endian. -1 when already begun,
  // for another kind or a null storage.
  virtual int16_t Begin(QonZStorage* storage, int32_t compression, int32_t photometric, int32_t width,
                        int32_t height, uint8_t bigEndian);
  // Writes the next row: width values (CFA) or width x 3 (YCbCr as Y, Cb,
  // Cr; RGB as B, G, R). -1 before Begin, after End or past the last row; a
  // storage status when a byte could not be read (the row is then cut short
  // and not counted).
  virtual int16_t ReadLine(uint16_t* row);
  // Forgets the storage and frees the buffers; no status.
  virtual void End();

  // QON_RAW_DAMAGE_... bits met since Begin.
  uint32_t GetDamage() const { return damage_; }

  // CFA linearisation, indexed by the decoded value (clamped to its last
  // entry). The caller may replace its contents and length after Begin.
  QonZBuffer<uint16_t> curve;

protected:
  virtual int16_t DecodeCfaLine(uint16_t* row);
  virtual int16_t DecodeYCbCrLines(uint16_t* row);
  virtual int16_t DecodeRgbLine(uint16_t* row);

private:
  // One byte from the storage: 0 or its status.
  int16_t ReadByte(uint8_t* out);
  // Reads the length table of a block: count lengths from count / 2 bytes
  // (rounded up). stopOnPlain: stop at the first byte with a length above
  // 12 and answer 1. 0 for a coded table, else the storage status.
  int16_t ReadLengths(uint8_t* lengths, int32_t count, bool stopOnPlain);
  // Moves the storage up to the next multiple of 4.
  int16_t AlignTo4(int32_t* position);

  QonZStorage* storage_ = nullptr;
  int32_t compression_ = 0;
  int32_t photometric_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t bigEndian_ = 0;
  int64_t evenWidth_ = 0;
  int32_t rowsDelivered_ = 0;
  bool begun_ = false;
  QonZBuffer<Pixel3> secondRow_;
  uint32_t damage_ = 0;
};
