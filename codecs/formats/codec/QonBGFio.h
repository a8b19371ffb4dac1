// The byte streams of the codec layer: the interface every decoder and
// encoder reads and writes through, a file stream, a memory stream, a
// stream over a read-only mapped file, the mapped stream the decoder front
// end opens by path, and adapters over the device streams. Also the small
// helpers several codecs share: bitmap-header arithmetic, the palette
// container, the DCX page table and resolution conversion.
//
// Seek origins of this layer: 0 from the start, 1 from the current
// position, 2 from the end. Positions are 32-bit: a file of 2 GiB or more
// cannot be mapped, and a file stream refuses to move past 2^31 - 1.
#pragma once

#include <cstdint>
#include <string>

#include "platform/BitmapInfo.h"
#include "platform/File.h"
#include "platform/MappedFile.h"

class QonBMRead;
class QonBMWrite;

constexpr int32_t QON_BG_SEEK_START = 0;
constexpr int32_t QON_BG_SEEK_CURRENT = 1;
constexpr int32_t QON_BG_SEEK_END = 2;

class QonBGFioBase {
public:
  QonBGFioBase() = default;
  virtual ~QonBGFioBase() = default;
  QonBGFioBase(const QonBGFioBase&) = delete;
  QonBGFioBase& operator=(const QonBGFioBase&) = delete;

  // Bytes delivered. With a buffer they are copied into it; without one the
  // stream hands out storage of its own through *data.
  virtual int32_t Read(uint8_t* buffer, int32_t count, const uint8_t** data) = 0;
  virtual int32_t Write(const uint8_t* buffer, int32_t count) = 0;
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
  virtual int32_t GetSize() = 0;
  // True when all the stream's bytes are in memory.
  virtual bool IsMemory() { return false; }
  virtual int32_t Tell() = 0;
};

// A stream over a file. Create writes a temporary file beside the target;
// Close renames it over the target when every write succeeded, so a failed
// save leaves the old file as it was. A created file that is destroyed
// without Close is removed.
class QonBGFio : public QonBGFioBase {
public:
  QonBGFio() = default;
  ~QonBGFio() override;

  // Opens an existing file for reading; 0 or -1.
  int32_t OpenRead(const char* path);
  // Starts a new version of the file for reading and writing; 0 or -1.
  int32_t Create(const char* path);
  // 0; -1 when a created file could not be put in place.
  int32_t Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // The internal block of a read without a buffer lives until the next
  // such read or the stream's end.
  int32_t Read(uint8_t* buffer, int32_t count, const uint8_t** data) override;
  int32_t Write(const uint8_t* buffer, int32_t count) override;
  // Origin 0 from the start, 2 from the end, any other from the current
  // position; -1 for a target below 0 or beyond 2^31 - 1.
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override;
  int32_t Tell() override { return static_cast<int32_t>(position_); }

private:
  void Discard();
  plat::File file_;
  std::string target_;
  std::string temp_;  // empty unless created
  int64_t position_ = 0;
  bool failed_ = false;
  uint8_t* block_ = nullptr;
};

// A stream over a memory block (not owned). A read-only block takes no
// writes.
class QonBGFioMem : public QonBGFioBase {
public:
  QonBGFioMem() = default;
  QonBGFioMem(const uint8_t* data, int32_t size) { SetData(data, size); }
  QonBGFioMem(uint8_t* data, int32_t size) { SetWritableData(data, size); }

  void SetData(const uint8_t* data, int32_t size);
  void SetWritableData(uint8_t* data, int32_t size);

  int32_t Read(uint8_t* buffer, int32_t count, const uint8_t** data) override;
  int32_t Write(const uint8_t* buffer, int32_t count) override;
  // A target below the size is taken (0); any other, a negative one
  // included, puts the position at the size and answers -1.
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override { return size_; }
  bool IsMemory() override { return true; }
  int32_t Tell() override { return position_; }

protected:
  const uint8_t* data_ = nullptr;
  uint8_t* writable_ = nullptr;
  int32_t size_ = 0;
  int32_t position_ = 0;
};

// A memory stream over a read-only mapping of a whole file.
class QonBGFioMemMap1 : public QonBGFioMem {
public:
  ~QonBGFioMemMap1() override;
  // 0, or -1 when the file cannot be opened or mapped (an empty file
  // cannot) or holds 2 GiB or more.
  int32_t OpenMapped(const char* path);
  void CloseMapped();
  bool IsMapped() const { return mapped_; }

private:
  plat::File file_;
  plat::MappedView view_;
  bool mapped_ = false;
  bool mappingMade_ = false;
};

// The stream the decoder front end opens by path: holds one mapped stream.
class QonBGFioMemMap : public QonBGFioBase {
public:
  ~QonBGFioMemMap() override;
  int32_t OpenFile(const char* path);
  int32_t CloseFile();
  bool IsFileOpen() const;
  // The held mapped stream, or null.
  QonBGFioMemMap1* GetMapped() { return held_; }

  int32_t Read(uint8_t* buffer, int32_t count, const uint8_t** data) override;
  int32_t Write(const uint8_t* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override;
  int32_t Tell() override;

private:
  QonBGFioMemMap1* held_ = nullptr;
};

// A codec stream over a device read stream (not owned, not opened or
// closed here). A failed seek answers 1015.
class QonBReadBGFio : public QonBGFioBase {
public:
  explicit QonBReadBGFio(QonBMRead* stream) : stream_(stream) {}
  int32_t Read(uint8_t* buffer, int32_t count, const uint8_t** data) override;
  int32_t Write(const uint8_t*, int32_t) override { return 0; }
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override;
  int32_t Tell() override;

private:
  QonBMRead* stream_;
};

// A codec stream over a device write stream (not owned).
class QonBWriteBGFio : public QonBGFioBase {
public:
  explicit QonBWriteBGFio(QonBMWrite* stream) : stream_(stream) {}
  int32_t Read(uint8_t* buffer, int32_t count, const uint8_t** data) override;
  int32_t Write(const uint8_t* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override;
  int32_t Tell() override;

private:
  QonBMWrite* stream_;
};

// The device layer's seek origin for an origin of this layer (0, 1, 2 to
// 2, 0, 1; any other to 2).
int32_t QonBGDeviceSeekOrigin(int32_t origin);

// Bitmap-header arithmetic.
void InitBitmapHeader(plat::BitmapInfoHeader* header, int32_t width, int32_t height, int32_t bits);
int32_t GetBitmapHeaderHeight(const plat::BitmapInfoHeader* header);
int64_t GetBitmapHeaderRowBytes(const plat::BitmapInfoHeader* header);
int64_t GetBitmapHeaderImageBytes(const plat::BitmapInfoHeader* header);
int32_t GetBitmapInfoBytes(int32_t bits, int32_t colours);
void SetDefaultBitMasks(uint32_t* masks, int32_t bits);

// A palette of 4-byte entries (blue, green, red, reserved).
class QonBGPalette {
public:
  QonBGPalette() = default;
  ~QonBGPalette();
  QonBGPalette(const QonBGPalette&) = delete;
  QonBGPalette& operator=(const QonBGPalette&) = delete;

  // Count below 1 leaves the palette empty; otherwise count entries, zero
  // or copied from entries. False when memory runs out (then empty).
  bool SetEntries(const uint32_t* entries, int32_t count);
  bool Resize(int32_t count) { return SetEntries(nullptr, count); }
  bool SetBytes(const uint8_t* bytes, int32_t byteCount);
  void CopyTo(uint8_t* out) const;
  void SetEntry(uint32_t value, int32_t index);
  // Entry in the colour-table byte order: blue | green << 8 | red << 16.
  void SetColour(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
  void GetEntry(uint32_t* out, int32_t index) const;
  uint8_t GetByte(int32_t i) const;
  int32_t GetByteCount() const { return count_ * 4; }
  int32_t GetCount() const { return count_; }

private:
  uint8_t* bytes_ = nullptr;  // count_ x 4 bytes
  int32_t count_ = 0;
};

// The DCX page table: a count word and 1,024 offsets.
constexpr int32_t QON_PAGE_TABLE_WORDS = 1025;
uint32_t* ClearPageTable(uint32_t* table);

// Resolution record of codec property 5: unit 1 per inch, 2 per metre.
struct QonBGResolution {
  int32_t unit = 0;
  int32_t x = 0;
  int32_t y = 0;
};
int32_t GetResolutionX(const QonBGResolution& record, int32_t unit);
int32_t GetResolutionY(const QonBGResolution& record, int32_t unit);
