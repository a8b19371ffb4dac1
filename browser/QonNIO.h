// The image file end of the thumbnail chain. Reading: opens a file through
// a QonNGIOR of its own, picks the decode size a wanted thumbnail size
// needs (so a large JPEG decodes at a reduced scale when that is still
// large enough) and then forwards the line-source reads to it. Writing:
// lines to an image file through a writer of the general format layer.
#pragma once

#include <cstdint>
#include <string>

#include "browser/QonNGIOR.h"
#include "codecs/formats/access/QonBProgress.h"

class QonBGIOW;
class QonBGIOWAccess;
class QonBMDevice;

// Writer options set by the write flags and the quality.
constexpr uint32_t kQonNWriteQualityOption = 0x73000005;
constexpr uint32_t kQonNWriteFlag0Option = 0x73000006;
constexpr uint32_t kQonNWriteFlag1Option = 0x7300000B;
// Reader option set at every open.
constexpr uint32_t kQonNOpenOption = 0x7300000D;

class QonNIO : public QonNGIOR {
public:
  QonNIO() = default;
  ~QonNIO() override;

  int32_t GetInfoSize() override;
  int16_t GetInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t Rewind() override;
  int64_t GetImageBytes() override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetStride() override;
  int16_t SeekLine(int32_t line) override;

  // 1 on success, 0 on failure (then closed, with no reader). A target of
  // -1 in either dimension skips the size search; size mode 2 takes the
  // smallest size above the target, 3 the largest below it, 4 the nearest.
  virtual int32_t OpenFile(const std::string& name, uint32_t depth, int32_t layer, QonBGIORAccess* readers,
                           QonBMDeviceAccess* devices, int32_t targetWidth, int32_t targetHeight, int32_t sizeMode);
  virtual int16_t OpenWrite(const std::string& name, QonBGIOWAccess* writers, QonBMDeviceAccess* devices);
  virtual int16_t SetQuality(int32_t quality) {
    quality_ = quality;
    return 0;
  }
  virtual int16_t SetWriteInfo(const plat::BitmapInfo* info, uint32_t size);
  virtual int16_t WriteLines(int32_t count, int32_t* written, const uint8_t* buffer);
  virtual int16_t CloseWrite();
  virtual int16_t SetWriteFlags(uint32_t flags) {
    writeFlags_ = flags;
    return 0;
  }

  int32_t CloseFile();
  int16_t SetOpenOptionFlag(uint32_t flag) {
    openOptionFlag_ = flag;
    return 0;
  }
  uint32_t GetOpenOptionFlag() const { return openOptionFlag_; }
  // The size to aim at for a wanted size: (-1, any) the image's own size,
  // (-2, any) the image fitted into 320 (the other side truncated), else
  // as given; (0, 0) without a reader or for an image of zero size.
  void GetTargetSize(int32_t targetWidth, int32_t targetHeight, int32_t* width, int32_t* height);
  // The best decode size of an opened reader for a target; (-1, -1) when
  // either target is -1. Mode 1: the target itself when both are nonzero.
  static void ChooseDecodeSize(QonNGIOR* reader, int32_t targetWidth, int32_t targetHeight, int32_t mode,
                               int32_t* width, int32_t* height);

  // A plain reader as upstream for the embedded thumbnail: its size in
  // bytes (0 or less for none, and then closed).
  int32_t OpenForThumbnail(const std::string& name, QonBGIORAccess* readers, QonBMDeviceAccess* devices);
  int32_t ReadThumbnailInto(uint8_t* buffer);
  int16_t OpenForSize(const std::string& name, QonBGIORAccess* readers, QonBMDeviceAccess* devices);
  int16_t CloseReader();
  int32_t GetImageWidth();
  int32_t GetImageHeight();

  bool IsOpened() const { return opened_; }
  // The decode size OpenFile chose (-1, -1 when it searched none).
  int32_t GetChosenWidth() const { return chosenWidth_; }
  int32_t GetChosenHeight() const { return chosenHeight_; }

private:
  void DropReader();
  static void SearchSizes(QonNGIOR* reader, int32_t targetWidth, int32_t targetHeight, int32_t mode, int32_t* cw,
                          int32_t* ch);

  QonBGIORAccess* readers_ = nullptr;
  QonBGIOWAccess* writers_ = nullptr;
  QonBMDeviceAccess* devices_ = nullptr;
  QonNGIOR* reader_ = nullptr;
  QonBProgress progress_;
  QonBGIOW* writer_ = nullptr;
  QonBMDevice* writeDevice_ = nullptr;
  bool writingBegun_ = false;
  bool opened_ = false;
  uint32_t writeFlags_ = 0;
  uint32_t openOptionFlag_ = 0;
  int32_t quality_ = -1;
  int32_t chosenWidth_ = -1;
  int32_t chosenHeight_ = -1;
};
