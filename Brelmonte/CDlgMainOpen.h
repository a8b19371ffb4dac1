// Opening what the user hands the main dialog: names handed over by a later
// start (or the command line) and files or a folder dropped on it. The
// names are taken at once and processed later, on the user-interface
// thread (the owner schedules the processing); while names are pending
// every further drop or hand-over is refused.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/Window.h"

class BrelmonteMain;

class CDlgMainOpen {
public:
  static constexpr const char* kNoTargetFilesText = "選択したフォルダには操作対象のファイルがありません。";
  static constexpr const char* kUnknownErrorText = "正体不明のエラーが発生しました。";
  // The heads of the message that names what was left out of a hand-over
  // or a drop, each followed by the names, one a line.
  static constexpr const char* kNotAnImageText = "処理対象画像ではありません";
  static constexpr const char* kMissingText = "ファイルまたはフォルダが見つかりません。";
  static constexpr const char* kUnreadableText = "ファイルまたはフォルダを読み込めません。";
  // At most this many names a head; the rest are counted.
  static constexpr size_t kNamesShown = 8;
  // Drop effects and the right-button bit of the drag's key state.
  static constexpr uint32_t kEffectCopy = 1;
  static constexpr uint32_t kKeyRightButton = 2;
  // The drop menu's commands.
  enum : int32_t { kMenuCancel = 1, kMenuOpenAnew = 2, kMenuAdd = 3 };

  explicit CDlgMainOpen(BrelmonteMain* main) : main_(main) {}
  virtual ~CDlgMainOpen() = default;

  // The window that owns the drop menu.
  void SetOwner(plat::WindowHandle owner) { owner_ = owner; }
  // What runs the processing later (null: processing runs at once).
  void SetScheduler(std::function<void()> schedule) { schedule_ = std::move(schedule); }

  // One existing folder, or the supported files among names in order; 0
  // when nothing is left or a drop is pending, else 1 (opened anew). A
  // name left out (missing, unreadable, not of a kind read here) is named
  // in one message.
  int32_t AcceptHandedOverFiles(const std::vector<std::string>& names);
  // A drop at a screen point: refused (0) without the copy effect, while
  // names are pending or while a long run works on the frame list
  // (BrelmonteMain::IsFileListHeld); with files open and the right button, the menu
  // chooses between opening anew and adding. 1 when taken. What cannot be
  // opened is named in a message when the names are processed; when
  // nothing is left, the open files stay.
  int32_t Drop(uint32_t allowedEffects, const std::vector<std::string>& names, uint32_t keyState, int32_t x,
               int32_t y);
  // Opens the pending names (nothing when none, or while the frame list is
  // held: they stay pending). 0.
  int32_t ProcessPending();
  bool IsPending() const { return pending_; }
  bool PendingAddMode() const { return addMode_; }

protected:
  // The drop menu at a screen point: its command (0: none).
  virtual int32_t TrackDropMenu(int32_t x, int32_t y);
  // A message to the user.
  virtual void ShowMessage(const char* text);

private:
  // One readable existing folder, or the readable supported files among
  // names in order; the others named in one message.
  std::vector<std::string> Openable(const std::vector<std::string>& names);

  BrelmonteMain* main_;
  plat::WindowHandle owner_{};
  std::function<void()> schedule_;
  bool pending_ = false;
  bool addMode_ = false;
  std::vector<std::string> names_;
};
