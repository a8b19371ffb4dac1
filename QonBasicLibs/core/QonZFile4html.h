// A file object with a path and an open descriptor: create, open, read,
// write, position, grow, rename and delete the file. Offsets are 64-bit.
//
// Share rules: a file opened for reading denies other writers, a file
// opened for writing denies everyone (advisory locks of the platform).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "platform/File.h"

// Statuses of the file object.
constexpr int16_t QON_FILE_ERR_MODE = -10002;
constexpr int16_t QON_FILE_ERR_CREATE = -10004;
constexpr int16_t QON_FILE_ERR_PATH_SIZE = -10318;
constexpr int16_t QON_FILE_ERR_SET_SIZE = -10320;
constexpr int16_t QON_FILE_ERR_EXISTS = -10501;
constexpr int16_t QON_FILE_ERR_ALREADY_OPEN = -10502;
constexpr int16_t QON_FILE_ERR_NOT_OPEN = -10503;
constexpr int16_t QON_FILE_ERR_MISSING = -10504;
constexpr int16_t QON_FILE_ERR_SHORT_READ = -10510;
constexpr int16_t QON_FILE_ERR_OPEN = -10513;
constexpr int16_t QON_FILE_ERR_DELETE = -10514;
constexpr int16_t QON_FILE_ERR_SHORT_WRITE = -10515;
constexpr int16_t QON_FILE_ERR_READ = -10516;
constexpr int16_t QON_FILE_ERR_SEEK = -10518;
constexpr int16_t QON_FILE_ERR_SIZE = -10519;
constexpr int16_t QON_FILE_ERR_RENAME = -10520;
constexpr int16_t QON_FILE_ERR_MEMORY = -10521;

// Open modes.
constexpr int32_t QON_FILE_READ = 1;
constexpr int32_t QON_FILE_READ_WRITE = 2;
constexpr int32_t QON_FILE_WRITE = 3;

// File origins.
constexpr int32_t QON_FILE_SEEK_BEGIN = 0;
constexpr int32_t QON_FILE_SEEK_END = 1;
constexpr int32_t QON_FILE_SEEK_CURRENT = 2;

class QonZFile4html {
public:
  explicit QonZFile4html(const char* path);
  virtual ~QonZFile4html();
  QonZFile4html(const QonZFile4html&) = delete;
  QonZFile4html& operator=(const QonZFile4html&) = delete;

  virtual void GetPath(QonZStringEx2* out);
  virtual int32_t GetMode();
  // A new file: -10501 when it exists. Modes 2 and 3 create it for reading
  // and writing or writing only; mode 1 would read a file that is not there.
  virtual int16_t Create(int32_t mode);
  virtual int16_t DeleteFile();
  // An existing file: 1 read, 2 read and write, 3 write (emptied).
  virtual int16_t Open(int32_t mode);
  virtual int16_t Close();
  virtual int16_t Flush();
  // Create, else Open with the same mode.
  virtual int16_t OpenAlways(int32_t mode);
  virtual int16_t Write(const void* src, int32_t length, int32_t* written);
  virtual int16_t Read(void* dst, int32_t length, int32_t* got);
  // Origins 0 begin, 1 end, 2 current; a negative target fails.
  virtual int16_t Seek(int64_t offset, int32_t origin);
  virtual int16_t Tell(int64_t* out);
  // Grows the file to size (writing one zero byte at its end); a file
  // never shrinks here (-10320).
  virtual int16_t SetSize(int64_t size);
  virtual int16_t GetSize(int64_t* out);
  virtual bool Exists();
  // Renames the file to the other object's path; an existing file there is
  // not replaced.
  virtual int16_t RenameTo(QonZFile4html* other);
  // Closes and opens again in the same mode at the same position; a file
  // written in mode 3 is not emptied by the second open.
  virtual int16_t Reopen();
  // True once an open has succeeded, also after Close.
  virtual bool IsOpened();

  // Files open through this class in the process.
  static int32_t OpenCount();

protected:
  const char* PathText() const { return path_.GetString(); }

private:
  int16_t OpenWith(int32_t mode, bool create, bool keepContents);

  plat::File file_;
  int64_t pos_ = 0;
  QonZStringEx2 path_;
  int32_t mode_ = 0;
};
