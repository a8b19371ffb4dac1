// The highlight controller and the hot-pixel window on the headless window
// layer with a recording panel and the parameter library's settings: what
// slider and level changes write back, the close requests, and the places
// kept in the settings (read back from a written settings file by
// python3's configparser).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/CDlgHilight.h"
#include "Brelmonte/CDlgHotPixel.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"

namespace tooldialogs_test {
class ToolPanel : public CDlgControlProduct {
public:
  explicit ToolPanel(BrelmonteMain* owner) : CDlgControlProduct(owner) {}
  void OnControlChanged() override { calls.push_back("changed"); }
  void ToggleHighlightWindow() override { calls.push_back("close highlight"); }
  void ToggleHotPixel() override { calls.push_back("close hot pixel"); }
  std::vector<std::string> calls;
};

std::string Folder() {
  const char* t = std::getenv("QON_TEST_TMP");
  return std::string(t ? t : "/tmp") + "/tooldlg_" + std::to_string(getpid());
}

class ToolDialogs : public ::testing::Test {
protected:
  static void SetUpTestSuite() { library = new breltest::LibraryStart(Folder(), 64, false); }
  static void TearDownTestSuite() {
    delete library;
    library = nullptr;
    std::filesystem::remove_all(Folder());
  }
  void SetUp() override { ASSERT_TRUE(library->Ok()); }
  static void Publish(const std::function<void(QonGEnvironment&)>& edit) {
    QonGEnvironment copy;
    copy.Assign(GetQonGGlobal()->environment);
    edit(copy);
    SetGlobalEnvironment(copy);
  }
  // A settings key as python3's configparser reads it from the settings
  // written to a file.
  static std::string Key(const std::string& key) {
    const std::string path = Folder() + "/settings.ini";
    QonZIniFileIO ini;
    if (GetQonGGlobal()->environment.WriteFile(&ini) != 0 || ini.Save(path.c_str()) != 0) return "<unwritten>";
    const std::string cmd = QON_TEST_PYTHON
                            " -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
                            "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); "
                            "print(c['ENVIRONMENT'].get(sys.argv[2], '<none>'))\" " +
                            path + " " + key;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return "<no python3>";
    char line[256] = {0};
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    pclose(f);
    std::string s = got ? line : "<no output>";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  // A rectangle as the settings write it.
  static std::string RectText(const plat::Rect& r) {
    return std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom);
  }
  static inline breltest::LibraryStart* library = nullptr;
  plat_test::DialogScope scope;
  BrelmonteMainHeadless controller;
  ToolPanel panel{&controller};
};
class CDlgHilight : public ToolDialogs {};
class CDlgHotPixel : public ToolDialogs {};

// A hue-save set with presets 0 and 1 valid, preset 1 at (64, 128, 128).
QonGDPSetCL ClSet(int32_t method) {
  QonGDPSetCL set;
  for (int32_t i : {0, 1}) {
    QonGDPCL p;
    p.valid = 1;
    p.SetLevels(64, 128, 128);
    set.SetAt(i, &p);
  }
  set.SetMethod(method);
  return set;
}

// A hot-pixel set whose presets 1 and 5 are not valid; preset i has white
// 0.9 - i / 100, black i / 100, allowance i / 10.
QonGDPSetHotPixel HotSet(int32_t method) {
  QonGDPSetHotPixel set;
  for (int32_t i = 0; i < QonGDPSetHotPixel::kCount; ++i) {
    QonGDPHotPixel p;
    p.valid = i != 1 && i != 5;
    p.SetValues(0.9 - i / 100.0, i / 100.0, i / 10.0);
    set.SetAt(i, &p);
  }
  set.SetMethod(method);
  return set;
}

TEST_F(CDlgHilight, SliderChangesWritePresetOneAndSetTheMethod) {
  brelwin::CDlgHilight d(&panel);
  ASSERT_TRUE(d.CreateFromTemplateId(168, nullptr));
  QonGDPSetCL set = ClSet(3);
  d.SetCLSet(&set);
  EXPECT_EQ(d.m_slider3.Edit().GetValue(true), 128.0);
  EXPECT_TRUE(d.m_slider3.Edit().IsWindowEnabled());
  auto change = [&](CBrelEditSliderCtrl& s, uint32_t id, double value) {
    s.SetValue(value);
    return d.SendMessage(CDlgProductBase::kSliderChanged, id, 0);
  };
  // Moved back to its own value: nothing written, the method stays.
  EXPECT_EQ(change(d.m_slider3, brelwin::CDlgHilight::kSlider3, 128), 1);
  EXPECT_EQ(int32_t(d.GetCLSet()->GetMethod()), 3);
  // 128 to 200: level 3 of preset 1, method 1.
  change(d.m_slider3, brelwin::CDlgHilight::kSlider3, 200);
  EXPECT_EQ(d.GetCLSet()->GetAt(1)->HighestFact, 200);
  EXPECT_EQ(int32_t(d.GetCLSet()->GetMethod()), 1);
  EXPECT_EQ(set.GetAt(1)->HighestFact, 128);  // the caller's set untouched
  // A level past 0..256 is taken at the near end, in the field too.
  change(d.m_slider1, brelwin::CDlgHilight::kSlider1, 300);
  EXPECT_EQ(d.m_slider1.Edit().Text(), "256");
  EXPECT_EQ(d.GetCLSet()->GetAt(1)->LuminanceFact, 256);
  change(d.m_slider2, brelwin::CDlgHilight::kSlider2, -1);
  EXPECT_EQ(d.m_slider2.Edit().Text(), " 0");
  EXPECT_EQ(d.GetCLSet()->GetAt(1)->HueFact, 0);
  EXPECT_EQ(panel.calls, std::vector<std::string>(4, "changed"));
  // Fewer than two valid presets: the sliders stay enabled (a set was
  // given) and keep what they showed; nothing is written back.
  QonGDPSetCL thin;  // only its default preset is valid
  d.SetCLSet(&thin);
  for (CBrelEditSliderCtrl* s : {&d.m_slider1, &d.m_slider2, &d.m_slider3})
    EXPECT_TRUE(s->Edit().IsWindowEnabled());
  const int32_t before = thin.GetAt(1)->HighestFact;
  change(d.m_slider3, brelwin::CDlgHilight::kSlider3, 17);
  EXPECT_EQ(d.GetCLSet()->GetAt(1)->HighestFact, before);
  EXPECT_EQ(int32_t(d.GetCLSet()->GetMethod()), int32_t(thin.GetMethod()));
  // No set (no frame): greyed, no level shown (no field's text, no
  // slider's thumb), and a change reports none.
  d.SetCLSet(nullptr);
  EXPECT_EQ(d.GetCLSet(), nullptr);
  for (CBrelEditSliderCtrl* s : {&d.m_slider1, &d.m_slider2, &d.m_slider3}) {
    EXPECT_FALSE(s->Edit().IsWindowEnabled());
    EXPECT_EQ(s->Edit().Text(), "");
    EXPECT_FALSE(s->m_slider.ThumbShown());
  }
  EXPECT_EQ(change(d.m_slider3, brelwin::CDlgHilight::kSlider3, 17), 0);
  // A frame's set again: its levels and the thumbs come back.
  d.SetCLSet(&set);
  EXPECT_EQ(d.m_slider1.Edit().GetValue(true), 64.0);
  for (CBrelEditSliderCtrl* s : {&d.m_slider1, &d.m_slider2, &d.m_slider3}) {
    EXPECT_TRUE(s->Edit().IsWindowEnabled());
    EXPECT_TRUE(s->m_slider.ThumbShown());
  }
  d.DestroyWindow();
}

TEST_F(CDlgHilight, EscapeAsksThePanelAndThePlaceIsSlotEighteen) {
  Publish([](QonGEnvironment& e) { *e.DialogRect.At(18) = QonZRect(70, 80, 90, 90); });
  brelwin::CDlgHilight d(&panel);
  ASSERT_TRUE(d.CreateFromTemplateId(168, nullptr));
  EXPECT_EQ(d.GetWindowRect().left, 70);
  EXPECT_EQ(d.GetWindowRect().top, 80);
  EXPECT_GT(d.GetWindowRect().Width(), 20);  // the template's size
  d.ShowWindow(plat::kSwShow);
  plat::SetFocus(d.Handle());
  plat_test::Press(plat::kVkEscape);
  EXPECT_EQ(panel.calls, std::vector<std::string>{"close highlight"});
  EXPECT_TRUE(d.IsAlive());
  d.MoveWindow(120, 130, d.GetWindowRect().Width(), d.GetWindowRect().Height(), false);
  Publish([](QonGEnvironment& e) { *e.DialogTag.At(18) = 5; });
  const plat::Rect r = d.GetWindowRect();
  d.DestroyWindow();
  EXPECT_EQ(Key("DialogRect18"), RectText(r));
  // A tag of 0 is the default and is not written.
  EXPECT_EQ(*GetQonGGlobal()->environment.DialogTag.At(18), 0);
  EXPECT_EQ(Key("DialogTag18"), "<none>");
}

TEST_F(CDlgHotPixel, LevelsListTheValidPresetsAndChoosingOneShowsItsValues) {
  brelwin::CDlgHotPixel d(&panel);
  ASSERT_TRUE(d.CreateFromTemplateId(171, nullptr));
  QonGDPSetHotPixel set = HotSet(3);
  d.SetHotPixelSet(&set);
  plat::Window* combo = plat::Window::FromHandle(d.GetDlgItem(brelwin::CDlgHotPixel::kIdLevel));
  ASSERT_NE(combo, nullptr);
  std::vector<std::string> texts;
  for (plat::LResult i = 0, n = combo->SendMessage(plat::kCbGetCount); i < n; ++i) {
    std::string t(size_t(combo->SendMessage(plat::kCbGetLbTextLen, plat::WParam(i))), '\0');
    combo->SendMessage(plat::kCbGetLbText, plat::WParam(i), reinterpret_cast<plat::LParam>(t.data()));
    texts.push_back(t);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"なし", "弱(L12)", "標準(L22)", "強(L23)"}));
  EXPECT_EQ(combo->SendMessage(plat::kCbGetCurSel), 2);
  EXPECT_EQ(d.m_allowance.Edit().GetValue(true), 0.3);
  // "強(L23)": method 4, preset 4's values shown, preset 3 kept.
  combo->SendMessage(plat::kCbSetCurSel, 3);
  d.SendMessage(plat::kWmCommand, plat::MakeWParam(brelwin::CDlgHotPixel::kIdLevel, plat::kCbnSelChange),
                plat::LParam(uintptr_t(combo->Handle().value)));
  QonGDPSetHotPixel* got = d.GetHotPixelParam();
  EXPECT_EQ(int32_t(got->method), 4);
  EXPECT_DOUBLE_EQ(d.m_allowance.Edit().GetValue(true), 0.4);
  EXPECT_DOUBLE_EQ(d.m_white.Edit().GetValue(true), 0.86);
  EXPECT_DOUBLE_EQ(got->GetAt(3)->AllowanceFact, 0.3);
  EXPECT_DOUBLE_EQ(got->GetAt(4)->AllowanceFact, 0.4);
  EXPECT_EQ(panel.calls, std::vector<std::string>{"changed"});
  // "なし": the sliders disabled, nothing written.
  combo->SendMessage(plat::kCbSetCurSel, 0);
  d.SendMessage(plat::kWmCommand, plat::MakeWParam(brelwin::CDlgHotPixel::kIdLevel, plat::kCbnSelChange),
                plat::LParam(uintptr_t(combo->Handle().value)));
  EXPECT_EQ(int32_t(d.GetHotPixelParam()->method), 0);
  EXPECT_FALSE(d.m_allowance.Edit().IsWindowEnabled());
  d.m_allowance.SetValue(0.9);
  d.SendMessage(CDlgProductBase::kSliderChanged, brelwin::CDlgHotPixel::kSliderAllowance, 0);
  for (int32_t i = 0; i < QonGDPSetHotPixel::kCount; ++i)
    EXPECT_DOUBLE_EQ(d.GetHotPixelParam()->GetAt(i)->AllowanceFact, i / 10.0) << i;
  // No set (no frame): the list names no level, the fields show no value.
  d.SetHotPixelSet(nullptr);
  EXPECT_EQ(combo->SendMessage(plat::kCbGetCount), 0);
  EXPECT_FALSE(combo->IsWindowEnabled());
  for (CBrelEditSliderCtrl* s : {&d.m_white, &d.m_black, &d.m_allowance}) {
    EXPECT_EQ(s->Edit().Text(), "");
    EXPECT_FALSE(s->m_slider.ThumbShown());
  }
  // A frame's set again fills them.
  d.SetHotPixelSet(&set);
  EXPECT_EQ(combo->SendMessage(plat::kCbGetCurSel), 2);
  EXPECT_DOUBLE_EQ(d.m_allowance.Edit().GetValue(true), 0.3);
  EXPECT_TRUE(d.m_allowance.m_slider.ThumbShown());
  d.DestroyWindow();
}

TEST_F(CDlgHotPixel, SlidersWriteTheChosenPresetAloneAndAllThreeOrNone) {
  brelwin::CDlgHotPixel d(&panel);
  ASSERT_TRUE(d.CreateFromTemplateId(171, nullptr));
  QonGDPSetHotPixel set = HotSet(3);
  d.SetHotPixelSet(&set);
  d.m_allowance.SetValue(0.35);
  EXPECT_EQ(d.SendMessage(CDlgProductBase::kSliderChanged, brelwin::CDlgHotPixel::kSliderAllowance, 0), 1);
  QonGDPSetHotPixel* got = d.GetHotPixelParam();
  for (int32_t i = 0; i < QonGDPSetHotPixel::kCount; ++i)
    EXPECT_DOUBLE_EQ(got->GetAt(i)->AllowanceFact, i == 3 ? 0.35 : i / 10.0) << i;
  EXPECT_DOUBLE_EQ(set.GetAt(3)->AllowanceFact, 0.3);  // the caller's set untouched
  // A value past 0..1 is taken at the near end, in the field too.
  d.m_white.SetValue(1.5);
  d.m_black.SetValue(0.2);
  d.SendMessage(CDlgProductBase::kSliderChanged, brelwin::CDlgHotPixel::kSliderWhite, 0);
  EXPECT_EQ(d.m_white.Edit().Text(), "1.00");
  EXPECT_DOUBLE_EQ(d.GetHotPixelParam()->GetAt(3)->WhiteTh, 1.0);
  EXPECT_DOUBLE_EQ(d.GetHotPixelParam()->GetAt(3)->BlackTh, 0.2);
  EXPECT_DOUBLE_EQ(d.GetHotPixelParam()->GetAt(3)->AllowanceFact, 0.35);
  // Escape asks the panel to close the window.
  d.ShowWindow(plat::kSwShow);
  plat::SetFocus(d.Handle());
  panel.calls.clear();
  plat_test::Press(plat::kVkEscape);
  EXPECT_EQ(panel.calls, std::vector<std::string>{"close hot pixel"});
  EXPECT_TRUE(d.IsAlive());
  d.DestroyWindow();
}

TEST_F(CDlgHotPixel, SavedRectangleSurvivesAndOneWithoutSizeKeepsTheTemplateSize) {
  struct Case {
    QonZRect saved;
    bool moved, sized;
  } cases[] = {{QonZRect(40, 50, 340, 350), true, true},
               {QonZRect(40, 50, 40, 50), true, false},
               {QonZRect(40, 50, 30, 20), true, false},
               {QonZRect(0, 50, 300, 300), false, false}};
  for (const Case& c : cases) {
    Publish([&](QonGEnvironment& e) { e.RectHotPixelDialog = c.saved; });
    brelwin::CDlgHotPixel d(&panel);
    ASSERT_TRUE(d.CreateFromTemplateId(171, nullptr));
    const plat::Rect r = d.GetWindowRect();
    EXPECT_EQ(r.left == c.saved.left && r.top == c.saved.top, c.moved) << c.saved.right;
    EXPECT_EQ(r.Width() == c.saved.Width() && r.Height() == c.saved.Height(), c.sized) << c.saved.right;
    EXPECT_GT(r.Width(), 50) << c.saved.right;
    EXPECT_GT(r.Height(), 50) << c.saved.right;
    d.DestroyWindow();
    // What was left is written back: a later opening finds it again.
    EXPECT_EQ(Key("RectHotPixelDialog"), RectText(r));
  }
  // A restart: the place written to the settings file is read into a fresh
  // environment, and the window opens there.
  Publish([](QonGEnvironment& e) { e.RectHotPixelDialog = QonZRect(60, 70, 320, 330); });
  Key("RectHotPixelDialog");  // writes the settings file
  QonZIniFileIO read;
  ASSERT_EQ(read.Read((Folder() + "/settings.ini").c_str()), 0);
  QonGEnvironment restarted;
  ASSERT_EQ(restarted.ReadFile(&read), 0);
  EXPECT_EQ(restarted.RectHotPixelDialog.left, 60);
  EXPECT_EQ(restarted.RectHotPixelDialog.bottom, 330);
  SetGlobalEnvironment(restarted);
  brelwin::CDlgHotPixel again(&panel);
  ASSERT_TRUE(again.CreateFromTemplateId(171, nullptr));
  EXPECT_EQ(again.GetWindowRect().left, 60);
  EXPECT_EQ(again.GetWindowRect().top, 70);
  EXPECT_EQ(again.GetWindowRect().Width(), 260);
  again.DestroyWindow();
}

}  // namespace tooldialogs_test
