// The main frame.
#include "Brelmonte/CMainFrame.h"

#include <algorithm>
#include <functional>

#include "Brelmonte/CAboutDlg.h"
#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/CBrelmonteView.h"
#include "Brelmonte/QonExpIconStatic.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/drawing/QonZDIB.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"
#include "QonG/QonGLibraryFront.h"
#include "ui/Cursor.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/PopupMenu.h"
#include "ui/SystemColors.h"
#include "ui/WindowMessages.h"

namespace {

// Runs the application's main window: it builds the toolbar, status bar and menus, and turns
// commands, keys, popups and messages into calls on the dialog registered as g_dialog. Input
// enters through PreTranslateMessage and WindowProc, and commands go on to OnCommand, which serves
// them itself, calls the dialog or passes them to the application object. State comes back by
// polling: OnIdleUpdate asks the dialog for its state and adjusts icons, panes and buttons. The
// status bar code shares widths_, which LayOutPanes turns into pane edges. File names handed over
// gather in names_ under namesLock_ until a posted kOpenNames gives them to the dialog.
CMainFrame* g_frame = nullptr;
// Null until SetMainDialog is called, and not owned here. The methods that use it test it first,
// because the frame window exists without a dialog.
CMainFrameDialog* g_dialog = nullptr;
// When set, it takes the place of the real popup in TrackAtButton. Its result is read like a
// popup's: the chosen item's id, or 0 or less for no choice.
CMainFrame::PopupTracker g_tracker = nullptr;

// The high bit of the key state means "held down"; the low bit is the toggle state and is masked
// out.
bool Down(int32_t vk) { return (plat::GetKeyState(vk) & 0x8000) != 0; }

// The toolbar in button order (0: separator) with the image of each.
struct ToolButton {
  int32_t command;
  // Index into the image strip. The -1 of a separator is not used, since CreateToolBar skips the
  // image when the command is 0.
  int32_t image;
};
constexpr ToolButton kButtons[] = {
    {32808, 0},  {32809, 1},  {32778, 2},  {0, -1},     {32836, 3},  {32837, 4},  {0, -1},
    {32817, 5},  {32816, 6},  {32916, 7},  {32917, 8},  {32838, 22}, {32841, 10}, {32840, 11},
    {0, -1},     {32829, 12}, {32811, 13}, {0, -1},     {32815, 14}, {32814, 15}, {32813, 16},
    {32818, 17}, {0, -1},     {32947, 18}, {32819, 19}, {32820, 20}, {0, -1},     {57664, 21},
    {0, -1},     {32821, 22}, {32822, 23}, {32823, 24}, {32824, 25}, {32825, 26}, {32826, 27},
    {32827, 28}, {32854, 29}, {32855, 30}, {32857, 31},
};
// These buttons are still added to the toolbar, with the hidden state set, so their commands can
// be found there and their state bits can be kept.
constexpr int32_t kHiddenFromStart[] = {32818, 32821, 32822, 32823, 32824, 32825,
                                        32826, 32827, 32854, 32855, 32857};

// Tooltip texts of the buttons the menu table does not name.
const char* OwnToolText(int32_t command) {
  switch (command) {
    case 32778: return "環境設定";
    case 32838: return "プレビューの操作モード";
    case 32840: return "ハイライト/シャドー警告";
    case 32815: return "プレビューに反映";
    case 32818: return "現像バッチ処理登録";
    case 32947: return "トリミング領域設定";
    case 57664: return "バージョン情報";
    case 32821: return "フィット表示";
    case 32827: return "ズームツール";
    case 32854: return "ズームイン";
    case 32855: return "ズームアウト";
    case 32857: return "手のひらツール";
    // Null makes the tooltip handler in WindowProc fall back to the menu table's text.
    default: return nullptr;
  }
}

// A menu label as a tooltip: without its "(&X)" mnemonic and the "..." of
// a dialog command.
std::string ToolTextOf(std::string label) {
  // The mnemonic goes first because it can stand before the dots: "Open (&O)..." becomes "Open
  // ...", then "Open " and finally "Open".
  for (size_t at = label.find("(&"); at != std::string::npos; at = label.find("(&")) {
    const size_t close = label.find(')', at);
    // Without this break a "(&" that has no closing bracket would be found again without end.
    if (close == std::string::npos) break;
    label.erase(at, close - at + 1);
  }
  while (label.size() >= 3 && label.compare(label.size() - 3, 3, "...") == 0) label.resize(label.size() - 3);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

// A 24-bit strip of the installation's res folder, light grey made the
// button face (black stays: it is the transparent colour).
std::shared_ptr<plat::Bitmap> LoadStrip(const std::string& folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += std::string("res/") + name;
  QonZStorageFile file(path.c_str());
  if (file.Open(QON_FILE_READ) != 0) return nullptr;
  QonZDIB dib;
  // The result is kept rather than returned on at once, so that the file is closed after a failed
  // read as well.
  const bool read = dib.ReadBmp(&file) == 0;
  file.Close();
  const int32_t w = dib.GetWidth(), h = dib.GetHeight();
  // Besides a failed read, an empty or implausibly large picture is refused. The caller then gets
  // null and works without the strip.
  if (!read || w <= 0 || h <= 0 || w > 4096 || h > 256) return nullptr;
  auto strip = plat::Bitmap::CreateSection(w, h, 32);
  if (!strip) return nullptr;
  const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = 0;
      dib.GetPixelColor(x, y, &v);
      // The picture's pixel holds red in the high byte while a ColorRef holds it in the low byte,
      // so the channels are split here and put together again by Rgb.
      const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      // Just the exact grey 192, 192, 192 is replaced; near greys keep their value.
      strip->SetPixel(x, y, r == 192 && g == 192 && b == 192 ? face : plat::Rgb(r, g, b));
    }
  return strip;
}

// The length of the UTF-8 character starting at s[i] (1 for a stray byte).
size_t CharLength(const std::string& s, size_t i) {
  const uint8_t c = uint8_t(s[i]);
  // The lead byte tells the length: 110xxxxx shifted by 5 gives 6 (two bytes), 1110xxxx shifted by
  // 4 gives 14 (three), 11110xxx shifted by 3 gives 30 (four). For example 0xE3 >> 4 is 14, so
  // three bytes.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A character cut off by the end of the string counts as one byte. The result is at least 1,
  // which CompactPath needs for its loop to advance.
  if (i + n > s.size()) n = 1;
  for (size_t k = 1; k < n; ++k)
    if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

// ---- key translation ----

int32_t TranslateKeyToIndex(uint32_t vk, uint32_t keyData) {
  // -1 means that the key has no function here and should go on to normal handling. Other values
  // are the index that the dialog's FunctionKey expects.
  int32_t index = -1;
  const bool ctrl = Down(plat::kVkControl), shift = Down(plat::kVkShift), alt = Down(plat::kVkMenu);
  // Bit 30 is set when the key was already down, so the automatic repeats of a held key give -1.
  if (keyData & (1u << 30)) {
    index = -1;
  } else if (vk >= plat::kVkF1 && vk <= plat::kVkF12) {
    // F1 to F12 give 0 to 11, the same numbers that OnCommand derives from the accelerator
    // commands.
    index = int32_t(vk - plat::kVkF1);
  } else if (vk >= 'A' && vk <= 'Z') {
    // Ctrl+A to Ctrl+Z give 12 to 37; a letter without Ctrl stays free for other use.
    index = ctrl ? 12 + int32_t(vk - 'A') : -1;
  } else if ((vk >= '0' && vk <= '9') || (vk >= plat::kVkNumpad0 && vk <= plat::kVkNumpad9)) {
    // The numeric pad codes lie above those of the digit row, so one comparison tells which base
    // to subtract. Ctrl+0 to Ctrl+9 then give 38 to 47, and Ctrl+Alt+0 gives 58.
    const int32_t digit = int32_t(vk >= plat::kVkNumpad0 ? vk - plat::kVkNumpad0 : vk - '0');
    if (!ctrl) index = -1;
    else if (digit == 0 && alt) index = 58;
    else index = 38 + digit;
  } else if (vk == plat::kVkOemPlus || vk == plat::kVkAdd) {
    index = ctrl ? 56 : -1;
  } else if (vk == plat::kVkOemMinus || vk == plat::kVkSubtract) {
    index = ctrl ? 57 : -1;
  } else if (vk == plat::kVkPrior) {
    index = 48;
  } else if (vk == plat::kVkNext) {
    index = 49;
  } else if (vk == plat::kVkEnd) {
    index = 50;
  } else if (vk == plat::kVkHome) {
    index = 51;
  } else if (vk >= plat::kVkLeft && vk <= plat::kVkDown) {
    // The codes run left, up, right, down without a gap, so the plain arrows give 59 to 62 and
    // those with Shift 52 to 55. Shift+Right, for example, is 52 + 2 = 54.
    index = (shift ? 52 : 59) + int32_t(vk - plat::kVkLeft);
  } else if (vk == plat::kVkDelete) {
    index = shift ? 64 : 63;
  }
  // Done for each key press, even when the result is -1, so that pressing a modifier alone also
  // lets the dialog change its cursor.
  if (CMainFrameDialog* d = CMainFrame::MainDialog()) d->UpdateCursor();
  return index;
}

// ---- the controller's part of the main dialog ----

// (BrelmonteMainFrameLink lives in CMainFrameLink.cpp.)

// ---- frame ----

CMainFrame::CMainFrame() = default;

// The window is destroyed first, while the icons, the menu table and the lists still exist,
// because its messages still reach this object's WindowProc.
CMainFrame::~CMainFrame() {
  if (IsAlive()) DestroyWindow();
  // The flags tell whether this object made the child; a pointer without its flag is left alone.
  if (ownsColorBox_) delete colorBox_;
  if (ownsBusyIcon_) delete busyIcon_;
  if (ownsMarkIcon_) delete markIcon_;
  if (ownsMenuTable_) delete menuTable_;
  colorBox_ = nullptr;
  busyIcon_ = markIcon_ = nullptr;
  menuTable_ = nullptr;
  recentFiles_.DeleteAll();
  recentFolders_.DeleteAll();
  // Cleared only if it still points here, so that another frame registered since then stays
  // current.
  if (g_frame == this) g_frame = nullptr;
}

// The number is registered once and kept. The system gives the same number for the same name to
// other processes, so they can address this window with it.
uint32_t CMainFrame::InstanceMessage() {
  static const uint32_t message = plat::RegisterWindowMessage(kMessageName);
  return message;
}

CMainFrame* CMainFrame::Current() { return g_frame; }
void CMainFrame::SetMainDialog(CMainFrameDialog* dialog) { g_dialog = dialog; }
CMainFrameDialog* CMainFrame::MainDialog() { return g_dialog; }
void CMainFrame::SetPopupTracker(PopupTracker tracker) { g_tracker = tracker; }

bool CMainFrame::CreateMainFrame(const CMainFrameSetup& setup) {
  debugMode_ = setup.debugMode;
  // Set before the window is made, so that Current() already answers while the creation messages
  // are handled.
  g_frame = this;
  // 1. The frame, hidden.
  if (!CreateFrame(setup.title, plat::Rect{0, 0, kMinWidth, kMinHeight})) {
    if (g_frame == this) g_frame = nullptr;
    return false;
  }
  SetMinTrackSize(plat::Size{kMinWidth, kMinHeight});
  std::vector<plat::Accelerator> keys;
  // F1 to F12 become the commands 32842 to 32853; OnCommand subtracts 32842 again to get 0 to 11.
  for (int32_t i = 0; i < 12; ++i)
    keys.push_back(plat::Accelerator{plat::kFVirtKey, uint16_t(plat::kVkF1 + i), uint16_t(32842 + i)});
  SetAccelerators(std::make_shared<plat::AcceleratorTable>(std::move(keys)));
  SetMenu(CMenuFunction::CreateMenuBar());
  // 2, 3. The toolbar with its images, hidden.
  if (!CreateToolBar(setup)) return false;
  // Has no result to test: a missing image file leaves the buttons without pictures but does not
  // stop the start.
  LoadToolBarImages(setup.installFolder);
  // 4. The status bar.
  if (!CreateStatusBar()) return false;
  SetToolBar(&toolBar_);
  SetStatusBar(&statusBar_);
  // 5. The pictures of the status bar.
  colorBox_ = new QonExpColorStatic;
  ownsColorBox_ = 1;
  // Made hidden and with a size of one pixel. PlaceStatusChildren gives it its place and
  // SetStatusText shows it once pane 3 has a text.
  colorBox_->Create(0, "", plat::kWsChild, plat::Rect{0, 0, 1, 1}, statusBar_.Handle());
  busyIcon_ = new QonExpIconStatic(this, QonExpIconStatic::kBusy);
  ownsBusyIcon_ = 1;
  busyIcon_->Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{0, 0, 1, 1}, statusBar_.Handle());
  markIcon_ = new QonExpIconStatic(this, QonExpIconStatic::kMark);
  ownsMarkIcon_ = 1;
  markIcon_->Create(0, "", plat::kWsChild, plat::Rect{0, 0, 1, 1}, statusBar_.Handle());
  // 6.
  SetStatusText(3, "");
  // Empty texts have width 0, so panes 3 and 4 start closed. This comes after the pictures are
  // made because the layout also moves them.
  SetStatusText(4, "");
  // 7. The command line's files are the first hand-over.
  if (!setup.commandLineFiles.empty()) {
    // No open request is posted here; the names wait until OpenWaitingNames asks for them.
    QonZSpinLockGuard guard(&namesLock_);
    names_ = setup.commandLineFiles;
  }
  // 8.
  baseTitle_ = Text();
  // 9.
  if (!debugMode_) RemoveDebugCommands();
  else AddGenericFormatCommand();
  // 10.
  menuTable_ = new CMenuFunction;
  ownsMenuTable_ = 1;
  menuTable_->Init(true);
  // 11.
  UpdateRecentMenus();
  // The bar is drawn after the debug and recent entries have been changed, so that it shows the
  // final menus.
  DrawMenuBar();
  RecalcLayout();
  return true;
}

bool CMainFrame::CreateToolBar(const CMainFrameSetup& setup) {
  if (!toolBar_.Create(uint32_t(plat::kWsChild) | uint32_t(plat::kTbStyleFlat) | uint32_t(plat::kTbStyleTooltips), Handle(), kToolBarId))
    return false;
  // With this style a drop-down button gets a separate arrow: the arrow sends the drop-down
  // notification while the button itself still sends its command.
  toolBar_.SetExtendedStyle(toolBar_.ExtendedStyle() | plat::kTbStyleExDrawDdArrows);
  // The buttons' names show in the thread's tooltip; one is made when the
  // thread has none.
  if (plat::ThreadToolTip() == nullptr) {
    auto tip = std::make_unique<plat::ToolTipControl>();
    if (tip->Create(Handle(), 0)) {
      // Ownership passes to the thread in the next line. The plain pointer is kept so that the
      // window's destruction can recognise its own tooltip, and it must be taken before the move.
      ownTip_ = tip.get();
      plat::ExchangeThreadToolTip(std::move(tip));
    }
  }
  std::vector<plat::TbButton> buttons;
  for (const ToolButton& b : kButtons) {
    plat::TbButton t;
    if (b.command == 0) {
      t.style = plat::kBtnsSep;
    } else {
      t.command = b.command;
      t.image = b.image;
      // These two buttons open the file and folder history lists in OnDropDown.
      if (b.command == 32808 || b.command == 32809) t.style = plat::kBtnsDropDown;
      bool hidden = std::find(std::begin(kHiddenFromStart), std::end(kHiddenFromStart), b.command) !=
                    std::end(kHiddenFromStart);
      // The trimming button is not in the hidden list; it depends on the setup instead.
      if (b.command == 32947 && !setup.trimmingTool) hidden = true;
      if (hidden) t.state |= plat::kTbStateHidden;
    }
    buttons.push_back(t);
  }
  toolBar_.AddButtons(buttons);
  // Remembers which image the mode button shows, so that UpdateModeButton rebuilds the buttons
  // just when it changes.
  modeImage_ = kModeImage;
  return true;
}

void CMainFrame::LoadToolBarImages(const std::string& installFolder) {
  strips_[0] = LoadStrip(installFolder, "toolbar130.bmp");
  strips_[1] = LoadStrip(installFolder, "toolbar131.bmp");
  strips_[2] = LoadStrip(installFolder, "toolbar129.bmp");
  // Black is passed as the transparent colour, which is why LoadStrip leaves black pixels alone.
  // Only the first strip is given to the toolbar here.
  if (strips_[0]) toolBar_.SetImageStrip(strips_[0], plat::Size{kImageSize, kImageSize}, plat::Rgb(0, 0, 0));
  toolBar_.AutoSize();
}

bool CMainFrame::CreateStatusBar() {
  if (!statusBar_.Create(plat::kWsChild | plat::kWsVisible, Handle(), kStatusBarId)) return false;
  // The panes must exist before the next line can put a text into the first one.
  LayOutPanes();
  statusBar_.SetPartText(0, "Ready", plat::kSbtNoBorders);
  return true;
}

void CMainFrame::ShowToolBar(bool show) {
  if (!toolBar_.IsAlive()) return;
  // Shown without being activated, so the keyboard focus stays where it is. The layout then makes
  // room for the bar or takes the room back before it is painted.
  toolBar_.ShowWindow(show ? plat::kSwShowNA : plat::kSwHide);
  RecalcLayout();
  toolBar_.UpdateWindow();
}

void CMainFrame::LayOutPanes() {
  if (!statusBar_.IsAlive()) return;
  const int32_t total = statusBar_.GetClientRect().right;
  // In a narrow window the shooting-data pane (the longest) and then the
  // message pane give way, so the mark, colour and busy panes stay inside.
  int32_t shown[kPaneCount];
  // The cuts below work on a copy; widths_ keeps the wanted widths, so the panes return to full
  // size when the window grows.
  std::copy(std::begin(widths_), std::end(widths_), std::begin(shown));
  // The excess of the fixed panes over the window's width; pane 1 is left out because it gets what
  // remains. With a total of 500 and widths 200, 20, 300, 30, 20 for panes 0, 2, 3, 4, 5 the
  // excess is 70, so pane 3 shrinks to 230 and pane 0 keeps its 200.
  int32_t over = -total;
  for (int32_t i = 0; i < kPaneCount; ++i) over += i == 1 ? 0 : std::max(0, shown[i]);
  for (int32_t i : {3, 0}) {
    // A pane gives at most its own width, so none becomes negative; what is still missing is
    // carried on to the next pane in the list.
    const int32_t cut = std::min(std::max(0, over), std::max(0, shown[i]));
    shown[i] -= cut;
    over -= cut;
  }
  int32_t fixedRight = 0;
  for (int32_t i = 2; i < kPaneCount; ++i) fixedRight += shown[i];
  std::vector<int32_t> rights(kPaneCount);
  rights[0] = shown[0];
  // The status bar wants right edges, not widths. The maximum keeps the edges in rising order when
  // the window is too narrow even after the cuts.
  rights[1] = std::max(rights[0], total - fixedRight);
  for (int32_t i = 2; i < kPaneCount; ++i) rights[size_t(i)] = rights[size_t(i - 1)] + shown[i];
  // Keep the texts and kinds: SetParts keeps the parts' texts.
  statusBar_.SetParts(rights);
  // The pictures are ordinary child windows and do not follow the panes by themselves, so they are
  // moved after the new edges are set.
  PlaceStatusChildren();
}

void CMainFrame::PlaceStatusChildren() {
  if (busyIcon_ && busyIcon_->IsAlive()) {
    const plat::Rect r = statusBar_.GetPartRect(5);
    busyIcon_->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, true);
  }
  if (colorBox_ && colorBox_->IsAlive()) {
    plat::Rect r = statusBar_.GetPartRect(4);
    // Leaves a margin inside the pane: a pane of 100, 2, 130, 20 gives a box of 101, 3, 128, 18.
    // In a closed pane the size would be negative, hence the limits at 0 in the next line.
    r = plat::Rect{r.left + 2 - 1, r.top + 2 - 1, r.right - 2, r.bottom - 2};
    colorBox_->MoveWindow(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top), true);
  }
  if (markIcon_ && markIcon_->IsAlive()) {
    const plat::Rect r = statusBar_.GetPartRect(2);
    // Starts two pixels higher and is two pixels taller, so the lower edge stays on that of the
    // pane.
    markIcon_->MoveWindow(r.left, r.top - 2, r.right - r.left, r.bottom - r.top + 2, true);
  }
}

int32_t CMainFrame::TextWidth(const std::string& text) {
  // Width 0 closes the pane; without this the insets alone would keep it open.
  if (text.empty()) return 0;
  auto dc = statusBar_.IsAlive() ? statusBar_.GetDC() : nullptr;
  if (!dc) return kNoFontTextWidth;
  // The text must be measured in the font the status bar draws with, or the pane would not fit it.
  if (statusBar_.WindowFont()) dc->SelectFont(statusBar_.WindowFont());
  const int32_t w = dc->GetTextExtent(text).cx;
  statusBar_.ReleaseDC(std::move(dc));
  // The text and the pane's insets on both sides.
  return w + 2 * plat::StatusBar::kTextInset + plat::StatusBar::kPartGap;
}

// Shortens a path in steps until it fits: first middle folders, then the whole front, and last the
// name itself. When it does not fit, "/a/b/c/d.txt" is tried as "/a/.../c/d.txt", "/a/.../d.txt"
// and ".../d.txt".
std::string CMainFrame::CompactPath(const plat::DeviceContext& dc, const std::string& path, int32_t width) {
  auto fits = [&](const std::string& s) { return dc.GetTextExtent(s).cx <= width; };
  if (fits(path)) return path;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash != std::string::npos && slash > 0) {
    // The first folder stays; middle folders go from the left.
    const size_t firstEnd = path.find('/', 1);
    // The search starts at position 1, so a leading slash is not taken for the end of the first
    // folder: "/a/b/x" has the head "/a/".
    const std::string head = path.substr(0, firstEnd == std::string::npos ? 0 : firstEnd + 1);
    std::string middle = path.substr(head.size(), slash - head.size());
    while (true) {
      const size_t cut = middle.find('/');
      if (cut == std::string::npos) break;
      // Drops one folder together with its slash, so "b/c" becomes "c". The loop ends when a
      // single folder is left, and the line after it drops that one too.
      middle.erase(0, cut + 1);
      const std::string s = head + ".../" + middle + (middle.empty() ? "" : "/") + name;
      if (fits(s)) return s;
    }
    if (fits(head + ".../" + name)) return head + ".../" + name;
  }
  if (fits(".../" + name)) return ".../" + name;
  // Even the name is too wide: cut at its end by whole characters.
  std::vector<size_t> starts;
  // Cutting at recorded character starts keeps a multi-byte character from being split, which
  // would leave invalid text.
  for (size_t i = 0; i < name.size(); i += CharLength(name, i)) starts.push_back(i);
  // Goes back from the last character, so the first text that fits is the longest. "abcd" is tried
  // as "abc...", "ab...", "a..." and "...".
  for (size_t k = starts.size(); k-- > 0;) {
    const std::string s = name.substr(0, starts[k]) + "...";
    if (fits(s)) return s;
  }
  // Returned even if it is wider than the pane.
  return "...";
}

void CMainFrame::SetStatusText(int32_t pane, const std::string& text, plat::ColorRef color) {
  if (pane < 0 || pane >= kPaneCount || !statusBar_.IsAlive()) return;
  // The full path is kept because the pane shows a shortened form, which has to be made anew when
  // the pane's width changes.
  if (pane == 1) pathText_ = text;
  const uint32_t kind = (pane == 0 || pane == 2 || pane == 5) ? uint32_t(plat::kSbtNoBorders) : 0u;
  if (pane == 2) {
    statusBar_.SetPartText(pane, text, kind);
    // The width of pane 2 comes from the dialog's icons and not from its text, so it is worked out
    // there.
    UpdateStatusIcons();
    if (markIcon_ && markIcon_->IsAlive()) markIcon_->RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate);
  } else if (pane >= 3) {
    // The width must be stored before LayOutPanes runs, since that reads it.
    widths_[pane] = TextWidth(text);
    statusBar_.SetPartText(pane, text, text.empty() ? uint32_t(plat::kSbtNoBorders) : kind);
    if (pane == 3) {
      if (!text.empty()) {
        // The colour pane opens and closes with the text of pane 3, so the colour argument has a
        // visible effect for that pane alone.
        widths_[4] = kColorPaneWidth;
        LayOutPanes();
        if (colorBox_ && colorBox_->IsAlive()) {
          colorBox_->SetColor(color);
          colorBox_->ShowWindow(plat::kSwShowNA);
          colorBox_->RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate);
        }
      } else {
        widths_[4] = 0;
        LayOutPanes();
        if (colorBox_ && colorBox_->IsAlive()) colorBox_->ShowWindow(plat::kSwHide);
      }
    } else {
      LayOutPanes();
    }
  } else {
    statusBar_.SetPartText(pane, text, kind);
  }
  // Runs whichever pane was set, because a change in another pane may have altered the room left
  // for pane 1. An empty path needs nothing more, as its text was already set above.
  if (!pathText_.empty()) {
    const plat::Rect r = statusBar_.GetPartRect(1);
    auto dc = statusBar_.GetDC();
    if (dc) {
      if (statusBar_.WindowFont()) dc->SelectFont(statusBar_.WindowFont());
      const std::string shown =
          CompactPath(*dc, pathText_, std::max(0, r.right - r.left - 2 * plat::StatusBar::kTextInset));
      statusBar_.ReleaseDC(std::move(dc));
      statusBar_.SetPartText(1, shown, 0);
    }
  }
}

// Called from idle time, from the busy timer and for pane 2, so it has to be cheap when nothing
// has changed.
void CMainFrame::UpdateStatusIcons() {
  CMainFrameDialog* d = g_dialog;
  if (!d || !statusBar_.IsAlive()) return;
  const bool busy = d->IsBusy();
  // Acts on a change alone; otherwise each call would repaint the icon and start the timer again.
  if (busyIcon_ && busyIcon_->IsAlive() && busy != busyIcon_->Busy()) {
    busyIcon_->SetBusy(busy);
    busyIcon_->RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
    // During a long run there may be no idle time, so a timer calls this method again every 300
    // milliseconds. The call that finds the run ended stops it.
    if (busy)
      SetTimer(kBusyTimer, 300);
    else
      KillTimer(kBusyTimer);
  }
  // The pane's picture begins kPartGap inside the pane: the pane is that
  // much wider than the icons.
  const int32_t icons = std::max(0, d->GetMarkLayerWidth());
  const int32_t width = icons > 0 ? icons + plat::StatusBar::kPartGap : 0;
  if (width != widths_[2]) {
    widths_[2] = width;
    LayOutPanes();
  } else {
    // The layout places the pictures itself; with an unchanged width they are still put back on
    // their panes.
    PlaceStatusChildren();
  }
  if (markIcon_ && markIcon_->IsAlive()) markIcon_->ShowWindow(width >= 1 ? plat::kSwShowNA : plat::kSwHide);
}

void CMainFrame::OnIdleUpdate() {
  UpdateStatusIcons();
  UpdateModeButton();
  UpdateToolBarButtons();
}

void CMainFrame::UpdateToolBarButtons() {
  if (!g_dialog || !toolBar_.IsAlive()) return;
  // A temporary menu with one item per button lets OnUpdateCommandUi, which works on menu items,
  // decide about buttons too, so both follow the same rules. Its result is then copied to the
  // toolbar.
  plat::MenuPtr items = plat::Menu::Create();
  for (int32_t i = 0; i < toolBar_.ButtonCount(); ++i) {
    const plat::TbButton& b = toolBar_.Button(i);
    // The mode button is left out because UpdateModeButton sets its state by another rule.
    if ((b.style & plat::kBtnsSep) == 0 && b.command != 32838)
      items->AppendMenu(plat::kMfString, uint32_t(b.command), "");
  }
  for (int32_t i = 0; i < items->GetMenuItemCount(); ++i) {
    plat::CommandUi ui(*items, i);
    OnUpdateCommandUi(ui);
    const int32_t command = items->GetMenuItemID(i);
    const uint32_t menuState = items->GetMenuState(uint32_t(i), plat::kMfByPosition);
    const int32_t state = toolBar_.GetState(command);
    if (state < 0) continue;
    // Clears just the two bits that are decided here, so other bits, such as the one for a hidden
    // button, are kept.
    uint8_t next = uint8_t(state) & uint8_t(~(plat::kTbStateEnabled | plat::kTbStateChecked));
    if ((menuState & (plat::kMfGrayed | plat::kMfDisabled)) == 0) next |= plat::kTbStateEnabled;
    if ((menuState & plat::kMfChecked) != 0) next |= plat::kTbStateChecked;
    // Setting the state only when it differs spares needless repainting, as this runs at idle
    // time.
    if (next != uint8_t(state)) toolBar_.SetState(command, next);
  }
}

void CMainFrame::UpdateModeButton() {
  CMainFrameDialog* d = g_dialog;
  if (!d || !toolBar_.IsAlive()) return;
  int32_t state = toolBar_.GetState(32838);
  if (state < 0) return;
  const bool enabled = d->GetDisplayType() == 1;
  state = enabled ? (state | plat::kTbStateEnabled) : (state & ~plat::kTbStateEnabled);
  toolBar_.SetState(32838, uint8_t(state));
  const int32_t mode = d->GetLayerMode();
  // Layer modes 5, 6 and 7 use images 29, 30 and 31; in other modes the image follows the zoom
  // type.
  const int32_t image = mode >= 5 && mode <= 7 ? 29 + (mode - 5) : kModeImage + d->GetZoomType();
  if (image != modeImage_) {
    modeImage_ = image;
    const int32_t index = toolBar_.CommandToIndex(32838);
    if (index >= 0) {
      // The layer's toolbar takes a button's image at insertion: the
      // button is put in again with the new one.
      plat::TbButton b = toolBar_.Button(index);
      b.image = image;
      toolBar_.DeleteButton(index);
      // Re-inserting at the same place: delete everything after, add back.
      std::vector<plat::TbButton> rest{b};
      while (toolBar_.ButtonCount() > index) {
        rest.push_back(toolBar_.Button(index));
        toolBar_.DeleteButton(index);
      }
      toolBar_.AddButtons(rest);
      toolBar_.InvalidateRect(nullptr);
    }
  }
}

// ---- menus ----

void CMainFrame::AddGenericFormatCommand() {
  const plat::MenuPtr& bar = GetMenu();
  // The search for the command itself makes a second call harmless: the entry is not added twice.
  if (!bar || bar->Find(kGenericFormatCommand, plat::kMfByCommand)) return;
  // After the dump entries of the debug menu (the bar's last).
  plat::Menu* debug = nullptr;
  int32_t at = -1;
  // Also returns the menu that holds the entry and its position there, so the new one can go
  // directly below it.
  if (!bar->Find(32780, plat::kMfByCommand, &debug, &at) || debug == nullptr) return;
  debug->InsertMenu(uint32_t(at + 1), plat::kMfByPosition | plat::kMfString, kGenericFormatCommand,
                    "汎用ﾌｫｰﾏｯﾄを開く");
}

void CMainFrame::RemoveDebugCommands() {
  const plat::MenuPtr& bar = GetMenu();
  if (!bar) return;
  // The debug menu stands last on the bar, so this must run before anything else is added behind
  // it.
  if (bar->GetMenuItemCount() > 0) bar->RemoveMenu(uint32_t(bar->GetMenuItemCount() - 1), plat::kMfByPosition);
  // A command may stand in several menus, so removal is repeated until it is no longer found.
  for (uint32_t id : {32960u, 32959u})
    while (bar->Find(id, plat::kMfByCommand)) bar->RemoveMenu(id, plat::kMfByCommand);
  // Separators left doubled or at an end of a menu go too.
  std::function<void(plat::Menu&)> tidy = [&](plat::Menu& m) {
    // Goes backwards so that removing an item does not shift those still to be visited. In a menu
    // that ends with two separators the last goes first; the other is then at the end and goes
    // too.
    for (int32_t i = m.GetMenuItemCount() - 1; i >= 0; --i) {
      const plat::MenuItem& it = m.Items()[size_t(i)];
      if (it.IsPopup()) {
        tidy(*it.submenu);
        continue;
      }
      const bool sep = it.IsSeparator();
      const bool last = i == m.GetMenuItemCount() - 1;
      const bool nextSep = !last && m.Items()[size_t(i + 1)].IsSeparator();
      if (sep && (i == 0 || last || nextSep)) m.RemoveMenu(uint32_t(i), plat::kMfByPosition);
    }
  };
  for (int32_t i = 0; i < bar->GetMenuItemCount(); ++i)
    if (plat::MenuPtr sub = bar->GetSubMenu(i)) tidy(*sub);
}

void CMainFrame::UpdateRecentMenus() {
  const plat::MenuPtr& bar = GetMenu();
  plat::MenuPtr file = bar ? bar->GetSubMenu(0) : nullptr;
  if (!file) return;
  int32_t exit = -1;
  for (int32_t i = 0; i < file->GetMenuItemCount(); ++i)
    if (file->GetMenuItemID(i) == int32_t(CMenuFunction::kExitCommand)) exit = i;
  if (exit < 0) return;
  // Everything below the exit entry was added by this method, so it is removed before the lists
  // are added anew and repeated calls do not pile up.
  while (file->GetMenuItemCount() > exit + 1)
    file->RemoveMenu(uint32_t(file->GetMenuItemCount() - 1), plat::kMfByPosition);
  QonGGlobal* g = GetQonGGlobal();
  if (!g) return;
  // The entries' ids are positions in this list, and OpenRecent looks them up there, so list and
  // menu must be renewed together.
  ReadFileHistory(&g->settings, &recentFiles_);
  if (recentFiles_.GetCount() > 0) {
    file->AppendSeparator();
    // The limit also keeps the ids inside the range that OnCommand accepts.
    for (int32_t i = 0; i < recentFiles_.GetCount() && i < kMaxRecentItems; ++i) {
      const QonYPathSpecA* p = recentFiles_.GetValueAt(i);
      file->AppendMenu(plat::kMfString, kRecentFileFirst + uint32_t(i), p->GetFileName().GetString());
    }
  }
  ReadFolderHistory(&g->settings, &recentFolders_);
  if (recentFolders_.GetCount() > 0) {
    file->AppendSeparator();
    for (int32_t i = 0; i < recentFolders_.GetCount() && i < kMaxRecentItems; ++i) {
      const char* text = recentFolders_.GetValueAt(i)->GetFolderText();
      // A folder without a text is left out, but the others keep their index in the id, so they
      // still lead to the right entry.
      if (text && text[0]) file->AppendMenu(plat::kMfString, kRecentFolderFirst + uint32_t(i), text);
    }
  }
}

void CMainFrame::UpdateMenuTexts() {
  if (!menuTable_ || !GetMenu()) return;
  std::function<void(plat::Menu&)> walk = [&](plat::Menu& m) {
    for (int32_t i = 0; i < m.GetMenuItemCount(); ++i) {
      const plat::MenuItem& it = m.Items()[size_t(i)];
      if (it.IsPopup()) {
        walk(*it.submenu);
        continue;
      }
      if (it.IsSeparator()) continue;
      const std::string text = menuTable_->GetText(int32_t(it.id), true);
      // The item's flags are passed on so that its check mark and greyed state survive the new
      // text. It is addressed by position because an id may occur more than once.
      if (!text.empty()) m.ModifyMenu(uint32_t(i), plat::kMfByPosition | (it.flags & ~plat::kMfByPosition), it.id, text);
    }
  };
  walk(*GetMenu());
}

// ---- popups ----

int32_t CMainFrame::TrackAtButton(const plat::MenuPtr& menu, uint32_t button) {
  // If the button is not on the toolbar, the empty rectangle makes the popup open at the toolbar's
  // upper left corner.
  const int32_t index = toolBar_.CommandToIndex(int32_t(button));
  const plat::Rect r = index >= 0 ? toolBar_.GetItemRect(index) : plat::Rect{};
  const plat::Point p = toolBar_.ClientToScreen(plat::Point{r.left, r.bottom});
  if (g_tracker) return g_tracker(menu, p.x, p.y, this);
  // The choice is returned and not sent as a command, so the popups can use small ids of their
  // own, such as 1 to 11. It is 0 when the popup is closed without a choice.
  return plat::TrackPopupMenu(menu,
                              plat::kTpmLeftAlign | plat::kTpmTopAlign | plat::kTpmReturnCmd | plat::kTpmNoNotify |
                                  plat::kTpmRightButton,
                              p.x, p.y, Handle());
}

plat::MenuPtr CMainFrame::BuildHistoryPopup(uint32_t button) {
  plat::MenuPtr menu = plat::Menu::Create();
  QonGGlobal* g = GetQonGGlobal();
  if (!g) return menu;
  if (button == 32808) {
    QonZListTemplate<QonYPathSpecA> list;
    ReadFileHistory(&g->settings, &list);
    // The ids start at 1 because 0 means that nothing was chosen; OnDropDown subtracts 1 again.
    for (int32_t i = 0; i < list.GetCount(); ++i)
      menu->AppendMenu(plat::kMfString, uint32_t(i + 1), list.GetValueAt(i)->GetFileName().GetString());
  } else {
    QonZListTemplate<QonYPathSpecDirA> list;
    ReadFolderHistory(&g->settings, &list);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const char* text = list.GetValueAt(i)->GetFolderText();
      // Unlike in the file menu, a folder without a text keeps its line here and gets a substitute
      // text.
      menu->AppendMenu(plat::kMfString, uint32_t(i + 1), text && text[0] ? text : kUnknownFolderText);
    }
  }
  return menu;
}

void CMainFrame::OnDropDown(uint32_t button, const plat::Rect& /*rect*/) {
  if (button != 32808 && button != 32809) return;
  plat::MenuPtr menu = BuildHistoryPopup(button);
  if (menu->GetMenuItemCount() == 0) return;
  const int32_t chosen = TrackAtButton(menu, button);
  if (chosen <= 0) return;
  // Global data and dialog are tested after the popup has closed, because the popup runs a message
  // loop of its own in the meantime.
  QonGGlobal* g = GetQonGGlobal();
  if (!g || !g_dialog) return;
  // The wait cursor is counted, so nested users do not switch it off for each other; the count is
  // lowered again below and kept from going under 0.
  plat::SetWaitCursorCount(plat::WaitCursorCount() + 1);
  if (button == 32808) {
    QonYPathSpecA path = ReadFileHistoryEntry(&g->settings, chosen - 1);
    if (path.IsValid()) g_dialog->SelectNewFile(path.GetFullPathText());
  } else {
    QonYPathSpecDirA folder = ReadFolderHistoryEntry(&g->settings, chosen - 1);
    if (folder.IsValid()) g_dialog->SelectNewFolder(folder.GetFolderText());
  }
  plat::SetWaitCursorCount(std::max(0, plat::WaitCursorCount() - 1));
}

void CMainFrame::OpenRecent(bool folder, int32_t index) {
  CMainFrameDialog* d = g_dialog;
  if (!d || index < 0) return;
  // The id comes from a menu, so the index is checked against the list as it is now.
  if (!folder && index >= recentFiles_.GetCount()) return;
  if (folder && index >= recentFolders_.GetCount()) return;
  plat::SetWaitCursorCount(plat::WaitCursorCount() + 1);
  if (folder) d->SelectNewFolder(recentFolders_.GetValueAt(index)->GetFolderText());
  else d->SelectNewFile(recentFiles_.GetValueAt(index)->GetFullPathText());
  plat::SetWaitCursorCount(std::max(0, plat::WaitCursorCount() - 1));
}

plat::MenuPtr CMainFrame::BuildModePopup() {
  plat::MenuPtr m = plat::Menu::Create();
  CMainFrameDialog* d = g_dialog;
  // Without a dialog both are -1, which matches no entry, so nothing is checked.
  const int32_t zoom = d ? d->GetZoomType() : -1, mode = d ? d->GetLayerMode() : -1;
  const bool tool = mode == 5 || mode == 6 || mode == 7;
  auto add = [&](uint32_t id, const char* text, bool checked, bool enabled) {
    m->AppendMenu(plat::kMfString | (checked ? plat::kMfChecked : 0u) | (enabled ? 0u : plat::kMfGrayed), id, text);
  };
  // Ids 1 to 8 stand for zoom type + 1 and ids 9 to 11 for layer mode + 4; OnButtonPopup takes
  // these numbers off again. Item 7 is therefore zoom type 6, and item 10 is layer mode 6.
  add(1, "フィット表示", zoom == 0 && mode == 0, true);
  add(7, "ズームツール", zoom == 6 && mode == 0, true);
  add(9, "ルーペツール [拡大+]", tool && mode == 5, true);
  add(10, "ルーペツール [縮小-]", tool && mode == 6, true);
  add(11, "手のひらツール", tool && mode == 7, true);
  m->AppendSeparator();
  static const struct {
    uint32_t item;
    const char* text;
    int32_t function;
  } kZoom[] = {{2, "25%(&1)", 19}, {3, "50%(&2)", 20}, {4, "100%(&0)\tShift+→", 21},
               {5, "200%(&5)", 22}, {6, "400%(&7)", 23}, {8, "全体表示(&F)\tShift+←", 24}};
  for (const auto& z : kZoom) {
    // Starts at 0 so that an entry is unchecked when there is no dialog to ask.
    uint8_t checked = 0;
    const bool enabled = d && d->GetFunctionState(z.function, &checked);
    add(z.item, z.text, checked != 0, enabled);
  }
  return m;
}

plat::MenuPtr CMainFrame::BuildWarningPopup() {
  plat::MenuPtr m = plat::Menu::Create();
  const int32_t mode = g_dialog ? g_dialog->GetWarningMode() : 0;
  // Item ids are the mode + 1: mode 2 checks item 3. A mode of 0 or less checks the first item.
  const uint32_t checked = mode <= 0 ? 1u : uint32_t(mode) + 1;
  const char* const texts[4] = {"警告しない", "ハイライト警告する", "シャドー警告する", "ハイライト/シャドー警告する"};
  for (uint32_t i = 1; i <= 4; ++i)
    m->AppendMenu(plat::kMfString | (i == checked ? plat::kMfChecked : 0u), i, texts[i - 1]);
  return m;
}

void CMainFrame::OnButtonPopup(uint32_t button) {
  CMainFrameDialog* d = g_dialog;
  if (!d) return;
  if (button == 32778) {
    plat::MenuPtr m = plat::Menu::Create();
    m->AppendMenu(plat::kMfString, 3, "現像結果保存設定(&E)...");
    m->AppendMenu(plat::kMfString, 4, "機能設定(&F)...");
    m->AppendMenu(plat::kMfString, 2, "表示設定(&D)...");
    const int32_t chosen = TrackAtButton(m, button);
    // Items 3 and 4 open setting pages 1 and 2.
    if (chosen == 3 || chosen == 4) d->ShowSettingDialog(chosen - 2);
    else if (chosen == 2) ShowDisplaySettings();
  } else if (button == 32838) {
    const int32_t chosen = TrackAtButton(BuildModePopup(), button);
    if (chosen >= 1 && chosen <= 8) d->SetZoomType(chosen - 1);
    else if (chosen >= 9 && chosen <= 11) d->SetLayerMode(chosen - 4);
  } else if (button == 32840) {
    const int32_t chosen = TrackAtButton(BuildWarningPopup(), button);
    if (chosen >= 1 && chosen <= 4) d->SetHighlightWarning(chosen - 1);
  } else if (button == 57664) {
    plat::MenuPtr m = plat::Menu::Create();
    m->AppendMenu(plat::kMfString, 1, "バージョン情報 (&A)...");
    m->AppendMenu(plat::kMfString, 2, "ヘルプの参照...");
    const int32_t chosen = TrackAtButton(m, button);
    if (chosen == 1) ShowAbout();
    else if (chosen == 2) d->ShowHelp();
  }
}

void CMainFrame::ShowDisplaySettings() {
  CMainFrameDialog* d = g_dialog;
  QonGGlobal* g = GetQonGGlobal();
  if (!d || !g) return;
  QonGEnvironment copy;
  // The dialog edits a copy, so cancelling leaves the global environment as it was. After
  // acceptance the copy is made global first, so that DisplaySettingsChanged already finds the new
  // values.
  copy.Assign(g->environment);
  if (!d->EditDisplaySettings(&copy)) return;
  SetGlobalEnvironment(copy);
  d->DisplaySettingsChanged();
}

void CMainFrame::ShowAbout() {
  CAboutDlg about;
  about.DoModal(Handle());
}

// ---- commands ----

bool CMainFrame::OnCommand(uint32_t id) {
  // May be null. The frame's own commands then do nothing but still count as handled, so they are
  // not passed on to the application object.
  CMainFrameDialog* d = g_dialog;
  if (id == CMenuFunction::kExitCommand) {
    // Posted rather than carried out here, so that the window is not destroyed while its command
    // is still being handled.
    PostMessage(plat::kWmClose);
    return true;
  }
  if (id == 32894) {
    if (d) ShowAbout();
    return true;
  }
  if (id >= kRecentFileFirst && id < kRecentFileFirst + kMaxRecentItems) {
    OpenRecent(false, int32_t(id - kRecentFileFirst));
    return true;
  }
  if (id >= kRecentFolderFirst && id < kRecentFolderFirst + kMaxRecentItems) {
    OpenRecent(true, int32_t(id - kRecentFolderFirst));
    return true;
  }
  if (id >= 32842 && id <= 32853) {
    if (d) d->FunctionKey(int32_t(id - 32842));
    return true;
  }
  switch (id) {
    case 32778: case 32838: case 32840: case 57664: OnButtonPopup(id); return true;
    case 32938: case 32939: case 32940: case 32941:
      // The four commands follow each other: 32938 sets mode 0 and 32941 mode 3.
      if (d) d->SetHighlightWarning(int32_t(id - 32938));
      return true;
    case 32859: case 32948: case 32949: case 32945: case 32952: case 32953: case 32962: case 32974: case 32975:
      if (d) d->ToggleToolWindow(id);
      return true;
    case 32883: if (d) d->ShowSettingDialog(1); return true;
    case 32884: if (d) d->ShowSettingDialog(2); return true;
    case 32927: if (d) d->ShowSettingDialog(3); return true;
    case 32963: if (d) d->ShowSettingDialog(4); return true;
    case 32870: ShowDisplaySettings(); return true;
    case 32964: if (d) d->Printout(); return true;
    case 57670: if (d) d->ShowHelp(); return true;
    default: break;
  }
  // Commands that map straight to a dialog function. Two ids may share one: 32854 and 32889 both
  // run function 28.
  static const struct {
    uint32_t id;
    int32_t function;
  } kForward[] = {{32895, 25}, {32888, 26}, {32891, 27}, {32854, 28}, {32889, 28},
                  {32855, 29}, {32890, 29}, {32916, 13}, {32917, 14}};
  for (const auto& f : kForward)
    if (f.id == id) {
      if (d) d->Function(f.function);
      return true;
    }
  // The result tells WindowProc whether the command was handled; if not, the base window gets it.
  if (CBrelmonteApp* app = CBrelmonteApp::Current()) return app->OnCommand(id);
  return false;
}

void CMainFrame::OnUpdateCommandUi(plat::CommandUi& ui) {
  CMainFrameDialog* d = g_dialog;
  const uint32_t id = ui.Id();
  // One test covers both recent lists, which needs the folder ids to lie above the file ids.
  if (id >= kRecentFileFirst && id < kRecentFolderFirst + kMaxRecentItems) {
    ui.Enable(true);
    return;
  }
  if (!d) return;
  // The return value enables the item; the check mark is set only on request, so commands that are
  // not switches keep theirs untouched.
  auto state = [&](int32_t n, bool check) {
    uint8_t checked = 0;
    ui.Enable(d->GetFunctionState(n, &checked));
    if (check) ui.SetCheck(checked != 0);
  };
  switch (id) {
    case 32938: case 32939: case 32940: case 32941:
      ui.Enable(true);
      ui.SetCheck(d->GetWarningMode() == int32_t(id - 32938));
      return;
    case 32840:
      ui.Enable(true);
      // The button looks pressed in each warning mode except 0, while the four menu commands above
      // mark the exact mode.
      ui.SetCheck(d->GetWarningMode() != 0);
      return;
    case 32895: state(25, true); return;
    case 32888: state(26, true); return;
    case 32891: state(27, true); return;
    case 32854: case 32889: state(28, true); return;
    case 32855: case 32890: state(29, true); return;
    case 32916: state(13, false); return;
    case 32917: state(14, false); return;
    case 32859: case 32948: case 32949:
      ui.Enable(true);
      ui.SetCheck(d->IsToolWindowShown(id));
      return;
    case 32945: case 32952:
      // Sets the check mark alone and leaves the enabled state as it is.
      ui.SetCheck(d->IsToolWindowShown(id));
      return;
    // No panel has windows behind these: greyed rather than doing nothing.
    case 32953: case 32962: case 32974: case 32975:
      ui.Enable(false);
      ui.SetCheck(false);
      return;
    case 32883: case 32884: case 32927: case 32870: case 57670: case 32894: ui.Enable(true); return;
    // The key settings have no dialog of their own.
    case 32963: ui.Enable(false); return;
    // Printing has no operation behind it (the controller's print only
    // traces): the item stays greyed rather than offer a click that does
    // nothing.
    case 32964: ui.Enable(false); return;
    default: break;
  }
  if (id >= 32842 && id <= 32853) {
    ui.Enable(true);
    return;
  }
  if (CBrelmonteApp* app = CBrelmonteApp::Current()) {
    if (id == 32885 || (id >= 32863 && id <= 32865) || (id >= 32942 && id <= 32944)) {
      ui.Enable(app->IsCommandEnabled(id));
      return;
    }
    // The commands the view forwards to the controller and its own.
    if (CBrelmonteView* view = app->View(); view && view->IsAlive()) {
      bool enabled = false;
      // Stays at -1 when the view reports no check state, and the item's mark is then not touched.
      int32_t checked = -1;
      if (view->CommandState(id, &enabled, &checked)) {
        ui.Enable(enabled);
        if (checked >= 0) ui.SetCheck(checked != 0);
      }
    }
  }
}

// ---- hand-over and closing ----

std::vector<std::string> CMainFrame::PendingNames() {
  // The copy is made while the lock is held, so the caller gets a list that later hand-overs do
  // not change.
  QonZSpinLockGuard guard(&namesLock_);
  return names_;
}

void CMainFrame::OpenWaitingNames() {
  bool waiting;
  {
    QonZSpinLockGuard guard(&namesLock_);
    waiting = !names_.empty();
  }
  // Posted after the lock is released. The message carries no names; its handler takes them from
  // names_ when it runs.
  if (waiting && IsAlive()) PostMessage(InstanceMessage(), plat::WParam(kOpenNames), 0);
}

plat::LResult CMainFrame::OnInstanceMessage(intptr_t what, plat::LParam l) {
  // Lets a sender learn whether the frame accepts names yet; kTakeNames is refused as long as this
  // is 0.
  if (what == kAskReady) return ready_;
  if (what == kTakeNames) {
    if (!ready_ || l == 0) return kNamesRefused;
    // The pointer must stay valid during the call, so this request has to be sent and not posted.
    // The names are copied below.
    const auto& given = *reinterpret_cast<const std::vector<std::string>*>(l);
    if (given.empty()) return kNamesRefused;
    // While a long run works on the frame list the names wait for its end
    // (the window comes forward then, not over the run's progress window);
    // each hand-over opens anew, so a later one replaces those waiting.
    CMainFrameDialog* d = g_dialog;
    const bool later = d && d->IsFileListHeld();
    if (later) activateWhenOpened_ = true;
    else plat::SetActiveWindow(Handle());
    bool wasEmpty;
    {
      QonZSpinLockGuard guard(&namesLock_);
      // If names were already waiting, a request or the end of the run is still to come and will
      // take the new ones too, so a single message is enough.
      wasEmpty = names_.empty();
      if (later) names_ = given;
      else names_.insert(names_.end(), given.begin(), given.end());
    }
    if (wasEmpty) PostMessage(InstanceMessage(), plat::WParam(kOpenNames), 0);
    return later ? kNamesTakenForLater : kNamesTaken;
  }
  if (what == kOpenNames) {
    // The names wait for a main dialog (its own open request at the end of
    // its initialisation takes them) and for the end of its long run (which
    // asks again).
    CMainFrameDialog* d = g_dialog;
    // Returning here leaves the names in the list, so they are not lost while they wait.
    if (!d || d->IsFileListHeld()) return 0;
    std::vector<std::string> names;
    {
      QonZSpinLockGuard guard(&namesLock_);
      // The swap empties the shared list in one short step, so the lock is not held while files
      // are opened. A second request still in the queue then finds the list empty and ends.
      names.swap(names_);
    }
    if (names.empty()) return 0;
    if (activateWhenOpened_) plat::SetActiveWindow(Handle());
    activateWhenOpened_ = false;
    d->AcceptHandedOverFiles(names);
    return 0;
  }
  return 0;
}

void CMainFrame::OnClose() {
  QonGGlobal* g = GetQonGGlobal();
  if (g) {
    QonGEnvironment copy;
    copy.Assign(g->environment);
    const plat::WindowPlacement p = GetWindowPlacement();
    const bool maximised = (Style() & plat::kWsMaximize) != 0;
    // For a maximised window the normal rectangle is saved, so that leaving the maximised state
    // later gives a sensible size; the flag is stored beside it. This must be read before the
    // window is destroyed.
    const plat::Rect r = maximised ? p.normal : GetWindowRect();
    copy.RectMainFrame = QonZRect(r.left, r.top, r.right, r.bottom);
    copy.MainFrameMax = maximised;
    SetGlobalEnvironment(copy);
  }
  // Set before the destruction so that names arriving from now on are refused.
  ready_ = 0;
  DestroyWindow();
}

bool CMainFrame::PreTranslateMessage(plat::Message& m) {
  if (m.message == plat::kWmKeyDown || m.message == plat::kWmSysKeyDown) {
    const int32_t index = TranslateKeyToIndex(uint32_t(m.wParam), uint32_t(m.lParam));
    if (g_dialog && index != -1) {
      g_dialog->FunctionKey(index);
      // True ends the message's handling here, so the same key is not translated again in
      // WindowProc.
      return true;
    }
  } else if ((m.message == plat::kWmKeyUp || m.message == plat::kWmSysKeyUp) && m.wParam == plat::kVkMenu) {
    // The cursor follows; the key goes on, so that Alt alone still opens
    // the menu bar.
    if (g_dialog) g_dialog->UpdateCursor();
  }
  return plat::FrameWindow::PreTranslateMessage(m);
}

plat::LResult CMainFrame::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // The registered number is known only at run time and so cannot be a case label. A failed
  // registration gives 0, which must not catch the null message.
  if (message == InstanceMessage() && message != 0) return OnInstanceMessage(intptr_t(w), l);
  switch (message) {
    case plat::kWmKeyDown: case plat::kWmSysKeyDown: {
      const int32_t index = TranslateKeyToIndex(uint32_t(w), uint32_t(l));
      if (g_dialog && index != -1) {
        g_dialog->FunctionKey(index);
        return 0;
      }
      if (g_dialog) g_dialog->UpdateCursor();
      break;
    }
    case plat::kWmKeyUp: case plat::kWmSysKeyUp:
      if (g_dialog) g_dialog->UpdateCursor();
      break;
    case plat::kWmClose:
      OnClose();
      // The base handling is skipped, because OnClose has already destroyed the window.
      return 0;
    case plat::kWmDestroy:
      ready_ = 0;
      // The thread's tooltip is removed only if it is still the one made here. ownTip_ is just
      // compared and not followed, since another tooltip may have replaced it.
      if (ownTip_ != nullptr && plat::ThreadToolTip() == ownTip_) {
        std::unique_ptr<plat::ToolTipControl> tip = plat::ExchangeThreadToolTip(nullptr);
        if (tip && tip->IsAlive()) tip->DestroyWindow();
      }
      ownTip_ = nullptr;
      if (quitOnDestroy_) plat::MessageQueue::Current().PostQuit(0);
      break;
    case plat::kWmSize: {
      // The base goes first so that the status bar has its new width when LayOutPanes reads it.
      const plat::LResult r = plat::FrameWindow::WindowProc(message, w, l);
      LayOutPanes();
      if (busyIcon_ && busyIcon_->IsAlive()) busyIcon_->ShowWindow(plat::kSwShowNA);
      return r;
    }
    case plat::kWmMouseWheel:
      if (g_dialog) g_dialog->OnMouseWheel(w, l);
      return 0;
    case plat::kWmTimer:
      if (w == kBusyTimer) {
        UpdateStatusIcons();
        return 0;
      }
      break;
    case plat::kWmCommand:
      // Menus and accelerators send no control handle. Commands from a control other than the
      // toolbar go to the base window.
      if (plat::ControlOfLParam(l) && plat::ControlOfLParam(l) != toolBar_.Handle()) break;
      if (OnCommand(plat::LoWord(w))) return 0;
      break;
    case plat::kWmNotify: {
      auto* h = reinterpret_cast<plat::NotifyHeader*>(l);
      if (!h) break;
      if (h->code == plat::kTbnDropDown && h->from == toolBar_.Handle()) {
        // The notification header is the first part of the larger structure, so the pointer may be
        // read as that once code and sender match.
        auto* n = reinterpret_cast<plat::ToolBarNotify*>(l);
        OnDropDown(uint32_t(n->item), n->rect);
        return 0;
      }
      if (h->code == plat::kTtnNeedText) {
        auto* t = reinterpret_cast<plat::ToolTipTextNotify*>(l);
        const int32_t id = int32_t(h->idFrom);
        // The frame's own texts take precedence; the menu's label serves the remaining buttons,
        // with mnemonic and dots removed.
        if (const char* own = OwnToolText(id)) t->text = own;
        else if (menuTable_) t->text = ToolTextOf(std::string(plat::MenuLabelOf(menuTable_->GetText(id, false))));
        return 0;
      }
      break;
    }
    default: break;
  }
  return plat::FrameWindow::WindowProc(message, w, l);
}
