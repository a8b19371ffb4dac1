// Progress windows of long operations: a modeless dialog with a bar, a
// percentage, a status line and Cancel, its owner disabled while it is up.
// The operation pumps the thread's messages through it (SetPos,
// CheckCancelButton) so that the window answers and Cancel is seen.
// CBrelSProgressDlg is the engine's progress object on top of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "QonBasicLibs/core/QonZProgress.h"
#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

class CProgressDlg : public plat::Dialog {
public:
  static constexpr int32_t kBar = 1015;
  static constexpr int32_t kPercent = 1018;
  static constexpr int32_t kStatus = 1023;
  static constexpr int32_t kDefaultCaptionId = 32784;
  static constexpr const char* kDefaultCaption = "処理中...";
  // wParam of the browser threads' notification that carries a position.
  static constexpr uintptr_t kPositionNotify = 0x1001;

  // captionId 0: the default caption.
  explicit CProgressDlg(int32_t captionId = 0);
  ~CProgressDlg() override;

  static plat::DialogTemplate Template();
  // Disables parent's top-level window when it is enabled, then makes the
  // dialog; false (the owner enabled again) when it cannot be made.
  bool Create(plat::WindowHandle parent);
  void SetCaption(const std::string& caption) { caption_ = caption; }
  void SetStatus(const std::string& text);
  void SetRange(int32_t lower, int32_t upper);
  // Pumps the messages, sets the bar and the percentage; the previous
  // position.
  int32_t SetPos(int32_t position);
  // Pumps the messages; whether Cancel was pressed since the last call.
  bool CheckCancelButton();
  // Handles every queued message of the thread.
  void PumpMessages();

  // The percentage of a position: (p - lower) * 100 / (upper - lower), a
  // value other than 100 modulo 100; 0 for an empty range.
  static int32_t Percentage(int32_t position, int32_t lower, int32_t upper);
  std::string PercentText() const;
  std::string StatusText() const { return status_; }
  bool OwnerDisabledByUs() const { return parentDisabled_ != 0; }
  int32_t CaptionId() const { return captionId_; }

protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void UpdatePercent(int32_t position);
  void EnableOwnerAgain();

  std::string caption_;
  std::string status_;
  std::string percent_;
  int32_t captionId_;
  int32_t lower_ = 0;
  int32_t upper_ = 100;
  int32_t step_ = 10;
  int32_t cancel_ = 0;
  int32_t parentDisabled_ = 0;
  plat::WindowHandle owner_;
};

class CBrelSProgressDlg : public QonZProgress, public CProgressDlg {
public:
  explicit CBrelSProgressDlg(int32_t captionId = 0);
  ~CBrelSProgressDlg() override;
  // True from the first Cancel on.
  bool IsCancelled() override;
  // On the creating thread: the bar to the percentage; elsewhere nothing.
  void OnProgress(int32_t percent) override;
  // The thread that made the last progress object.
  static std::thread::id CreatorThread();

private:
  std::thread::id creator_;
  std::atomic<uint8_t> stuck_{0};
};
