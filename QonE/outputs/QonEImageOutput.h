// Image outputs: the writers that put the pixels of an image server (the end
// of a develop chain, as a rule) into a file with a reduced thumbnail, an
// optional larger preview and metadata.
//
// QonEImageOutput holds the settings every writer shares; the storage output
// adds the binding to a byte storage, the file it opens by path, the write of
// one whole image and the making of the reduced images. The JPEG, TIFF and DNG
// writers derive from it (QonEImageOutputJpeg.h, QonEImageOutputTiff.h).
//
// Calling order: construct; the writer's own settings; SetSource,
// SetOutputFormat, SetExifKind, SetThumbnail, SetPreview, SetIccProfile,
// SetExifVersion; OpenPath; Write; Close; release.
//
// A file opened by path is written into a fresh temporary file beside the
// target (created exclusively, never through a link); Close renames it over
// the target only after a Write succeeded and while no process-wide stop is
// asked, and removes it otherwise, so that a failed, stopped or shorter
// write never leaves a damaged or mixed file behind.
//
// Status words are 16-bit: 0 success, 0xFFFF the general failure, other
// values passed on from the storage, the tile store or the writer. One thread
// uses an output at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonE/outputs/QonEOutputCodes.h"
#include "QonE/server/QonEImageTypeDefine.h"
#include "platform/File.h"

class QonEImageServer;
class QonEImageServerTccb;
class QonZProgress;
class QonZTccb;
class QonZTiffExif;
class QonZTiffExifDNGWriteInfo;

// A byte storage over a temporary file made beside a target path. Bytes go
// through the descriptor that created the file; Commit syncs it, closes it and
// renames it over the target, Discard closes and removes it. Destroying an
// uncommitted storage discards it. Positions are those of the 32-bit storage
// interface.
class QonEImageOutputFile : public QonZStorage {
public:
  QonEImageOutputFile() = default;
  ~QonEImageOutputFile() override;

  // The target is the path itself; a symbolic link there is replaced, never
  // followed. 0xFFFF when the target is a folder, device, FIFO or socket, or
  // no temporary file can be made beside it.
  int16_t Create(const char* path);
  // 0 once the file replaced the target; QON_STORAGE_ERR_WRITE when a write
  // failed before, or syncing, closing or renaming fails (the temporary file
  // is then removed and the target left as it was); QON_STORAGE_ERR_DISK_FULL
  // instead when that failure was for want of space (ENOSPC, EDQUOT, EFBIG);
  // kCancelled (1) when a process-wide stop request (QonZStopRequested) came
  // before the rename, looked at between the sync's steps and just before
  // the rename: the temporary file is removed and the target left as it was.
  int16_t Commit();
  void Discard();
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& TempPath() const { return temp_; }

  int32_t GetKind() override { return QON_STORAGE_KIND_FILE; }
  // Origins 1 (begin), 2 (from the end forward) and 3 (current); a target
  // below 0 is refused with QON_STORAGE_ERR_SEEK.
  int16_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override { return position_; }
  int16_t SetSize(int32_t n) override;
  int32_t GetSize() override { return size_; }
  // A short or failed write reports QON_STORAGE_ERR_WRITE (for want of
  // space QON_STORAGE_ERR_DISK_FULL) and marks the file as failed, so that
  // Commit refuses it.
  int16_t Write(const void* src, int32_t* length) override;
  int16_t Read(void* dst, int32_t* length) override;
  uint32_t GetCapabilities() override { return QON_STORAGE_CAPS_ALL; }

private:
  plat::File file_;
  std::string target_;
  std::string temp_;
  bool failed_ = false;
  int error_ = 0;  // the errno value of the first failure
  // Marks the file as failed with the file's last errno value (the first
  // failure's is kept) and answers its status.
  int16_t Failed(int error);
};

class QonEImageOutput : public QonZObjContents, public QonEImageTypeDefine, public QonZStorageTools {
public:
  QonEImageOutput() = default;
  ~QonEImageOutput() override;
  QonEImageOutput(const QonEImageOutput&) = delete;
  QonEImageOutput& operator=(const QonEImageOutput&) = delete;

  bool CanDelete() override { return true; }

  // The profile the written file carries, by the ICC profile mode: 1 the
  // metadata object's, 2 the output's own, 3 the object's when it has one,
  // else the output's own; null for other modes or when the chosen one is
  // empty.
  virtual const QonZBuffer<uint8_t>* GetIccProfile(const QonZTiffExif* exif);
  virtual int16_t SetSource(QonEImageServer* source);
  virtual int16_t SetOutputFormat(int32_t code);
  virtual int16_t SetExifKind(int32_t kind);
  // Modes: 0 none; 1 keep the metadata's own; 2 the writer's default kind; 3
  // as 1 when the source metadata holds a usable one, else as 2; 4
  // uncompressed; 5 refused; 6 JPEG-compressed.
  virtual int16_t SetThumbnail(int32_t mode, int32_t width, int32_t height);
  // Mode 0 none; any other makes the large image; 2 embeds it into a Pentax
  // maker note of the written metadata.
  virtual int16_t SetPreview(int32_t mode, int32_t width, int32_t height);
  // Stores the mode. Modes 2 and 3 set the output's own profile: a copy of
  // size bytes of data (null data or a size below 1 frees it); the buffer's
  // own data with its own size is kept as it is (another size: 0xFFFF).
  virtual int16_t SetIccProfile(int32_t mode, const uint8_t* data, int32_t size);
  // 544 (Exif 2.2) and 545 (2.21); any other value 0xFFFF and no change.
  virtual int16_t SetExifVersion(int32_t version);

  virtual int16_t OpenPath(const char* path) = 0;
  virtual int16_t Close() = 0;
  virtual int16_t Write(const QonZRect* rect, QonZProgress* progress) = 0;

  int32_t GetIccProfileMode() const { return iccMode_; }
  QonEImageServer* GetSource() const { return source_; }
  int32_t GetOutputFormat() const { return outputFormat_; }
  int32_t GetExifKind() const { return exifKind_; }
  int32_t GetExifVersion() const { return exifVersion_; }

protected:
  int32_t iccMode_ = kIccProfileOfSource;
  QonZBuffer<uint8_t> icc_;
  QonEImageServer* source_ = nullptr;
  int32_t outputFormat_ = -1;
  int32_t exifKind_ = kExifKindSource;
  int32_t thumbnailMode_ = 2;
  int32_t thumbnailWidth_ = 160;
  int32_t thumbnailHeight_ = 120;
  int32_t previewMode_ = 0;
  int32_t previewWidth_ = 640;
  int32_t previewHeight_ = 480;
  int32_t exifVersion_ = 544;
};

class QonEImageOutputStorage : public QonEImageOutput {
public:
  QonEImageOutputStorage() = default;
  ~QonEImageOutputStorage() override;

  // Closes first, so that the last reference going away finishes the file.
  bool CanDelete() override;

  // Close, then a temporary file beside the path, then Bind. Any failure
  // closes again and is returned.
  int16_t OpenPath(const char* path) override;
  // Unbind; an owned file then replaces its target when the last Write
  // succeeded, else it is removed. 0, or the failure to complete the file.
  int16_t Close() override;
  // Reads the rectangle of the source (null: its own), makes the reduced
  // images and has the writer store everything. A write that a stop ended
  // (the progress's cancel or a process-wide stop request, which the
  // writers look at between their rows) answers kCancelled (1); Close then
  // removes the file.
  int16_t Write(const QonZRect* rect, QonZProgress* progress) override;

  // 0xFFFF without a source or when bound already; else CheckFormat decides.
  virtual int16_t Bind(QonZStorage* storage);
  // 0xFFFF when not bound; a failing Finish leaves the output bound.
  virtual int16_t Unbind();
  virtual int16_t CheckFormat(QonZStorage* storage, QonEImageServer* source, int32_t code) = 0;
  virtual int16_t WriteToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect, int32_t code,
                                 int32_t exifKind, int32_t thumbnailMode, QonZTccb* thumbnail, int32_t previewMode,
                                 QonZTccb* preview, const QonZRect& previewPlaced, int32_t dngKind) = 0;
  // The rows of the image being written, for a writer that takes them as
  // the source delivers them: pull fills the next row (4-byte pixels);
  // finish, called once every row has been pulled, takes the node's record
  // again as the source leaves it (turned and trimmed as for a whole image)
  // and hands out the reduced image of the rows, or null without one (owned
  // by the output).
  struct RowSource {
    std::function<int16_t(uint8_t* row)> pull;
    std::function<int16_t(QonZTccb** thumbnail)> finish;
  };
  // Whether the writer takes rows now (WriteRowsToStorage) instead of a
  // whole image; false.
  virtual bool WritesRows() { return false; }
  // Writes the image whose rows come from rows; node holds the source's
  // record without pixels. 0xFFFF.
  virtual int16_t WriteRowsToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect,
                                     int32_t code, int32_t exifKind, int32_t thumbnailMode, const RowSource& rows);
  virtual int16_t Finish() { return 0; }
  // A new 4-byte tile image of the rectangle (null: the node's image) fitted
  // into width x height, never enlarged and centred; a size below 1 follows
  // the aspect ratio, two given sizes letter-box on black. orientation (in
  // and out, may be null): -1 chooses 1 or 6 for the box, other values
  // outside 1..8 become 1; 5..8 exchange the box's sides and turn the result.
  // placed receives the rectangle the image covers. Null on any failure,
  // also for a node whose pixels the renderer cannot take.
  virtual QonZTccb* MakeReducedImage(QonEImageServerTccb* node, const QonZRect* rect, int32_t width, int32_t height,
                                     QonZRect* placed, int32_t* orientation);

  bool IsBound() const { return bound_ != 0; }
  QonZStorage* GetStorage() const { return storage_; }

protected:
  // Write by rows: the source's rows go to the writer and, as they pass, to
  // the thumbnail; no copy of the whole image is made, unless an installed
  // renderer without a row zoom that takes the transform makes the
  // thumbnail (it reduces a tile copy of the rows).
  int16_t WriteRows(const QonZRect& r, QonZProgress* progress, bool wantThumbnail);
  // Whether the write running now is to stop: a process-wide stop request
  // or the cancel of the progress Write was given. Writers ask it between
  // their rows and end with kCancelled.
  bool StopAsked() const;

  QonZStorage* storage_ = nullptr;
  uint8_t bound_ = 0;
  QonEImageOutputFile* file_ = nullptr;
  // The last Write on the owned file succeeded.
  bool written_ = false;

private:
  // Write's work, without its bookkeeping.
  int16_t WriteImage(const QonZRect* rect, QonZProgress* progress);
  // The progress of the Write running now, else null.
  QonZProgress* progress_ = nullptr;
};

// A tile-image node holding the rectangle of source converted to 8-bit RGBA
// through a back end; null for a null source or when it cannot be loaded.
QonEImageServerTccb* ConvertToRgba32Tccb(QonEImageServer* source, const QonZRect* rect);

// Deletes a tile image through its section under the image's own lock
// (nothing for null).
void DeleteOutputTccb(QonZTccb* tccb);
