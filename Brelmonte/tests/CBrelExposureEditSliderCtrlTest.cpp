// The exposure edit-slider: fraction texts while the thumb moves and when
// the panel sets a value, the preset menu, and clearing it.
#include "Brelmonte/CBrelExposureEditSliderCtrl.h"

#include <gtest/gtest.h>

#include "Brelmonte/tests/CBrelTestSupport.h"

namespace {
constexpr uint32_t kPanelId = 2300;

class CBrelExposureEditSliderCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "panel", 0, plat::Rect{40, 40, 400, 200}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    parent.handler = [this](plat_test::Probe&, uint32_t m, plat::WParam, plat::LParam l) -> std::optional<plat::LResult> {
      // Keeps the code alone; value and thumb are read from the slider afterwards.
      if (m == CTLM_VALUENOTIFY) codes.push_back(l);
      return std::nullopt;
    };
    ASSERT_TRUE(slider.Create(kPanelId, parent.Handle(), nullptr, nullptr, nullptr, nullptr));
    slider.ShowWindow(plat::kSwShow);
    slider.SetRange(-2, 2);
    // A step of 1/6 puts the thirds on the grid, 1/3 being two steps from zero, and leaves
    // positions between them that have no preset text.
    slider.SetStep(1.0 / 6);
    for (const char* t : {"-1/3", "0", "+1/3"}) slider.AddMenuItem(t);
    // Comes after the items, since the table is made from the texts added so far.
    slider.BuildFractionTable();
    plat_test::Pump();
    codes.clear();
  }
  void TearDown() override {
    slider.DestroyWindow();
    parent.DestroyWindow();
  }
  // Sends the scroll message a track bar would send in a drag, with the position in the high word
  // and the slider's handle as sender. No mouse is needed to reach an exact value.
  void TrackTo(double value) {
    slider.SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbThumbTrack, uint16_t(slider.ValueToPos(value))),
                       slider.m_slider.Handle().ToLParam());
  }
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  plat_test::Probe parent;
  CBrelExposureEditSliderCtrl slider;
  std::vector<plat::LParam> codes;
};
}  // namespace

TEST_F(CBrelExposureEditSliderCtrlTest, PresetTextsAtTheirValuesAndDecimalsBetween) {
  EXPECT_TRUE(slider.Edit().m_keepTypedText);
  // Three rows match preset texts. The others have none and appear as signed decimals, such as
  // +0.1667 for 1/6.
  struct Case {
    double value;
    const char* shown;
  } cases[] = {{-1.0 / 3, "-1/3"}, {0, "0"}, {1.0 / 3, "+1/3"}, {1.0 / 6, "+0.1667"}, {-0.5, "-0.5"},
               {2, "+2.0"},        {-2, "-2.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TrackTo(c.value);  // the thumb
    EXPECT_EQ(slider.Edit().Text(), c.shown);
    // The tolerance is half a unit of the fourth decimal: 0.1667 differs from 1/6 by about
    // 0.00003.
    EXPECT_NEAR(slider.Edit().GetValue(true), c.value, 5e-5);  // the text as shown is the value
    slider.SetExposureValue(c.value);  // the panel
    EXPECT_EQ(slider.Edit().Text(), c.shown);
    EXPECT_EQ(slider.m_slider.GetPos(), slider.ValueToPos(c.value));
  }
  // One code 4 per row, seven in all, although each row sets the value twice.
  EXPECT_EQ(codes, std::vector<plat::LParam>(std::size(cases), 4));  // the panel's sets send nothing
  slider.SetExposureValue(5);  // limited to the range
  EXPECT_EQ(slider.Edit().Text(), "+2.0");
}

TEST_F(CBrelExposureEditSliderCtrlTest, MenuChoiceNotifiesAndLeavesTheButtonUnpressed) {
  ASSERT_TRUE(slider.m_menuButton.IsAlive());
  EXPECT_EQ(slider.m_menuButton.Text(), "▼");
  ASSERT_EQ(slider.m_menu->GetMenuItemCount(), 3);
  // Chosen through the popup: the button clicked, then Down, Down, Enter.
  const plat::Point p = slider.m_menuButton.ClientToScreen({2, 2});
  // The pointer is over the button before the press, as it would be with a real click.
  plat::InjectMouseMove(p);
  plat_test::Pump();
  plat::InjectMouseButton(p, plat::kVkLButton, true);
  plat::InjectMouseButton(p, plat::kVkLButton, false);
  for (int32_t vk : {plat::kVkDown, plat::kVkDown, plat::kVkDown}) {  // the first Down selects the first item
    plat::InjectKey(vk, true);
    plat::InjectKey(vk, false);
  }
  plat::InjectKey(plat::kVkReturn, true);
  plat::InjectKey(plat::kVkReturn, false);
  plat_test::Pump();
  EXPECT_EQ(codes, std::vector<plat::LParam>{5});
  EXPECT_EQ(slider.Edit().Text(), "+1/3");
  // Much tighter than four decimals would allow, so the value comes from the fraction 1/3 and not
  // from a rounded 0.3333.
  EXPECT_NEAR(slider.Edit().GetValue(true), 1.0 / 3, 1e-12);
  EXPECT_EQ(slider.m_slider.GetPos(), slider.ValueToPos(1.0 / 3));
  EXPECT_EQ(slider.m_menuButton.GetState() & (TccbCtrlButton::kPressed | TccbCtrlButton::kPointerOver), 0u);
  EXPECT_TRUE(slider.IsVisible());

  // The second item by command, with the button held lit.
  codes.clear();
  // Set by hand, because a command sent directly involves no click that could light the button.
  slider.m_menuButton.SetState(TccbCtrlButton::kPressed | TccbCtrlButton::kPointerOver);
  // Item ids run on from the first one, so plus 1 is the second text, 0.
  slider.SendMessage(plat::kWmCommand, plat::MakeWParam(CBrelExposureEditSliderCtrl::kFirstMenuId + 1, 0), 0);
  EXPECT_EQ(codes, std::vector<plat::LParam>{5});
  EXPECT_EQ(slider.Edit().Text(), "0");
  EXPECT_EQ(slider.m_menuButton.GetState(), 0u);
  EXPECT_TRUE(slider.IsVisible());
  // The menu closing clears the highlight.
  slider.m_menuButton.SetState(TccbCtrlButton::kPointerOver);
  // Flags of 0xFFFF with no menu handle are how Windows reports that a menu has closed.
  slider.SendMessage(plat::kWmMenuSelect, plat::MakeWParam(0, 0xFFFF), 0);
  EXPECT_EQ(slider.m_menuButton.GetState(), 0u);
  // A text that reads as no number: shown, value kept, still code 5.
  slider.AddMenuItem("auto");
  codes.clear();
  // The new item is the fourth, hence plus 3.
  slider.SendMessage(plat::kWmCommand, plat::MakeWParam(CBrelExposureEditSliderCtrl::kFirstMenuId + 3, 0), 0);
  EXPECT_EQ(slider.Edit().Text(), "auto");
  EXPECT_EQ(codes, std::vector<plat::LParam>{5});
}

TEST_F(CBrelExposureEditSliderCtrlTest, ClearMenuLeavesNoItem) {
  slider.ClearMenu();
  EXPECT_EQ(slider.m_menu->GetMenuItemCount(), 0);
  EXPECT_TRUE(slider.m_menuTexts.empty());
  // The edit lets go of the table along with the menu, so old presets can't show up in later
  // values.
  EXPECT_EQ(slider.Edit().m_fractionTable, nullptr);
  slider.SetExposureValue(1.0 / 3);  // no table: a decimal
  EXPECT_EQ(slider.Edit().Text(), "+0.3333");
  slider.AddMenuItem("+1/3");
  slider.BuildFractionTable();
  // Numbering starts again at the first id once the menu has been cleared.
  EXPECT_EQ(slider.m_menu->GetMenuItemID(0), CBrelExposureEditSliderCtrl::kFirstMenuId);
  slider.SetExposureValue(1.0 / 3);
  EXPECT_EQ(slider.Edit().Text(), "+1/3");
  // Disabling with clearing empties the texts.
  slider.SetInfoText("1/125");
  EXPECT_EQ(plat::Window::FromHandle(slider.GetDlgItem(CBrelExposureEditSliderCtrl::kIdInfo))->Text(), "1/125");
  // The second argument asks for the texts to be emptied along with the disabling, in the edit as
  // well as the info field.
  slider.EnableControl(false, true);
  EXPECT_EQ(slider.Edit().Text(), "");
  EXPECT_EQ(plat::Window::FromHandle(slider.GetDlgItem(CBrelExposureEditSliderCtrl::kIdInfo))->Text(), "");
  EXPECT_FALSE(slider.m_menuButton.IsWindowEnabled());
}
