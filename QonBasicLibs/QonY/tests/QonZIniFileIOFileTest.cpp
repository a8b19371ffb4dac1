// Tests of QonZIniFileIO (file): an INI text in memory.
#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <fstream>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "platform/tests/FileSizeLimit.h"

// Saves INI objects to real files and reads them back, checking the bytes on disk, the status
// codes and what a failed call leaves behind. Two of the tests share one set of sample settings,
// written once to a file and once to memory under two numeric locales. The last test saves through
// a symbolic link and then under a file size limit. The environment declared here is passed on to
// the child process that generates a locale when none with a decimal comma is installed.
extern char** environ;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BuildDevelopSettings(QonZIniFileIO& ini) {
  ini.SetValue("Develop", "Name", "Portrait");
  // SetValue has just created the section, so the lookup finds it; the typed setters work on a
  // section and not on the whole INI object. Each -1 appends the key at the end.
  QonZIniFileIOSection* s = ini.FindSection("Develop", nullptr, false, true);
  const double d[] = {0.1, 1e-05, 123456789012345.0, 2.718281828459045};
  s->SetDoubleArray("Curve", d, 4, -1);
  s->SetDouble("Exposure", -0.35, -1);
  const int32_t r[] = {0, 0, 3008, 2000};
  s->SetIntArray("Trim", r, 4, -1);
}

TEST(QonZIniFileIO, SaveAndReadFiles) {
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  std::string p = tmp.File("MVD15.ini");
  QonZIniFileIO ini;
  BuildDevelopSettings(ini);
  ASSERT_EQ(ini.Save(p.c_str()), 0);
  const std::string saved = ReadFile(p);
  // The 25 characters are 11 for the header line, 13 for "Name=Portrait" and the first byte of its
  // line end, which pins the order and the CR LF ends.
  EXPECT_EQ(saved.substr(0, 25), "[Develop]\r\nName=Portrait\r");
  QonZIniFileIO back;
  ASSERT_EQ(back.Read(p.c_str()), 0);
  double d[4] = {};
  EXPECT_EQ(back.GetSectionAt(0)->GetDoubleArray("Curve", d, 4), 4);
  EXPECT_EQ(d[0], 0.1);
  EXPECT_EQ(d[2], 123456789012345.0);
  // Saving over the same file must give identical bytes, so repeated load and save cycles do not
  // let the numbers drift.
  ASSERT_EQ(back.Save(p.c_str()), 0);
  EXPECT_EQ(ReadFile(p), saved);

  // A failed open keeps the object; a save into a missing folder fails
  // before touching anything.
  EXPECT_EQ(back.Read(tmp.File("missing.ini").c_str()), QON_FILE_ERR_MISSING);
  EXPECT_EQ(back.GetSectionCount(), 1);
  EXPECT_EQ(back.Save(tmp.File("no/such/x.ini").c_str()), QON_FILE_ERR_CREATE);
  // No sections: -1, and the file is still made, empty.
  QonZIniFileIO empty;
  EXPECT_EQ(empty.Save(p.c_str()), -1);
  EXPECT_EQ(ReadFile(p), "");
  // The file just emptied opens, but it holds no section, which reads as -1 and not as a missing
  // file.
  EXPECT_EQ(back.Read(p.c_str()), -1);
}

// Generates a locale whose decimal point is "," into a private folder.
bool MakeCommaLocale(const std::string& folder) {
  std::string out = folder + "/de_DE.UTF-8";
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  // The exit status is not looked at: true only means the tool was started. The caller learns
  // whether the locale exists from its second setlocale call, for which LOCPATH must already point
  // to the folder.
  waitpid(pid, &status, 0);
  setenv("LOCPATH", folder.c_str(), 1);
  return true;
}

TEST(QonZIniFileIO, NumbersIgnoreTheNumericLocale) {
  QonZIniFileIO ini;
  BuildDevelopSettings(ini);
  QonZStorageMemoryWrite inC;
  // Written before the locale changes, so this text is the reference with decimal points.
  ASSERT_EQ(ini.Write(&inC), 0);

  qon_test::TempFolder tmp;
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    MakeCommaLocale(tmp.Path());
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no locale with a decimal comma";
  }
  // Without a comma in force, the comparison below would pass and prove nothing.
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  QonZIniFileIO again;
  BuildDevelopSettings(again);
  QonZStorageMemoryWrite inDe;
  EXPECT_EQ(again.Write(&inDe), 0);
  QonZIniFileIO read;
  std::string text(reinterpret_cast<char*>(inC.GetData()), inC.GetSize());
  QonZStorageMemoryWrite src;
  int32_t n = static_cast<int32_t>(text.size());
  src.Write(text.data(), &n);
  // Reading starts at the storage's current position, which writing has left at the end.
  src.Seek(0, QON_SEEK_BEGIN);
  ASSERT_EQ(read.ReadStorage(&src), 0);
  double d[2] = {};
  EXPECT_EQ(read.GetSectionAt(0)->GetDoubleArray("Exposure", d, 1), 1);
  // The locale belongs to the whole process, so it is reset as soon as the last number has been
  // read.
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inDe.GetData()), inDe.GetSize()), text);
  EXPECT_EQ(d[0], -0.35);
}

}  // namespace

namespace {
using qon_test::FileSizeLimit;
}  // namespace

TEST(QonZIniFileIO, SavesKeepLinksAndSurviveAFullDisk) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::filesystem::create_directory(dir.File("real"));
  std::string target = dir.File("real/MVD15.ini"), link = dir.File("MVD15.ini");
  {
    std::ofstream(target, std::ios::binary) << "[a]\r\nk=old\r\n";
  }
  // The link target is relative to the folder holding the link, so a save has to follow it into
  // "real" and not replace the link with a plain file.
  ASSERT_EQ(symlink("real/MVD15.ini", link.c_str()), 0);
  QonZIniFileIO ini;
  ASSERT_EQ(ini.Read(link.c_str()), 0);
  ASSERT_EQ(ini.SetValue("a", "k", "new"), 0);
  EXPECT_EQ(ini.Save(link.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(qon_test::ReadFileText(target), "[a]\r\nk=new\r\n");

  // A save that does not fit fails and leaves the old file whole.
  for (int i = 0; i < 2000; ++i) ini.SetValue("a", ("key" + std::to_string(i)).c_str(), "a value of some length");
  {
    // The 2000 added lines take at least 29 bytes each, over 58000 in all, so the save runs into
    // the 4096-byte limit partway through.
    FileSizeLimit limit(4096);
    EXPECT_NE(ini.Save(link.c_str()), 0);
  }
  EXPECT_EQ(qon_test::ReadFileText(target), "[a]\r\nk=new\r\n");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.File("real"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind
}
