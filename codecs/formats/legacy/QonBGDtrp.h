// The TRP decoder of the codec layer (format id 25, "trp"): one 24-bit
// run-length picture (kind 'A') or several layers (kinds 'F' and 'G'),
// each layer a DIB or a run-length 24-bit picture after a 60-byte layer
// header. Image i of the codec interface is layer i. Property 19 answers
// a layer's header, property 20 its position. The stream is not owned.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/formats/codec/QonBGCodecBase.h"
#include "codecs/formats/legacy/QonBGLegacyRows.h"

constexpr uint32_t QON_BG_PROP_TRP_LAYER_HEADER = 19;
constexpr uint32_t QON_BG_PROP_TRP_LAYER_POSITION = 20;

// The 60-byte layer header: values 1 to 3, 32 bytes kept as they stand,
// values 4 to 7; little-endian in the file and in property 19.
class QonBGLayerHeader {
public:
  static constexpr int32_t kBytes = 60;

  void Reset();
  // Reads the stored bytes; in kind 'F' files values 4 to 6 are folded
  // into the small codes that kind uses.
  void Parse(const uint8_t* bytes, bool kindF);
  void Store(uint8_t* bytes) const;

  int32_t value[8] = {};  // value[1] .. value[7]; value[0] unused
  uint8_t text[32] = {};
};

class QonBGDtrp : public QonBGDecodeBase {
public:
  explicit QonBGDtrp(QonBGFioBase* stream);
  ~QonBGDtrp() override;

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
  int32_t DoOpen() override;
  void DoClose() override;
  int32_t ResetDecode() override;
  int32_t GetImageCount() override { return open_ ? imageCount_ : QON_BG_NOT_OPEN; }
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;

private:
  struct QonBGTrpLayer {
    int32_t width = 0, height = 0, bits = 0;
    int32_t paletteEntries = 0;
    int64_t position = 0;  // of the layer header
    int64_t dataSize = 0;
    QonBGLayerHeader header;
    bool headerRead = false;
    int32_t x = 0, y = 0;
  };

  bool ValidImage(int32_t image) const { return image >= 0 && image < static_cast<int32_t>(layers_.size()); }
  bool IsRunLength(const QonBGTrpLayer& layer) const { return layer.bits == 24 && runLength_; }
  int64_t RunLengthStart(const QonBGTrpLayer& layer) const { return layer.position + 60 + (kind_ == 'G' ? 40 : 0); }
  int64_t PixelRowsStart(const QonBGTrpLayer& layer) const;
  void SetLayerType(QonBGTrpLayer* layer, int32_t type);
  int32_t ReadLayerHeaders();
  bool GetLayerDataSize(int32_t j);
  bool SeekTo(int64_t position);
  bool DecodeRunLengths(int32_t width, int32_t height);

  QonBGFioBase* stream_;
  QonBGZeroedBytes picture_;
  bool runLength_ = false;
  char kind_ = 0;
  int32_t width_ = 0, rowBytes_ = 0, height_ = 0, bits_ = 0;
  int32_t currentImage_ = 0;
  int64_t dataStart_ = 0;
  std::vector<QonBGTrpLayer> layers_;
};
