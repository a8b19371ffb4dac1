// The system's chunked container file: a 76-byte header ("QON ", the text
// "Multi purpose file format.", byte-order field, version 1, first-chunk
// offset 76) followed by chunks, each a 20-byte header (size with header,
// 1, type, subtype, 20) and its data. Tiled images, folder data, drawing
// objects and the coded text streams are all framed this way.
//
// Integers are written little-endian with byte-order field 0; a reader
// byte-reverses header integers when that field is not 0. Chunk data is the
// writer's; its readers ask IsByteSwapped. The low-level file operations are
// virtual so that another file system can be put underneath.
#pragma once

#include <cstdint>
#include <string>

#include "platform/File.h"

class QonZFileFormat {
public:
  static constexpr int32_t kHeaderSize = 76;
  static constexpr int32_t kChunkHeaderSize = 20;

  QonZFileFormat() = default;
  QonZFileFormat(const QonZFileFormat&) = delete;
  QonZFileFormat& operator=(const QonZFileFormat&) = delete;
  // Ends a chunk still open for writing, so its size is not left at 0,
  // then closes the file.
  virtual ~QonZFileFormat();

  // Low-level file operations (each returns a status).
  // Creates a file that must not exist yet (denying other openers): -10701.
  virtual int16_t CreateNew(const char* path);
  // Opens for reading, denying writers: -10702.
  virtual int16_t OpenFileRead(const char* path);
  // Starts a new version of a file (a link's target when the path is a
  // link): written to a temporary file beside it, denying other openers,
  // and renamed over the old file by CloseFile once every write succeeded,
  // so that a failed or short write leaves the old file as it was: -10702.
  virtual int16_t CreateAlways(const char* path);
  // -10703 when nothing is open; -10706 when a new version could not be
  // completed (the old file is kept).
  virtual int16_t CloseFile();
  // Whole transfers only; a length below 1 fails too: -10706 / -10707.
  virtual int16_t Write(const void* bytes, int64_t length);
  virtual int16_t Read(void* bytes, int64_t length);
  virtual int16_t DeleteFile(const char* path);                       // -10712
  virtual int16_t RenameFile(const char* oldPath, const char* newPath);  // -10714
  // Keeps a copy of the path; null or "" keeps none.
  virtual int16_t SetPath(const char* path);
  virtual int16_t Tell(int64_t* position);  // -10704
  virtual int16_t Seek(int64_t position);   // -10705, from the start

  // Container operations.
  // New container on a path that must not exist: -10701.
  int16_t CreateNewFile(const char* path);
  // New container replacing any file at the path: -10702.
  int16_t CreateFile(const char* path);
  // Opens a container: -10702, the read status, or -10708 for a version
  // other than 1 (the file is closed again).
  int16_t OpenRead(const char* path);
  int16_t Close();  // -10703 when not open
  // Closes a container being written without keeping it: a new version
  // (CreateFile) is dropped and the old file stays; -10703 when not open.
  int16_t Abandon();
  // Starts a chunk: -10709 when not open or a chunk is already open.
  int16_t BeginChunk(int32_t type, int32_t subtype);
  // Writes the chunk's final size into its header: -10710 when none is open
  // or the chunk outgrows its 32-bit size field.
  int16_t EndChunk();
  int16_t WriteData(const void* bytes, int64_t length);  // -10706 outside a chunk
  // Moves to the next chunk and stands at its data. -10711 when not open;
  // a failed seek or header read ends the list (-10707 at the end); a size
  // below the chunk header is refused with -10707 as well.
  int16_t ReadNextChunk(int32_t* type, int32_t* subtype, int64_t* dataLength);
  // Makes the next ReadNextChunk deliver the current chunk again: -10713
  // when there is no current chunk.
  int16_t UnreadChunk();
  int16_t ReadData(void* bytes, int64_t length);  // -10707 when not open
  bool IsByteSwapped() const { return byteOrder_ != 0; }
  // End (absolute position) of the chunk being read, or -1 when none.
  int64_t GetChunkEnd() const { return (open_ && haveChunk_ && !chunkOpen_) ? chunkStart_ + chunkSize_ : -1; }
  // Size of the open file, or -10707.
  int64_t GetFileSize();
  int16_t Rename(const char* oldPath, const char* newPath) { return RenameFile(oldPath, newPath); }

  bool IsOpen() const { return open_; }
  // The open file (to sync it or set its times before closing), or null.
  plat::File* GetOpenFile() { return file_.IsOpen() ? &file_ : nullptr; }
  const std::string& GetPath() const { return path_; }
  // A 32-bit number of chunk data in this container's byte order.
  uint32_t GetUInt32(const uint8_t* p) const;
  // Writes a 32-bit number in the order this system writes (little-endian).
  static void PutUInt32(uint8_t* p, uint32_t v);
  // The file header and a chunk header as this system writes them.
  static void MakeHeader(uint8_t out[kHeaderSize]);
  static void MakeChunkHeader(uint8_t out[kChunkHeaderSize], uint32_t size, int32_t type, int32_t subtype);

private:
  // Opens the stream for writing (denying all) or reading (denying writers);
  // `failure` when a stream is open or the open fails.
  int16_t OpenStream(const char* path, bool forWriting, plat::FileDisposition disposition, int16_t failure);
  // Container open, no chunk yet.
  void MarkOpen();
  int16_t WriteHeader();
  int16_t WriteChunkHeader();

  bool open_ = false;
  bool chunkOpen_ = false;
  uint32_t byteOrder_ = 0;
  uint32_t version_ = 0;
  uint32_t firstChunk_ = 0;
  // Current chunk header.
  uint32_t chunkSize_ = 0;
  int32_t chunkType_ = 0;
  int32_t chunkSubtype_ = 0;
  bool haveChunk_ = false;  // chunkStart_ names a chunk already read or begun
  int64_t chunkStart_ = 0;
  plat::File file_;
  int64_t position_ = 0;
  // A new version being written beside replaceTarget_ (CreateAlways).
  std::string replaceTarget_;
  std::string tempPath_;
  bool writeFailed_ = false;
  std::string path_;
};
