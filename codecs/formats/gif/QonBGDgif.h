// The GIF decoder of the codec layer (format id 12, "gif"): reads the first
// image of a GIF stream (not owned), decodes it whole into memory on
// BeginDecode and hands it out top row first as 8-bit palette indexes.
// Properties 17 and 18 report the graphic control block's transparency
// flag and index. The encoder of the registry writes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/formats/codec/QonBGCodecBase.h"
#include "codecs/formats/legacy/QonBGLegacyRows.h"

constexpr uint32_t QON_BG_PROP_GIF_TRANSPARENT = 17;
constexpr uint32_t QON_BG_PROP_GIF_TRANSPARENT_INDEX = 18;

class QonBGDgif : public QonBGDecodeBase {
public:
  explicit QonBGDgif(QonBGFioBase* stream);
  ~QonBGDgif() override;

  int32_t Open() override;
  int32_t Close() override;
  bool CheckSignature() override { return false; }
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return open_ && decoding_ ? line_ : 0; }
  int32_t SetLinePosition(int32_t line) override {
    line_ = line;
    return 0;
  }
  int32_t DoOpen() override;
  void DoClose() override;
  int32_t ResetDecode() override;
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;
  bool HasPalette(int32_t image, int32_t resolution) override;

private:
  struct Entry {
    int32_t prefix;
    uint8_t suffix;
    uint8_t first;
    int32_t length;
  };
  // Reads from the start up to the end of the first image descriptor (and
  // its local colour table); 0, 1011 (no image) or 1015 (short read).
  int32_t ReadScreenHeader(bool strictLocalTable);
  bool ReadColourTable(int32_t flags);
  bool ReadExtension();
  int32_t DecodeImage();
  void RunLzw(int32_t minimumCodeSize);
  bool ReadCode(int32_t width, int32_t* code);
  bool LoadSubBlock();
  void OutputString(int32_t code);
  // A code equal to the next free one: the previous code's string followed
  // by its first byte; answers that byte.
  uint8_t OutputFirstByte(int32_t previous);
  void ResetTable(int32_t rootCount);
  // Stores the rows the line buffer has completed; false once every row is
  // stored.
  bool FlushRows();

  QonBGFioBase* stream_;
  int32_t width_ = 0;
  int32_t rowBytes_ = 0;
  int32_t height_ = 0;
  bool interlaced_ = false;
  bool transparent_ = false;
  uint8_t transparentIndex_ = 0;

  std::vector<Entry> table_;
  int32_t nextFree_ = 0;

  // Bit reader over the data sub-blocks.
  uint8_t block_[256] = {};
  int32_t blockSize_ = 0;
  int32_t blockPos_ = 0;
  bool haveBlock_ = false;
  uint32_t current_ = 0;
  int32_t bitsLeft_ = 0;

  std::vector<uint8_t> lineBuffer_;  // a row plus the longest string
  int32_t linePos_ = 0;
  int32_t row_ = 0;
  int32_t pass_ = 0;
  int32_t step_ = 1;

  QonBGZeroedBytes image_;
};

// The GIF encoder of the registry (id 3): it writes nothing, every
// operation fails.
class QonBGEgif : public QonBGEncodeBase {
public:
  explicit QonBGEgif(QonBGFioBase* stream) : stream_(stream) {}
  int32_t Open(int32_t) override { return -1; }
  int32_t Close() override { return -1; }
  bool IsOpen() override { return false; }
  int32_t SetImageInfo(int32_t, int32_t, int32_t, int32_t) override { return -1; }
  int32_t GetImageInfo(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t, int32_t) override { return -1; }
  int32_t SetProperty(uint32_t, const void*, int32_t, int32_t, int32_t) override { return -1; }
  int32_t GetProperty(uint32_t, void*, int32_t, int32_t, int32_t) override { return -1; }
  int32_t WriteLine(const uint8_t*) override { return -1; }
  int32_t GetLineBytes() override { return -1; }
  int32_t BeginEncode(int32_t) override { return -1; }
  int32_t EndEncode() override { return -1; }
  bool IsEncoding() override { return false; }
  int32_t GetLinePosition() override { return -1; }
  void ResetEncode() {
    open_ = false;
    ResetWrite();
  }
  void ResetWrite() { writing_ = false; }

private:
  [[maybe_unused]] QonBGFioBase* stream_;  // kept, never read or written
  bool open_ = false;
  bool writing_ = false;
};
