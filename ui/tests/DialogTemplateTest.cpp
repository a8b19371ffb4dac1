// Dialog templates: the controls land at the pixel rectangles their dialog
// units give, in template order, and controls that cannot be placed are
// created and reported.
#include "ui/DialogTemplate.h"

#include <gtest/gtest.h>

#include "ui/Dialog.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::RecordingDialog;

// The shape of the batch-rename dialog: a label block, labels, a sunken
// static, an edit and two buttons (the list view is a later control).
DialogTemplate RenameLikeTemplate() {
  // Sizes and positions are dialog units, not pixels. Three labels share kNoControlId, so a test
  // can tell them apart only by their place in the list, not by id.
  return DialogTemplateBuilder("ベース名", 270, 138)
      .Label(kNoControlId, "以下の指定ファイル名のいずれかが実在するためにリネームできません。", 7, 7, 256, 18)
      .Label(kNoControlId, "対象フォルダ", 7, 26, 44, 10)
      .Label(1002, "c:\\", 54, 26, 209, 12, kSsSunken)
      .Label(kNoControlId, "新しいベース名", 170, 67, 66, 8)
      .Edit(1090, 176, 77, 87, 12)
      .PushButton(kIdCancel, "ｷｬﾝｾﾙ", 170, 116, 45, 15)
      .DefPushButton(kIdOk, "OK", 218, 116, 45, 15)
      .Build();
}

// Expected rectangles are computed with the dialog's own base units, so the loop holds for
// whatever font is found. The fixed numbers at the end check the mapping itself, which the loop
// takes for granted.
TEST(DialogTemplate, ControlsLandAtThePixelsOfTheirDialogUnits) {
  DialogScope s;
  RecordingDialog d;
  DialogTemplate t = RenameLikeTemplate();
  ASSERT_TRUE(d.CreateFromTemplate(t, {}));
  ASSERT_TRUE(d.DialogFont());
  DialogBaseUnits u = d.BaseUnits();
  EXPECT_EQ(u.x, DialogBaseUnitsOf(*d.DialogFont()).x);
  EXPECT_EQ(u.y, DialogBaseUnitsOf(*d.DialogFont()).y);
  // The client area is the template's size; each control where its units say.
  Rect c = d.GetClientRect();
  EXPECT_EQ(c.Width(), MapDialogRect(Rect{0, 0, 270, 138}, u).right);
  EXPECT_EQ(c.Height(), MapDialogRect(Rect{0, 0, 270, 138}, u).bottom);
  std::vector<WindowHandle> kids = d.Children();
  // Stops here on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(kids.size(), t.controls.size());
  for (size_t i = 0; i < kids.size(); ++i) {
    const DialogControlTemplate& ct = t.controls[i];
    SCOPED_TRACE(ct.text);
    Window* w = Window::FromHandle(kids[i]);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Id(), ct.id);  // window order is template order
    // The corners are mapped and the size is taken from their difference. Mapping the size itself
    // can be a pixel off: at 7 x 13 the OK button's 45 units alone give 78.75 -> 79, but its edges
    // 382 and 460 leave 78.
    Rect want = MapDialogRect(Rect{ct.x, ct.y, ct.x + ct.cx, ct.y + ct.cy}, u);
    // Window rectangles are in screen coordinates, while the template counts from the client
    // area's corner.
    Point o = d.ScreenToClient({w->GetWindowRect().left, w->GetWindowRect().top});
    EXPECT_EQ(o.x, want.left);
    EXPECT_EQ(o.y, want.top);
    EXPECT_EQ(w->GetWindowRect().Width(), want.Width());
    EXPECT_EQ(w->GetWindowRect().Height(), want.Height());
    EXPECT_EQ(w->WindowFont(), d.DialogFont());
  }
  EXPECT_EQ(d.DefaultId(), kIdOk);
  // Every control fits inside 270 x 138, so nothing may be reported.
  EXPECT_TRUE(s.trace.empty());
  if (u.x == 7 && u.y == 13) {
    // Worked by hand at 7 x 13: the OK button (218, 116, 45, 15) is
    // 381.5 -> 382, 188.5 -> 189, 460.25 -> 460, 212.875 -> 213.
    Window* ok = Window::FromHandle(d.GetDlgItem(kIdOk));
    Point o = d.ScreenToClient({ok->GetWindowRect().left, ok->GetWindowRect().top});
    EXPECT_EQ(o.x, 382);
    EXPECT_EQ(o.y, 189);
    EXPECT_EQ(ok->GetWindowRect().Width(), 460 - 382);
    EXPECT_EQ(ok->GetWindowRect().Height(), 213 - 189);
  }
}

// Four controls each have one fault and the fifth has none. Control 11 starts inside the 100 x 50
// dialog but ends at 120 x 60. The trace must hold one line per faulty control, in template order,
// and none for control 14.
TEST(DialogTemplate, ControlsThatCannotBePlacedAreCreatedAndTracedOnce) {
  DialogScope s;
  RecordingDialog d;
  DialogTemplate t = DialogTemplateBuilder("placing", 100, 50)
                         .PushButton(10, "zero", 5, 5, 0, 12)
                         .PushButton(11, "outside", 90, 40, 30, 20)
                         .PushButton(12, "negative", 5, 5, -20, 10)
                         .Control("NoSuchClass", 13, "", 5, 20, 20, 10, kWsVisible)
                         .PushButton(14, "fine", 5, 30, 30, 12)
                         .Build();
  ASSERT_TRUE(d.CreateFromTemplate(t, {}));
  for (int32_t id : {10, 11, 12, 13, 14}) EXPECT_TRUE(d.GetDlgItem(id)) << id;
  // Must stop the test when it fails, as the lines below index the first four entries.
  ASSERT_EQ(s.trace.size(), 4u);
  EXPECT_NE(s.trace[0].find("control 10"), std::string::npos);
  EXPECT_NE(s.trace[0].find("no size"), std::string::npos);
  EXPECT_NE(s.trace[1].find("control 11"), std::string::npos);
  EXPECT_NE(s.trace[1].find("outside"), std::string::npos);
  EXPECT_NE(s.trace[2].find("control 12"), std::string::npos);
  // An unknown class is reported by its class name, yet id 13 was found above, so a window exists
  // for it all the same.
  EXPECT_NE(s.trace[3].find("NoSuchClass"), std::string::npos);
  // Painting them reports nothing more.
  d.ShowWindow(kSwShow);
  plat_test::Pump();
  d.Compose();
  EXPECT_EQ(s.trace.size(), 4u);
}

// Only the width is over the limit; the height of 20 units stays as mapped, 32.5 -> 33 pixels at
// 13 pixels a unit base. The list box asks for far more both ways and ends up with the dialog's
// client size.
TEST(DialogTemplate, AHugeTemplateIsCutToTheLargestDialog) {
  DialogScope s;
  RecordingDialog d;
  ASSERT_TRUE(d.CreateFromTemplate(
      DialogTemplateBuilder("huge", 32767, 20, kWsPopup).ListBox(5, 0, 0, 32767, 32767).Build(), {}));
  EXPECT_EQ(d.GetClientRect().Width(), kMaxDialogPixels);
  EXPECT_EQ(d.GetClientRect().Height(), MapDialogRect(Rect{0, 0, 0, 20}, d.BaseUnits()).bottom);
  // No control larger than the dialog.
  EXPECT_EQ(d.Control(5)->GetWindowRect().Width(), kMaxDialogPixels);
  EXPECT_EQ(d.Control(5)->GetWindowRect().Height(), d.GetClientRect().Height());
  ASSERT_FALSE(s.trace.empty());
  // Only the first line is checked, since cutting the list box may add lines of its own.
  EXPECT_NE(s.trace[0].find("is cut to 4096 x "), std::string::npos);
}

// Values out of range are clamped, not wrapped: 40000 becomes 32767, where wrapping to 16 bits
// would give -25536. No window is created, so no DialogScope is needed.
TEST(DialogTemplate, UnitsAreSixteenBitAsStored) {
  DialogTemplate t = DialogTemplateBuilder("big", 40000, -40000).Edit(1, 70000, -70000, 5, 5).Build();
  EXPECT_EQ(t.cx, 32767);
  EXPECT_EQ(t.cy, -32768);
  EXPECT_EQ(t.controls[0].x, 32767);
  EXPECT_EQ(t.controls[0].y, -32768);
  // Neither style was passed to Edit; the builder adds both.
  EXPECT_TRUE(t.controls[0].style & kWsChild);
  EXPECT_TRUE(t.controls[0].style & kWsTabStop);
}

TEST(DialogTemplate, AProgramRegistersItsOwnControlClass) {
  DialogScope s;
  struct Custom : Window {};
  // The factory lambda captures nothing, so its counter needs static storage.
  static int made = 0;
  made = 0;
  ASSERT_TRUE(RegisterControlClass("QonTestCustom", [] {
    ++made;
    return std::make_unique<Custom>();
  }));
  RecordingDialog d;
  ASSERT_TRUE(d.CreateFromTemplate(
      DialogTemplateBuilder("custom", 50, 50).Control("qontestcustom", 5, "", 1, 1, 10, 10, kWsVisible).Build(), {}));
  EXPECT_EQ(made, 1);
  // A control of an unknown class also gets a window, so finding id 5 proves little; the cast
  // shows that the registered factory made it. The template spells the name in lower case, so the
  // lookup must ignore case.
  EXPECT_TRUE(dynamic_cast<Custom*>(d.Control(5)));
  EXPECT_TRUE(s.trace.empty());
}

}  // namespace
