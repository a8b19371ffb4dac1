// Media devices and their streams: a device makes read streams, write
// streams and folder listings over whatever holds the bytes. The file-system
// device (QonBMDevice_MSDOS) maps files for reading and saves through a
// temporary file beside the target; the memory device reads caller blocks;
// QonBMRead_ZStorage reads a byte storage.
//
// Statuses: 0, -1 failure, -3 bad argument or seek origin, -5 end of data.
// Seek origins of this layer: 0 current, 1 end, 2 start. Targets are
// computed in 64 bits and clamped before they become 32-bit positions.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/formats/access/QonBDLL.h"
#include "codecs/formats/access/QonBProgress.h"
#include "codecs/formats/devices/QonBSplitPath.h"
#include "platform/File.h"
#include "platform/MappedFile.h"

class QonZStorage;
class QonBMDevice;

constexpr int16_t QON_BM_END = -5;
constexpr int32_t QON_BM_SEEK_CURRENT = 0;
constexpr int32_t QON_BM_SEEK_END = 1;
constexpr int32_t QON_BM_SEEK_START = 2;

// The error sink of a device; both operations answer 0.
class QonBError {
public:
  virtual ~QonBError() = default;
  virtual int16_t Report(uint32_t, uint32_t) { return 0; }
  virtual int16_t Clear(uint32_t, uint32_t) { return 0; }
};

class QonBMRead {
public:
  QonBMRead() = default;
  virtual ~QonBMRead();
  QonBMRead(const QonBMRead&) = delete;
  QonBMRead& operator=(const QonBMRead&) = delete;

  virtual int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
    (void)path, (void)data, (void)size;
    return -1;
  }
  virtual int16_t Close() { return -1; }
  // Reads up to count bytes; without a buffer the answer points into the
  // stream's own bytes (mapping, block or internal buffer).
  virtual const uint8_t* Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) {
    (void)count, (void)got, (void)buffer;
    if (status) *status = -1;
    return nullptr;
  }
  virtual int16_t Seek(int32_t offset, int32_t origin) {
    (void)offset, (void)origin;
    return -1;
  }
  virtual int16_t SeekTo(int32_t offset) {
    (void)offset;
    return -1;
  }
  virtual int32_t Tell() { return 0; }
  virtual int32_t GetSize() { return 0; }
  virtual bool IsOpen() { return false; }
  virtual int16_t Reserved8() { return 0; }
  virtual int16_t Reserved9() { return -1; }
  virtual int16_t Reserved10() { return -1; }
  // Reads until count bytes are in buffer or a read answers null; 0.
  virtual int16_t ReadFully(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status);
  virtual int16_t SetError(QonBError* sink) {
    error_ = sink;
    return 0;
  }
  virtual QonBError* GetError() { return error_; }
  virtual int16_t SetProgress(QonBProgress* progress) {
    progress_ = progress;
    return 0;
  }
  virtual QonBProgress* GetProgress() { return progress_; }
  virtual int16_t SetDevice(QonBMDevice* device) {
    device_ = device;
    return 0;
  }
  virtual QonBMDevice* GetDevice() { return device_; }

protected:
  QonBMDevice* device_ = nullptr;
  QonBError* error_ = nullptr;
  QonBProgress* progress_ = nullptr;
};

// Reads a whole file through one read-only mapping.
class QonBMRead_MSDOS : public QonBMRead {
public:
  ~QonBMRead_MSDOS() override;
  // Maps the file named by the path; -1 when it cannot be opened or mapped
  // (an empty file cannot), or when it holds 2 GiB or more.
  int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t Close() override;
  const uint8_t* Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) override;
  int16_t Seek(int32_t offset, int32_t origin) override;
  int16_t SeekTo(int32_t offset) override { return Seek(offset, QON_BM_SEEK_START); }
  int32_t Tell() override { return position_; }
  int32_t GetSize() override { return view_.IsMapped() ? size_ : -1; }
  bool IsOpen() override { return view_.IsMapped(); }

private:
  plat::File file_;
  plat::MappedView view_;
  int32_t size_ = -1;
  int32_t position_ = 0;
};

// Reads a caller's memory block (not copied, not owned).
class QonBMRead_Mem : public QonBMRead {
public:
  int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t Close() override;
  const uint8_t* Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) override;
  int16_t Seek(int32_t offset, int32_t origin) override;
  int16_t SeekTo(int32_t offset) override { return Seek(offset, QON_BM_SEEK_START); }
  int32_t Tell() override { return position_; }
  int32_t GetSize() override { return data_ ? size_ : -1; }

protected:
  int32_t size_ = 0;
  const uint8_t* data_ = nullptr;
  int32_t position_ = 0;
};

// Reads a byte storage (attached, not owned).
class QonBMRead_ZStorage : public QonBMRead_Mem {
public:
  ~QonBMRead_ZStorage() override;
  int16_t OpenStorage(QonZStorage* storage);
  int16_t Close() override;
  const uint8_t* Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) override;
  int16_t Seek(int32_t offset, int32_t origin) override;
  int16_t SeekTo(int32_t offset) override { return Seek(offset, QON_BM_SEEK_START); }
  int32_t Tell() override;
  int32_t GetSize() override { return storage_ ? size_ : -1; }
  bool IsOpen() override { return storage_ != nullptr; }

private:
  void ReleaseBuffer();
  QonZStorage* storage_ = nullptr;
  uint8_t* buffer_ = nullptr;
  int32_t capacity_ = 0;
};

class QonBMWrite {
public:
  QonBMWrite() = default;
  virtual ~QonBMWrite() = default;
  QonBMWrite(const QonBMWrite&) = delete;
  QonBMWrite& operator=(const QonBMWrite&) = delete;

  virtual int16_t Create(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
    (void)path, (void)data, (void)size;
    return -1;
  }
  virtual int16_t OpenExisting(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
    (void)path, (void)data, (void)size;
    return -1;
  }
  virtual int16_t Close() { return -1; }
  virtual uint8_t* Read(int32_t count, int32_t* got, uint8_t* buffer) {
    (void)count, (void)got, (void)buffer;
    return nullptr;
  }
  virtual int16_t Write(int32_t count, int32_t* written, const uint8_t* buffer) {
    (void)count, (void)written, (void)buffer;
    return -1;
  }
  virtual int16_t Seek(int32_t offset, int32_t origin) {
    (void)offset, (void)origin;
    return -1;
  }
  virtual int16_t SeekTo(int32_t offset) {
    (void)offset;
    return -1;
  }
  virtual int32_t Tell() { return 0; }
  virtual int32_t GetSize() { return 0; }
  virtual int16_t Reserved9() { return -1; }
  virtual bool IsOpen() { return false; }
  virtual int16_t Reserved11() { return 0; }
  virtual int16_t Reserved12() { return -1; }
  virtual int16_t Reserved13() { return -1; }
  virtual int16_t Reserved14() { return -1; }
};

// Writes a file. Create writes a temporary file beside the target, which
// Close renames over it when every write succeeded and removes otherwise,
// so a failed save leaves the old file as it was. OpenExisting writes in
// place.
class QonBMWrite_MSDOS : public QonBMWrite {
public:
  ~QonBMWrite_MSDOS() override;
  int16_t Create(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t OpenExisting(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  // -1 when nothing is open, or when a created file could not be put in
  // place (a failed write, sync or rename).
  int16_t Close() override;
  uint8_t* Read(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t Write(int32_t count, int32_t* written, const uint8_t* buffer) override;
  int16_t Seek(int32_t offset, int32_t origin) override;
  int16_t SeekTo(int32_t offset) override { return Seek(offset, QON_BM_SEEK_START); }
  int32_t Tell() override { return static_cast<int32_t>(position_); }
  int32_t GetSize() override;
  bool IsOpen() override { return file_.IsOpen(); }

private:
  void Discard();
  plat::File file_;
  std::string target_;
  std::string temp_;  // empty when writing in place
  int64_t position_ = 0;
  bool failed_ = false;
  uint8_t* buffer_ = nullptr;
  int32_t capacity_ = 0;
};

class QonBMDir {
public:
  QonBMDir() = default;
  virtual ~QonBMDir() = default;
  QonBMDir(const QonBMDir&) = delete;
  QonBMDir& operator=(const QonBMDir&) = delete;
  virtual int16_t Open(const QonBSplitPath* folder, uint32_t, uint32_t) {
    (void)folder;
    return -1;
  }
  virtual int16_t Close() { return -1; }
  virtual int32_t GetCount() { return 0; }
  virtual int16_t ReadNext(QonBSplitPath* out) {
    (void)out;
    return -1;
  }
  virtual int16_t Seek(int32_t index, int32_t origin) {
    (void)index, (void)origin;
    return -1;
  }
};

// Lists a folder in the system's order, "." and ".." included; names match
// "*.*", so the path's last part is replaced unless it ends with "/".
class QonBMDir_MSDOS : public QonBMDir {
public:
  ~QonBMDir_MSDOS() override;
  int16_t Open(const QonBSplitPath* folder, uint32_t, uint32_t) override;
  int16_t Close() override;
  int32_t GetCount() override { return listed_ ? count_ : 0; }
  int16_t ReadNext(QonBSplitPath* out) override;
  int16_t Seek(int32_t index, int32_t origin) override;

private:
  struct Entry {
    QonBSplitPath path;
    Entry* next = nullptr;
  };
  Entry* head_ = nullptr;
  Entry* cursor_ = nullptr;
  int32_t count_ = 0;
  bool listed_ = false;
};

class QonBMDevice : public QonBDLL {
public:
  QonBMDevice();
  ~QonBMDevice() override;

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  virtual QonBMRead* CreateRead();
  virtual int16_t DeleteRead(QonBMRead* stream);
  virtual QonBMWrite* CreateWrite();
  virtual int16_t DeleteWrite(QonBMWrite* stream);
  virtual QonBMDir* CreateDir();
  virtual int16_t DeleteDir(QonBMDir* listing);
  virtual int16_t SetError(QonBError* sink) {
    error_ = sink;
    return 0;
  }
  virtual QonBError* GetError() { return error_; }
  virtual int16_t SetProgress(QonBProgress* progress) {
    progress_ = progress;
    return 0;
  }
  virtual QonBProgress* GetProgress() { return progress_; }

protected:
  QonBError* error_;
  QonBProgress* progress_;
  QonBError* ownError_;
  QonBProgress* ownProgress_;
};

class QonBMDevice_MSDOS : public QonBMDevice {
public:
  int16_t GetClassName(char* out) override;
  QonBMRead* CreateRead() override;
  QonBMWrite* CreateWrite() override;
  int16_t DeleteWrite(QonBMWrite* stream) override;
  QonBMDir* CreateDir() override;
};

class QonBMDevice_Mem : public QonBMDevice {
public:
  ~QonBMDevice_Mem() override;
  int16_t GetClassName(char* out) override;
  QonBMRead* CreateRead() override;
  int16_t DeleteRead(QonBMRead* stream) override;

private:
  QonBMRead* ownRead_ = nullptr;  // nothing in this layer sets it
};

// Build constants of the layer.
inline bool UseFileMapping() { return true; }
inline int32_t GetCodecDefaultIndex() { return 5; }
inline bool GetCodecSwitch() { return false; }

// The process-wide holder of the program folder (made on first use): the
// folder the choosers search for plug-ins. Empty when the program's path
// cannot be had, so that nothing is then searched.
class QonBFolders {
public:
  static QonBFolders& Get();
  // The program folder with a trailing "/" (read again on each call, so a
  // test folder set in the platform layer shows).
  QonBSplitPath GetProgramFolder() const;
};
