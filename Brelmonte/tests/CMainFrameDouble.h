// A double of the main dialog for the main frame's tests: records what the
// frame asks and answers from fields the test sets.
#pragma once

#include <string>
#include <vector>

#include "Brelmonte/CMainFrame.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "ui/DeviceContext.h"

namespace frametest {

class MainDialogDouble : public CMainFrameDialog {
public:
  std::vector<std::vector<std::string>> handedOver;
  std::vector<int32_t> keys;
  std::vector<std::string> calls;
  int32_t zoomType = 0, layerMode = 0, displayType = 1, warningMode = 0, markWidth = 0;
  bool busy = false;
  bool held = false;  // a long run works on the frame list
  int32_t cursorUpdates = 0;

  bool IsFileListHeld() override { return held; }

  void AcceptHandedOverFiles(const std::vector<std::string>& names) override { handedOver.push_back(names); }
  int32_t FunctionKey(int32_t key) override {
    keys.push_back(key);
    return 0;
  }
  int16_t Function(int32_t n) override {
    calls.push_back("Function " + std::to_string(n));
    return 0;
  }
  bool GetFunctionState(int32_t n, uint8_t* checked) override {
    if (checked) *checked = n == 21;
    return n != 23;
  }
  int16_t SelectNewFile(const std::string& path) override {
    calls.push_back("File " + path);
    return 0;
  }
  int16_t SelectNewFolder(const std::string& folder) override {
    calls.push_back("Folder " + folder);
    return 0;
  }
  int32_t GetZoomType() override { return zoomType; }
  void SetZoomType(int32_t type) override { calls.push_back("Zoom " + std::to_string(type)); }
  int32_t GetLayerMode() override { return layerMode; }
  void SetLayerMode(int32_t mode) override { calls.push_back("Mode " + std::to_string(mode)); }
  int32_t GetDisplayType() override { return displayType; }
  int32_t GetWarningMode() override { return warningMode; }
  void SetHighlightWarning(int32_t mode) override { calls.push_back("Warning " + std::to_string(mode)); }
  void ShowSettingDialog(int32_t which) override { calls.push_back("Settings " + std::to_string(which)); }
  void ShowHelp() override { calls.push_back("Help"); }
  void UpdateCursor() override { ++cursorUpdates; }
  bool IsBusy() override { return busy; }
  int32_t GetMarkLayerWidth() override { return markWidth; }
  // The marks: a red bar as wide as the marks; busy: an orange square.
  void DrawMarkIcon(plat::DeviceContext* dc, const QonZRect& r) override {
    dc->FillRect(plat::Rect{r.left, r.top + 2, r.left + markWidth, r.bottom - 2}, plat::SolidBrush(plat::Rgb(220, 0, 0)));
  }
  void DrawDevelopingStatusIcon(plat::DeviceContext* dc, const QonZRect& r) override {
    dc->FillRect(plat::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, plat::SolidBrush(plat::Rgb(255, 160, 0)));
  }
  void ToggleToolWindow(uint32_t command) override { calls.push_back("Tool " + std::to_string(command)); }
};

// Sets the double as the program's main dialog for its scope.
struct DialogScope {
  explicit DialogScope(CMainFrameDialog* d) { CMainFrame::SetMainDialog(d); }
  ~DialogScope() { CMainFrame::SetMainDialog(nullptr); }
};

}  // namespace frametest
