// A resizable dialog on a private Xvfb: resized from outside (by xdotool
// when it is installed, else by another X client's XResizeWindow, as
// xdotool does), its anchored children follow (the X window's geometry
// read back with xwininfo), import's screenshot equals the picture the
// same dialog, made and resized on the headless back end, composes, and a
// colon typed by XTest into its file-name edit gives nothing. Skipped,
// saying so, when Xvfb or a tool is not installed.
#if QON_HAVE_X11_BACKEND

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "browser/QonNEdit.h"
#include "browser/QonNResizer.h"
#include "browser/tests/ResizerTestWindows.h"
#include "ui/Bitmap.h"
#include "ui/Font.h"
#include "ui/MessageQueue.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using plat::Rect;
using qon_test::ChildRect;

class QonNResizerX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  static std::string Field(const std::string& info, const std::string& label) {
    std::smatch m;
    std::regex re(label + ":\\s*([^\\n]+)");
    return std::regex_search(info, m, re) ? m[1].str() : "";
  }
  // Pumps until the window has the client size (or a second passes).
  bool WaitForSize(plat::Window& w, int32_t cx, int32_t cy) {
    for (int i = 0; i < 100; ++i) {
      Pump();
      const Rect r = w.GetWindowRect();
      if (r.Width() == cx && r.Height() == cy) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

// The dialog: a caption-less managed top-level window with one child of
// each resizable kind.
struct TestDialog {
  qon_test::SizingParent top;
  QonNResizeStatic label;
  QonNEdit name;
  QonNResizeButton ok;
  QonNResizeComboBox combo;
  QonNResizeSlider slider;
  QonNResizeEdit note;

  bool Make() {
    if (!top.Create(0, "resize", plat::kWsVisible, Rect{60, 50, 60 + 320, 50 + 200}, {})) return false;
    const auto child = plat::kWsChild | plat::kWsVisible;
    bool ok1 = label.Create(0, "ファイル名:", child, Rect{10, 12, 90, 30}, top.Handle(), 1) &&
               name.Create(0, "", child | plat::kWsTabStop | plat::kWsBorder | plat::kEsAutoHScroll,
                           Rect{95, 10, 310, 32}, top.Handle(), 2) &&
               note.Create(0, "memo", child | plat::kWsBorder, Rect{95, 40, 310, 62}, top.Handle(), 6) &&
               combo.Create(0, "", child | plat::kCbsDropDownList, Rect{10, 70, 150, 170}, top.Handle(), 4) &&
               slider.Create(child, Rect{10, 120, 310, 150}, top.Handle(), 5) &&
               ok.Create(0, "OK", child | plat::kBsPushButton, Rect{230, 160, 310, 190}, top.Handle(), 3);
    if (!ok1) return false;
    combo.SendMessage(plat::kCbAddString, 0, plat::LParam("JPEG"));
    combo.SendMessage(plat::kCbSetCurSel, 0, 0);
    name.SetRefusedChars(kQonNFileNameRefusedChars);
    QonNResizer::DispatchToChildren(0, &top, false);
    name.Attach(0x002, nullptr, false);
    note.Attach(0x002, nullptr, false);
    slider.Attach(0x102, nullptr, false);
    ok.Attach(0x101, nullptr, false);
    return true;
  }
};

// Pixels of an rgb:- screenshot of width x height that differ from the
// picture, -1 for a screenshot of another size.
long Differing(const std::string& rgb, const plat::Bitmap& picture) {
  const int32_t w = picture.Width(), h = picture.Height();
  if (rgb.size() != size_t(w) * size_t(h) * 3) return -1;
  long differing = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const plat::ColorRef c = picture.GetPixel(x, y);
      const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * size_t(w) + size_t(x)) * 3;
      differing += p[0] != plat::RedOf(c) || p[1] != plat::GreenOf(c) || p[2] != plat::BlueOf(c);
    }
  return differing;
}

TEST_F(QonNResizerX11, ResizedFromOutsideTheChildrenFollowAndTheScreenMatchesTheHeadlessPicture) {
  for (const auto& [tool, package] : {std::pair{"xwininfo", "x11-utils"}, std::pair{"import", "imagemagick"}})
    if (plat_test::FindOnPath(tool).empty()) QON_SKIP_WITHOUT_TOOL(tool, package);
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");

  // The golden picture: the same dialog on the headless back end, resized
  // there to 460 x 300 by its own WM_SIZE.
  std::shared_ptr<plat::Bitmap> golden;
  backend_->Uninstall();
  {
    TestDialog h;
    ASSERT_TRUE(h.Make());
    h.top.SetWindowPos({}, 0, 0, 460, 300, plat::kSwpNoMove | plat::kSwpNoZOrder);
    plat::MessageQueue::Current().DispatchPending();
    ASSERT_EQ(h.top.GetWindowRect().Width(), 460);
    golden = h.top.Compose();
  }
  plat::MessageQueue::Current().DispatchPending();
  backend_->Install();
  ASSERT_TRUE(golden);
  ASSERT_EQ(golden->Width(), 460);
  ASSERT_EQ(golden->Height(), 300);

  TestDialog d;
  ASSERT_TRUE(d.Make());
  Pump();
  const Rect nameBefore = ChildRect(d.top, d.name), okBefore = ChildRect(d.top, d.ok);
  const Rect labelBefore = ChildRect(d.top, d.label), sliderBefore = ChildRect(d.top, d.slider);

  if (qon_test_tools::ToolPresent(!plat_test::FindOnPath("xdotool").empty(), "xdotool", "xdotool")) {
    int status = 0;
    plat_test::RunAndRead(
        {"env", "DISPLAY=" + server_->Display(), "xdotool", "windowsize", Id(d.top.Handle()), "460", "300"}, &status);
    ASSERT_EQ(status, 0) << "xdotool windowsize failed";
  } else {
    Display* other = XOpenDisplay(server_->Display().c_str());
    ASSERT_NE(other, nullptr);
    XResizeWindow(other, backend_->XWindowOf(d.top.Handle()), 460, 300);
    XSync(other, False);
    XCloseDisplay(other);
  }
  backend_->Sync();
  ASSERT_TRUE(WaitForSize(d.top, 460, 300)) << "the layer never saw the new size";

  // What the server holds is what the layer thinks the window is.
  const std::string info = plat_test::RunAndRead({"xwininfo", "-display", server_->Display(), "-id", Id(d.top.Handle())});
  EXPECT_EQ(Field(info, "Width"), "460") << info;
  EXPECT_EQ(Field(info, "Height"), "300") << info;
  const int32_t dx = 140, dy = 100;
  EXPECT_EQ(ChildRect(d.top, d.label), labelBefore) << "fixed";
  EXPECT_EQ(ChildRect(d.top, d.name), (Rect{nameBefore.left, nameBefore.top, nameBefore.right + dx, nameBefore.bottom}));
  EXPECT_EQ(ChildRect(d.top, d.ok),
            (Rect{okBefore.left + dx, okBefore.top + dy, okBefore.right + dx, okBefore.bottom + dy}));
  EXPECT_EQ(ChildRect(d.top, d.slider), (Rect{sliderBefore.left, sliderBefore.top + dy, sliderBefore.right + dx,
                                             sliderBefore.bottom + dy}));
  // The screenshot equals the headless picture of the same size, exactly
  // (and so the X window's own composition).
  Pump();
  d.top.Compose();
  backend_->Sync();
  const std::string shot = plat_test::RunAndRead(
      {"import", "-display", server_->Display(), "-window", Id(d.top.Handle()), "-depth", "8", "rgb:-"});
  EXPECT_EQ(Differing(shot, *golden), 0) << "import against the headless picture";
  EXPECT_EQ(ScreenshotDifference(d.top), 0);

#if QON_HAVE_XTEST
  plat::SetFocus(d.name.Handle());
  Pump();
  auto key = [this](KeySym sym, bool shift) {
    const KeyCode shiftCode = XKeysymToKeycode(Dpy(), XK_Shift_L);
    if (shift) XTestFakeKeyEvent(Dpy(), shiftCode, True, 0);
    XTestFakeKeyEvent(Dpy(), XKeysymToKeycode(Dpy(), sym), True, 0);
    XTestFakeKeyEvent(Dpy(), XKeysymToKeycode(Dpy(), sym), False, 0);
    if (shift) XTestFakeKeyEvent(Dpy(), shiftCode, False, 0);
    XSync(Dpy(), False);
    for (int i = 0; i < 5; ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  key(XK_a, false);
  key(XK_colon, true);
  key(XK_b, false);
  EXPECT_EQ(d.name.Text(), "ab") << "the colon typed through the X server gave nothing";
  // The same key does type a colon into an edit that refuses nothing.
  d.name.SetRefusedChars("");
  key(XK_colon, true);
  EXPECT_EQ(d.name.Text(), "ab:");
#endif
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND
