// Tests of QonBGIORAccess: reader choosers.
#include "codecs/formats/access/QonBGIORAccess.h"

#include <gtest/gtest.h>

#include "codecs/formats/access/QonBGIOBuiltins.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "codecs/formats/access/tests/PluginFolder.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

// Checks how reader and writer choosers number their classes, match file extensions and take
// objects back, and then how the process-wide choosers are installed. The class index or the
// extension property of a found object tells which class the search picked, and the object goes
// back to the chooser that made it. The program folder and the GIF switches belong to the process,
// so a test that changes them puts them back before it ends.
std::string Extension(QonBGIOR* r) {
  QonBTypedValue v;
  if (r->GetProperty(QON_PROP_EXTENSION, &v) != 0) return "<none>";
  return reinterpret_cast<const char*>(v.GetData());
}

TEST(QonBGIORAccessAllNoExifDLL, FindsTheFirstClassOfTheExtension) {
  // An empty program folder keeps plug-in classes out; they would come first and shift the
  // built-in indices listed below.
  qon_test::PluginFolder noPlugins;
  QonBGIORAccessAllNoExifDLL chooser;
  chooser.Rescan();
  EXPECT_EQ(chooser.GetClassCount(), 23);
  struct Case {
    const char* path;
    int32_t index;  // -1: nothing
  } cases[] = {
      {"/p/a.jpg", 1}, {"/p/a.JPEG", 11}, {"/p/a.jpe", 21}, {"/p/a.tif", 18}, {"/p/a.hpi", 12},
      {"/p/a.GIF", 22}, {"/p/a.bmp", 0}, {"/p/a.pdd", 19}, {"/p/noext", -1}, {"/p/a.xyz", -1},
  };
  for (const Case& c : cases) {
    // The search goes by the name alone, so these files need not exist.
    QonBGIOR* r = chooser.FindByFileName(c.path);
    if (c.index < 0) {
      EXPECT_EQ(r, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.path;
    EXPECT_EQ(r->GetClassIndex(), static_cast<uint32_t>(c.index)) << c.path;
    // Stand-ins fail to open until their format lands; the JPEG reader
    // answers that the file does not exist.
    QonBSplitPath path(c.path);
    // The three JPEG spellings are classes of their own at 1, 11 and 21, and all of them answer
    // the missing file in the same way.
    bool jpeg = c.index == 1 || c.index == 11 || c.index == 21;
    EXPECT_EQ(r->Open(&path, nullptr, 0), jpeg ? -10081 : -1) << c.path;
    EXPECT_EQ(chooser.ReleaseObject(r), 0);
  }
  // The last valid index is 22.
  EXPECT_EQ(chooser.CreateByIndex(23), nullptr);
  // The first switch governs readers: the count drops from 23 to 22 at once, without a new scan,
  // and .gif finds nothing.
  SetGifSwitchesForTesting(0, 1);
  EXPECT_EQ(chooser.GetClassCount(), 22);
  EXPECT_EQ(chooser.FindByFileName("a.gif"), nullptr);
  // The switches outlast this chooser, so they go back on for the tests that follow.
  SetGifSwitchesForTesting(1, 1);
}

// FindByPath decides by the file name's own extension: a dot in a folder
// name, a trailing dot or a name without one finds nothing; case and the
// "tiff" spelling do not matter; the last of several dots counts.
TEST(QonBGIORAccessAllNoExifDLL, FindByPathFindsAndRefuses) {
  qon_test::PluginFolder noPlugins;
  QonBGIORAccessAllNoExifDLL chooser;
  chooser.Rescan();
  EXPECT_EQ(chooser.FindByPath(nullptr), nullptr);
  struct Case {
    const char* path;
    const char* extension;  // the reader's, null: nothing found
  } cases[] = {
      {"/photos/day.one/picture.bmp", "bmp"},
      {"/photos/picture.tar.PNG", "png"},
      {"/photos/scan.TIFF", "tif"},
      {"/photos/scan.tif", "tif"},
      {"/photos/a.pcx", "pcx"},
      {"/photos/a.psd", "psd"},
      {"/photos/a.fpx", "fpx"},
      {"relative/a.gif", "gif"},
      {"/photos/day.bmp/picture", nullptr},
      {"/photos/picture.", nullptr},
      {"/photos/picture", nullptr},
      {"/photos/picture.bmpx", nullptr},
      {"/photos/picture.bm", nullptr},
      {"/photos/picture.nef", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QonBSplitPath path(c.path);
    QonBGIOR* r = chooser.FindByPath(&path);
    if (c.extension == nullptr) {
      EXPECT_EQ(r, nullptr) << (r ? Extension(r) : "");
      // Even an unexpected reader is handed back, so a failing case does not leak it.
      if (r) chooser.ReleaseObject(r);
      continue;
    }
    ASSERT_NE(r, nullptr);
    // Compares the reader's own extension, not the file's: scan.TIFF is served by the reader that
    // calls itself tif.
    EXPECT_EQ(Extension(r), c.extension);
    EXPECT_EQ(chooser.ReleaseObject(r), 0);
  }
  // The device chooser serves the file-system device for any path.
  QonBMDeviceAccess devices;
  const QonBSplitPath any("/photos/picture");
  QonBMDevice* device = devices.FindByPath(&any);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(devices.DeleteDevice(device), 0);
}

TEST(QonBGIORAccess_JpegNoDLL, KeepsItsOddBuiltin) {
  QonBGIORAccess_JpegNoDLL chooser;
  EXPECT_EQ(chooser.GetClassCount(), 1);
  QonBGIOR* r = chooser.FindByFileName("x.jpeg");
  ASSERT_NE(r, nullptr);
  // One class serves several spellings and reports the one asked for, here jpeg; the fixed class
  // below reports jpg.
  EXPECT_EQ(Extension(r), "jpeg");
  chooser.ReleaseObject(r);
  EXPECT_EQ(chooser.FindByFileName("x.jfif"), nullptr);
  // CreateBuiltin(0) of the JPEG-only chooser makes a BMP reader.
  r = chooser.CreateBuiltin(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Extension(r), "bmp");
  chooser.ReleaseObject(r);
  // With a fixed class the extension no longer decides, so even x.png gets the JPEG reader.
  chooser.SetFixedClass(true);
  r = chooser.FindByFileName("x.png");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Extension(r), "jpg");
  chooser.ReleaseObject(r);
}

TEST(QonBGIOWAccessAllNoExifDLL, ReachesSevenOfItsElevenClasses) {
  qon_test::PluginFolder noPlugins;
  QonBGIOWAccessAllNoExifDLL chooser;
  EXPECT_EQ(chooser.GetClassCount(), 11);
  // Index 7 lies within the count of 11 and still gives null; only 0 to 6 can be made.
  EXPECT_EQ(chooser.CreateByIndex(7), nullptr);
  EXPECT_EQ(chooser.FindByFileName("a.png"), nullptr);  // index 7: the search stops before
  QonBGIOW* w = chooser.FindByFileName("a.TIF");
  ASSERT_NE(w, nullptr);
  // TIFF sits at 6, the last index this chooser reaches.
  EXPECT_EQ(w->GetClassIndex(), 6u);
  // A folder that does not exist: the file cannot be created.
  QonBSplitPath path("/nonexistent-folder-of-qon/never.tif");
  EXPECT_EQ(w->Create(&path, nullptr, 0), -1);
  EXPECT_EQ(chooser.ReleaseObject(w), 0);

  // The second chooser counts 12 and does get past index 7, finding the GIF writer at 8.
  QonBGIOWAccessAllNoExifDLL2 all;
  EXPECT_EQ(all.GetClassCount(), 12);
  w = all.FindByFileName("a.gif");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetClassIndex(), 8u);
  all.ReleaseObject(w);
  // The second switch governs writers. Index 8 then yields nothing, although 11 classes are still
  // counted.
  SetGifSwitchesForTesting(1, 0);
  EXPECT_EQ(all.GetClassCount(), 11);
  EXPECT_EQ(all.CreateByIndex(8), nullptr);
  SetGifSwitchesForTesting(1, 1);

  QonBGIOWAccess_JpegNoDLL jpeg;
  w = jpeg.FindByFileName("a.jpe");
  ASSERT_NE(w, nullptr);
  jpeg.ReleaseObject(w);
}

TEST(QonBGIORAccessAllNoExifDLL, PluginClassesComeFirstAndGoBackThroughDeleteObject) {
  qon_test::PluginFolder folder;
  std::string path = folder.Add("Ok");
  folder.Hold(path);
  QonBGIORAccessAllNoExifDLL chooser;
  ASSERT_EQ(chooser.Rescan(), 0);
  // One plug-in class in front of the 23 built-in ones. It takes index 0, which moves the jpg
  // reader from 1 to 2.
  EXPECT_EQ(chooser.GetClassCount(), 24);
  QonBGIOR* first = chooser.CreateByIndex(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Extension(first), "tsa");
  QonBGIOR* jpg = chooser.FindByFileName("a.jpg");
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(jpg->GetClassIndex(), 2u);
  chooser.ReleaseObject(jpg);
  // The log is copied just before the release, so the comparison shows that giving the object back
  // adds exactly one D.
  std::string before = folder.Log(path);
  EXPECT_EQ(chooser.ReleaseObject(first), 0);
  EXPECT_EQ(folder.Log(path), before + "D");
  QonBGIOR* found = chooser.FindByFileName("/x/y.TSA");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetClassIndex(), 0u);
  chooser.ReleaseObject(found);

  // The base chooser also reaches the plug-in, then its BMP reader.
  QonBGIORAccess base;
  ASSERT_EQ(base.Rescan(), 0);
  QonBGIOR* bmp = base.FindByFileName("a.bmp");
  ASSERT_NE(bmp, nullptr);
  // Here too the plug-in holds index 0, so the BMP reader follows at 1.
  EXPECT_EQ(bmp->GetClassIndex(), 1u);
  base.ReleaseObject(bmp);
}

TEST(QonBGlobalAccess, InstallsOnceAndFallsBackToRescannedDefaults) {
  qon_test::PluginFolder folder;
  folder.Add("Ok");
  // The test keeps ownership of these three and deletes them itself at the end.
  auto* reader = new QonBGIORAccessAllNoExifDLL;
  auto* writer = new QonBGIOWAccessAllNoExifDLL;
  auto* device = new QonBMDeviceAccess;
  // Installing works once per process, so these checks hold only if nothing in the same run has
  // called it before.
  EXPECT_EQ(InitGlobalAccess(reader, writer, device), 0);
  EXPECT_EQ(GetGlobalReaderAccess(), reader);
  EXPECT_EQ(GetGlobalWriterAccess(), writer);
  EXPECT_EQ(GetGlobalDeviceAccess(), device);
  EXPECT_EQ(InitGlobalAccess(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(GetGlobalReaderAccess(), reader);

  // The default may exist from before with another folder: point it here.
  GetDefaultReaderAccess()->ResetSearch();
  SetGlobalReaderAccess(nullptr);
  EXPECT_EQ(GetGlobalReaderAccess(), GetDefaultReaderAccess());
  // Passing null scanned the default again, and that scan found the one plug-in in this folder.
  EXPECT_EQ(GetDefaultReaderAccess()->GetPluginClassCount(), 1);
  SetGlobalWriterAccess(nullptr);
  EXPECT_EQ(SetGlobalDeviceAccess(nullptr), 0);
  EXPECT_EQ(GetGlobalDeviceAccess(), GetDefaultDeviceAccess());
  // Safe only now that all three global choosers point to the defaults; deleted earlier, they
  // would leave the globals dangling.
  delete reader;
  delete writer;
  delete device;
  // Leave the default without libraries of this folder, which goes away.
  plat::SetProgramFolderForTesting("");
  // The default lives until exit, so this scan makes it close the plug-in while the temporary
  // folder still exists.
  GetDefaultReaderAccess()->Rescan();
}

}  // namespace

namespace {

TEST(QonBFolders, NoProgramFolderMeansNoSearch) {
  plat::SetProgramFolderForTesting("");
  EXPECT_STREQ(QonBFolders::Get().GetProgramFolder().GetSplitPathText(), "");
  QonBGIOWAccess chooser;
  // Pointing the search at the program folder fails when there is none, but a scan with nowhere to
  // look still succeeds and finds no classes.
  EXPECT_EQ(chooser.ResetSearch(), -1);
  EXPECT_EQ(chooser.Rescan(), 0);
  EXPECT_EQ(chooser.GetPluginClassCount(), 0);
  // Null ends the override. It is process-wide, so leaving it set would affect later tests.
  plat::SetProgramFolderForTesting(nullptr);
  EXPECT_STRNE(QonBFolders::Get().GetProgramFolder().GetSplitPathText(), "");
}

}  // namespace
