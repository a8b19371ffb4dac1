// The abstract image writer of the general image layer: one object per file
// being written, one subclass per format. It mirrors the reader: the same
// device, stream, path, memory, progress and use-device rules, with write
// streams. Pictures are declared top-down (negative height).
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBDLL.h"
#include "codecs/formats/access/QonBProgress.h"
#include "codecs/formats/devices/QonBSplitPath.h"
#include "codecs/formats/devices/QonBTypedValue.h"
#include "platform/BitmapInfo.h"

// Sets out what callers, format subclasses and the shared opening code of a writer expect of each
// other. A subclass must supply the property queries, WriteLines and SetBitmapInfo, and overrides
// GetBitmapInfoSize and FillBitmapInfo if width and height are to be answered. Paths are copied,
// while a memory block, device, stream or progress passed in is held as a bare pointer that the
// caller keeps alive. Optional calls answer a fixed default until overridden.
class QonBMDevice;
class QonBMWrite;

class QonBGIOW : public QonBDLL {
public:
  QonBGIOW();
  ~QonBGIOW() override;
  // The destructor deletes raw pointers, so a copy would delete them a second time.
  QonBGIOW(const QonBGIOW&) = delete;
  QonBGIOW& operator=(const QonBGIOW&) = delete;

  // True for a top-down header within the maximum width, height and pixels.
  virtual bool CheckBitmapInfo(const plat::BitmapInfoHeader* header);
  virtual int32_t GetPropertyCount() = 0;
  virtual int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) = 0;
  // The writer choosers ask this for QON_PROP_EXTENSION; a format can match a path's extension
  // only if it answers 0 with non-null data.
  virtual int16_t GetProperty(uint32_t code, QonBTypedValue* out) = 0;
  virtual int16_t WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) = 0;
  virtual int16_t SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) = 0;
  virtual int16_t SetImageCount(int32_t n) {
    imageCount_ = n;
    return 0;
  }
  virtual int32_t GetImageCount() { return imageCount_; }
  virtual int16_t ReservedW13(uint32_t) { return 0; }
  virtual int16_t BeginImage(int32_t) { return 0; }
  virtual int16_t ReservedW15(uint32_t, uint32_t, uint32_t) { return -1; }
  virtual int16_t SetProperty(uint32_t, const QonBTypedValue*) { return -1; }
  virtual int16_t Option17(int32_t) { return -1; }
  virtual void Option18(uint32_t*) {}
  virtual int16_t EndImage() { return 0; }
  virtual int16_t SetOptionByIndex(int32_t, const QonBTypedValue*) { return -1; }
  virtual int16_t SetOption(uint32_t, const QonBTypedValue*) { return -1; }
  // With this default GetBitmapInfo returns null, and width, height and bytes per line come out as
  // 0.
  virtual int32_t GetBitmapInfoSize() { return 0; }
  virtual const plat::BitmapInfo* GetBitmapInfo();
  // An override answers 0 for success and must stay within GetBitmapInfoSize bytes; GetBitmapInfo
  // passes a zeroed buffer of that size.
  virtual int16_t FillBitmapInfo(plat::BitmapInfo*) { return -1; }
  virtual int16_t ReservedW25(uint32_t) { return 0; }
  virtual int16_t OpenOnStream(QonBMWrite* stream);
  virtual int16_t Create(const QonBSplitPath* path, const uint8_t* data, int32_t size);
  virtual int16_t OpenExisting(const QonBSplitPath* path, const uint8_t* data, int32_t size);
  virtual int16_t Close();
  // Either flag is enough: after SetOpenFlag(true), a SetOpenFlagA(false) still leaves this true.
  virtual bool IsOpen() { return openA_ || openB_; }
  virtual int16_t SetPath(const QonBSplitPath* path);
  virtual int16_t GetPath(QonBSplitPath* out);
  virtual int16_t SetMemory(uint8_t* data, int32_t size) {
    memoryData_ = data;
    memorySize_ = size;
    return 0;
  }
  virtual uint8_t* GetMemory(int32_t* size) {
    if (size) *size = memorySize_;
    return memoryData_;
  }
  // The device must outlive a stream it created and must not be changed while that stream is held,
  // as Close and the destructor hand the stream back through device_.
  virtual int16_t SetDevice(QonBMDevice* device) {
    device_ = device;
    return 0;
  }
  virtual QonBMDevice* GetDevice() { return device_; }
  // Null is ignored, so progress_ keeps an object on which Begin and End can be called. A given
  // object is not deleted here and must live past Close.
  virtual int16_t SetProgress(QonBProgress* progress) {
    if (progress) progress_ = progress;
    return 0;
  }
  virtual QonBProgress* GetProgress() { return progress_; }
  virtual int16_t BeginWrite() { return 0; }
  virtual int16_t EndWrite() { return 0; }
  virtual void SetFlagM(bool on) { flagM_ = on; }
  virtual bool GetFlagM() { return flagM_; }
  virtual void SetValueM(uint32_t v) { valueM_ = v; }
  virtual uint32_t GetValueM() { return valueM_; }
  virtual void SetOpenFlagA(bool on) { openA_ = on; }
  virtual bool GetOpenFlagA() { return openA_; }
  virtual void SetOpenFlag(bool on) { openA_ = openB_ = on; }
  virtual bool GetOpenFlagB() { return openB_; }
  virtual void SetFlagK(bool on) { flagK_ = on; }
  virtual bool GetFlagK() { return flagK_; }
  virtual void SetFlagsKL(bool on) { flagK_ = flagL_ = on; }
  virtual bool GetFlagL() { return flagL_; }
  virtual void SetUseDevice(bool on) { useDevice_ = on; }
  virtual bool GetUseDevice() { return useDevice_; }
  virtual QonBMWrite* GetStream() { return stream_; }
  // A non-null stream counts as given, so Close and the destructor do not delete it. The stream
  // held before is merely replaced, so call Close first.
  virtual int16_t SetStream(QonBMWrite* stream) {
    stream_ = stream;
    streamGiven_ = stream != nullptr;
    return 0;
  }
  virtual int16_t ReservedW57(uint32_t) { return 0; }
  virtual int16_t ReservedW58(uint32_t) { return -1; }
  virtual int16_t ReservedW59(uint32_t) { return -1; }
  virtual int32_t GetHeight();
  virtual int32_t GetWidth();
  virtual int32_t GetBytesPerLine();
  virtual int16_t ReservedW63(uint32_t) { return -1; }
  virtual int32_t ReservedW64() { return 1; }
  virtual int16_t ReservedW65(uint32_t, uint32_t, uint32_t) { return -1; }
  virtual int16_t ReservedW66(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return -1; }
  virtual int16_t ReservedW67() { return 0; }
  virtual int16_t ReservedW68() { return 0; }
  virtual int16_t ReservedW69(uint32_t, uint32_t, uint32_t) { return -1; }
  virtual int16_t ReservedW70(uint32_t, uint32_t, uint32_t) { return -1; }

protected:
  int16_t OpenCommon(const QonBSplitPath* path, const uint8_t* data, int32_t size, bool existing);

  QonBProgress* progress_;
  // Set by SetDevice or picked by OpenCommon. Close does not clear it, so the next opening uses
  // the same one.
  QonBMDevice* device_ = nullptr;
  QonBMWrite* stream_ = nullptr;
  QonBSplitPath* path_ = nullptr;
  uint8_t* memoryData_ = nullptr;
  int32_t memorySize_ = 0;
  // This and memoryDevice_ are owned and deleted by the destructor; device_ may point at either of
  // them or at a caller's device.
  QonBMDevice* fileDevice_ = nullptr;
  QonBMDevice* memoryDevice_ = nullptr;
  QonBProgress* ownProgress_;
  int32_t imageCount_ = 1;
  uint32_t valueM_ = 0;
  bool openA_ = false;
  bool openB_ = false;
  bool flagK_ = false;
  bool flagL_ = false;
  bool flagM_ = false;
  bool useDevice_ = true;
  // Comes from calloc, so it is released with free and not delete.
  uint8_t* cachedInfo_ = nullptr;
  bool streamGiven_ = false;
  int32_t maxWidth_ = 32767;
  int32_t maxHeight_ = 32767;
  // Equals the product of the default sides, 1073676289, so it refuses nothing more until a side
  // limit is raised or this value is lowered.
  uint64_t maxPixels_ = 32767ull * 32767ull;
};
