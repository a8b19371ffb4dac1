// The older stand-alone JPEG decoder: baseline, extended sequential and
// progressive Huffman frames (SOF0, SOF1, SOF2) decoded into an image writer
// (a bottom-up 24-bit DIB through JDIBWriter), optionally at one eighth of
// the size (DC only). A subclass supplies the bytes by overriding Read and
// may override Progress. Failures are thrown as JXERR, JXPROBLEM or JXMARKER
// (JXERR.h).
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/jpeg/JXERR.h"
#include "codecs/jpeg/QonBHJImageInfo.h"

// Byte reader: with a source it keeps an 8192-byte buffer refilled from the
// source's Read; without one it is a raw source whose Read a subclass
// overrides (the base answers 0: no data).
class JReadBuffer {
public:
  JReadBuffer();
  explicit JReadBuffer(JReadBuffer* source);
  virtual ~JReadBuffer();
  JReadBuffer(const JReadBuffer&) = delete;
  JReadBuffer& operator=(const JReadBuffer&) = delete;

  // Copies count bytes into destination and answers count. With a source, a
  // refill that delivers no bytes throws JXPROBLEM 5. A raw source answers
  // the number of bytes it delivered (0 at the end of the data).
  virtual int32_t Read(uint8_t* destination, int32_t count);

  uint8_t ReadByte();
  uint16_t ReadWord();  // big-endian
  // A marker byte read too far, handed back to the next ReadByte.
  void PushBackMarker(uint8_t marker);

private:
  void Refill();

  JReadBuffer* source_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t capacity_ = 0;
  int32_t position_ = 0;
  int32_t end_ = 0;
  int32_t pushed_ = -1;     // marker byte handed back, -1 when none
  int32_t pushedStage_ = 0;  // 2: its 0xFF comes next, 1: the marker byte
};

// Frame information: the main decoder's image record plus the MCU geometry.
struct JImageInfo : QonBHJImageInfo {
  QonBHJMcuGeometry mcu;
};

class JImageWriter;
class JCoefWriterBase;
struct JHuffmanLookup;

// One Huffman table as defined by DHT: 16 code counts and the symbols.
struct JHuffmanSpec {
  int32_t counts[16] = {};
  uint8_t symbols[256] = {};
  int32_t symbolCount = 0;
};

class JPEGDecoder : public JReadBuffer {
public:
  JPEGDecoder();
  ~JPEGDecoder() override;

  // Called whenever the whole percent changes; false cancels (JXERR 6).
  virtual bool Progress(int32_t percent);

  // Reads markers up to the first SOF0, SOF1 or SOF2 and copies the frame
  // information (densities 96 unless a JFIF APP0 gives others) to info.
  // Missing SOI, and every data problem met on the way: JXERR 0. Other
  // hard errors pass as they are. Answers true.
  bool ReadHeader(JImageInfo* info);

  // Each of the two calls reads through a fresh buffer from the source's
  // current position, so a caller may rewind its source in between.
  // Decodes the whole image from the current read position into writer;
  // shrink gives one sample per 8 x 8 block. False when no SOI is found
  // (nothing decoded); failures are thrown. True at EOI.
  bool Decode(JImageWriter* writer, bool shrink);

  const JImageInfo& GetInfo() const { return info_; }

  // After Decode: block (row, column) of the component's block grid, 64
  // coefficients in natural order (in shrink mode out[0] only, the DC
  // value). False outside the grid or without decoded data.
  bool GetBlock(int32_t component, int32_t blockRow, int32_t blockColumn, int16_t* out) const;

private:
  struct State;
  std::unique_ptr<State> state_;
  JImageInfo info_;
};
