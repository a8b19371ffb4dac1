// Tests of QonBDLLAccess: the loader of codec plug-in libraries and the base
// of every chooser.
#include "codecs/formats/access/QonBDLLAccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/access/tests/PluginFolder.h"

namespace {

// Runs a chooser's loader against copies of small test plug-ins in a temporary program folder,
// judging it by status codes, class counts and the letters each plug-in writes to its call log.
// The tests build the PluginFolder before the loader, so the loader is destroyed first and its
// closing calls still find the folder in place. A path becomes a QonBSplitPath here before it
// reaches the loader.
int16_t AddLibrary(QonBDLLAccess& loader, const std::string& path) {
  QonBSplitPath p(path.c_str());
  return loader.AddLibrary(&p);
}

// GetClassName is given no buffer length, so the buffer has to be larger than the names the test
// plug-ins return. Zero filling leaves an empty string if the call writes nothing.
std::string ClassName(QonBDLL* object) {
  char buf[1024] = {};
  object->GetClassName(buf);
  return buf;
}

TEST(QonBDLLAccess, AcceptsInterfaceVersionsOfFiveOnly) {
  qon_test::PluginFolder folder;
  struct Case {
    const char* variant;
    int16_t status;
    const char* log;  // calls the plug-in saw
  } cases[] = {
      {"Ok", 0, "HVONDC"},         // 0x5FF, closed by the destructor
      {"NoHinst", 0, "VONDC"},     // no ProcSetHinstance: fine
      {"Ver600", -1, "HV"},        // refused and unloaded before ProcOpen
      {"Ver4FF", -1, "HV"},
      {"Num0", -1, "HVOC"},        // no classes: closed, no record
  };
  for (const Case& c : cases) {
    std::string path = folder.Add(c.variant);
    folder.Hold(path);
    // The count is copied out of the block below because the log can be compared only after the
    // loader's destructor has added its last letters.
    int32_t classes = 0;
    {
      QonBDLLAccess loader;
      EXPECT_EQ(AddLibrary(loader, path), c.status) << c.variant;
      classes = loader.GetClassCount();
      QonBSplitPath lib;
      // An accepted library leaves a record at index 0; a refused one leaves no class and no
      // record, so the same index answers -1.
      EXPECT_EQ(loader.GetLibraryPath(0, &lib), c.status == 0 ? 0 : -1) << c.variant;
    }
    EXPECT_EQ(classes, c.status == 0 ? 1 : 0) << c.variant;
    EXPECT_EQ(folder.Log(path), c.log) << c.variant;
  }
}

TEST(QonBDLLAccess, HandsTheModuleHandleBeforeTheVersionIsAsked) {
  qon_test::PluginFolder folder;
  std::string path = folder.Add("Ok");
  QonBDLLAccess loader;
  ASSERT_EQ(AddLibrary(loader, path), 0);
  // RTLD_NOLOAD yields a handle only for a library that is already loaded, and it is the same
  // handle the loader got, so it can be compared with the one the plug-in was given. It still adds
  // a reference, which dlclose gives back.
  void* mine = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(folder.Module(path), mine);
  dlclose(mine);
  EXPECT_EQ(folder.Log(path).substr(0, 2), "HV");
}

TEST(QonBDLLAccess, DuplicateNamesKeepTheHigherVersionInTheFirstPlace) {
  qon_test::PluginFolder folder;
  std::string dup1 = folder.Add("Dup1"), dup2 = folder.Add("Dup2"), dup3 = folder.Add("Dup3");
  QonBDLLAccess loader;
  ASSERT_EQ(AddLibrary(loader, dup1), 0);
  ASSERT_EQ(AddLibrary(loader, dup3), 0);  // equal version: the first stays
  ASSERT_EQ(loader.GetClassCount(), 2);
  QonBSplitPath lib;
  ASSERT_EQ(loader.GetLibraryPath(0, &lib), 0);
  EXPECT_STREQ(lib.GetSplitPathFileName(), "QonBRTestDup1.so");
  ASSERT_EQ(AddLibrary(loader, dup2), 0);  // higher version takes the place
  // The count stays 2 because the class of higher version replaces the record at index 0 instead
  // of being appended; the path at that index changes from Dup1 to Dup2.
  ASSERT_EQ(loader.GetClassCount(), 2);
  ASSERT_EQ(loader.GetLibraryPath(0, &lib), 0);
  EXPECT_STREQ(lib.GetSplitPathFileName(), "QonBRTestDup2.so");
  QonBDLL* first = loader.CreateObject(0);
  QonBDLL* second = loader.CreateObject(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetVersion(), 0x302u);
  EXPECT_EQ(ClassName(second), "QonBGIOR_Other");
  EXPECT_EQ(second->GetClassIndex(), 1u);
  EXPECT_EQ(loader.CreateObject(2), nullptr);
  // Objects go back while the loader lives, since their code sits in libraries that its destructor
  // closes. Null answers -3.
  EXPECT_EQ(loader.DeleteObject(first), 0);
  EXPECT_EQ(loader.DeleteObject(second), 0);
  EXPECT_EQ(loader.DeleteObject(nullptr), -3);
}

TEST(QonBDLLAccess, KeepsAtMost259BytesOfAClassText) {
  qon_test::PluginFolder folder;
  QonBDLLAccess loader;
  ASSERT_EQ(AddLibrary(loader, folder.Add("Long")), 0);
  ASSERT_EQ(loader.GetClassCount(), 1);
  // Two texts that agree in their first 259 bytes are one class.
  ASSERT_EQ(AddLibrary(loader, folder.Add("Long", "QonBRTestLong2.so")), 0);
  // The copy under another file name loads as a second library, yet its class merges with the
  // first one.
  EXPECT_EQ(loader.GetClassCount(), 1);
}

TEST(QonBDLLAccess, RescanLoadsMatchesOfTheFolderAndClosesEachOnce) {
  qon_test::PluginFolder folder;
  std::string ok = folder.Add("Ok");
  // Only the first copy fits the pattern QonBR*.so: other.so fails at the front and
  // QonBRTestOk.txt at the end, so one class is expected.
  folder.Add("NoHinst", "other.so");
  folder.Add("Ok", "QonBRTestOk.txt");
  folder.Hold(ok);
  QonBDLLAccess loader;
  QonBSplitPath dir((folder.Path() + "/").c_str());
  ASSERT_EQ(loader.AddSearchFolder(&dir), 0);
  QonBSplitPath pattern("QonBR*.so");
  ASSERT_EQ(loader.SetPattern(&pattern), 0);
  ASSERT_EQ(loader.Rescan(), 0);
  EXPECT_EQ(loader.GetClassCount(), 1);
  ASSERT_EQ(loader.Rescan(), 0);
  EXPECT_EQ(loader.GetClassCount(), 1);
  // HVONDC is the first scan's load, closed by the second Rescan. The HVOND after it has no C yet
  // because the loader still holds that load.
  EXPECT_EQ(folder.Log(ok), "HVONDCHVOND");

  // A folder given with a name part searches that name.
  QonBDLLAccess named;
  QonBSplitPath withName((folder.Path() + "/other.so").c_str());
  ASSERT_EQ(named.AddSearchFolder(&withName), 0);
  ASSERT_EQ(named.Rescan(), 0);
  ASSERT_EQ(named.GetClassCount(), 1);
  QonBDLL* object = named.CreateObject(0);
  EXPECT_EQ(ClassName(object), "QonBGIOR_TestB");
  named.DeleteObject(object);
}

TEST(QonBDLLAccess, RefusesLibrariesOutsideTheTrustedProgramFolder) {
  qon_test::PluginFolder folder;
  std::string ok = folder.Add("Ok");
  qon_test::TempFolder outside;
  std::filesystem::copy_file(ok, outside.File("QonBRTestOk.so"));
  // Mode 0755 satisfies the permission rule, so the refusals that follow come from the location
  // alone.
  chmod(outside.File("QonBRTestOk.so").c_str(), 0755);
  QonBDLLAccess loader;

  // A link inside the folder that leads out of it.
  std::string link = folder.File("QonBRLink.so");
  ASSERT_EQ(symlink(outside.File("QonBRTestOk.so").c_str(), link.c_str()), 0);
  EXPECT_EQ(AddLibrary(loader, link), -1);
  QonBSplitPath outsideDir((outside.Path() + "/").c_str());
  EXPECT_EQ(loader.AddSearchFolder(&outsideDir), -1);

  // The working directory: relative paths and bare names are never searched.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // From inside the program folder a relative name would reach the very file that its full path
  // loads, so a refusal here is due to the form of the path.
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  EXPECT_EQ(AddLibrary(loader, "QonBRTestOk.so"), -1);
  EXPECT_EQ(AddLibrary(loader, "./QonBRTestOk.so"), -1);
  QonBSplitPath dot("./");
  EXPECT_EQ(loader.AddSearchFolder(&dot), -1);
  QonBSplitPath none;
  EXPECT_EQ(loader.AddSearchFolder(&none), -1);
  ASSERT_EQ(chdir(cwd), 0);

  // A file or folder that group or others may write.
  chmod(ok.c_str(), 0775);
  EXPECT_EQ(AddLibrary(loader, ok), -1);
  chmod(ok.c_str(), 0755);
  // The same file loads once its mode is back, so the earlier refusal leaves no trace in the
  // loader.
  EXPECT_EQ(AddLibrary(loader, ok), 0);
  std::string sub = folder.File("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // mkdir's mode is cut by the umask, so the group and other write bits have to be set with chmod.
  chmod(sub.c_str(), 0777);
  QonBSplitPath subDir((sub + "/").c_str());
  EXPECT_EQ(loader.AddSearchFolder(&subDir), -1);
  chmod(sub.c_str(), 0755);
  EXPECT_EQ(loader.AddSearchFolder(&subDir), 0);

  // Without a program folder nothing is trusted.
  plat::SetProgramFolderForTesting("");
  EXPECT_FALSE(plat::IsTrustedLibraryFile(ok.c_str()));
}

}  // namespace
