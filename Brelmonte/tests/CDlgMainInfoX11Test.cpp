// The monitor profile on a private Xvfb: python3-xlib puts a profile on the
// root window (8-bit, 32-bit or none) and the program's own reader, through
// $DISPLAY, must give the same bytes back only for the 8-bit property, with
// exiftool's description, and the main dialog installs or resets its
// display profile accordingly. The batch rename dialog's window on the
// server equals its headless picture. Skipped, saying so, without Xvfb,
// python3-xlib, exiftool or import.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Brelmonte/CDlgMainMonitorProfile.h"
#include "Brelmonte/CDlgRename.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "QonG/tests/QonGFrontLibrary.h"
#include "display/QonXDisplayTransforms.h"
#include "ui/tests/DialogTestUtil.h"
#include "platform/tests/TempFolder.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace maininfox11_test {
namespace {

const std::string kSrgb = "/usr/share/color/icc/sRGB.icc";
const std::string kAdobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Sets (format 8 or 32) or deletes the root window's profile property.
const char* const kSetProperty = R"(
import sys
from Xlib import display, Xatom
d = display.Display(sys.argv[1])
root = d.screen().root
atom = d.intern_atom('_ICC_PROFILE')
mode = sys.argv[2]
if mode == 'none':
    root.delete_property(atom)
else:
    data = open(sys.argv[3], 'rb').read()
    if mode == '8':
        root.change_property(atom, Xatom.CARDINAL, 8, data)
    else:
        words = [int.from_bytes(data[i:i + 4], 'big') for i in range(0, len(data) - 3, 4)]
        root.change_property(atom, Xatom.CARDINAL, 32, words)
d.sync()
)";

// An empty text stands for no Python, and the test is then skipped.
std::string Python() { return std::string(QON_TEST_PYTHON); }

bool HaveXlib(const std::string& python) {
  // Starting from -1 makes a run that sets no status count as a missing module.
  int status = -1;
  plat_test::RunAndRead({python, "-c", "import Xlib.display"}, &status);
  return status == 0;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

// Points DISPLAY at the private server for each test, because the profile reader finds its server
// through that variable, and puts the old value back afterwards.
class CDlgMainInfoX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  void SetUp() override {
    plat_test::XvfbFixture<800, 600>::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it must be
    // asked for here before server_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    const char* d = std::getenv("DISPLAY");
    // Kept apart from the text so that TearDown can tell a variable that was unset from one that
    // was set but empty.
    hadDisplay = d != nullptr;
    if (d) savedDisplay = d;
    ::setenv("DISPLAY", server_->Display().c_str(), 1);
    CDlgMainMonitorProfile::SetReader(nullptr);
  }
  void TearDown() override {
    if (hadDisplay)
      ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
      ::unsetenv("DISPLAY");
    plat_test::XvfbFixture<800, 600>::TearDown();
  }
  plat_test::DialogScope scope;
  bool hadDisplay = false;
  std::string savedDisplay;
};

TEST_F(CDlgMainInfoX11, OnlyAnEightBitRootPropertyIsTheMonitorsProfile) {
  const std::string python = Python();
  if (python.empty() || !HaveXlib(python)) QON_SKIP_WITHOUT_TOOL("python3 with Xlib", "python3-xlib");
  if (!fs::exists(kSrgb) || !fs::exists(kAdobe)) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  if (!brelfiles::HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  // The tool's own reading of the file is the reference for the program's description; the line
  // end it prints is removed below.
  std::string description = brelfiles::Run("exiftool -q -q -s3 -ProfileDescription " + brelfiles::Quote(kSrgb));
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r')) description.pop_back();
  // With an empty reference, a reader that found no description would pass.
  ASSERT_FALSE(description.empty());
  const std::vector<uint8_t> srgb = ReadAll(kSrgb);

  qon_test::FrontLibrary lib({});
  lib.Global()->adobeRGBProfilePath = qon_test::PathOf(kAdobe);
  plat::Window top;
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 300, 200}, {});
  cdlgtest::RecordingHost host;
  cdlgtest::TestDialog d;
  ASSERT_TRUE(d.Create(top.Handle(), &host));

  struct Case {
    const char* mode;
    bool found;
  };
  // The 32-bit case puts the same profile on the root, packed in big-endian words, and must still
  // be refused. The 8-bit case comes again at the end to show that a profile is installed anew
  // after the display was reset.
  for (const Case& c : {Case{"8", true}, Case{"32", false}, Case{"none", false}, Case{"8", true}}) {
    lib.Global()->environment.EnableColorManagement = true;
    int status = -1;
    // The display, the mode and the file arrive in the script as argv 1 to 3; the file is not read
    // in mode none.
    plat_test::RunAndRead({python, "-c", kSetProperty, server_->Display(), c.mode, kSrgb}, &status);
    ASSERT_EQ(status, 0) << c.mode;
    const std::string path = CDlgMainMonitorProfile::GetProfilePath();
    EXPECT_EQ(!path.empty(), c.found) << c.mode;
    if (c.found) {
      // The profile is compared byte for byte with the file that was put on the root window.
      EXPECT_EQ(ReadAll(path), srgb) << c.mode;
      EXPECT_EQ(CDlgMainMonitorProfile::DescriptionOf(path), description) << c.mode;
    }
    EXPECT_EQ(d.ApplyMonitorProfile(), c.found) << c.mode;
    // The global transform must follow each answer: present after a profile was applied, and null
    // again after a refusal, so nothing stays from the case before.
    EXPECT_EQ(DisplayTransformSRGB.object != nullptr, c.found) << c.mode;
  }
  // Colour management off: the profile on the root is not used.
  lib.Global()->environment.EnableColorManagement = false;
  // The last case left a valid 8-bit profile on the root window, so only the switched-off setting
  // can cause this refusal.
  EXPECT_FALSE(d.ApplyMonitorProfile());
  EXPECT_EQ(DisplayTransformSRGB.object, nullptr);
  // The property belongs to the server and not to the dialog, so it is removed explicitly.
  plat_test::RunAndRead({python, "-c", kSetProperty, server_->Display(), "none", kSrgb});
  d.DestroyWindow();
  top.DestroyWindow();
}

TEST_F(CDlgMainInfoX11, TheBatchRenameWindowEqualsItsHeadlessPicture) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  qon_test::TempFolder dir;
  BrelmonteRenameItemList items;
  // Real files are written for the list, and their names are given out of alphabetical order.
  for (const char* n : {"b.jpg", "a.jpg", "c.jpg"}) {
    const std::string p = dir.Path() + "/" + n;
    brelfiles::WriteText(p, "x");
    BrelmonteRenameItem item;
    item.path.SetPath(p.c_str());
    items.AddTail(item);
  }
  // The dialog is given a pointer to the list, so the list is declared first and outlives it.
  stepped_test::Stepped<::CDlgRename> dlg(&items, ::CDlgRename::kDefaultOptions, QonZStringEx2("X_"));
  // The test expects 0, so the start value of -2 makes it fail if the comparing step never runs.
  long differing = -2;
  // The steps run while DoModal is active. The first lets the window appear, the second composes
  // the picture afresh and handles the pending events before comparing it with the screen, and the
  // last presses Cancel, which ends DoModal.
  dlg.steps = {[&](auto&) { Pump(); },
               [&](auto& s) {
                 s.RecomposeAll();
                 Pump();
                 differing = ScreenshotDifference(s);
               },
               [&](auto& s) { s.Click(plat::kIdCancel); }};
  EXPECT_EQ(dlg.DoModal(), plat::kIdCancel);
  EXPECT_EQ(differing, 0);
}

}  // namespace maininfox11_test

#endif
