// The image line source of the browser's thumbnails: an image delivered top
// to bottom, a number of lines at a time, in Windows byte order (blue,
// green, red and a fourth byte for 32 bits), described by a bitmap info
// block and its bytes per line.
//
// QonNGIOR is the protocol and its base implementation: it wraps one reader
// of the general image layer (QonBGIOR24) and forwards to it, and adds the
// opening of scrambled image files ("$qons1") with a key text, restored into
// memory, and a layer selection that clears one reader option bit.
//
// A scrambled file is restored whole into memory only when its plain size
// fits both the scrambled file's own size and 1 GiB; anything else is
// refused with 0xFFFF before anything is allocated.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "codecs/formats/access/QonBGIORDerive.h"

class QonBGIORAccess;
class QonBMDeviceAccess;

// The general failure of the line sources.
constexpr int16_t kQonNFail = int16_t(0xFFFF);
// Reader option whose bit 2 SelectLayer clears.
constexpr uint32_t kQonNLayerOption = 0x73000009;
// The largest plain image restored from a scrambled file.
constexpr int64_t kQonNMaxScrambledPlainSize = int64_t(1) << 30;

class QonNGIOR {
public:
  QonNGIOR();
  virtual ~QonNGIOR();
  QonNGIOR(const QonNGIOR&) = delete;
  QonNGIOR& operator=(const QonNGIOR&) = delete;

  virtual int16_t Open(const std::string& name, QonBMDeviceAccess* devices, QonBGIORAccess* readers,
                       QonBProgress* progress);
  virtual int16_t OpenPath(const QonBSplitPath* path, QonBMDeviceAccess* devices, QonBGIORAccess* readers,
                           QonBProgress* progress);
  virtual int16_t Close();
  virtual int16_t SetDecodeSize(int32_t width, int32_t height);
  virtual int16_t GetSizeAt(int32_t* width, int32_t* height, int32_t index);
  virtual int32_t GetInfoSize();
  virtual const plat::BitmapInfo* GetInfoPointer();
  virtual int16_t GetInfo(plat::BitmapInfo* out);
  virtual uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer);
  virtual int16_t Rewind();
  virtual int32_t GetPropertyCount();
  virtual int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out);
  virtual int16_t GetOption(uint32_t id, QonBTypedValue* out);
  virtual int16_t SetOption(uint32_t id, const QonBTypedValue* value);
  virtual int32_t GetThumbnailSize();
  virtual int16_t ReadThumbnail(uint8_t* out);
  virtual int16_t SetMatteColour(const uint32_t* colour);
  virtual bool IsReaderOpen();
  virtual int16_t ReaderReserved(uint32_t value);
  // Bytes of the whole image (bytes per line x height), 64-bit and never
  // negative.
  virtual int64_t GetImageBytes();
  virtual int16_t SelectLayer(int32_t index);
  virtual bool HasLayer(int32_t index);
  virtual int16_t UnloadLayer();
  virtual int32_t GetLineOrder();
  virtual int32_t GetLayerCount();
  virtual int32_t GetSizeCount();
  virtual int16_t GetResolution(int32_t* x, int32_t* y);
  virtual int32_t GetCurrentLine();
  virtual int32_t GetHeight();
  virtual int32_t GetWidth();
  virtual int32_t GetStride();
  virtual int16_t BeginRead();
  virtual int16_t EndRead();
  virtual int16_t SeekLine(int32_t line);
  virtual int16_t Prepare() { return 0; }
  virtual int16_t Release() { return 0; }
  virtual bool IsOpen() { return true; }
  virtual int16_t SetDepth(uint32_t bits);
  virtual uint32_t GetDepth();
  // Writes an empty text (when given a buffer) and answers 0xFFFF: a plain
  // reader, not a chain node.
  virtual int16_t GetClassName(char* out);

  QonNGIOR* GetUpstream() const { return upstream_; }
  int16_t SetUpstream(QonNGIOR* upstream) {
    upstream_ = upstream;
    return 0;
  }
  void SetKeyText(const std::string& key) { keyText_ = key; }
  const std::string& GetKeyText() const { return keyText_; }
  void SetClearOptionBit(bool on) { clearOptionBit_ = on; }
  bool GetClearOptionBit() const { return clearOptionBit_; }
  // The restored bytes handed to the inner reader (empty when none).
  const QonZBuffer<uint8_t>& GetFileImage() const { return fileImage_; }
  QonBGIOR24* GetInnerReader() const { return inner_; }
  // The format code the last scrambled open handed to the inner reader.
  int32_t GetLastFormatCode() const { return lastFormat_; }

private:
  int16_t OpenScrambled(const std::string& name, const std::string& innerName, QonBGIORAccess* readers);

  QonBGIOR24* inner_;
  QonNGIOR* upstream_ = nullptr;
  bool clearOptionBit_ = true;
  std::string keyText_;
  QonZBuffer<uint8_t> fileImage_;
  int32_t lastFormat_ = -1;
};

// Restores the plain bytes of a scrambled file with the key text into
// out. 0, or 0xFFFF for a file that does not open, a wrong key, a damaged
// container, or a plain size beyond the file's own size or 1 GiB (refused
// before anything is allocated).
int16_t QonNRestoreScrambledFile(const std::string& path, const std::string& keyText, QonZBuffer<uint8_t>* out);
