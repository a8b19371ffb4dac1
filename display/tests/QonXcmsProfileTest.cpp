// Monitor profiles opened through the platform's colour management, checked
// against lcms2 opening the same bytes and against Debian's profile files.
#include "display/QonXcmsProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/tests/QonZcmsTestProfiles.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

using icctest::Bytes;
using qon_test::TempFolder;

namespace {

// Exercises profile loading, validity checks, tag rewriting, cloning and directory listing with
// files written to a temporary folder. Most tests start from one RGB profile generated in memory
// and store it whole, cut short or with a byte changed, so the expected outcome follows from that
// edit alone. Tests of the colour directory redirect process-wide environment variables through
// ColorDirectory, which must therefore live until the last lookup of the test. Where a reopened
// profile must match, lcms2 reads the same file or bytes independently and the two answers are
// compared.
const std::string kAdobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Opening for output truncates an existing file, so tests can write several contents to one path
// in turn. The stream closes on return, so the bytes are in the file before the code under test
// opens it.
void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A display profile lcms2 makes itself: sRGB primaries with gamma 2.2.
Bytes MakeMonitorProfile() {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  // The array holds the same curve three times and the profile has its own copies by now, so the
  // curve is freed exactly once.
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  // With a null buffer lcms2 only reports the size needed; the second call fills a buffer of that
  // size.
  cmsSaveProfileToMem(h, nullptr, &size);
  Bytes b(size);
  cmsSaveProfileToMem(h, b.data(), &size);
  cmsCloseProfile(h);
  return b;
}

// Points the colour directories at one folder of the test.
class ColorDirectory {
public:
  // The data home is the test folder itself and the profiles go into its "icc" subfolder, which is
  // the directory GetColorDirectory is expected to return. XDG_DATA_DIRS names a folder that is
  // never created, so profiles installed on the machine cannot enter the results.
  explicit ColorDirectory(const TempFolder& tmp) : dir_(tmp.File("icc")) {
    std::filesystem::create_directories(dir_);
    setenv("XDG_DATA_HOME", tmp.Path().c_str(), 1);
    setenv("XDG_DATA_DIRS", tmp.File("none").c_str(), 1);
  }
  ~ColorDirectory() {
    // Both variables are removed, so a later test in the same process starts without them.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
  }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

private:
  std::string dir_;
};

}  // namespace

TEST(QonXcmsProfile, DataWithoutNameHoldsNothing) {
  QonXcmsProfileData data(nullptr);
  EXPECT_EQ(nullptr, data.GetFileName());
  EXPECT_EQ(nullptr, data.GetProfile());
  EXPECT_FALSE(data.HasData());
  // An empty name counts as no name: there is no record of type kFileName for it either.
  QonXcmsProfileData empty("");
  EXPECT_EQ(nullptr, empty.GetProfile());
}

TEST(QonXcmsProfile, ShortFileIsNotReadAndIsDescribedByName) {
  TempFolder tmp;
  Bytes profile = MakeMonitorProfile();
  const std::string path = tmp.File("short.icc");
  // The cut copy still states the full length in its header, about twice what the file holds.
  WriteBytes(path, Bytes(profile.begin(), profile.begin() + long(profile.size() / 2)));
  QonXcmsProfileData data(path.c_str());
  EXPECT_FALSE(data.HasData());
  const QonXcmsProfileRecord* record = data.GetProfile();
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(QonXcmsProfileRecord::kFileName, record->type);
  // The size of a name record is the length of the path without its terminating null, though the
  // data can still be read as a C string.
  EXPECT_EQ(path.size(), record->size);
  EXPECT_STREQ(path.c_str(), static_cast<const char*>(record->data));

  // The whole file: bytes, handed over from memory.
  WriteBytes(path, profile);
  EXPECT_TRUE(data.SetFileName(path.c_str()));
  // The record is fetched again after SetFileName, since the same object now answers with bytes
  // instead of a name.
  record = data.GetProfile();
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(QonXcmsProfileRecord::kMemoryBuffer, record->type);
  EXPECT_EQ(profile.size(), record->size);
  // A file that cannot be opened keeps the bytes.
  EXPECT_FALSE(data.SetFileName(tmp.File("missing.icc").c_str()));
  EXPECT_TRUE(data.HasData());
}

TEST(QonXcmsProfile, ValidityOfSoundAndDamagedProfiles) {
  const Bytes sound = MakeMonitorProfile();
  struct Case {
    const char* name;
    size_t offset;  // byte changed
    uint8_t value;
    bool attached, valid;
  };
  // The offsets follow the ICC layout. Byte 36 starts the file signature. Byte 1 belongs to the
  // big-endian size, so 0x7F there claims at least 0x7F0000 = 8323072 bytes. The tag table's first
  // entry starts at 132 with a 4-byte signature and then a 4-byte offset, so 132 + 6 is the third
  // byte of that offset and 0x7F moves the tag to 32512 or beyond.
  const Case cases[] = {
      {"sound", 0, 0, true, true},
      {"signature", 36, 'X', false, false},          // lcms2 refuses to open it
      {"size beyond the bytes", 1, 0x7F, false, false},  // the model refuses it
      {"tag beyond the end", 132 + 6, 0x7F, false, false},
  };
  TempFolder tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = sound;
    // The sound case has offset 0 and value 0, which stands for no change; otherwise one byte is
    // replaced in a fresh copy.
    if (c.offset || c.value) b[c.offset] = c.value;
    const std::string path = tmp.File("p.icc");
    WriteBytes(path, b);
    QonXcmsProfile profile(new QonXcmsProfileData(path.c_str()));
    EXPECT_EQ(c.valid, profile.IsValid());
    EXPECT_EQ(c.attached, profile.GetProfileHandle() != nullptr);
  }
}

TEST(QonXcmsProfile, DescriptionOfAShippedProfile) {
  Bytes adobe;
  // The bytes read here only show that the file is present; the profile below is opened by path.
  if (!icctest::ReadFile(kAdobe, &adobe)) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  QonXcmsProfile profile(new QonXcmsProfileData(kAdobe.c_str()));
  ASSERT_TRUE(profile.IsValid());
  EXPECT_STREQ(kAdobe.c_str(), profile.GetFileName());
  // lcms2 reads the same description from the file.
  cmsHPROFILE h = cmsOpenProfileFromFile(kAdobe.c_str(), "r");
  ASSERT_NE(nullptr, h);
  char expected[256] = {};
  cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", expected, sizeof expected);
  cmsCloseProfile(h);
  QonZStringEx2 text;
  ASSERT_TRUE(profile.GetTagText(QonZcmsSignature("desc"), &text));
  EXPECT_STREQ(expected, text.GetString());
}

TEST(QonXcmsProfile, SetTagBytesReopensFromTheRewrittenBytes) {
  TempFolder tmp;
  const std::string path = tmp.File("m.icc");
  WriteBytes(path, MakeMonitorProfile());
  QonXcmsProfile profile(new QonXcmsProfileData(path.c_str()));
  ASSERT_TRUE(profile.IsValid());
  // A copyright text tag of ICC version 2 ("text" type).
  const char kText[] = "test copyright";
  // sizeof counts the terminating null, so 15 bytes go in for 14 characters, as the ICC text type
  // requires.
  Bytes tag = icctest::Tag("text", Bytes(kText, kText + sizeof kText));
  ASSERT_TRUE(profile.SetTagBytes(QonZcmsSignature("cprt"), tag.data(), uint32_t(tag.size())));
  EXPECT_TRUE(profile.IsValid());
  uint32_t size = 0;
  // The caller owns the returned buffer and releases it with free, not delete.
  uint8_t* back = profile.CopyTagData(QonZcmsSignature("cprt"), &size);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(Bytes(back, back + size), tag);
  free(back);

  // The opened profile is the rewritten one: lcms2 reads the tag from it.
  QonZStorageMemoryWrite bytes;
  ASSERT_EQ(0, profile.WriteToStorage(&bytes));
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.GetData(), cmsUInt32Number(bytes.GetSize()));
  ASSERT_NE(nullptr, h);
  char read[64] = {};
  cmsGetProfileInfoASCII(h, cmsInfoCopyright, "en", "US", read, sizeof read);
  cmsCloseProfile(h);
  EXPECT_STREQ(kText, read);

  // A profile built on null data refuses the tag by returning false.
  QonXcmsProfile invalid(nullptr);
  EXPECT_FALSE(invalid.SetTagBytes(QonZcmsSignature("cprt"), tag.data(), uint32_t(tag.size())));
}

TEST(QonXcmsProfile, CloneOfBytesWithoutName) {
  Bytes profile = MakeMonitorProfile();
  QonXcmsProfileData data;
  ASSERT_TRUE(data.SetBytes(profile.data(), int32_t(profile.size())));
  // The clone is a separate heap object that the caller deletes.
  QonZcmsProfileData* copy = data.Clone();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(nullptr, copy->GetFileName());
  ASSERT_TRUE(copy->HasData());
  int32_t n = 0;
  const uint8_t* p = copy->GetStorage()->GetPointer(&n);
  EXPECT_EQ(profile, Bytes(p, p + n));
  delete copy;
}

TEST(QonXcmsProfile, EnumerationListsTheValidProfilesOfTheColourDirectory) {
  TempFolder tmp;
  // The placeholder entry tells a list left alone from a list that was emptied.
  std::vector<std::string> names = {"kept"};
  {
    // No colour directory at all: nothing read, the list stays.
    setenv("XDG_DATA_HOME", tmp.File("nothing").c_str(), 1);
    // The ColorDirectory made below overwrites both variables and removes them at the end, so this
    // block needs no cleanup.
    setenv("XDG_DATA_DIRS", tmp.File("none").c_str(), 1);
    EXPECT_EQ(0, EnumColorProfileNames(&names, nullptr));
    EXPECT_EQ(std::vector<std::string>{"kept"}, names);
    EXPECT_EQ("", GetColorDirectory());
  }
  ColorDirectory dirs(tmp);
  EXPECT_EQ(tmp.File("icc"), GetColorDirectory());
  // An empty directory empties the list.
  EXPECT_NE(0, EnumColorProfileNames(&names, nullptr));
  EXPECT_TRUE(names.empty());

  Bytes monitor = MakeMonitorProfile();
  WriteBytes(dirs.File("b-monitor.icc"), monitor);
  WriteBytes(dirs.File("a-junk.icc"), Bytes(300, 7));
  Bytes damaged = monitor;
  damaged[36] = 'X';
  WriteBytes(dirs.File("c-damaged.icc"), damaged);
  ASSERT_NE(0, EnumColorProfileNames(&names, nullptr));
  EXPECT_EQ(std::vector<std::string>{dirs.File("b-monitor.icc")}, names);

  QonXcmsProfileFilter printers;
  printers.deviceClass = QonZcmsSignature("prtr");
  // A nonzero result means the directory was read, not that something matched: the only valid
  // profile is a display profile, so the printer filter succeeds with an empty list.
  ASSERT_NE(0, EnumColorProfileNames(&names, &printers));
  EXPECT_TRUE(names.empty());
  QonXcmsProfileFilter monitors;
  monitors.deviceClass = QonZcmsSignature("mntr");
  ASSERT_NE(0, EnumColorProfileNames(&names, &monitors));
  EXPECT_EQ(1u, names.size());
}

TEST(QonXcmsProfile, StandardProfileFromTheDirectoryElseBuiltIn) {
  TempFolder tmp;
  ColorDirectory dirs(tmp);
  QonXcmsProfileData builtIn;
  ASSERT_TRUE(builtIn.LoadStandardProfile());
  // The file name tells the two sources apart: null for the built-in profile, the path for one
  // from the directory.
  EXPECT_EQ(nullptr, builtIn.GetFileName());
  QonXcmsProfile opened(static_cast<QonXcmsProfileData*>(builtIn.Clone()));
  EXPECT_TRUE(opened.IsValid());

  WriteBytes(dirs.File("sRGB-test.icc"), MakeMonitorProfile());
  QonXcmsProfileData fromDir;
  ASSERT_TRUE(fromDir.LoadStandardProfile());
  EXPECT_STREQ(dirs.File("sRGB-test.icc").c_str(), fromDir.GetFileName());
}
