// The browser's shared names: the notification message number, the shell
// verbs, the column titles and the hidden system extensions.
#include "browser/QonNBrowserDefs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ui/Window.h"

// The worker thread and the test's own thread may register the same text at the same moment. The
// worker's results are plain variables, which is sound only because they are read after the join.
TEST(QonNBrowserDefs, MessageRegisteredOnTwoThreadsIsOneNumber) {
  uint32_t onThread = 0, registeredThere = 0;
  std::thread t([&] {
    onThread = QonNNotifyMessage();
    registeredThere = plat::RegisterWindowMessage("QONNM_RDM_NOTIFY_MESSAGE");
  });
  const uint32_t here = plat::RegisterWindowMessage("QONNM_RDM_NOTIFY_MESSAGE");
  t.join();
  EXPECT_GE(here, plat::kWmRegisteredFirst);
  EXPECT_EQ(onThread, here);
  EXPECT_EQ(registeredThere, here);
  EXPECT_EQ(QonNNotifyMessage(), here);
  // One more character makes another name and needs another number, so a function that returned
  // one constant would fail here.
  EXPECT_NE(plat::RegisterWindowMessage("QONNM_RDM_NOTIFY_MESSAGE2"), here);
}

// The text from the last dot of the file name decides: "photo.dll.jpg" ends in ".jpg" and stays
// visible, while ".dll" alone is hidden and "dll" without a dot is not. A dot in a folder's name
// does not count, as "/a.sys/photo.jpg" shows.
TEST(QonNBrowserDefs, SystemExtensionsMatchTheLastExtensionWithoutCase) {
  const struct {
    const char* name;
    bool hidden;
  } cases[] = {
      {"DRIVER.dll", true},     {"driver.Vxd", true},       {"photo.dll.jpg", false}, {"a.386", true},
      {"x.drv", true},          {"setup.PnF", true},        {"io.sys", true},         {"dll", false},
      {"noext", false},         {".dll", true},             {"photo.dlls", false},    {"photo.dl", false},
      {"/a.sys/photo.jpg", false}, {"/dir/KERNEL.SYS", true}, {"", false},            {"name.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(QonNIsSystemExtension(c.name), c.hidden) << c.name;
  int32_t n = 0;
  const char* const* ext = QonNSystemExtensions(&n);
  ASSERT_EQ(n, 6);
  const char* expected[] = {".386", ".DLL", ".DRV", ".PNF", ".SYS", ".VXD"};
  for (int32_t i = 0; i < n; ++i) EXPECT_STREQ(ext[i], expected[i]);
}

TEST(QonNBrowserDefs, VerbAndColumnTablesStandInTheirOrder) {
  int32_t n = 0;
  const char* const* verbs = QonNShellVerbs(&n);
  const char* expectedVerbs[] = {"properties", "cut",     "copy",    "paste",   "link",
                                 "delete",     "open",    "default", "explore", "find"};
  // This has to stop the test on a mismatch, because the loop below uses n to index the ten
  // expected verbs.
  ASSERT_EQ(n, 10);
  for (int32_t i = 0; i < n; ++i) EXPECT_STREQ(verbs[i], expectedVerbs[i]) << i;
  // The enumerators are indexes into the verb table, so a verb moved in one must be moved in the
  // other.
  EXPECT_STREQ(verbs[kQonNVerbDelete], "delete");
  EXPECT_STREQ(verbs[kQonNVerbFind], "find");
  const char* titles[] = {"名前", "画素数",     "サイズ", "種類",     "更新日時", "属性",
                          "",     "露出",       "焦点距離", "ISO",    "露出モード", "ﾌﾗｯｼｭ",
                          "カメラ名"};
  ASSERT_EQ(kQonNColumnCount, 13);
  for (int32_t i = 0; i < kQonNColumnCount; ++i) EXPECT_STREQ(QonNColumnTitle(i), titles[i]) << i;
  // An index just outside either end gives an empty title, not a null pointer. Column 6 also has
  // an empty title, so an empty text alone does not mean a bad index.
  EXPECT_STREQ(QonNColumnTitle(-1), "");
  EXPECT_STREQ(QonNColumnTitle(13), "");
  // The half-width katakana title keeps its bytes (UTF-8 of U+FF8C...).
  EXPECT_EQ(std::string(QonNColumnTitle(11)), "\xEF\xBE\x8C\xEF\xBE\x97\xEF\xBD\xAF\xEF\xBD\xBC\xEF\xBD\xAD");
}
