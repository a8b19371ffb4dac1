// The abstract image reader of the general image layer: one object per file
// being read, one subclass per format. It holds what every format shares
// (device, stream, path, counters, flags, the cached bitmap information)
// and gives default bodies; a format overrides what it needs.
//
// Statuses: 0, -1 failure, -2 out of memory, -3 bad argument or state,
// -6 not open, -7 null output buffer. Line order 1: top-down rows and a
// negative height; 2: bottom-up rows.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBDLL.h"
#include "codecs/formats/access/QonBProgress.h"
#include "codecs/formats/devices/QonBSplitPath.h"
#include "codecs/formats/devices/QonBTypedValue.h"
#include "platform/BitmapInfo.h"

// Declares the contract between the callers of an image reader and the formats behind it. A format
// supplies the pure virtual methods for sizes, bitmap information, rows and properties, and the
// default bodies here build everything else on them. Devices, streams, progress objects and memory
// handed in are borrowed, while the objects the reader makes for itself are deleted by it. Most
// setters only record a value, so device, stream and memory have to be set before Open, which acts
// on them.
class QonBMDevice;
class QonBMRead;

// Property codes shared by readers and writers.
constexpr uint32_t QON_PROP_EXTENSION = 0x73000001;
constexpr uint32_t QON_PROP_FILTER_TEXT = 0x73000003;
constexpr uint32_t QON_PROP_DEPTHS = 0x73000004;

// Bytes of one row of width pixels at bitCount bits as readers deliver it;
// 0 for a bit count the layer does not deliver.
int32_t QonBGIOBytesPerLine(int32_t width, int32_t bitCount);

class QonBGIOR : public QonBDLL {
public:
  QonBGIOR();
  ~QonBGIOR() override;
  // The object holds raw owning pointers, so a copy would delete them twice.
  QonBGIOR(const QonBGIOR&) = delete;
  QonBGIOR& operator=(const QonBGIOR&) = delete;

  virtual int16_t SetOutputSize(int32_t width, int32_t height) = 0;
  // The wrapper asks with index -1 and hands the size it gets straight to SetOutputSize, so that
  // answer must be one SetOutputSize accepts.
  virtual int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t index) = 0;
  // GetBitmapInfo allocates exactly this many bytes, so FillBitmapInfo must not write more. An
  // answer smaller than the header makes GetBitmapInfo return null.
  virtual int32_t GetBitmapInfoSize() = 0;
  virtual const plat::BitmapInfo* GetBitmapInfo();
  virtual int16_t FillBitmapInfo(plat::BitmapInfo* out) = 0;
  virtual uint8_t* ReadLinesFrom(int32_t first, int32_t count, int32_t* got, uint8_t* buffer);
  // Null means failure to the loops in ReadLinesFrom and SeekLine. They pass null for got and
  // buffer, so a format must cope with both and still return a pointer for a row it has read.
  virtual uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) = 0;
  // Must go back to the first row, since ReadLinesFrom and SeekLine count from there.
  virtual int16_t StartRead() = 0;
  virtual int32_t GetPropertyCount() = 0;
  virtual int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) = 0;
  virtual int16_t GetProperty(uint32_t code, QonBTypedValue* out) = 0;
  virtual int16_t SetProperty(uint32_t, const QonBTypedValue*) { return -1; }
  virtual int32_t GetThumbnailSize() { return 0; }
  virtual int16_t GetThumbnail(uint8_t*) { return -1; }
  virtual int16_t SetMatteColour(const uint32_t*) { return -1; }
  virtual int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size);
  virtual int16_t Close();
  virtual bool IsOpen() { return open_; }
  virtual int16_t Reserved23(uint32_t) { return 0; }
  // An override has to keep the line counter right too: the 24-bit reader subtracts GetCurrentLine
  // from the height to find how many rows are left.
  virtual int16_t BeginRead() {
    currentLine_ = 0;
    return 0;
  }
  virtual int16_t EndRead() { return 0; }
  virtual int32_t GetLineOrder() { return lineOrder_; }
  virtual int32_t GetImageCount() { return imageCount_; }
  virtual int32_t GetSizeCount() { return sizeCount_; }
  virtual int16_t SetPath(const QonBSplitPath* path);
  virtual int16_t GetPath(QonBSplitPath* out);
  // Only the pointer is stored; the caller keeps the block alive.
  virtual int16_t SetMemory(const uint8_t* data, int32_t size) {
    memoryData_ = data;
    memorySize_ = size;
    return 0;
  }
  virtual const uint8_t* GetMemory(int32_t* size) {
    if (size) *size = memorySize_;
    return memoryData_;
  }
  virtual int16_t SetDevice(QonBMDevice* device) {
    device_ = device;
    return 0;
  }
  virtual QonBMDevice* GetDevice() { return device_; }
  // Null is ignored, so progress_ keeps pointing at an object and Open and Close can call it
  // without a test.
  virtual int16_t SetProgress(QonBProgress* progress) {
    if (progress) progress_ = progress;
    return 0;
  }
  virtual QonBProgress* GetProgress() { return progress_; }
  // The caller keeps ownership: streamGiven_ stops Close from handing a stream back to the device.
  // Open with no path, no data and size 0 then reads from this stream.
  virtual int16_t SetStream(QonBMRead* stream) {
    stream_ = stream;
    streamGiven_ = stream != nullptr;
    return 0;
  }
  virtual QonBMRead* GetStream() { return stream_; }
  virtual bool GetOpenFlag() { return open_; }
  virtual bool GetLoadedFlag() { return loaded_; }
  virtual int16_t GetResolution(int32_t* x, int32_t* y);
  virtual int32_t GetCurrentLine() { return currentLine_; }
  virtual uint32_t GetLastStep() { return lastStep_; }
  // Anything but 2 becomes 1, so 0 and 7 both mean top-down.
  virtual int16_t SetLineOrder(int32_t order) {
    lineOrder_ = order == 2 ? 2 : 1;
    return 0;
  }
  virtual void SetImageCount(int32_t n) { imageCount_ = n; }
  virtual void SetSizeCount(int32_t n) { sizeCount_ = n; }
  // Changes the flag alone; nothing is opened or closed. The wrapper uses this to bring the
  // reader's state in line after closing it.
  virtual void SetOpenFlag(bool on) { open_ = on; }
  virtual void SetLoadedFlag(bool on) { loaded_ = on; }
  virtual void SetUseDevice(bool on) { useDevice_ = on; }
  virtual bool GetUseDevice() { return useDevice_; }
  virtual void SetResolution(int32_t x, int32_t y) {
    resolutionX_ = x;
    resolutionY_ = y;
  }
  virtual void SetCurrentLine(int32_t line) { currentLine_ = line; }
  virtual void SetReadingFlag(bool on) { reading_ = on; }
  virtual bool GetReadingFlag() { return reading_; }
  virtual int32_t GetHeight();
  virtual int32_t GetWidth();
  virtual int32_t GetBytesPerLine();
  virtual int32_t GetImageByteSize();
  virtual int16_t SeekLine(int32_t line);
  virtual int16_t LoadImage(int32_t index);
  // The index is ignored, because one image at most is loaded at a time.
  virtual bool IsImageLoaded(int32_t) { return open_ && loaded_; }
  virtual int16_t UnloadImage();
  virtual int16_t AttachTag(uint32_t value);
  virtual int16_t DetachTag();
  virtual bool HasTag() { return tagFlag_; }
  virtual int16_t SetTag(uint32_t value) {
    tagValue_ = value;
    return 0;
  }
  virtual uint32_t GetTag() { return tagValue_; }
  virtual int16_t Reserved68(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return -1; }
  virtual int32_t Reserved69(uint32_t, uint32_t, uint32_t) { return 0; }
  virtual int16_t Reserved70() { return 0; }
  virtual int16_t Reserved71() { return 0; }
  virtual int16_t Reserved72(uint32_t, uint32_t, uint32_t) { return -1; }
  virtual bool GetFlagB() { return flagB_; }
  virtual void SetFlagB(bool on) { flagB_ = on; }
  virtual void SetLastStep(uint32_t step) { lastStep_ = step; }

protected:
  QonBProgress* progress_;
  // Borrowed when it comes from SetDevice, otherwise the same object as fileDevice_ or
  // memoryDevice_, which the destructor deletes.
  QonBMDevice* device_ = nullptr;
  QonBMRead* stream_ = nullptr;
  // The stream made by the device, equal to stream_ while in use. It must go back through the
  // device's DeleteRead and not be deleted directly.
  QonBMRead* ownStream_ = nullptr;
  QonBSplitPath* path_ = nullptr;
  const uint8_t* memoryData_ = nullptr;
  int32_t memorySize_ = 0;
  // Upper bound for LoadImage: with 1, index 0 is the sole valid one.
  int32_t imageCount_ = 1;
  int32_t sizeCount_ = 1;
  bool open_ = false;
  bool loaded_ = false;
  bool reading_ = false;
  bool flagB_ = false;
  QonBMDevice* fileDevice_ = nullptr;
  QonBMDevice* memoryDevice_ = nullptr;
  QonBProgress* ownProgress_;
  bool tagFlag_ = false;
  uint32_t tagValue_ = 0;
  // When off, Open touches neither device nor stream and only starts the progress.
  bool useDevice_ = true;
  int32_t lineOrder_ = 1;
  int32_t resolutionX_ = 0;
  int32_t resolutionY_ = 0;
  int32_t currentLine_ = 0;
  // Allocated with calloc, so release it with std::free.
  uint8_t* cachedInfo_ = nullptr;
  bool streamGiven_ = false;
  uint32_t lastStep_ = 0;
};
