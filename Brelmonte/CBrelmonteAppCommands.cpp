// The application's commands: thin forwarders to the main controller, and
// the web page.
#include <cstdio>
#include <cstring>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/CBrelmonteView.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonG/QonGPanelEdits.h"
#include "platform/ProcessLaunch.h"
#include "ui/KeyState.h"
#include "ui/WindowMessages.h"

namespace {

// One menu command of the main controller. Several ids may carry the same functions: 32863 and
// 32783 act alike.
struct FrameCommand {
  uint32_t id;
  int32_t function;       // without Shift
  int32_t shiftFunction;  // with Shift held
  // May differ from the function sent: the OnMarkMove rows send 64 but are enabled by the state of
  // 63.
  int32_t stateOf;        // the function whose state enables it
  const char* trace;      // traced under the guard (null: not traced)
  int32_t line;
};

constexpr FrameCommand kCommands[] = {
    {32863, 43, 42, 42, "CBrelmonteApp::OnMarkDelete()", 931},
    {32783, 43, 42, 42, "CBrelmonteApp::OnMarkDelete()", 931},
    {32864, 63, 63, 63, "CBrelmonteApp::OnMarkCopy()", 886},
    {32781, 63, 63, 63, "CBrelmonteApp::OnMarkCopy()", 886},
    {32865, 64, 64, 63, "CBrelmonteApp::OnMarkMove()", 911},
    {32782, 64, 64, 63, "CBrelmonteApp::OnMarkMove()", 911},
    {32942, 62, 61, 61, nullptr, 0},
    {32943, 65, 65, 65, nullptr, 0},
    {32944, 66, 66, 66, nullptr, 0},
};
constexpr uint32_t kWebPage = 32885;

const FrameCommand* Find(uint32_t id) {
  // The first match wins, so a second row with the same id would never be reached.
  for (const FrameCommand& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

constexpr const char* kOpenFailedText = "オンラインヘルプをブラウザで起動できませんでした。（エラーコード：%d)\n";

}  // namespace

bool CBrelmonteApp::OpenWebAddress(const std::string& address) {
  static const char* const kSchemes[] = {"http://", "https://", "file://"};
  bool allowed = false;
  for (const char* scheme : kSchemes)
    if (address.size() > std::strlen(scheme) && address.compare(0, std::strlen(scheme), scheme) == 0) allowed = true;
  if (!allowed || address.find_first_of("\n\r") != std::string::npos) return false;
  return plat::SpawnDetached({"xdg-open", address});
}

bool CBrelmonteApp::OnCommand(uint32_t id) {
  if (id == kWebPage) {
    if (!OpenWebAddress(webAddress_)) {
      char text[256];
      std::snprintf(text, sizeof text, kOpenFailedText, 0);
      ShowErrorMessageId(text);
    }
    return true;
  }
  const FrameCommand* c = Find(id);
  // The rest of the menu reaches the view's table.
  if (!c) return view_ && view_->OnCommand(id);
  auto forward = [&] {
    if (!mainDialog_) return;
    // The high bit says the key is down at this moment; the mask drops the other bits. Id 32863
    // sends 43, or 42 while Shift is held.
    const bool shift = (plat::GetAsyncKeyState(plat::kVkShift) & 0x8000) != 0;
    mainDialog_->Function(shift ? c->shiftFunction : c->function, -1, -1, 0);
  };
  if (c->trace)
    QonYDebugLog::Instance().RunGuardedVoid(c->trace, "Brelmonte", c->line, forward);
  else
    forward();
  // Handled even when no main dialog took it, so a frame command never falls through to the view.
  return true;
}

bool CBrelmonteApp::IsCommandEnabled(uint32_t id) const {
  if (id == kWebPage) return !browserCommand_.empty() && !webAddress_.empty();
  const FrameCommand* c = Find(id);
  // The order matters: an unknown id gives null and must stop here before stateOf is read.
  return c && mainDialog_ && FunctionEnabled(c->stateOf);
}

bool CBrelmonteApp::FunctionEnabled(int32_t function) const {
  // GetFunctionState also reports a check mark, which the enabled state does not need.
  uint8_t checked = 0;
  return mainDialog_ && mainDialog_->GetFunctionState(function, &checked);
}
