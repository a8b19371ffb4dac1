// A list view under a private Xvfb: an XTest double click on an item
// reaches the parent as NM_DBLCLK of that item, and what the server shows
// (ImageMagick's import) is the picture the layer composed. Skipped when
// Xvfb is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ui/Font.h"
#include "ui/ListView.h"
#include "ui/MessageQueue.h"
#include "ui/x11/X11Backend.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"
// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using plat::ListView;
using plat::LResult;
using plat::LvColumn;
using plat::Rect;
using plat::Point;

// Top-level parent of the list that keeps the click notices it receives, in order of arrival, so
// the test can compare the last one. Notices are answered with 0 here and do not go on to the base
// class.
class ListOwner : public plat::Window {
public:
  std::vector<std::pair<uint32_t, int32_t>> notices;  // code, item

protected:
  LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmNotify) {
      auto& n = *reinterpret_cast<plat::ListViewNotify*>(l);
      // Other notice codes are dropped, so back() in the test is the last click notice and not,
      // say, a selection change.
      if (n.header.code == plat::kNmDblClk || n.header.code == plat::kNmClick) notices.push_back({n.header.code, n.item});
      return 0;
    }
    return plat::Window::WindowProc(m, w, l);
  }
};

class ListViewX11 : public plat_test::XvfbFixture<640, 480> {
protected:
  // The backend's own connection, so XSync on it also waits for requests the backend has already
  // made.
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
};

#if QON_HAVE_XTEST
TEST_F(ListViewX11, DoubleClickGivesTheItemAndTheScreenShowsTheHeadlessPicture) {
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  ListOwner owner;
  ASSERT_TRUE(owner.Create(0, "list", plat::kWsVisible, Rect{40, 30, 300, 230}, {}));
  ListView lv;
  ASSERT_TRUE(lv.Create(0, "", plat::kWsChild | plat::kWsVisible | plat::kLvsReport | plat::kLvsShowSelAlways, Rect{0, 0, 260, 200},
                        owner.Handle(), 9));
  for (int32_t c = 0; c < 2; ++c) {
    LvColumn col;
    col.mask = plat::kLvcfText | plat::kLvcfWidth;
    col.text = c ? "size" : "name";
    col.width = c ? 80 : 140;
    lv.InsertColumn(c, col);
  }
  for (int32_t i = 0; i < 6; ++i) {
    lv.InsertItem(i, "IMG_000" + std::to_string(i) + ".CR2", 0, i);
    lv.SetItemText(i, 1, (std::to_string(100 * (i + 1)) + "KB").c_str());
  }
  Pump();
  Rect label;
  ASSERT_TRUE(lv.GetItemRect(3, &label, plat::kLvirLabel));
  // XTest takes root coordinates, hence the conversion. The point lies ten pixels into the label
  // of row 3 and halfway down it.
  const Point at = lv.ClientToScreen({label.left + 10, (label.top + label.bottom) / 2});
  Display* d = Dpy();
  XTestFakeMotionEvent(d, -1, at.x, at.y, 0);
  // Two press and release pairs without delay, so they arrive close enough together to count as a
  // double click.
  for (int k = 0; k < 2; ++k) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
  }
  XSync(d, False);
  // At most 100 rounds with a 20 ms sleep, about two seconds. Without a double click the loop just
  // ends and the checks below fail.
  for (int k = 0; k < 100; ++k) {
    Pump();
    bool done = false;
    for (auto& [code, item] : owner.notices) done = done || code == plat::kNmDblClk;
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Stops the test here if nothing came, because back() on an empty vector is undefined.
  ASSERT_FALSE(owner.notices.empty());
  EXPECT_EQ(owner.notices.back(), (std::pair<uint32_t, int32_t>{plat::kNmDblClk, 3}));
  EXPECT_EQ(lv.GetNextItem(-1, plat::kLvniSelected), 3);
  Pump();
  // The skip comes after the input checks, so these still run on a machine without ImageMagick.
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  EXPECT_EQ(ScreenshotDifference(owner), 0);
}
#endif

}  // namespace
