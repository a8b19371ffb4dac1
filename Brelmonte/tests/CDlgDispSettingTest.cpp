// The display settings dialog and the monitor profile: the profile's
// description as exiftool reads it, its path without one, the template
// text without a profile; clicks stored in the copy only; the main
// dialog's installation of the profile and its reset.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Brelmonte/CDlgDispSetting.h"
#include "Brelmonte/CDlgMainMonitorProfile.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "QonG/tests/QonGFrontLibrary.h"
#include "display/QonXDisplayTransforms.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/tests/RequiredTool.h"
#include "ui/ControlMessages.h"
#include "ui/tests/DialogTestUtil.h"

namespace fs = std::filesystem;

namespace disp_test {
namespace {

using Dlg = stepped_test::Stepped<::CDlgDispSetting>;

const std::string kSrgb = "/usr/share/color/icc/sRGB.icc";
const std::string kAdobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The profile with its "desc" tag renamed: no description left.
std::vector<uint8_t> WithoutDescription(std::vector<uint8_t> b) {
  // An ICC profile has a 128-byte header, a big-endian tag count at bytes 128 to 131 and the tag
  // table from byte 132. Input too short to hold the count gives an empty vector.
  if (b.size() < 132) return {};
  const uint32_t count = uint32_t(b[128]) << 24 | uint32_t(b[129]) << 16 | uint32_t(b[130]) << 8 | b[131];
  // Table entries are 12 bytes long and begin with a four-letter signature. The size check stops a
  // count larger than the data: entry 2 starts at byte 156, so it is looked at only if there are
  // at least 160 bytes.
  for (uint32_t i = 0; i < count && 132 + 12 * i + 4 <= b.size(); ++i) {
    uint8_t* sig = &b[132 + 12 * i];
    // Changing one letter keeps every size and offset in the profile valid, so only the search for
    // "desc" fails.
    if (std::string(reinterpret_cast<char*>(sig), 4) == "desc") sig[3] = 'X';
  }
  return b;
}

std::string ProfileText(const std::vector<uint8_t>* bytes) {
  // The reader keeps the bare pointer and stays installed after the return, so the vector must
  // live until another reader is set. A null pointer stands for a system without a profile.
  CDlgMainMonitorProfile::SetReader([bytes](std::vector<uint8_t>* out) {
    if (!bytes) return false;
    *out = *bytes;
    return true;
  });
  QonGEnvironment settings;
  Dlg d(settings);
  std::string text;
  // The step runs inside DoModal, while the control still exists. Cancel then ends the modal loop,
  // otherwise DoModal would not return.
  d.steps = {[&](Dlg& s) {
    text = s.TextOf(::CDlgDispSetting::kIdProfile);
    s.Click(plat::kIdCancel);
  }};
  d.DoModal();
  return text;
}

}  // namespace

// Inside disp_test this name is the fixture, so the tests reach the dialog class as
// ::CDlgDispSetting.
class CDlgDispSetting : public ::testing::Test {
protected:
  // The reader is shared by the whole class and may refer to locals of the finished test, so it
  // must not stay for the next one.
  void TearDown() override { CDlgMainMonitorProfile::SetReader(nullptr); }
  plat_test::DialogScope scope;
};

TEST_F(CDlgDispSetting, TheStaticShowsTheDescriptionElseThePathElseTheTemplateText) {
  if (!fs::exists(kSrgb)) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  if (!brelfiles::HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  const std::vector<uint8_t> srgb = ReadAll(kSrgb);
  // The -s3 option prints the bare value with a line end, which is cut off because the static
  // shows none.
  std::string expected = brelfiles::Run("exiftool -q -q -s3 -ProfileDescription " + brelfiles::Quote(kSrgb));
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ProfileText(&srgb), expected);
  // Without a description: the file the bytes were written to.
  const std::vector<uint8_t> bare = WithoutDescription(srgb);
  const std::string shown = ProfileText(&bare);
  ASSERT_EQ(shown.compare(0, plat::PrivateWorkFolder().size(), plat::PrivateWorkFolder()), 0) << shown;
  EXPECT_EQ(ReadAll(shown), bare);
  // Shows that exiftool finds no description in the written file either, so the path was shown for
  // the intended reason.
  EXPECT_TRUE(brelfiles::Run("exiftool -q -q -s3 -ProfileDescription " + brelfiles::Quote(shown)).empty());
  EXPECT_FALSE(fs::is_symlink(shown));
  // No permission bit of group or others may be set: mode 0600 passes, 0640 fails.
  EXPECT_EQ(fs::status(shown).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(ProfileText(nullptr), ::CDlgDispSetting::kNoProfileText);
  // The last file written goes when the next profile is asked for.
  EXPECT_FALSE(fs::exists(shown));
}

TEST_F(CDlgDispSetting, TheLastProfileFileGoesWhenTheProcessExits) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Removal at exit can only be observed from another process, so the child writes the file and
  // the parent looks for it afterwards.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    CDlgMainMonitorProfile::SetReader([](std::vector<uint8_t>* out) {
      *out = std::vector<uint8_t>(200, 7);
      return true;
    });
    const std::string path = CDlgMainMonitorProfile::GetProfilePath();
    const bool written = !path.empty() && fs::exists(path);
    // A leading "!" reports that the file was missing before the exit. Without it, a file that was
    // never written would pass for one that was removed.
    const std::string told = (written ? "" : "!") + path;
    // _exit skips the exit handlers, and its status 3 fails the parent's check.
    if (::write(pipeEnds[1], told.data(), told.size()) != ssize_t(told.size())) _exit(3);
    ::close(pipeEnds[1]);
    std::exit(0);  // a normal exit: the exit handlers run
  }
  ::close(pipeEnds[1]);
  std::string told;
  char buf[512];
  // read returns 0 only when every write end is closed, so the parent has to close its own copy
  // first or this loop would wait for ever.
  for (ssize_t n; (n = ::read(pipeEnds[0], buf, sizeof buf)) > 0;) told.append(buf, size_t(n));
  ::close(pipeEnds[0]);
  int status = 0;
  // The wait must come before the file check, since the handlers may still be running until the
  // child has ended.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_FALSE(told.empty());
  ASSERT_NE(told[0], '!') << "the child wrote no profile file: " << told;
  EXPECT_FALSE(fs::exists(told)) << told;
}

TEST_F(CDlgDispSetting, ClicksGoToTheCopyAndCancelLeavesTheCallersSettings) {
  CDlgMainMonitorProfile::SetReader([](std::vector<uint8_t>*) { return false; });
  QonGEnvironment settings;
  settings.EnableColorManagement = false;
  settings.DisplayType = 0;
  struct Case {
    int32_t end;
    bool colour;
    int32_t side;
  };
  for (const Case& c : {Case{plat::kIdCancel, true, 1}, Case{plat::kIdOk, true, 1}}) {
    Dlg d(settings);
    bool shownCheck = true;
    int32_t shownLeft = -1;
    d.steps = {[&](Dlg& s) {
      // Both states are read before the clicks, so they show what the dialog took from the
      // settings: unchecked, and left for DisplayType 0.
      shownCheck = s.Control(::CDlgDispSetting::kIdColorManagement)->SendMessage(plat::kBmGetCheck) == plat::kBstChecked;
      shownLeft = int32_t(s.Control(::CDlgDispSetting::kIdPanelLeft)->SendMessage(plat::kBmGetCheck));
      s.Control(::CDlgDispSetting::kIdColorManagement)->SendMessage(plat::kBmClick);
      s.Control(::CDlgDispSetting::kIdPanelRight)->SendMessage(plat::kBmClick);
      s.Click(c.end);
    }};
    EXPECT_EQ(d.DoModal(), c.end);
    EXPECT_FALSE(shownCheck);
    EXPECT_EQ(shownLeft, int32_t(plat::kBstChecked));
    // The copy holds the clicked values after Cancel as well as after OK. The caller has to look
    // at DoModal's result to tell them apart.
    EXPECT_EQ(d.GetSettings().EnableColorManagement, c.colour);
    EXPECT_EQ(d.GetSettings().DisplayType, c.side);
    // The caller's settings never change: only its copy does, and only
    // the caller publishes it after OK.
    EXPECT_FALSE(settings.EnableColorManagement);
    EXPECT_EQ(settings.DisplayType, 0);
  }
}

TEST_F(CDlgDispSetting, TheMainDialogInstallsTheMonitorProfileAndResetsItWhenSwitchedOff) {
  if (!fs::exists(kSrgb) || !fs::exists(kAdobe)) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  qon_test::FrontLibrary lib({});
  lib.Global()->adobeRGBProfilePath = qon_test::PathOf(kAdobe);
  const std::vector<uint8_t> srgb = ReadAll(kSrgb);
  plat::Window top;
  top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 300, 200}, {});
  cdlgtest::RecordingHost host;
  cdlgtest::TestDialog d;
  ASSERT_TRUE(d.Create(top.Handle(), &host));
  struct Case {
    bool enabled;
    bool haveProfile;
    bool installed;
  };
  // The order matters: each switched-off case follows an installation, so the transform must
  // really go away, and the fourth case installs again after a reset. The third starts without a
  // transform and must not gain one.
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                        Case{true, true, true}, Case{false, true, false}}) {
    lib.Global()->environment.EnableColorManagement = c.enabled;
    // The case is captured by value because the reader outlives its loop pass.
    CDlgMainMonitorProfile::SetReader([&, c](std::vector<uint8_t>* out) {
      if (!c.haveProfile) return false;
      *out = srgb;
      return true;
    });
    EXPECT_EQ(d.ApplyMonitorProfile(), c.installed) << c.enabled << c.haveProfile;
    EXPECT_EQ(DisplayTransformSRGB.object != nullptr, c.installed) << c.enabled << c.haveProfile;
  }
  d.DestroyWindow();
  top.DestroyWindow();
}

}  // namespace disp_test
