// The MAG decoder of the codec layer (format id 14, "mag"): flag-and-copy
// compressed 16-colour and 256-colour pictures that begin "MAKI02  ". Open
// reads the header and palette; each ReadLine decodes one line, keeping
// the last 16 lines in a ring for the copies. The stream is not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/formats/codec/QonBGCodecBase.h"

class QonBGDmag : public QonBGDecodeBase {
public:
  explicit QonBGDmag(QonBGFioBase* stream);
  ~QonBGDmag() override;

  int32_t Open() override;
  int32_t Close() override;
  bool CheckSignature() override { return false; }
  // The fifth output is 1 for 256 colours, -1 for 16 colours.
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  // Decodes the next line; 1013 at the height, 1015 when a section runs
  // out.
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return open_ && decoding_ ? line_ : 0; }
  // Decodes from the first line up to the line asked (1002 outside
  // 0 .. height).
  int32_t SetLinePosition(int32_t line) override;
  int32_t DoOpen() override;
  void DoClose() override;
  int32_t ResetDecode() override;
  // The header of the base with plain (uncompressed) rows: the fifth
  // GetImageInfo output of a 16-colour picture is no compression code.
  int32_t GetBitmapInfo(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution) override;
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;

  int32_t GetHeaderOffset();
  int32_t RestartDecode();

private:
  // One section of the file read through a buffer (or byte by byte when no
  // buffer could be had).
  struct Section {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t size = 0;
    int64_t next = 0;
    int32_t fill = -1;
    int32_t index = 0;
  };

  int32_t ScanComment();
  bool ReadSectionByte(Section* s, uint8_t* out);
  void AllocReadBuffers();
  void FreeBuffers();
  int32_t DecodeLine(uint8_t* out);
  void ExpandLine16(const uint8_t* row, uint8_t* out) const;
  void ExpandLine256(const uint8_t* row, uint8_t* out) const;
  bool Is256() const { return (mode_[2] & 0x80) != 0; }
  int32_t PaletteBytes() const { return Is256() ? 768 : 48; }

  QonBGFioBase* stream_;
  uint8_t mode_[3] = {};  // machine code, machine flags, screen mode
  int16_t x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  uint32_t flagAOffset_ = 0, flagBOffset_ = 0, pixelOffset_ = 0, pixelSize_ = 0;
  uint32_t flagASize_ = 0, flagBSize_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t flagCount_ = 0;  // flag bytes per line
  int32_t unitCount_ = 0;  // 2-byte units per line
  int32_t firstPixel_ = 0;  // pixel offset of x0 in the first unit
  int32_t headerOffset_ = 0;

  uint8_t flagA_ = 0;
  uint8_t flagMask_ = 0x80;
  bool needFlagA_ = false;
  bool failed_ = false;
  std::vector<uint8_t> flagRow_;
  std::vector<uint8_t> ring_;  // 16 rows of unitCount_ units of 2 bytes
  Section flagASection_, flagBSection_, pixelSection_;
  uint8_t palette_[768] = {};  // green, red, blue as stored
};
