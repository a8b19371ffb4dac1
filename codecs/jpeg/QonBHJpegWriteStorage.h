// The encoder bound to its output: QonBHJpegWriteStorage writes into a byte
// storage, QonBHJpegWrite into a file. Both report a refused write by
// storing the output's status as the encoder's error code and throwing
// QonBHJXPROBLEM 0x2006, which ends the encoding.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"
#include "platform/File.h"

class QonBHJpegWriteStorage : public QonBHJPEGEncoder {
public:
  explicit QonBHJpegWriteStorage(QonBHJImageReader* source) : QonBHJPEGEncoder(source) {}
  ~QonBHJpegWriteStorage() override = default;

  void PutByte(uint8_t byte) override;
  void PutBytes(const uint8_t* data, int32_t count) override;
  // Binds the storage (not owned), written from its current position. False
  // for a null storage or when one is bound.
  bool Open(QonZStorage* storage);
  // Ends the binding; true when there was one.
  bool Finish() override;
  QonZStorage* GetStorage() const { return storage_; }

private:
  QonZStorage* storage_ = nullptr;
  bool attached_ = false;
};

// Writes into a temporary file beside the target, which replaces the target
// only when Finish completes it: a failed or abandoned encoding leaves the
// target as it was and no temporary file behind.
class QonBHJpegWrite : public QonBHJPEGEncoder {
public:
  explicit QonBHJpegWrite(QonBHJImageReader* source) : QonBHJPEGEncoder(source) {}
  // Abandons a file still open.
  ~QonBHJpegWrite() override;

  void PutByte(uint8_t byte) override { PutBytes(&byte, 1); }
  void PutBytes(const uint8_t* data, int32_t count) override;
  // False when a file is open or the temporary file cannot be made; records
  // the path (empty text for null) on success. A symbolic link at the path
  // is kept: the file it leads to is replaced.
  bool Open(const char* path);
  // Syncs the file and renames it over the target. False when no file was
  // open, a write had failed, or completing it failed; the temporary file
  // is then removed and the target left alone.
  bool Finish() override;
  // The status of the failed write or completion: QON_STORAGE_ERR_DISK_FULL
  // when it failed for want of space, else QON_STORAGE_ERR_WRITE.
  int16_t FailureStatus() const { return QonZWriteFailureStatus(error_); }
  // Removes the temporary file; false when none was open.
  bool Discard();
  bool IsOpen() const { return file_.IsOpen(); }
  const QonZStringEx2& GetPath() const { return path_; }

private:
  QonZStringEx2 path_;  // carries its own lock
  plat::File file_;
  std::string target_;
  std::string temp_;
  int64_t offset_ = 0;
  bool failed_ = false;
  int error_ = 0;  // the errno value of the first failure
};
