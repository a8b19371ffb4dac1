// The exposure edit-slider: the value is typed and shown as fractions of a
// stop (the preset texts the panel gives, else a signed decimal), and a
// small menu button offers the presets.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Brelmonte/CBrelEditSliderCtrl.h"
#include "ui/Menu.h"

class CBrelExposureEditSliderCtrl : public CBrelEditSliderCtrl {
public:
  static constexpr int32_t kIdMenuButton = 1248;
  static constexpr int32_t kIdInfo = 1249;
  // Command id of the first preset (the layer's menus refuse id 0); the
  // n-th preset has kFirstMenuId + n.
  static constexpr int32_t kFirstMenuId = 0x7000;

  CBrelExposureEditSliderCtrl();
  ~CBrelExposureEditSliderCtrl() override;

  // Takes a copy of the manager's "MENUBUTTON" image, then the base's.
  bool Create(uint32_t id, plat::WindowHandle parent, TccbResMgr* resMgr, plat::Window* placeholder,
              const char* format, const char* imageName) override;
  // A preset, with kFirstMenuId + the current item count as its command id.
  void AddMenuItem(const std::string& text);
  // No item, no text, no fraction table left.
  void ClearMenu();
  // The preset texts become the edit's fraction table.
  void BuildFractionTable();
  // Shows the value (the preset text that reads as it, else a signed
  // decimal) and moves the thumb; nothing is sent.
  void SetExposureValue(double value);
  void SetValueFromPos(int32_t pos) override;
  bool EnableControl(bool enable, bool clear);
  void SetInfoText(const std::string& text);
  // A menu command's text to the value, code 5 to the panel, the menu
  // button unpressed; false when the id names no item.
  bool OnMenuCommand(int32_t id);
  void OnMenuButton();
  // The default handling; when the menu closes (flags 0xFFFF, no menu) the
  // menu button's highlight goes.
  plat::LResult OnMenuSelect(plat::WParam w, plat::LParam l);

  plat::MenuPtr m_menu;
  CBrelTccbButton m_menuButton;
  QonZLayer* m_menuButtonImage = nullptr;
  std::deque<std::string> m_menuTexts;  // stable addresses for the table
  std::vector<const char*> m_fractionTexts;

protected:
  bool OnInitDialog() override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
};
