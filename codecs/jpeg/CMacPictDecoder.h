// Macintosh QuickDraw picture (PICT version 2) decoder: walks the opcode
// stream, skips drawing and text opcodes by their data length and decodes
// BitsRect, PackBitsRect and DirectBitsRect into rows. Reading, progress and
// the row store are supplied by a subclass (PictRead).
//
// Codes of GetInfo and Decode: 0 success, 1 no output given, 2 an opcode
// outside the table, 4 a version other than 2, 5 out of memory, 6 read
// error, not a version 2 picture, or a pixel map with empty bounds.
#pragma once

#include <cstdint>

struct PictRect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

// One colour of three 16-bit components.
struct PictColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

class CMacPictDecoder {
public:
  CMacPictDecoder();
  virtual ~CMacPictDecoder();
  CMacPictDecoder(const CMacPictDecoder&) = delete;
  CMacPictDecoder& operator=(const CMacPictDecoder&) = delete;

  virtual void Progress(int32_t totalRows, int32_t rowsDone);
  virtual uint8_t ReadByte();
  virtual uint16_t ReadWord();  // big-endian
  virtual uint32_t ReadLong();  // big-endian
  virtual void SetResolution(int32_t dpi) = 0;
  // count pixels of three 16-bit components (red, green, blue) at (x, y).
  virtual void PutRow48(const uint16_t* pixels, int32_t x, int32_t y, int32_t count) = 0;
  virtual void PutRow8(const uint8_t* indexes, int32_t x, int32_t y, int32_t count) = 0;
  virtual void SetPaletteEntry(int32_t index, const PictColor& colour) = 0;
  virtual void Begin() = 0;
  // Reads count bytes into buffer, or consumes them when buffer is null; a
  // short read sets the error flag.
  virtual void Read(int32_t count, uint8_t* buffer) = 0;
  virtual void AlignWord() = 0;
  virtual void End() = 0;

  // The size of the first pixel image (or the frame): see the codes above.
  int16_t GetInfo(PictRect* out);
  int16_t Decode();

  bool IsIndexed() const { return indexed_ != 0; }
  const PictRect& GetFrame() const { return frame_; }
  int16_t GetResolution() const { return resolution_; }

protected:
  uint8_t indexed_ = 0;
  uint8_t byteOpcodes_ = 1;
  uint8_t error_ = 0;
  PictRect frame_;
  int16_t resolution_ = 0;

private:
  struct PixMap;
  int16_t ReadPrologue();
  int16_t SkipOpcode(uint16_t opcode, bool* handled);
  bool ReadPixMap(PixMap* map, bool withBase);
  int16_t ReadColorTable(PictColor* table, int32_t* count, bool passToPalette);
  int16_t DecodeBitsRect(bool packed);
  int16_t DecodeDirectBits();
  bool SkipPixPattern();
};
