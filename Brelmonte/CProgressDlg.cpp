// Progress windows.
#include "Brelmonte/CProgressDlg.h"

#include <cstdio>
#include <mutex>

#include "browser/QonNBrowserDefs.h"
#include "ui/ControlMessages.h"
#include "ui/MessageQueue.h"
#include "ui/WindowMessages.h"

namespace {

// Shows a progress window with a bar, a percentage, a status line and a cancel button while its
// owner window is disabled. The working code keeps it alive itself: SetPos and CheckCancelButton
// pump the thread's messages, and a position can also arrive as a notify message in WindowProc.
// The cancel button only sets a flag, which CheckCancelButton reports once and clears. The
// engine's variant turns that into a lasting state other threads can read, while pumping and
// drawing stay with the creating thread.
std::mutex g_creatorLock;
// Belongs to the object constructed last and is not reset when that object goes.
std::thread::id g_creator;

}  // namespace

CProgressDlg::CProgressDlg(int32_t captionId) : captionId_(captionId == 0 ? kDefaultCaptionId : captionId) {}

CProgressDlg::~CProgressDlg() {
  if (IsAlive()) DestroyWindow();
  EnableOwnerAgain();
}

plat::DialogTemplate CProgressDlg::Template() {
  // The status line has room for two lines: a long source name with its
  // target wraps after the arrow, and the font's descent (underscores)
  // stays inside.
  plat::DialogTemplateBuilder b(kDefaultCaption, 200, 74);
  b.Control("msctls_progress32", kBar, "", 10, 10, 150, 10, plat::kWsVisible);
  b.Label(kPercent, " 0 %", 164, 10, 30, 11);
  b.Label(kStatus, "", 10, 26, 180, 22, plat::kSsNoPrefix);
  b.PushButton(plat::kIdCancel, "ｷｬﾝｾﾙ", 75, 52, 50, 14);
  plat::DialogTemplate t = b.Build();
  t.style |= plat::kDsCenter;
  return t;
}

bool CProgressDlg::Create(plat::WindowHandle parent) {
  plat::Window* p = plat::Window::FromHandle(parent);
  plat::Window* top = p ? p->GetTopLevel() : nullptr;
  owner_ = top ? top->Handle() : plat::WindowHandle{};
  // Only an owner that was enabled is disabled and remembered, so one that something else had
  // disabled is not enabled at the end.
  if (top && top->IsWindowEnabled()) {
    top->EnableWindow(false);
    parentDisabled_ = 1;
  }
  if (!CreateFromTemplate(Template(), owner_)) {
    // Without a window no destroy message will come, so the owner must be released here.
    EnableOwnerAgain();
    return false;
  }
  ShowWindow(plat::kSwShow);
  return true;
}

// Clearing the flag first makes repeated calls harmless: the destroy message and the destructor
// both come here. The owner is looked up anew because it may be gone by now.
void CProgressDlg::EnableOwnerAgain() {
  if (!parentDisabled_) return;
  parentDisabled_ = 0;
  if (plat::Window* o = plat::Window::FromHandle(owner_)) o->EnableWindow(true);
}

bool CProgressDlg::OnInitDialog() {
  const bool r = plat::Dialog::OnInitDialog();
  // Range and status set before creation were only stored, so they are sent to the controls now.
  if (plat::Window* bar = Control(kBar)) {
    bar->SendMessage(plat::kPbmSetRange, 0, plat::LParam(plat::MakeWParam(uint16_t(lower_), uint16_t(upper_))));
    bar->SendMessage(plat::kPbmSetStep, plat::WParam(step_), 0);
    bar->SendMessage(plat::kPbmSetPos, plat::WParam(lower_), 0);
  }
  SetText(caption_.empty() ? kDefaultCaption : caption_);
  if (!status_.empty()) SetStatus(status_);
  percent_ = " 0 %";
  return r;
}

void CProgressDlg::OnCancel() { cancel_ = 1; }

void CProgressDlg::SetStatus(const std::string& text) {
  status_ = text;
  // Through the control's message, which repaints it.
  if (plat::Window* s = IsAlive() ? Control(kStatus) : nullptr)
    s->SendMessage(plat::kWmSetText, 0, plat::LParam(status_.c_str()));
}

void CProgressDlg::SetRange(int32_t lower, int32_t upper) {
  lower_ = lower;
  upper_ = upper;
  if (plat::Window* bar = IsAlive() ? Control(kBar) : nullptr)
    bar->SendMessage(plat::kPbmSetRange, 0, plat::LParam(plat::MakeWParam(uint16_t(lower), uint16_t(upper))));
}

int32_t CProgressDlg::Percentage(int32_t position, int32_t lower, int32_t upper) {
  // An empty range shows 0 and divides nothing.
  if (upper == lower) return 0;
  // The 64-bit product keeps large positions from overflowing: 30000000 * 100 no longer fits 32
  // bits. Position 50 in 0 to 200 gives 25.
  int32_t pct = int32_t((int64_t(position) - lower) * 100 / (int64_t(upper) - lower));
  // Exactly 100 is spared, as the remainder would show a finished run as 0.
  if (pct != 100) pct %= 100;
  return pct;
}

void CProgressDlg::UpdatePercent(int32_t position) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%c", Percentage(position, lower_, upper_), '%');
  // Steps within the same percent send nothing to the label.
  if (percent_ == text) return;
  percent_ = text;
  if (plat::Window* s = IsAlive() ? Control(kPercent) : nullptr)
    s->SendMessage(plat::kWmSetText, 0, plat::LParam(percent_.c_str()));
}

std::string CProgressDlg::PercentText() const {
  plat::Window* s = IsAlive() ? Control(kPercent) : nullptr;
  return s ? s->Text() : percent_;
}

int32_t CProgressDlg::SetPos(int32_t position) {
  PumpMessages();
  int32_t previous = 0;
  if (plat::Window* bar = IsAlive() ? Control(kBar) : nullptr)
    previous = int32_t(bar->SendMessage(plat::kPbmSetPos, plat::WParam(position), 0));
  UpdatePercent(position);
  return previous;
}

bool CProgressDlg::CheckCancelButton() {
  // Pumped first, so that a click still waiting in the queue counts in this answer.
  PumpMessages();
  const bool cancelled = cancel_ != 0;
  cancel_ = 0;
  return cancelled;
}

void CProgressDlg::PumpMessages() {
  plat::MessageQueue& q = plat::MessageQueue::Current();
  plat::Message m;
  while (q.Peek(&m, {}, 0, 0, plat::kPmRemove)) {
    if (m.message == plat::kWmQuit) {
      // Posted again for the outer message loop; without the break, Peek would fetch it here over
      // and over.
      q.PostQuit(int32_t(m.wParam));
      break;
    }
    if (IsAlive() && IsDialogMessage(m)) continue;
    q.Dispatch(m);
  }
}

plat::LResult CProgressDlg::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // The test for 0 keeps message 0 from matching if the notify message has no number.
  if (message != 0 && message == QonNNotifyMessage()) {
    if (uintptr_t(w) == kPositionNotify) {
      if (plat::Window* bar = Control(kBar)) bar->SendMessage(plat::kPbmSetPos, plat::WParam(l), 0);
      UpdatePercent(int32_t(l));
    }
    return 0;
  }
  if (message == plat::kWmDestroy) EnableOwnerAgain();
  return plat::Dialog::WindowProc(message, w, l);
}

// ---- the engine's progress object ----

CBrelSProgressDlg::CBrelSProgressDlg(int32_t captionId) : CProgressDlg(captionId), creator_(std::this_thread::get_id()) {
  std::lock_guard<std::mutex> g(g_creatorLock);
  g_creator = creator_;
}

CBrelSProgressDlg::~CBrelSProgressDlg() = default;

std::thread::id CBrelSProgressDlg::CreatorThread() {
  std::lock_guard<std::mutex> g(g_creatorLock);
  return g_creator;
}

bool CBrelSProgressDlg::IsCancelled() {
  if (stuck_.load(std::memory_order_acquire)) return true;
  // Only the creating thread pumps its queue and asks the button; another
  // thread sees what the creating thread found.
  if (std::this_thread::get_id() != creator_) return false;
  if (CheckCancelButton()) {
    // Set before the release store, so a thread that sees stuck_ also sees this value.
    cancelled = 1;
    stuck_.store(1, std::memory_order_release);
  }
  return stuck_.load(std::memory_order_acquire) != 0;
}

void CBrelSProgressDlg::OnProgress(int32_t percent) {
  // Progress from other threads is dropped, not queued, because SetPos pumps the calling thread's
  // messages.
  if (std::this_thread::get_id() != creator_) return;
  CProgressDlg::SetPos(percent);
}
