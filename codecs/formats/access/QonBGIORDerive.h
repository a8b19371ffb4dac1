// The reader wrapper through which thumbnails and the browser read any
// image file of the general layer without knowing its format, and its
// 24-bit form.
//
// QonBGIORDerive opens a path (through the device and reader choosers), a
// memory block or a byte storage, holds the reader of the file as its
// inner reader and forwards the reader operations to it, loading image 0
// and fixing the output size on demand. Exceptions of the inner reader
// become -14 (or 0 where no status is answered).
//
// QonBGIOR24 delivers every picture as 24-bit (or 32-bit) rows: palettes
// looked up, CMYK (32 bits, compression 4) made RGB, a transparent palette
// index made alpha 0.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/access/QonBGIOR.h"

class QonBGIORAccess;
class QonBMDeviceAccess;
class QonZStorage;

// Reader properties of the transparent palette index.
constexpr uint32_t QON_PROP_TRANSPARENT = 0x7300000e;
constexpr uint32_t QON_PROP_TRANSPARENT_INDEX = 0x7300000f;

class QonBGIORDerive {
public:
  QonBGIORDerive() = default;
  virtual ~QonBGIORDerive();
  QonBGIORDerive(const QonBGIORDerive&) = delete;
  QonBGIORDerive& operator=(const QonBGIORDerive&) = delete;

  virtual int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size);
  virtual int16_t OpenStorage(QonZStorage* storage, int32_t builtinIndex, QonBGIORAccess* chooser);
  virtual int16_t OpenPathText(const char* path, QonBMDeviceAccess* devices, QonBGIORAccess* readers,
                               QonBProgress* progress);
  virtual int16_t OpenPath(const QonBSplitPath* path, QonBMDeviceAccess* devices, QonBGIORAccess* readers,
                           QonBProgress* progress);
  virtual int16_t OpenMemory(const uint8_t* data, int32_t size, int32_t builtinIndex, QonBGIORAccess* chooser);
  virtual int16_t Close();
  virtual int16_t SetOutputSize(int32_t width, int32_t height);
  virtual int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t index);
  virtual int32_t GetBitmapInfoSize();
  virtual const plat::BitmapInfo* GetBitmapInfo();
  virtual int16_t FillBitmapInfo(plat::BitmapInfo* out);
  virtual uint8_t* ReadLinesFrom(int32_t first, int32_t count, int32_t* got, uint8_t* buffer);
  virtual uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer);
  virtual int16_t StartRead();
  virtual int32_t GetPropertyCount();
  virtual int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out);
  virtual int16_t GetProperty(uint32_t code, QonBTypedValue* out);
  virtual int16_t SetProperty(uint32_t code, const QonBTypedValue* value);
  virtual int32_t GetThumbnailSize();
  virtual int16_t GetThumbnail(uint8_t* out);
  virtual int16_t SetMatteColour(const uint32_t* colour);
  virtual bool IsOpen();
  virtual int16_t Reserved23(uint32_t value);
  virtual int32_t GetImageByteSize();
  virtual int16_t LoadImage(int32_t index);
  virtual bool IsImageLoaded(int32_t index);
  virtual int16_t UnloadImage();
  virtual int32_t GetLineOrder();
  virtual int32_t GetImageCount();
  virtual int32_t GetSizeCount();
  virtual int16_t GetResolution(int32_t* x, int32_t* y);
  virtual int32_t GetCurrentLine();
  virtual int32_t GetHeight();
  virtual int32_t GetWidth();
  virtual int32_t GetBytesPerLine();
  virtual int16_t BeginRead();
  virtual int16_t EndRead();
  virtual int16_t SetPath(const QonBSplitPath* path);
  virtual int16_t GetPath(QonBSplitPath* out);
  virtual int16_t SetMemory(const uint8_t* data, int32_t size);
  virtual const uint8_t* GetMemory(int32_t* size);
  virtual int16_t SetDevice(QonBMDevice* device);
  virtual QonBMDevice* GetDevice();
  virtual int16_t SetProgress(QonBProgress* progress);
  virtual QonBProgress* GetProgress();
  virtual int16_t SetStream(QonBMRead* stream);
  virtual QonBMRead* GetStream();
  virtual bool GetOpenFlag() { return open_; }
  virtual bool IsLoaded();
  virtual int16_t SetLineOrder(int32_t order);
  virtual void SetImageCount(int32_t n);
  virtual void SetSizeCount(int32_t n);
  virtual void SetOpenFlag(bool on) { open_ = on; }
  virtual void SetLoaded(bool on);
  virtual void SetUseDevice(bool on);
  virtual bool GetUseDevice();
  virtual void SetResolution(int32_t x, int32_t y);
  virtual void SetCurrentLine(int32_t line);
  virtual void SetReadingFlag(bool on);
  virtual bool GetReadingFlag();
  virtual uint32_t GetLastStep();
  virtual int16_t SeekLine(int32_t line);
  virtual int16_t AttachTag(uint32_t value);
  virtual int16_t DetachTag();
  virtual bool HasTag();
  virtual int16_t SetInner(QonBGIOR* reader) {
    inner_ = reader;
    return 0;
  }
  virtual QonBGIOR* GetInner() { return inner_; }
  virtual int32_t DeriveReserved67() { return 1; }
  virtual int16_t DeriveClearOut68(uint8_t* out) {
    if (out) *out = 0;
    return 0;
  }

  // The last step code of the last inner reader given back.
  uint32_t GetStoredLastStep() const { return lastStep_; }

protected:
  int16_t EnsureImageLoaded();
  int16_t EnsureReady();
  // Gives the inner reader and the device back to their choosers.
  void HandBack();
  void DropOwn();

  QonBMDeviceAccess* deviceChooser_ = nullptr;
  QonBGIORAccess* readerChooser_ = nullptr;
  QonBMDevice* device_ = nullptr;
  QonBGIOR* inner_ = nullptr;
  bool sizeChosen_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bytesPerLine_ = 0;
  bool open_ = false;
  QonBMRead* ownStream_ = nullptr;
  QonBGIOR* ownReader_ = nullptr;
  uint32_t lastStep_ = 0;
};

class QonBGIOR24 : public QonBGIORDerive {
public:
  QonBGIOR24() = default;
  ~QonBGIOR24() override;

  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int32_t GetBitmapInfoSize() override;
  const plat::BitmapInfo* GetBitmapInfo() override;
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int32_t GetImageByteSize() override;
  int32_t GetBytesPerLine() override;
  int16_t BeginRead() override;
  // 24 or 32, optionally with bit 15 (a 32-bit header without masks);
  // anything else -3.
  virtual int16_t SetOutputDepth(uint32_t depth);
  virtual uint32_t GetOutputDepth() { return depth_; }
  // The picture's origin pair of the inner reader (0, 0 for formats that
  // keep none); null out-pointers are skipped. -6 without an inner reader.
  virtual int16_t GetPair(int32_t* first, int32_t* second);
  // Ends the access of the current picture once its layer information has
  // been read or its lines have been read: line reading ends and the image
  // is unloaded (the size choice dropped), so the next query loads it
  // afresh. 0 also when nothing was loaded; -6 without an inner reader.
  virtual int16_t FinishAccess();

private:
  int16_t Prepare24();
  bool SourceIsCmyk() const;

  QonZDIB dib_;  // wrapped around the source header, one row at a time
  uint8_t* sourceInfo_ = nullptr;
  int32_t sourceInfoSize_ = 0;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t sourceBits_ = 0;
  uint32_t transparent_ = 0;
  uint32_t transparentIndex_ = 0;
  uint32_t depth_ = 24;
  void* outInfo_ = nullptr;
  uint8_t* lineBuffer_ = nullptr;
  int64_t lineBufferBytes_ = 0;
  int32_t outBytesPerLine_ = 0;
  bool sameFormat_ = false;
  bool prepared_ = false;
};
