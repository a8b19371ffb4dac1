// The Photoshop document reader (8 bits per channel): page 0 is the merged
// image, pages 1..n the layers in file order; indexed documents give 8-bit
// palette rows, every other accepted mode 32-bit blue, green, red, alpha
// rows. Sizes read from the file are checked against the file before use.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "codecs/formats/access/QonBGIOR.h"

struct PsdChannelEntry {
  int16_t id = 0;
  uint16_t compression = 0;
  uint32_t rowCountOffset = 0;
  uint64_t dataOffset = 0;  // for layer channels first the data length
};

// One row of a channel: its file offset and its byte length.
using PsdRowIndex = std::pair<uint64_t, uint32_t>;

struct PsdLayerRecord {
  std::vector<PsdChannelEntry> channels;
  int32_t left = 0, top = 0, width = 0, height = 0;
  uint8_t blend[12] = {};
  char name[256] = {};
};

class QonBGIOR_PSD : public QonBGIOR {
public:
  QonBGIOR_PSD();
  ~QonBGIOR_PSD() override;

  void SetVariant(int32_t variant) { variant_ = variant; }

  uint32_t GetVersion() override { return 0x301; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t level) override;
  int32_t GetBitmapInfoSize() override { return static_cast<int32_t>(info_.size()); }
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override {
    SetCurrentLine(0);
    return 0;
  }
  int32_t GetPropertyCount() override { return 3; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t SetMatteColour(const uint32_t* colour) override;
  int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int32_t GetImageCount() override { return static_cast<int32_t>(layers_.size()); }
  int16_t GetResolution(int32_t* x, int32_t* y) override;
  int32_t GetHeight() override { return pageHeight_; }
  int32_t GetWidth() override { return pageWidth_; }
  int32_t GetBytesPerLine() override { return lineBytes_; }
  int16_t LoadImage(int32_t index) override;
  int16_t UnloadImage() override;
  // The JPEG thumbnail of resource 1033 as a 24-bit DIB (40-byte header and
  // rows), read at the first call; 0 when the document has none usable.
  int32_t GetThumbnailSize() override;
  int16_t GetThumbnail(uint8_t* out) override;
  // Reads and decodes the thumbnail: 0, or -1 when there is none.
  int16_t ReadThumbnail();

  int32_t GetColourMode() const { return mode_; }

private:
  uint8_t ReadByte();
  uint16_t Read16();
  uint32_t Read32();
  void ReadExact(uint8_t* out, int64_t n);
  void SeekAbsolute(int64_t position);
  // An absolute seek to the position plus n.
  void SkipBytes(int64_t n);
  // The document's sections in file order (each throws as ReadExact does).
  void ParseDocument();
  void ReadFileHeader();
  void ReadColourModeData();
  void ReadImageResources();
  void ReadLayerAndMaskInfo();
  void ReadLayerInfo();
  void ReadLayerRecord(PsdLayerRecord& l);
  void ReadImageDataInfo();
  void BuildRowIndex();
  void DecodeLine(int32_t row, uint8_t* out);
  void ReadChannelRow(size_t channel, int32_t row, uint8_t* out, int32_t width);
  void ReadRleRow(size_t channel, int32_t row, uint8_t* out, int32_t width);

  int32_t variant_ = 0;
  int64_t position_ = 0;
  int64_t fileSize_ = 0;
  int32_t signatureOffset_ = 0;
  uint16_t channelsInFile_ = 0;
  uint32_t rows_ = 0, columns_ = 0;
  uint16_t depth_ = 0;
  int32_t mode_ = 0;
  std::vector<PsdLayerRecord> layers_;
  std::vector<std::vector<PsdRowIndex>> rowIndex_;
  uint8_t palette_[256][4] = {};
  uint8_t matte_[4] = {};
  bool matteSet_ = false;
  bool matteActive_ = false;
  std::vector<uint8_t> info_;
  std::vector<uint8_t> lineBuffer_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> packed_;
  int32_t pageWidth_ = 0, pageHeight_ = 0, lineBytes_ = 0, page_ = -1, bits_ = 0;
  bool emptyPage_ = false;
  int32_t dpiX_ = 96, dpiY_ = 96;
  bool parsed_ = false;
  int64_t thumbnailOffset_ = 0;  // after the format field; 0 without one
  int64_t thumbnailEnd_ = 0;     // end of the resource's data
  std::vector<uint8_t> thumbnail_;  // header and pixels
};
