// Presents a byte stream to the general format layer as one of its own read
// or write streams. The layer's seek origins (0 current, 1 end, 2 start)
// are mapped onto the byte stream's; another origin answers -3 and does
// not move. A read or write without a buffer uses the bridge's own scratch
// buffer, grown to the count. The read bridge never moves outside the
// stream's data (a seek there answers -1), so what it reads is only what
// the stream holds.
#pragma once

#include <cstdint>

#include "codecs/formats/devices/QonBMDevice.h"

class QonZImageFileFIO;

class QonNImageFileIOTaviFIORead : public QonBMRead {
public:
  explicit QonNImageFileIOTaviFIORead(QonZImageFileFIO* stream) : stream_(stream) {}
  ~QonNImageFileIOTaviFIORead() override;

  int16_t Open(const QonBSplitPath*, const uint8_t*, int32_t) override { return 0; }
  int16_t Close() override;
  const uint8_t* Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) override;
  int16_t Seek(int32_t offset, int32_t origin) override;
  int16_t SeekTo(int32_t offset) override { return Seek(offset, QON_BM_SEEK_START); }
  int32_t Tell() override;
  int32_t GetSize() override;
  bool IsOpen() override { return true; }

private:
  QonZImageFileFIO* stream_;
  uint8_t* scratch_ = nullptr;
  int32_t scratchSize_ = 0;
};

class QonNImageFileIOTaviFIOWrite : public QonBMWrite {
public:
  explicit QonNImageFileIOTaviFIOWrite(QonZImageFileFIO* stream) : stream_(stream) {}
  ~QonNImageFileIOTaviFIOWrite() override;

  int16_t Create(const QonBSplitPath*, const uint8_t*, int32_t) override { return 0; }
  int16_t OpenExisting(const QonBSplitPath*, const uint8_t*, int32_t) override { return 0; }
  int16_t Close() override;
  uint8_t* Read(int32_t count, int32_t* got, uint8_t* buffer) override;
  // 0, or -1 with nothing written when the stream refuses the bytes.
  int16_t Write(int32_t count, int32_t* written, const uint8_t* buffer) override;
  int16_t Seek(int32_t offset, int32_t origin) override;
  int16_t SeekTo(int32_t offset) override { return Seek(offset, QON_BM_SEEK_START); }
  int32_t Tell() override;
  int32_t GetSize() override;
  bool IsOpen() override { return true; }
  void SetGrowStep(int64_t bytes);

private:
  QonZImageFileFIO* stream_;
  uint8_t* scratch_ = nullptr;
  int32_t scratchSize_ = 0;
};
