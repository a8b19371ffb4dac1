// The engine front of the application: starts the program-wide tile store,
// the image readers and writers with the browser's image-file adapters,
// and the develop-parameter library with the settings, and ends them again.
// The application makes one object, calls Init once at start-up and
// Terminate at exit.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"

class QonBMDeviceAccess;
class QonBGIORAccessAllNoExifDLL;
class QonBGIOWAccessAllNoExifDLL;
class QonNImageFileIORead;
class QonNImageFileIOWrite;

class QonInterface {
public:
  // The memory reservation of the tile store's first try and its last one;
  // each failed try halves it.
  static constexpr int64_t kFirstReservation = int64_t{512} << 20;
  static constexpr int64_t kLastReservation = int64_t{32} << 20;
  static constexpr uint16_t kFailure = 0xFFFF;

  static constexpr const char* kStoreFailedText =
      "メモリが不足しているか、またはハードディスクの容量が不足しているため、\n初期化に失敗しました。\n"
      "他のアプリケーションを終了し、不要なファイルを削除してハードディスクの\n容量を十分に確保してください。";
  static constexpr const char* kSettingsBrokenText =
      "設定ファイルが壊れているか、もしくはインストールが正しく行われていないためエラーが発生しました。\n"
      "設定ファイルを初期化して自動復旧を行います。";
  static constexpr const char* kRecoveryFailedText =
      "自動復旧しても再度エラーが検出されました。\nインストールが正しく完了しておりません。再度インストールを行ってください。";

  QonInterface();
  virtual ~QonInterface();
  QonInterface(const QonInterface&) = delete;
  QonInterface& operator=(const QonInterface&) = delete;

  // The three phases in order; 0 on success. The settings folder is made
  // (with its parents, mode 0700 for what is new) when it is missing; a
  // folder that cannot be made gives 0xFFFF without a message (the
  // application has said so already). flags go to the tile store's start.
  uint16_t Init(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& settingsFolder,
                const QonYPathSpecDirA& tempFolder, const char* versionText, int32_t flags);
  // Ends the library (which writes the settings when asked) and the tile
  // store. 0.
  uint16_t Terminate();

  // A retry of the library's start that begins from the installation's
  // settings alone, used when the first start's user files could not be
  // set aside: the user's folder is replaced by this empty folder, and
  // nothing is written at exit. Empty: the retry uses the settings folder.
  void SetRetryFolder(const QonYPathSpecDirA& folder) { retryFolder_ = folder; }
  // The reservation that started the tile store (0 before).
  int64_t StartedReservation() const { return startedReservation_; }
  bool IsStoreRunning() const { return storeRunning_; }
  bool IsLibraryRunning() const { return libraryRunning_; }

protected:
  // The engine's own starts; tests replace them.
  virtual int16_t StartTileStore(int64_t reservation, const char* swapFolder, int32_t flags);
  virtual void EndTileStore();
  virtual int16_t StartLibrary(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                               const char* versionText);
  virtual void EndLibrary();
  // Whether the first start left the user's files where they were (their
  // set-aside failed); then the retry runs from the retry folder.
  virtual bool UserFilesStillInPlace() const;
  // The readers and writers; false when a chooser or an adapter is missing.
  virtual bool StartReadersAndWriters();

private:
  QonBMDeviceAccess* device_ = nullptr;
  QonBGIORAccessAllNoExifDLL* readers_ = nullptr;
  QonBGIOWAccessAllNoExifDLL* writers_ = nullptr;
  QonNImageFileIORead* readAdapter_ = nullptr;
  QonNImageFileIOWrite* writeAdapter_ = nullptr;
  QonYPathSpecDirA installFolder_;
  QonYPathSpecDirA tempFolder_;
  QonYPathSpecDirA settingsFolder_;
  QonYPathSpecDirA retryFolder_;
  int64_t startedReservation_ = 0;
  bool storeRunning_ = false;
  bool libraryRunning_ = false;
  bool publishedPrototypes_ = false;
};

// Makes the folder and its missing parents, each new one with mode 0700.
// True when it is a folder afterwards; false for a relative text.
bool MakeFolderPath(const char* text);

// The folder's text ending in "/" ("" for an invalid folder).
std::string FolderWithSlash(const QonYPathSpecDirA& folder);

// Message boxes of the program live beside ShowErrorMessageId in
// QonG/QonGPanelEdits.h.
