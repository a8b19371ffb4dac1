// The save-format, function and trouble-shooting settings dialogs run
// modally with the user's input given step by step; what OK keeps is read
// back with python3's configparser from the settings file the library
// writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/CDlgFolderSelect.h"
#include "Brelmonte/CDlgFormatSetting.h"
#include "Brelmonte/CDlgFuncSetting.h"
#include "Brelmonte/CDlgTroubleSetting.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/tests/QonGToolSupport.h"
#include "platform/MessageBox.h"
#include "platform/tests/RequiredTool.h"
#include "ui/TrackBar.h"

namespace {

using Format = stepped_test::Stepped<CDlgFormatSetting>;
using Func = stepped_test::Stepped<CDlgFuncSetting>;
using Trouble = stepped_test::Stepped<CDlgTroubleSetting>;

// The member is built before the constructor's body runs, so the messages are cleared once the
// dialog scope is already in place. Each test opens with one of these, before it makes a dialog.
struct Scope {
  Scope() { plat::ClearRecordedMessages(); }
  plat_test::DialogScope dialogs;
};

// The values of keys of the section ENVIRONMENT, as python3's raw
// configparser reads them from the file the settings write ("k=v" lines).
std::string IniValues(const QonGEnvironment& e, const std::vector<std::string>& keys, bool* ok) {
  qon_test::TempFolder tmp;
  const std::string path = tmp.File("MVDUser0.ini");
  QonZIniFileIO ini;
  *ok = false;
  if (e.WriteFile(&ini) != 0 || ini.Save(path.c_str()) != 0) return "";
  // By default configparser turns keys into small letters; setting optionxform to str keeps their
  // case, so keys such as JpegQuality are found as written. The raw parser also leaves percent
  // signs in values alone.
  std::string script =
      "import configparser\n"
      "c = configparser.RawConfigParser()\n"
      "c.optionxform = str\n"
      "c.read('" + path + "', encoding='utf-8')\n"
      "e = c['ENVIRONMENT']\n";
  for (const std::string& k : keys) script += "print('" + k + "=' + e.get('" + k + "', '<none>'))\n";
  return qon_test::RunPython(tmp, script, ok);
}

// This and the next three helpers accept a null window, so a wrong id ends in a failed expectation
// and not in a crash.
bool Enabled(plat::Window* w) { return w && w->IsWindowEnabled(); }
bool Checked(plat::Window* w) { return w && w->SendMessage(plat::kBmGetCheck) == plat::kBstChecked; }
// A missing combo gives -2, which keeps it apart from the -1 that a combo without a selection
// reports.
int32_t Sel(plat::Window* w) { return w ? int32_t(w->SendMessage(plat::kCbGetCurSel)) : -2; }

// A click message goes through the button's own handling and notifies the dialog, which setting
// the check state directly would not do.
void Press(plat::Window* w) {
  if (w) w->SendMessage(plat::kBmClick);
}

}  // namespace

TEST(CDlgFormatSetting, QualityEndsIccAndTheWrittenSettingsFile) {
  Scope scope;
  QonGEnvironment e;
  e.JpegQuality = 30;
  e.EnbeddingICC = false;
  e.FileType = QonGEnvironment::JFIF444;
  Format d(e, {});
  int32_t count = 0, selAtStart = -1, posAtStart = -1, minAtStart = -1, selAfter = -1;
  bool notEmbedShown = false;
  d.steps = {[&](Format& s) {
               plat::Window* combo = s.Control(CDlgFormatSetting::kIdQualityCombo);
               auto* slider = dynamic_cast<plat::TrackBar*>(s.Control(CDlgFormatSetting::kIdQualitySlider));
               // The slider is used directly below, so a failed cast has to end the step here.
               ASSERT_NE(slider, nullptr);
               count = int32_t(combo->SendMessage(plat::kCbGetCount));
               selAtStart = Sel(combo);
               posAtStart = slider->GetPos();
               minAtStart = slider->GetRangeMin();
               // The two ICC buttons have neighbouring ids: the first embeds the profile and the
               // next one does not.
               notEmbedShown = Checked(s.Control(CDlgFormatSetting::kIdIccFirst + 1));
               slider->SetPos(100, true);
               // Moving the slider from code does not notify its parent. The end-of-track message
               // does what a released thumb would, and the combo follows.
               s.SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbEndTrack, 0), slider->Handle().ToLParam());
               selAfter = Sel(combo);
               Press(s.Control(CDlgFormatSetting::kIdIccFirst));
               s.Ok();
             }};
  ASSERT_EQ(d.DoModal(), plat::kIdOk);
  // The combo has one item for each quality from 30 to 100, so 100 - 30 + 1 = 71. An index is the
  // quality less 30: quality 30 is item 0 and quality 100 is item 70.
  EXPECT_EQ(count, 71);
  EXPECT_EQ(selAtStart, 0);
  EXPECT_EQ(posAtStart, 30);
  EXPECT_EQ(minAtStart, 30);
  EXPECT_EQ(selAfter, 70);
  EXPECT_TRUE(notEmbedShown);
  bool ok = false;
  const std::string values = IniValues(*d.CopySettingsOut(), {"JpegQuality", "EnbeddingICC"}, &ok);
  if (!ok && values.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // The library writes a set flag as TRUE.
  EXPECT_EQ(values, "JpegQuality=100\nEnbeddingICC=TRUE\n");
}

TEST(CDlgFormatSetting, EachFileTypeEnablesItsOwnControls) {
  Scope scope;
  struct Case {
    int32_t type;
    bool exifTiff, exifJpeg, quality;
  };
  // The types are numbered like the radio buttons, so a row's first value is added to the first
  // button's id. Type 2 enables the TIFF Exif switch, types 3 to 5 the quality controls, and type
  // 5 the JPEG Exif switch too.
  const Case cases[] = {{0, false, false, false}, {1, false, false, false}, {2, true, false, false},
                        {3, false, false, true},  {4, false, false, true},  {5, false, true, true}};
  QonGEnvironment e;
  e.FileType = 0;
  Format d(e, {});
  std::vector<std::vector<bool>> seen;
  d.steps = {[&](Format& s) {
    // All types are pressed in one open dialog, so a row also shows that the state before it was
    // undone: going from type 2 to type 3 must switch the TIFF control off and the quality
    // controls on.
    for (const Case& c : cases) {
      Press(s.Control(CDlgFormatSetting::kIdTypeFirst + c.type));
      seen.push_back({Enabled(s.Control(CDlgFormatSetting::kIdExifTiff)), Enabled(s.Control(CDlgFormatSetting::kIdExifJpeg)),
                      Enabled(s.Control(CDlgFormatSetting::kIdQualitySlider)),
                      Enabled(s.Control(CDlgFormatSetting::kIdQualityCombo))});
    }
    s.Ok();
  }};
  ASSERT_EQ(d.DoModal(), plat::kIdOk);
  // The loop below runs over six rows by index, so the count has to be right before it starts.
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(cases[i].type);
    // The quality value stands twice because the slider and the combo are recorded separately and
    // must agree.
    EXPECT_EQ(seen[i], (std::vector<bool>{cases[i].exifTiff, cases[i].exifJpeg, cases[i].quality, cases[i].quality}));
  }
  // Type 5 was pressed last and is what OK keeps. The file holds it by name, JFIF444, and not as a
  // number.
  EXPECT_EQ(d.Settings().FileType, 5);
  bool ok = false;
  const std::string values = IniValues(d.Settings(), {"FileType"}, &ok);
  if (!ok && values.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  EXPECT_EQ(values, "FileType=JFIF444\n");
}

TEST(CDlgFormatSetting, AnExifResolutionOutsideItsRangeKeepsTheDialogOpen) {
  Scope scope;
  QonGEnvironment e;
  Format d(e, {});
  bool stillOpen = false;
  d.steps = {[](Format& s) {
               // 10001 is the first value above the range and 10000 the last one inside it, so the
               // two steps pin the upper limit from both sides.
               s.Control(CDlgFormatSetting::kIdDpi)->SetText("10001");
               s.Ok();
             },
             [&](Format& s) {
               stillOpen = s.IsAlive() && s.IsVisible();
               s.Control(CDlgFormatSetting::kIdDpi)->SetText("10000");
               s.Ok();
             }};
  ASSERT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_TRUE(stillOpen);
  // The refused value brings the one message; the accepted 10000 adds none.
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), "0 から 10000 までの整数を入力してください。");
  EXPECT_EQ(d.Settings().ExifDpi, 10000);
}

TEST(CDlgFuncSetting, CacheLevelsAreWrittenBackAsZeroOrTen) {
  Scope scope;
  // Nothing is changed in the dialog, yet OK rewrites the level: it is read back from the two
  // radio buttons, which can give 0 or 10. So a stored 5 becomes 0 and a stored 12 becomes 10.
  const struct {
    int32_t stored;
    bool otherShown;
    const char* written;
  } cases[] = {{5, false, "PreviewCacheLevel=0\n"}, {12, true, "PreviewCacheLevel=10\n"}, {10, true, "PreviewCacheLevel=10\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    QonGEnvironment e;
    e.PreviewCacheLevel = c.stored;
    Func d(e, {});
    bool other = false;
    d.steps = {[&](Func& s) {
      other = Checked(s.Control(CDlgFuncSetting::kIdCacheFirst + 1));
      s.Ok();
    }};
    ASSERT_EQ(d.DoModal(), plat::kIdOk);
    EXPECT_EQ(other, c.otherShown);
    bool ok = false;
    const std::string values = IniValues(d.Settings(), {"PreviewCacheLevel"}, &ok);
    if (!ok && values.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    EXPECT_EQ(values, c.written);
  }
}

TEST(CDlgFuncSetting, TheRestartMessageComesOnlyForARealChangeAndOkWaitsForAFolder) {
  Scope scope;
  qon_test::TempFolder tmp;
  // Two clicks bring the check back to where it began, so there is no change to announce. One
  // click without a folder leaves OK disabled, and the message, which belongs to an accepted
  // change, does not come.
  const struct {
    const char* name;
    bool folderSet;
    int32_t clicks;
    int32_t messages;
    bool okEnabled;
  } cases[] = {
      {"on and off again", true, 2, 0, true},
      {"switched on", true, 1, 1, true},
      {"switched on without a folder", false, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected count is for one case, so the messages of the case before must not add to it.
    plat::ClearRecordedMessages();
    QonGEnvironment e;
    if (c.folderSet) e.TempFolder.SetFolderText(tmp.Path().c_str());
    Func d(e, {});
    bool okEnabled = false;
    d.steps = {[&](Func& s) {
                 for (int32_t i = 0; i < c.clicks; ++i) Press(s.Control(CDlgFuncSetting::kIdTempFolderCheck));
                 okEnabled = Enabled(s.Control(plat::kIdOk));
                 // When OK is disabled the dialog stays open after this, and the next step ends it
                 // with Cancel. That is also why the result of DoModal is not compared below.
                 s.Ok();
               },
               [](Func& s) { s.EndDialog(plat::kIdCancel); }};
    d.DoModal();
    EXPECT_EQ(okEnabled, c.okEnabled);
    EXPECT_EQ(plat::RecordedMessageCount(), c.messages);
    if (c.messages == 1) {
      EXPECT_STREQ(plat::RecordedMessage(0), CDlgFuncSetting::kRestartMessage);
    }
  }
}

namespace {

// The temporary-folder picker, moved by the user and cancelled.
class MovingFunc : public Func {
public:
  using Func::Func;
  QonZRect moved{40, 50, 540, 650};
  QonFolderTreeCtrl::Source source;
  // Takes the place of the picker's modal run: the window is created, moved and destroyed in one
  // go, and the caller is told that the user cancelled. It gives -1 when the window cannot be
  // created.
  int32_t RunPicker(CDlgFolderSelect& picker) override {
    picker.SetTreeSource(source);
    if (!picker.CreateFromTemplate(CDlgFolderSelect::Template132(), {})) return -1;
    // The call wants a width and a height, not the right and bottom edges: 40 to 540 and 50 to 650
    // give 500 by 600.
    picker.plat::Window::SetWindowPos({}, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                                      plat::kSwpNoZOrder);
    picker.DestroyWindow();
    return plat::kIdCancel;
  }
};

}  // namespace

TEST(CDlgFuncSetting, AMovedPickerIsKeptWhenBothDialogsAreCancelledAndWhenTheDialogIsConfirmed) {
  Scope scope;
  qon_test::TempFolder tmp;
  breltest::LibraryStart library(tmp.Path(), 16, false);
  ASSERT_TRUE(library.Ok());
  for (const int32_t result : {plat::kIdCancel, plat::kIdOk}) {
    SCOPED_TRACE(result);
    QonGEnvironment start;
    // Starts from the global settings and clears only the picker's rectangle, so the one kept by
    // the first pass cannot satisfy the second.
    start.Assign(GetQonGGlobal()->environment);
    *start.DialogRect.At(0) = QonZRect(0, 0, 0, 0);
    ASSERT_EQ(SetGlobalEnvironment(start), 0);
    MovingFunc d(GetQonGGlobal()->environment, {});
    // The tree's four starting folders all point into the temporary folder, which keeps the test
    // away from the user's own.
    d.source.desktop = d.source.home = d.source.pictures = d.source.documents = tmp.Path();
    d.source.mountInfoGiven = true;
    // The two passes use different positions, so a rectangle left from the cancelled pass would be
    // noticed.
    d.moved = result == plat::kIdOk ? QonZRect(60, 70, 560, 670) : QonZRect(40, 50, 540, 650);
    d.steps = {[](Func& s) { s.Click(CDlgFuncSetting::kIdBrowse); },
               [result](Func& s) {
                 if (result == plat::kIdOk) s.Ok();
                 else s.EndDialog(plat::kIdCancel);
               }};
    ASSERT_EQ(d.DoModal(), result);
    // Writing the dialog's copy back replaces the global settings as a whole. The moved rectangle
    // must therefore be in that copy too, or this call would undo it. After Cancel the global
    // settings must hold it without such help.
    if (result == plat::kIdOk) SetGlobalEnvironment(*d.CopySettingsOut());  // what the caller does
    const QonZRect kept = *GetQonGGlobal()->environment.DialogRect.At(0);
    const QonZRect& m = d.moved;
    EXPECT_EQ(kept.left, m.left);
    EXPECT_EQ(kept.top, m.top);
    EXPECT_EQ(kept.right - kept.left, m.right - m.left);
    EXPECT_EQ(kept.bottom - kept.top, m.bottom - m.top);
  }
}

TEST(CDlgTroubleSetting, PlainAccessIsShownForEveryMethodButMappedAndStoredAsNormal) {
  Scope scope;
  // The check has two states for four methods. OK without any input therefore turns STREAM and
  // ASYNC into NORMAL, while MEMORYMAPPED leaves the box empty and is written back unchanged.
  const struct {
    int32_t method;
    bool checked;
    const char* written;
  } cases[] = {{QonGEnvironment::STREAM, true, "FileAccessMethod=NORMAL\n"},
               {QonGEnvironment::NORMAL, true, "FileAccessMethod=NORMAL\n"},
               {QonGEnvironment::ASYNC, true, "FileAccessMethod=NORMAL\n"},
               {QonGEnvironment::MEMORYMAPPED, false, "FileAccessMethod=MEMORYMAPPED\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    QonGEnvironment e;
    e.FileAccessMethod = c.method;
    Trouble d(e, {});
    bool shown = false;
    d.steps = {[&](Trouble& s) {
      shown = Checked(s.Control(CDlgTroubleSetting::kIdPlainAccess));
      s.Ok();
    }};
    ASSERT_EQ(d.DoModal(), plat::kIdOk);
    EXPECT_EQ(shown, c.checked);
    bool ok = false;
    const std::string values = IniValues(d.Settings(), {"FileAccessMethod"}, &ok);
    if (!ok && values.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    EXPECT_EQ(values, c.written);
  }
}

TEST(CDlgTroubleSetting, TheOtherSwitchesFollowTheirChecksAndCancelKeepsTheCopy) {
  Scope scope;
  QonGEnvironment e;
  // The first check means the opposite of its setting: ticking it switches multithreading off.
  // Starting from true, all three boxes begin empty and one press ticks each.
  e.UseMultiThread = true;
  e.StripMakeTag = false;
  e.bSlowDevelopment = false;
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    Trouble d(e, {});
    d.steps = {[confirm](Trouble& s) {
      for (int32_t id : {int32_t(CDlgTroubleSetting::kIdNoParallel), int32_t(CDlgTroubleSetting::kIdStripMaker),
                         int32_t(CDlgTroubleSetting::kIdSlow)})
        Press(s.Control(id));
      if (confirm) s.Ok();
      else s.EndDialog(plat::kIdCancel);
    }};
    d.DoModal();
    // After OK the value is false, because the box was ticked; after Cancel it is still the true
    // it started with. The two switches below follow their boxes directly.
    EXPECT_EQ(d.Settings().UseMultiThread, !confirm);
    EXPECT_EQ(d.Settings().StripMakeTag, confirm);
    EXPECT_EQ(d.Settings().bSlowDevelopment, confirm);
    // The access box was not pressed, so the method has to stay as a new environment has it,
    // whether the dialog was confirmed or cancelled.
    EXPECT_EQ(d.Settings().FileAccessMethod, QonGEnvironment::MEMORYMAPPED);
  }
}
