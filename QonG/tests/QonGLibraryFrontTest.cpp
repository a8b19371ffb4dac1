// The develop library's front over global data the tests install: defaults
// for a frame, a frame's parameter file with its fall-back, the user default
// file, the chain switches, and the display transforms checked against
// lcms2's transicc.
#include "QonG/QonGLibraryFront.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonXcmsTransform.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGGlobal.h"
#include "QonG/tests/QonGDevelopParamSets.h"
#include "QonG/tests/QonGFrontLibrary.h"
#include "display/QonXDisplayTransforms.h"
#include "platform/tests/FileSizeLimit.h"
#include "platform/tests/RequiredTool.h"

using qon_test::DefaultRawSet;
using qon_test::EditedSet;
using qon_test::ParamFileEnvironment;
using qon_test::ReadFileText;
using qon_test::TempFolder;
using qon_test::Definition;
using qon_test::FrontLibrary;
using qon_test::PathOf;

namespace {

// Used as the monitor profile and, at the end of the transform test, as the Adobe RGB profile too.
const char* kAdobeProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Only the camera name is set; the library uses it to choose a definition.
QonGDevelopParamAppendix Camera(const char* name) {
  QonGDevelopParamAppendix a;
  a.SetCameraName(name);
  return a;
}

using qon_test::FileSizeLimit;

}  // namespace

TEST(QonGLibraryFront, DefaultsFollowTheCameraAndTheEngineVersion) {
  QonGDevelopParam set;
  const QonGDevelopParamAppendix camA = Camera("Cam A");
  {
    FrontLibrary lib({Definition("", 1), Definition("Cam A", 2)}, 15);
    ASSERT_EQ(0, GetDefaultDevelopParam(&set, &camA, nullptr));
    // The sharpness method tells which definition was taken: 2 belongs to "Cam A", 1 to the
    // generic one.
    EXPECT_EQ(2, int(set.sharp.method));
    // The version of the set follows the engine version 15 given to the library.
    EXPECT_EQ(QonGDevelopParam::kVersion15, set.paramVersion);
    ASSERT_EQ(0, GetDefaultDevelopParam(&set, nullptr, nullptr));
    // Without a camera the generic definition is used.
    EXPECT_EQ(1, int(set.sharp.method));
  }
  // The block above has ended, so its global data was taken down before this library is installed.
  // With no definitions at all, the call gives an error of its own.
  FrontLibrary empty({});
  EXPECT_EQ(QON_G_ERR_NO_DEFAULTS, GetDefaultDevelopParam(&set, &camA, nullptr));
}

TEST(QonGLibraryFront, LoadDevelopParamFileFallsBackToTheDefaults) {
  struct Case {
    const char* name;
    bool definitions;      // a definition for "Cam A"
    const char* stored;    // camera of the file beside the image; null: none
    bool appendixArgument; // "Cam A" given
    int16_t status;
    uint8_t flag;
    const char* expect;    // "defaults", "reset" or "file"
  };
  // A missing file is no error: the flag becomes 1 and the set gets the defaults, or a plain reset
  // without definitions. Once a file is read the flag is 0, and the set keeps its contents even
  // when the status reports that no defaults were found for the camera.
  const Case cases[] = {
      {"missing file, definitions", true, nullptr, true, 0, 1, "defaults"},
      {"missing file, no definitions", false, nullptr, true, 0, 1, "reset"},
      {"file with the defaults' camera", true, "Cam A", true, 0, 0, "file"},
      {"stored appendix without defaults", true, "Other", false, QON_G_ERR_NO_CAMERA_DEFAULTS, 0, "file"},
      {"stored appendix, no definitions", false, "Cam A", false, QON_G_ERR_NO_DEFAULTS, 0, "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QonGDevelopParam> defs;
    // No generic definition is added, so the stored camera "Other" finds nothing to fall back on
    // and gives the error for a camera without defaults.
    if (c.definitions) defs.push_back(Definition("Cam A", 2));
    FrontLibrary lib(defs);
    const std::string image = lib.Tmp().File("IMG_1.jpg");
    QonGDevelopParam stored = EditedSet();
    if (c.stored) {
      stored.appendix.SetCameraName(c.stored);
      // The parameter file has the image's name with another extension: IMG_1.mvj beside
      // IMG_1.jpg.
      ASSERT_EQ(0, stored.WriteFile(PathOf(lib.Tmp().File("IMG_1.mvj")), true));
    }
    const QonGDevelopParamAppendix camA = Camera("Cam A");
    QonGDevelopParam set = EditedSet();
    // The set starts out edited, so contents left over from before the call can show in the
    // comparison.
    set.userOrientation = 8;
    // 7 is a value no row expects, so a call that does not write the flag fails.
    uint8_t flag = 7;
    EXPECT_EQ(c.status,
              LoadDevelopParamFile(&set, PathOf(image), c.appendixArgument ? &camA : nullptr, nullptr, &flag));
    EXPECT_EQ(c.flag, flag);
    // For "reset" this stays as constructed, which is then the expected result.
    QonGDevelopParam expected;
    if (std::string(c.expect) == "defaults") {
      ASSERT_EQ(0, GetDefaultDevelopParam(&expected, &camA, nullptr));
    } else if (std::string(c.expect) == "file") {
      ASSERT_EQ(0, expected.ReadFile(PathOf(lib.Tmp().File("IMG_1.mvj"))));
    }
    // The presets merged from the defaults leave the file's choices alone.
    EXPECT_EQ(0u, set.Compare(expected) & ~QON_DP_DIFF_AUTO_ONLY);
  }
}

TEST(QonGLibraryFront, StressGetDefaultDevelopParamFromTwoThreads) {
  FrontLibrary lib({Definition("", 1), Definition("Cam A", 2), Definition("Cam B", 3)});
  QonGDevelopParam user = Definition("", 4);
  // A user default is put straight into the global data, so the threads can read it without a file
  // being saved first.
  lib.Global()->userDefault.SetLocked(user.Dup());
  // Each thread asks for its own camera and expects that camera's method, so a result mixed up
  // between the threads counts as a failure. Each also counts in a variable of its own, which is
  // read only after the join.
  auto run = [](const char* camera, int32_t want, int* failures) {
    const QonGDevelopParamAppendix a = Camera(camera);
    for (int i = 0; i < 300; ++i) {
      QonGDevelopParam set;
      if (GetDefaultDevelopParam(&set, &a, nullptr) != 0 || int(set.sharp.method) != want) ++*failures;
      QonGDevelopParam copy;
      if (GetUserDefaultDevelopParam(&copy) != 0) ++*failures;
    }
  };
  int fa = 0, fb = 0;
  std::thread a(run, "Cam A", 2, &fa), b(run, "Cam B", 3, &fb);
  a.join();
  b.join();
  EXPECT_EQ(0, fa);
  EXPECT_EQ(0, fb);
}

TEST(QonGLibraryFront, UserDefaultFileSavedDeletedAndKeptOnAFailedSave) {
  FrontLibrary lib({Definition("", 1)});
  const std::string file = lib.Tmp().File("UserDefault.mvd");
  QonGDevelopParam none;
  // Null means delete, and deleting a file that does not exist succeeds.
  EXPECT_EQ(0, SaveDevelopParamFile(nullptr));  // nothing there yet
  EXPECT_EQ(-1, GetUserDefaultDevelopParam(&none));

  const QonGDevelopParam first = EditedSet();
  ASSERT_EQ(0, SaveDevelopParamFile(&first));
  QonGDevelopParam back;
  ASSERT_EQ(0, GetUserDefaultDevelopParam(&back));
  EXPECT_EQ(0u, back.Compare(first));
  // Kept to prove later that a failed save leaves the file the same byte for byte.
  const std::string firstBytes = ReadFileText(file);
  ASSERT_FALSE(firstBytes.empty());

  // Plain text (bit 0 of uDebugFlag) does not fit the limit: the old file
  // and the old user default stay.
  lib.Global()->environment.uDebugFlag = 1;
  QonGDevelopParam second = EditedSet();
  second.userOrientation = 3;
  {
    // The limit leaves room for the first file and 10 bytes more, but not for the plain text. It
    // ends with this block, so the save further down can succeed.
    FileSizeLimit limit(firstBytes.size() + 10);
    EXPECT_LT(SaveDevelopParamFile(&second), 0);
  }
  EXPECT_EQ(firstBytes, ReadFileText(file));
  ASSERT_EQ(0, GetUserDefaultDevelopParam(&back));
  EXPECT_EQ(0u, back.Compare(first));
  // Just one file may be left in the folder: a partial or temporary file from the failed save
  // would make the count 2.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(lib.Tmp().Path())) files += e.is_regular_file();
  EXPECT_EQ(1, files);

  // The same set now saves. uDebugFlag is still 1, so this also shows that ReadFile takes the
  // plain text form.
  ASSERT_EQ(0, SaveDevelopParamFile(&second));
  QonGDevelopParam saved;
  ASSERT_EQ(0, saved.ReadFile(PathOf(file)));
  EXPECT_EQ(3, saved.userOrientation);
  // Null removes the file and the user default together; the next read gives -1 again.
  EXPECT_EQ(0, SaveDevelopParamFile(nullptr));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(-1, GetUserDefaultDevelopParam(&back));
}

TEST(QonGLibraryFront, ChainSwitchesAndSettings) {
  FrontLibrary lib({Definition("", 1)});
  EXPECT_EQ(nullptr, GetColorSpaceProfilePath(2));
  // The result points at the field in the global data and is not a copy, so it is good only while
  // that data stays installed.
  EXPECT_EQ(&lib.Global()->sRGBProfilePath, GetColorSpaceProfilePath(0));

  ASSERT_EQ(0, SetDevelopChainModeA(1));
  ASSERT_EQ(0, SetDevelopChainModeB(0));
  int32_t a = -1, b = -1;
  GetPreGainModeDefaults(&a, &b);
  EXPECT_EQ(1, a);
  EXPECT_EQ(0, b);
  // A mode outside the range is refused, and the mode set before stays in force.
  EXPECT_EQ(-1, SetDevelopChainModeA(3));
  GetPreGainModeDefaults(&a, &b);
  EXPECT_EQ(1, a);
  // Both modes leave this test at 2, whatever the calls above put there.
  SetPreGainModeDefaults(2, 2);

  // The switch must reach two places: the developCache field of the global data and the cache
  // default the chain asks for.
  ASSERT_EQ(0, SetDevelopChainCache(false));
  EXPECT_EQ(0, GetCacheModeDefault(0));
  EXPECT_EQ(0, lib.Global()->developCache);
  ASSERT_EQ(0, SetDevelopChainCache(true));
  EXPECT_EQ(2, GetCacheModeDefault(2));

  ASSERT_EQ(0, SetUseMultiThread(false));
  EXPECT_FALSE(GetUseMultiThread());
  // Without threads the stage point falls to 0 and the thread count to 1. The same two are checked
  // again below, after the settings turn threads on.
  EXPECT_EQ(0, GetStagePointDefault(kAfterDemosaic));
  EXPECT_EQ(1, GetThreadCountDefault(kTimedMV16));

  QonGEnvironment settings;
  settings.UseMultiThread = true;
  settings.FileAccessMethod = QonGEnvironment::NORMAL;
  settings.StripMakeTag = true;
  // One call passes the settings on to the parts that use them: threading, the strip flag and the
  // image server's file access method.
  ASSERT_EQ(0, SetGlobalEnvironment(settings));
  EXPECT_TRUE(GetUseMultiThread());
  EXPECT_TRUE(GetGlobalStripMakeTag());
  EXPECT_EQ(1, GetStagePointDefault(kAfterDemosaic));
  EXPECT_EQ(MultiThreadCount(), GetThreadCountDefault(kTimedMV16));
  EXPECT_EQ(int32_t(NORMAL), ImageServerFileAccessMethod.load());

  // Must come after SetGlobalEnvironment, because the share is taken from the CPULoadOnSlow of the
  // settings installed there.
  ASSERT_EQ(0, SetSlowDevelopment(true));
  int32_t share = 0, period = 0;
  GetThrottleSettings(&share, &period);
  EXPECT_EQ(settings.CPULoadOnSlow, share);
  EXPECT_EQ(50000, period);
  SetSlowDevelopment(false);
  // The image server's access method lies outside the global data, so taking the library down
  // would not set it back.
  SetFileAccessMethod(QonGEnvironment::MEMORYMAPPED);
}

TEST(QonGLibraryFront, DisplayTransformsMatchTransicc) {
  if (!std::filesystem::exists(kAdobeProfile)) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  FrontLibrary lib({Definition("", 1)});
  // A path that does not exist makes only the Adobe RGB transform fail, so the two can be told
  // apart.
  lib.Global()->adobeRGBProfilePath = PathOf("/nonexistent/AdobeRGB.icc");
  const QonYPathSpecA monitor = PathOf(kAdobeProfile);
  // A bad Adobe RGB path: 1, the sRGB transform stays.
  EXPECT_EQ(1, SetMonitorProfile(&monitor));
  QonZObjRef srgb, adobe;
  // Number 1 asks for the Adobe RGB transform, 0 for the sRGB one.
  GetDefaultICCFile(&adobe, 1);
  EXPECT_EQ(nullptr, adobe.object);
  GetDefaultICCFile(&srgb, 0);
  // t is borrowed from srgb, which must hold on to the object for as long as t is used.
  auto* t = static_cast<QonXcmsTransform*>(srgb.object);
  ASSERT_NE(nullptr, t);

  // Pixels in BGRx order against transicc's sRGB -> monitor, rounded.
  const int rgb[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 128, 200}, {250, 250, 250}, {40, 20, 5}};
  std::vector<uint8_t> in, out(sizeof rgb / sizeof rgb[0] * 4);
  std::string input;
  for (const auto& p : rgb) {
    // The bytes are turned round for BGRx while the text keeps red first: {10, 128, 200} becomes
    // 200, 128, 10, 0 here and "10 128 200" for transicc.
    in.insert(in.end(), {uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0]), 0});
    input += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
  }
  // The length counts pixels, not bytes: 24 bytes make 6.
  ASSERT_TRUE(t->TranslateLine(in.data(), out.data(), uint32_t(in.size() / 4)));
  const std::string inputFile = lib.Tmp().File("in.txt");
  // The stream is a temporary, so the file is closed and complete before transicc reads it.
  std::ofstream(inputFile) << input;
  // "*sRGB" names the sRGB profile built into lcms2; the quotes keep the shell from expanding the
  // star. -t0 selects the perceptual intent.
  FILE* p = popen((std::string("transicc -t0 -n -q -i'*sRGB' -o'") + kAdobeProfile + "' < '" + inputFile + "' 2>/dev/null")
                      .c_str(),
                  "r");
  ASSERT_NE(nullptr, p);
  std::vector<double> expected;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    double r, g, b;
    // Lines without three numbers are passed over, so messages among the output do not shift the
    // values.
    if (sscanf(line, "%lf %lf %lf", &r, &g, &b) == 3) expected.insert(expected.end(), {r, g, b});
  }
  const int rc = pclose(p);
  // popen succeeds even when the program is missing, because the shell itself starts; the absence
  // shows only in the exit status. Six colours must give 18 values.
  if (rc != 0 || expected.size() != 3 * (in.size() / 4)) QON_SKIP_WITHOUT_TOOL("transicc", "liblcms2-utils");
  for (size_t i = 0; i < in.size() / 4; ++i) {
    SCOPED_TRACE(i);
    // Red is at offset 2 of a BGRx pixel, blue at 0. One step of difference is allowed for
    // rounding.
    EXPECT_NEAR(expected[3 * i + 0], out[4 * i + 2], 1.0);
    EXPECT_NEAR(expected[3 * i + 1], out[4 * i + 1], 1.0);
    EXPECT_NEAR(expected[3 * i + 2], out[4 * i + 0], 1.0);
  }

  // With the Adobe RGB profile named both transforms are built; null drops both.
  lib.Global()->adobeRGBProfilePath = PathOf(kAdobeProfile);
  EXPECT_EQ(0, SetMonitorProfile(&monitor));
  GetDefaultICCFile(&adobe, 1);
  EXPECT_NE(nullptr, adobe.object);
  EXPECT_EQ(0, SetMonitorProfile(nullptr));
  GetDefaultICCFile(&adobe, 1);
  GetDefaultICCFile(&srgb, 7);
  EXPECT_EQ(nullptr, adobe.object);
  EXPECT_EQ(nullptr, srgb.object);
  // A monitor profile that does not open: both empty, 1.
  const QonYPathSpecA broken = PathOf(lib.Tmp().File("in.txt"));
  // The file exists but holds lines of numbers, so it fails as a profile and not as a path. The
  // status 1 is the same as for a bad Adobe RGB path, so callers must look at the transforms to
  // see what is left.
  EXPECT_EQ(1, SetMonitorProfile(&broken));
  EXPECT_EQ(nullptr, DisplayTransformSRGB.object);
}
