// What the main frame asks of the main dialog: every call the frame makes
// into the main dialog and its controller goes through this interface, so
// that the frame works against any main dialog (and tests against a
// double). The defaults do nothing and answer "no".
//
// BrelmonteMainFrameLink answers the controller's part of it from a
// BrelmonteMain; a main dialog derives from it and adds the window side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/DeviceContext.h"
#include "ui/WindowMessages.h"

class BrelmonteMain;
class QonGEnvironment;
struct QonZRect;

class CMainFrameDialog {
public:
  virtual ~CMainFrameDialog() = default;

  // Names handed over by a later start (or the command line), to open.
  virtual void AcceptHandedOverFiles(const std::vector<std::string>& names) { (void)names; }
  // The controller's key function (key index 0..64).
  virtual int32_t FunctionKey(int32_t key) { (void)key; return -1; }
  // The controller's function n with (-1, -1, 0).
  virtual int16_t Function(int32_t n) { (void)n; return -1; }
  virtual bool GetFunctionState(int32_t n, uint8_t* checked) {
    (void)n;
    if (checked) *checked = 0;
    return false;
  }
  virtual int16_t SelectNewFile(const std::string& path) { (void)path; return -1; }
  virtual int16_t SelectNewFolder(const std::string& folder) { (void)folder; return -1; }
  virtual int32_t GetZoomType() { return 0; }
  virtual void SetZoomType(int32_t type) { (void)type; }
  virtual int32_t GetLayerMode() { return 0; }
  virtual void SetLayerMode(int32_t mode) { (void)mode; }
  virtual int32_t GetDisplayType() { return -1; }
  // The highlight and shadow warning: 0 none, 1 highlight, 2 shadow, 3 both.
  virtual int32_t GetWarningMode() { return 0; }
  virtual void SetHighlightWarning(int32_t mode) { (void)mode; }
  // Settings dialogs 1 (develop output), 2 (functions), 3 (trouble
  // shooting), 4 (keys).
  virtual void ShowSettingDialog(int32_t which) { (void)which; }
  virtual void ShowHelp() {}
  // The mouse cursor of the current tool, refreshed for the keyboard.
  virtual void UpdateCursor() {}
  // The controller or one of its job threads is busy.
  virtual bool IsBusy() { return false; }
  // A long run (a batch, a save, a dialog of a command) works on the frame
  // list: names handed over wait until it ends, recent entries are refused.
  virtual bool IsFileListHeld() { return false; }
  virtual int32_t GetMarkLayerWidth() { return 0; }
  virtual void DrawMarkIcon(plat::DeviceContext* dc, const QonZRect& r) { (void)dc; (void)r; }
  virtual void DrawDevelopingStatusIcon(plat::DeviceContext* dc, const QonZRect& r) { (void)dc; (void)r; }
  // The tool windows (tone curve 32859, RGB tone curve 32948, Exif 32949,
  // highlight controller 32945, hot pixels 32952, white-balance targets
  // 32953 and 32962, 32974, 32975): shown or hidden, and whether shown.
  virtual void ToggleToolWindow(uint32_t command) { (void)command; }
  virtual bool IsToolWindowShown(uint32_t command) { (void)command; return false; }
  // Print, enabled with a current develop-parameter set.
  virtual bool CanPrint() { return false; }
  virtual int16_t Printout() { return -1; }
  virtual void OnMouseWheel(plat::WParam w, plat::LParam l) { (void)w; (void)l; }
  // The display settings dialog over a copy of the settings; true on OK
  // (the frame then publishes the copy).
  virtual bool EditDisplaySettings(QonGEnvironment* copy) { (void)copy; return false; }
  // After new display settings: the view lays out again, the dialog
  // updates its controls and repaints.
  virtual void DisplaySettingsChanged() {}
};

// The controller's part from a BrelmonteMain.
class BrelmonteMainFrameLink : public CMainFrameDialog {
public:
  explicit BrelmonteMainFrameLink(BrelmonteMain* main) : main_(main) {}
  BrelmonteMain* Controller() const { return main_; }

  int32_t FunctionKey(int32_t key) override;
  int16_t Function(int32_t n) override;
  bool GetFunctionState(int32_t n, uint8_t* checked) override;
  int16_t SelectNewFile(const std::string& path) override;
  int16_t SelectNewFolder(const std::string& folder) override;
  int32_t GetZoomType() override;
  void SetZoomType(int32_t type) override;
  int32_t GetLayerMode() override;
  void SetLayerMode(int32_t mode) override;
  int32_t GetDisplayType() override;
  bool IsBusy() override;
  bool IsFileListHeld() override;
  int32_t GetMarkLayerWidth() override;
  void DrawMarkIcon(plat::DeviceContext* dc, const QonZRect& r) override;
  void DrawDevelopingStatusIcon(plat::DeviceContext* dc, const QonZRect& r) override;
  bool CanPrint() override;
  int16_t Printout() override;
  // The settings dialogs and the panel windows, through the controller's
  // window side.
  void ShowSettingDialog(int32_t which) override;
  void ToggleToolWindow(uint32_t command) override;
  bool IsToolWindowShown(uint32_t command) override;
  // The display settings dialog over the copy; after OK the main dialog
  // applies the monitor profile the settings name.
  bool EditDisplaySettings(QonGEnvironment* copy) override;
  void DisplaySettingsChanged() override;

private:
  BrelmonteMain* main_;
};
