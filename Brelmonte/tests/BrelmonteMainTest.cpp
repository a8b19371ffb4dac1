// The controller object: the preview rectangle, the records by index, the
// trimming presets of the settings file, the file-kind filter and lists.
#include "Brelmonte/BrelmonteMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "ui/MessageQueue.h"

namespace {

// Turns the kinds into plain strings in the same order, so that whole lists can be compared and
// searched with the standard algorithms.
std::vector<std::string> Extensions(const std::vector<QonYPathSpecFileKind>& kinds) {
  std::vector<std::string> out;
  for (const QonYPathSpecFileKind& k : kinds) out.push_back(k.GetExtension().GetString());
  return out;
}

}  // namespace

TEST(BrelmonteMain, PreviewRectIsStoredOnlyWhenItChanges) {
  BrelmonteMainHeadless m;
  EXPECT_EQ(m.GetTargetRect(), QonZRect(0, 0, 0, 0));
  // The return value tells whether the rectangle changed. A new controller holds all zeros, so
  // setting zeros counts as no change.
  EXPECT_FALSE(m.SetPreviewRect(0, 0, 0, 0, 1));  // equal to the initial one
  EXPECT_TRUE(m.SetPreviewRect(10, 20, 330, 260, 0));
  EXPECT_EQ(m.GetTargetRect(), QonZRect(10, 20, 330, 260));
  // The last argument differs from the call before while the rectangle is the same, and the result
  // is still false: only the four edges are compared.
  EXPECT_FALSE(m.SetPreviewRect(10, 20, 330, 260, 1));
  // A difference of one pixel in a single edge is enough to count as a change.
  EXPECT_TRUE(m.SetPreviewRect(10, 20, 330, 261, 1));
  EXPECT_EQ(m.GetTargetRect(), QonZRect(10, 20, 330, 261));
}

TEST(BrelmonteMain, NewControllerStartsEmptyWithNoKeysAndThreeTwoTrimming) {
  BrelmonteMainHeadless m;
  EXPECT_EQ(m.GetCurrentIndex(), -1);
  EXPECT_EQ(m.GetDisplayType(), -1);
  // -1 stands for a key without a function, so no key does anything until a table has been built.
  for (int32_t k = 0; k < BrelmonteMain::kKeyCount; ++k) EXPECT_EQ(m.GetKeyFunction(k), -1);
  EXPECT_EQ(m.GetDefaultTrimAspect().x, 3);
  EXPECT_EQ(m.GetDefaultTrimAspect().y, 2);
  EXPECT_FALSE(m.IsCancelled());
  EXPECT_FALSE(m.IsRenderBusy());
}

TEST(BrelmonteMain, GetFileDataGivesNullOutsideTheArray) {
  BrelmonteMainHeadless m;
  EXPECT_EQ(m.GetFileData(-1), nullptr);
  // Index 0 is outside as well while the array is empty.
  EXPECT_EQ(m.GetFileData(0), nullptr);
  QonYPathSpecA p[2];
  p[0].SetPath("/tmp/brelmonte-main-a.jpg");
  p[1].SetPath("/tmp/brelmonte-main-b.jpg");
  BrelmonteFileData* a = m.AddRecord(&p[0], 1);
  BrelmonteFileData* b = m.AddRecord(&p[1], 1);
  EXPECT_EQ(m.GetFileData(0), a);
  EXPECT_EQ(m.GetFileData(1), b);
  // A record learns its position when it is added, so its own index and its place in the array
  // agree.
  EXPECT_EQ(b->fileIndex, 1);
  // The count itself is one past the last valid index.
  EXPECT_EQ(m.GetFileData(m.GetFileCount()), nullptr);
  EXPECT_EQ(m.GetFileData(-1), nullptr);
}

// "TRIMMING_ASPECTS": presets are read until the first malformed one.
TEST(BrelmonteMain, InitReadsTrimmingPresetsUntilTheFirstMalformedOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> keys;
    // 0 when reading went through or there was nothing to read, -2 when an aspect is missing or
    // malformed, -3 when a title is missing.
    int16_t status;
    // The presets read before the fault are kept, so this can be above 0 while the status is
    // negative.
    size_t presets;
  };
  // In the first case ASPECT1 has only one number, so reading stops with -2 and one preset. The
  // third preset is complete but no longer read. A blank after the comma is accepted, as in "1,
  // 1". Without COUNT nothing is read, even though TITLE0 and ASPECT0 are there, and the status is
  // 0.
  const std::vector<Case> cases = {
      {"second aspect holds one number", {{"COUNT", "3"}, {"TITLE0", "L"}, {"ASPECT0", "3,2"}, {"TITLE1", "S"},
                                          {"ASPECT1", "4"}, {"TITLE2", "W"}, {"ASPECT2", "16,9"}}, -2, 1},
      {"all three complete", {{"COUNT", "3"}, {"TITLE0", "L"}, {"ASPECT0", "3,2"}, {"TITLE1", "S"},
                              {"ASPECT1", "1, 1"}, {"TITLE2", "W"}, {"ASPECT2", "16,9"}}, 0, 3},
      {"zero ratio is malformed", {{"COUNT", "2"}, {"TITLE0", "L"}, {"ASPECT0", "0,2"}}, -2, 0},
      {"negative ratio is malformed", {{"COUNT", "2"}, {"TITLE0", "L"}, {"ASPECT0", "3,2"}, {"TITLE1", "N"},
                                       {"ASPECT1", "4,-3"}}, -2, 1},
      {"missing title", {{"COUNT", "2"}, {"TITLE0", "L"}, {"ASPECT0", "3,2"}, {"ASPECT1", "4,3"}}, -3, 1},
      {"missing aspect", {{"COUNT", "1"}, {"TITLE0", "L"}}, -2, 0},
      {"no count", {{"TITLE0", "L"}, {"ASPECT0", "3,2"}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZIniFileIO ini;
    for (const auto& kv : c.keys) ini.SetValue("TRIMMING_ASPECTS", kv.first, kv.second);
    BrelmonteMainHeadless m;
    // Init reads the presets from this object, so it has to be set first. It is declared before
    // the controller and therefore outlives it.
    m.SetSettingsFile(&ini);
    EXPECT_EQ(m.Init(m.GetWindowHandle()), c.status);
    ASSERT_EQ(m.GetTrimList().size(), c.presets);
    // Whatever the status, a preset that got into the list has two positive numbers, so code that
    // uses the list can divide by either of them.
    for (const BrelmonteTrimData& t : m.GetTrimList()) {
      EXPECT_GE(t.x, 1);
      EXPECT_GE(t.y, 1);
    }
  }
  BrelmonteMainHeadless none;  // no settings file at all
  EXPECT_EQ(none.Init(none.GetWindowHandle()), 0);
  EXPECT_TRUE(none.GetTrimList().empty());
}

TEST(BrelmonteMain, InitTakesTheFirstPresetsTitleAndRatio) {
  QonZIniFileIO ini;
  ini.SetValue("TRIMMING_ASPECTS", "COUNT", "1");
  ini.SetValue("TRIMMING_ASPECTS", "TITLE0", "Wide");
  ini.SetValue("TRIMMING_ASPECTS", "ASPECT0", "16,9");
  BrelmonteMainHeadless m;
  m.SetSettingsFile(&ini);
  ASSERT_EQ(m.Init(m.GetWindowHandle()), 0);
  ASSERT_EQ(m.GetTrimList().size(), 1u);
  EXPECT_STREQ(m.GetTrimList()[0].title.GetString(), "Wide");
  // The number before the comma goes to x and the one after it to y.
  EXPECT_EQ(m.GetTrimList()[0].x, 16);
  EXPECT_EQ(m.GetTrimList()[0].y, 9);
}

TEST(BrelmonteMain, RawOnlyFilterGainsJpegAndTiffWhenSwitchedOff) {
  BrelmonteMainHeadless m;
  QonGEnvironment env;
  env.bRawOnly = true;
  m.SetEnvironment(env);
  // The filter is a stored list. A changed environment shows in it only after this call, which is
  // why it is repeated after the switch below.
  m.UpdateFileKindFilter();
  const std::vector<std::string> raw = Extensions(m.GetFileKindFilter());
  ASSERT_FALSE(raw.empty());
  for (const char* e : {".tif", ".tiff", ".jpg", ".jpeg", ".jpe"})
    EXPECT_EQ(std::find(raw.begin(), raw.end(), e), raw.end()) << e;
  // Checks that a raw format is present, so the test cannot pass with a list of unrelated
  // extensions.
  EXPECT_NE(std::find(raw.begin(), raw.end(), ".dng"), raw.end());

  env.bRawOnly = false;
  m.SetEnvironment(env);
  m.UpdateFileKindFilter();
  const std::vector<std::string> all = Extensions(m.GetFileKindFilter());
  // Switching the option off adds exactly the five extensions ruled out above. They come first,
  // and the raw ones follow in unchanged order.
  ASSERT_EQ(all.size(), raw.size() + 5);
  const std::vector<std::string> head(all.begin(), all.begin() + 5);
  EXPECT_EQ(head, (std::vector<std::string>{".tif", ".tiff", ".jpg", ".jpeg", ".jpe"}));
  EXPECT_EQ(std::vector<std::string>(all.begin() + 5, all.end()), raw);
}

TEST(BrelmonteFileKind, KindListHasFourTitledKindsOrRawOnly) {
  BrelmonteMainHeadless m;
  auto list = m.CreateFileKindList();
  ASSERT_EQ(list->size(), 4u);
  const char* titles[] = {"All Images", "RAW Images", "Jpeg", "Tiff"};
  for (size_t i = 0; i < 4; ++i) EXPECT_STREQ((*list)[i].GetTitle().GetString(), titles[i]);
  // Jpeg covers .jpg, .jpeg and .jpe, and Tiff covers .tif and .tiff. Together they are the five
  // by which the first kind exceeds the raw one.
  EXPECT_EQ((*list)[2].GetCount(), 3);
  EXPECT_EQ((*list)[3].GetCount(), 2);
  EXPECT_EQ((*list)[0].GetCount(), (*list)[1].GetCount() + 5);

  QonYPathSpecA jpeg;
  // The extension is in upper case here, so the matches below also show that case does not matter.
  jpeg.SetPath("/tmp/a/IMG_0001.JPG");
  QonYPathSpecA dng;
  dng.SetPath("/tmp/a/IMG_0001.dng");
  EXPECT_TRUE((*list)[0].Match(jpeg));
  EXPECT_TRUE((*list)[2].Match(jpeg));
  EXPECT_FALSE((*list)[1].Match(jpeg));
  EXPECT_FALSE((*list)[3].Match(jpeg));
  EXPECT_TRUE((*list)[1].Match(dng));

  // A copy has to bring along the extensions as well as the title, so it is asked to match a path
  // too.
  BrelmonteFileKind copy((*list)[2]);
  EXPECT_STREQ(copy.GetTitle().GetString(), "Jpeg");
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_TRUE(copy.Match(jpeg));

  QonGEnvironment env;
  env.bRawOnly = true;
  m.SetEnvironment(env);
  auto raw = m.CreateFileKindList();
  // With the option on, the raw kind is the only entry and moves to index 0. Positions in this
  // list therefore depend on the environment.
  ASSERT_EQ(raw->size(), 1u);
  EXPECT_STREQ((*raw)[0].GetTitle().GetString(), "RAW Images");
}

namespace {

// A dialog that records the function ids it is handed.
class FunctionDialog : public BrelmonteMainHeadless {
public:
  int16_t Function(int32_t id, int32_t a, int32_t b, int32_t c) override {
    functions.push_back({id, a, b, c});
    return 0;
  }
  std::vector<std::array<int32_t, 4>> functions;
};

void DispatchAll(plat::WindowHandle window) {
  plat::Message m;
  // Taking each message out of the queue is what ends the loop; if it were only looked at, the
  // same one would be found again. Messages posted while one is being dispatched are handled in
  // the same run.
  while (plat::MessageQueue::Current().Peek(&m, window, 0, 0xFFFFFFFFu, plat::kPmRemove))
    plat::MessageQueue::Current().Dispatch(m);
}

}  // namespace

TEST(BrelmonteMain, DialogHandsPostedFunctionsOnAndKeepsTheMessageBoxes) {
  FunctionDialog d;
  // Offset 12 carries a function: the first value becomes its id and the second its last argument.
  // Offset 20 is routed as well but must not reach Function.
  plat::PostMessage(d.window.Handle(), kBrelmonteMessageBase + 12, 0x1234, 77);
  plat::PostMessage(d.window.Handle(), kBrelmonteMessageBase + 20, 5, 6);
  // The waits' pump takes only the thread messages +0 to +9.
  d.PumpThreadMessages();
  EXPECT_TRUE(d.functions.empty());
  DispatchAll(d.window.Handle());
  ASSERT_EQ(d.functions.size(), 1u);
  // The two middle arguments have no place in the message and arrive as 0.
  EXPECT_EQ(d.functions[0], (std::array<int32_t, 4>{0x1234, 0, 0, 77}));
  const auto routed = d.GetRouted();
  // Both messages pass through the routing in the order they were posted, and each is recorded by
  // its offset from the base.
  ASSERT_EQ(routed.size(), 2u);
  EXPECT_EQ(routed[1].n, 20u);

  // A parameter file that cannot be written when the selection moves on is
  // reported in a message box, with its folder and why.
  QonYPathSpecA a, b;
  a.SetPath("/nonexistent/brelmonte-box/a.jpg");
  b.SetPath("/nonexistent/brelmonte-box/b.jpg");
  BrelmonteFileData* left = d.AddRecord(&a, 1);
  d.AddRecord(&b, 1);
  // Writing is allowed for this record and a mark is waiting to be saved, so leaving the record
  // really attempts a write. The attempt fails because the folder does not exist.
  left->NoWrite = 0;
  left->HasPendingUserMark = 1;
  d.ChangeSelectedItem(0, 1, true);
  // Exactly one box is expected. Its lines say that writing the development parameters failed,
  // name the folder, give the reason that the destination folder is missing, and tell the user
  // that the edits are kept until this folder is closed.
  EXPECT_EQ(d.messageBoxes, (std::vector<std::string>{"現像パラメータの書き込みに失敗しました。\n/nonexistent/brelmonte-box\n"
                                                      "保存先のフォルダがありません。\n"
                                                      "編集内容は、このフォルダを閉じるまで保たれます。"}));
}
