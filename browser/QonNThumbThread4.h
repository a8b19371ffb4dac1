// The thumbnail worker of the file-select dialog: a queue of browser file
// records ordered by priority, and the work loop that takes its head, has
// one thumbnail built (ProcessRequest) and reports each end to the owner
// window: code 1 with a thumbnail (or withdrawn), 2 without, 12 when the
// loop ends, 31 with the progress of a long decode.
//
// Lock order: the worker lock before the queue lock. The worker never owns
// the records; the owner keeps them alive while they are queued or current.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "browser/QonNFileData.h"
#include "browser/QonNThreadBase.h"

class QonBGIORAccess;
class QonBMDeviceAccess;
class QonNGIOR;
class QonZTccb;

class QonNThumbThread4 : public QonNThreadBase {
public:
  // Sets the defaults; the thread starts at the first WakeUp.
  QonNThumbThread4();
  ~QonNThumbThread4() override;

  // A copy of the list in lower case.
  void SetExtensions(const std::vector<std::string>& extensions);
  std::vector<std::string> GetExtensions() const;

  // The requester sets path, kind, priority and state pending first and
  // calls WakeUp after.
  void InsertRequest(QonNFileData* record, bool lockHeld = false);
  // Moves a queued record by its current priority; a running one becomes
  // requeue pending when markRunning is set. Unqueued records are left.
  void RequeueRequest(QonNFileData* record, bool markRunning, bool takeLock = true);
  // True when the queued pending record was taken out (state done with a
  // thumbnail, else none); a queued record otherwise becomes withdraw
  // pending (false); false when not queued.
  bool WithdrawRequest(QonNFileData* record, bool lockHeld = false, bool evenIfCurrent = false);

  // Starts the thread the first time; clears the flush flag, then wakes.
  void WakeUp() override;
  bool YieldToOwner(uint32_t ms) override;
  bool MayContinue() override;
  int DoWork() override;

  // The break test of every decoded line: true asks the decode to stop.
  bool CheckBreak();
  // Progress of a full decode (code 31 on multiples of 5, progress option
  // on only).
  void ReportProgress(int32_t line, int32_t lines);

  // The owner's interrupt: with SetBreak(true) the running pass drops its
  // queue; WakeUp clears it.
  void SetFlush(bool on) { flush_.store(on ? 1 : 0); }

  // The queue in processing order (a copy, under the locks).
  std::vector<QonNFileData*> QueuedRequests();
  // Browser work loops running in the process (loops of a worker made
  // with its own count are not among them).
  static int32_t RunningLoops() { return s_runningLoops.load(); }

  // Options and settings (the owner sets them before it queues work).
  QonZRect thumbnailBox{0, 0, 200, 140};
  std::string folderText;
  QonBMDeviceAccess* deviceChooser = nullptr;
  QonBGIORAccess* readerChooser = nullptr;
  std::string keyText;
  std::atomic<int32_t> storeToCache{0};
  std::atomic<int32_t> yieldTime{10};
  std::atomic<int32_t> foregroundMode{0};
  std::atomic<int32_t> cacheAndFastDecode{1};
  std::atomic<int32_t> measureSize{1};
  std::atomic<int32_t> ownFiles{0};
  std::atomic<int32_t> rotate{1};
  std::atomic<int32_t> readerOpen{1};
  std::atomic<int32_t> progress{0};
  std::atomic<int32_t> tieBreak{1};

  // The open test of a build: attempts before a locked file fails, and the
  // pause after a failed attempt.
  std::atomic<int32_t> openAttempts{50};
  std::atomic<int32_t> openPauseMs{200};

  // Whether a file can give a thumbnail: an own tiled-image file (with the
  // own-files option), an extension of the worker's list, or one a reader
  // of the chooser handles.
  virtual bool IsSupportedFile(const std::string& path);

protected:
  // A worker whose work loops go into *loopCount instead of the browser
  // count; the foreground mode 2 rule then reads *loopCount. The count
  // must outlive the worker.
  explicit QonNThumbThread4(std::atomic<int32_t>* loopCount);

  // Builds the current request's thumbnail from the first source that
  // works, turns it by the record's angle, stores it in the record and
  // posts code 1: 1 then, else 0 (code 2, or nothing when the record was
  // no longer pending).
  virtual int ProcessRequest(QonNFileData* record);

  // The sources; each gives a new image of the default tile section or
  // null (its partial image deleted). kindOut may be null.
  virtual QonZTccb* BuildFullImage(const std::string& path, int32_t scrambled);
  virtual QonZTccb* LoadCachedThumbnail(const std::string& path, int32_t kind, int32_t* kindOut, int32_t scrambled);
  virtual QonZTccb* LoadEmbeddedThumbnail(const std::string& path, int32_t* kindOut);
  virtual QonZTccb* BuildScaledThumbnail(const std::string& path, int32_t kind, int32_t* kindOut, int32_t scrambled);
  virtual QonZTccb* LoadOwnImageFile(const std::string& path, int32_t kind);
  // The source zoomed to the size (quality 3 for kind 2, else 2).
  virtual QonZTccb* ZoomToThumbnail(QonNGIOR* source, int32_t width, int32_t height, int32_t kind);
  // Every line of a 24- or 32-bit source into a new image, with progress
  // and a break test after each line.
  virtual QonZTccb* ReadAllLines(QonNGIOR* source);
  // Stores a thumbnail built from the file (not one served by a cache or
  // an own tiled image), before its turn; ProcessRequest calls it. Here:
  // into the thumbnail cache when storeToCache is on.
  virtual void StoreBuiltThumbnail(const std::string& path, int32_t kind, QonZTccb* image, int32_t scrambled);
  // The develop library's file record of the path: its display element
  // (the thumbnail a cell shows, developed when the file carries none) as
  // a new image, fitted into the box when larger; null without one. The
  // record is a temporary one that writes no side files.
  virtual QonZTccb* BuildFromDevelopRecord(const std::string& path, int32_t kind);
  // The drive type of the path's mount (plat::DriveType codes); a seam for
  // tests.
  virtual int32_t DriveTypeOfPath(const std::string& path);
  // True on a CD-ROM, removable or remote drive: such files are read whole
  // through a storage node before the general readers.
  bool IsSlowDrive(const std::string& path);
  // Called by the loop between taking a request and building it (a seam
  // for tests; nothing here).
  virtual void OnRequestTaken(QonNFileData* /*record*/) {}

  // The thumbnail size of an image: its fit into the thumbnail box, or its
  // own size when the fit would enlarge it in both directions.
  QonZRect FitToBox(int32_t width, int32_t height) const;
  // The open test: true once the file opens for reading with writers
  // shut out (a shared advisory lock), false after the last attempt.
  bool WaitUntilReadable(const std::string& path);
  QonBGIORAccess* Readers() const;
  QonBMDeviceAccess* Devices() const;

  // A request that ends without a thumbnail: its end state, out of the
  // queue, code 2.
  void FinishWithoutThumbnail(QonNFileData* record);
  // Drops the queue's head when it is the current request (unless that is
  // pending again).
  void RemoveCurrentFromQueue();
  QonNFileData* TakeNextRequest();
  // The pause while a mouse button is (or was) down.
  void PauseForMouse();
  // The break event, the flush flag or a stop.
  bool Interrupted();

  uint8_t* WorkerLock() { return &workerLock_; }
  QonNFileData* CurrentRequest() const { return current_; }
  std::atomic<int32_t> cancelCurrent_{0};

private:
  int32_t FindQueued(const QonNFileData* record);  // queue lock taken inside
  void InsertLocked(QonNFileData* record);         // worker lock held

  std::atomic<int32_t>* const loopCount_;  // the count DoWork keeps
  std::atomic<bool> startedOnce_{false};
  uint8_t workerLock_ = 0;
  uint8_t queueLock_ = 0;
  std::vector<QonNFileData*> queue_;  // under queueLock_
  QonNFileData* current_ = nullptr;   // under workerLock_
  QonZAsyncKeyState keys_;
  std::atomic<int32_t> lastPercent_{0};
  std::atomic<int32_t> flush_{0};
  mutable uint8_t extensionLock_ = 0;
  std::vector<std::string> extensions_;

  static std::atomic<int32_t> s_runningLoops;
};
