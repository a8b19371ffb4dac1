// Tests of DriveTable: the 26 drive letters with their drive types and, for
// CD-ROM drives, the name of the picture CD in the drive, and the turning of
// drive paths into disc paths and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/elements/DriveTable.h"
#include "platform/MessageBox.h"

namespace {

// Drive E: is a CD-ROM drive, C: fixed, G: removable.
int32_t FakeProbe(const char* root) {
  // Only the first character of the root is looked at, and the match is for capitals. The
  // lower-case lookup of "c:/x" below still has to give 2, so the letter must reach this probe as
  // 'C'. Letters outside the three cases give 0, which the tests read as no drive.
  switch (root[0]) {
    case 'C': return 2;
    case 'E': return 4;
    case 'G': return 1;
    default: return 0;
  }
}

// A disc reader whose drive E: is empty until a test sets inserted. The kind and the id are plain
// fields, so a test can swap the disc by changing them after SetUp has handed the object to the
// table.
class FakeIdentifier : public DiscIdentifier {
public:
  int16_t Open(const char* root) override {
    ++opens;
    // The condition groups as (inserted and E) before the choice, so 0 is given only for a disc in
    // E: and -1 for an empty drive or another letter.
    return inserted && root[0] == 'E' ? 0 : -1;
  }
  int32_t GetKind() override { return kind; }
  std::string GetId(int32_t) override { return id; }
  bool inserted = false;
  int32_t kind = 1;
  std::string id = "123456789012";
  int opens = 0;
};

// The message box handler is a plain function with no context argument, so its script and its
// record are kept in globals, which SetUp empties before each test.
std::vector<int32_t> g_answers;
std::vector<std::string> g_prompts;
FakeIdentifier* g_insertOnPrompt = nullptr;

int32_t ScriptedBox(const plat::MessageBoxRequest& r) {
  g_prompts.push_back(r.text);
  EXPECT_EQ(r.buttons, plat::MessageButtons::OkCancel);
  // The prompt was recorded just above, so a size of 2 means the second prompt is on show now. The
  // first OK therefore still finds no disc, and the second one does.
  if (g_insertOnPrompt && g_prompts.size() == 2) g_insertOnPrompt->inserted = true;
  // An exhausted script answers Cancel, so a test that lists too few answers ends the asking
  // instead of looping on it.
  const int32_t a = g_answers.empty() ? plat::kAnswerCancel : g_answers.front();
  if (!g_answers.empty()) g_answers.erase(g_answers.begin());
  return a;
}

class DriveTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_DriveTable.SetProbe(&FakeProbe);
    g_DriveTable.SetDiscIdentifier(&id);
    g_answers.clear();
    g_prompts.clear();
    g_insertOnPrompt = nullptr;
    plat::SetMessageBoxRequestHandler(&ScriptedBox);
  }
  // The drive table is global and outlives the fixture, so its pointer to the id member has to go
  // before the fixture is destroyed.
  void TearDown() override {
    plat::SetMessageBoxRequestHandler(nullptr);
    g_DriveTable.SetDiscIdentifier(nullptr);
    g_DriveTable.SetProbe(nullptr);
  }
  FakeIdentifier id;
};

}  // namespace

TEST_F(DriveTableTest, FindsDrivesByTypeAndLetter) {
  EXPECT_EQ(g_DriveTable.GetDriveInfo("7", nullptr), 0);
  EXPECT_FALSE(g_DriveTable.IsRefreshed());  // a non-letter does not fill the table
  EXPECT_EQ(g_DriveTable.GetDriveInfo("c:/x", nullptr), 2);
  EXPECT_EQ(g_DriveTable.GetDriveInfo("E", nullptr), 4);
  std::string root;
  // The second argument counts from 0 among the drives of the wanted type. With E: as the one
  // drive of type 4, index 0 gives "E:/" and index 1 fails.
  EXPECT_EQ(g_DriveTable.FindDriveOfType(&root, 0, 4), 0);
  EXPECT_EQ(root, "E:/");
  EXPECT_EQ(g_DriveTable.FindDriveOfType(&root, 1, 4), -1);
  EXPECT_EQ(g_DriveTable.CountDrivesOfType(1), 1);
  EXPECT_EQ(g_DriveTable.CountDrivesOfType(3), 0);
}

TEST_F(DriveTableTest, TurnsDrivePathsIntoDiscPathsAndBack) {
  std::string out;
  EXPECT_EQ(MakeDiscRelativePath(&out, "E:/DCIM/a.jpg"), -1);  // no disc yet
  // 0xFFFF cast to a 16-bit signed value is -1, so a null output gives the same status as the
  // missing disc above.
  EXPECT_EQ(MakeDiscRelativePath(nullptr, "E:/DCIM/a.jpg"), static_cast<int16_t>(0xFFFF));
  id.inserted = true;
  // The disc goes in after a lookup that met an empty drive, so the table is read anew before the
  // next lookup.
  g_DriveTable.ForceRefresh();
  ASSERT_EQ(MakeDiscRelativePath(&out, "E:/DCIM/a.jpg"), 0);
  EXPECT_EQ(out, "PCD123456789012:/DCIM/a.jpg");
  EXPECT_EQ(MakeDiscRelativePath(&out, "C:/DCIM/a.jpg"), -1);

  // The prefix matches in either case. The drive's letter takes the place of prefix and id, and
  // the rest of the path is kept as it is.
  ASSERT_EQ(FindDiscDrive(&out, "pcd123456789012:/DCIM/a.jpg", false), 0);
  EXPECT_EQ(out, "E:/DCIM/a.jpg");
  EXPECT_EQ(FindDiscDrive(&out, "PCD999999999999:/DCIM/a.jpg", false), -1);
  // Asking is allowed here, yet a path with no disc prefix names no disc to ask for, so it fails
  // without a prompt.
  EXPECT_EQ(FindDiscDrive(&out, "/DCIM/a.jpg", true), -1);
  EXPECT_TRUE(g_prompts.empty());

  ASSERT_EQ(GetPathOnDisc(&out, "PCD123456789012:/DCIM/sub"), 0);
  EXPECT_EQ(out, "/DCIM/sub");
  EXPECT_EQ(GetPathOnDisc(&out, "E:/DCIM/sub"), static_cast<int16_t>(0xFFFF));
  EXPECT_TRUE(IsDiscPath("FPX123456789012:/a"));
  EXPECT_TRUE(IsFujiColorCDPath("fcd123456789012:/a"));
  // A prefix and id with nothing after the colon do not count as a disc path.
  EXPECT_FALSE(IsPhotoCDPath("PCD123456789012:"));
}

TEST_F(DriveTableTest, AsksForTheDiscUntilItIsInsertedOrTheUserCancels) {
  // Kind 3 goes with the "FCD" prefix, where the default kind 1 goes with "PCD".
  id.kind = 3;
  id.id = "abcdefghijkl";
  const char* disc = "FCDabcdefghijkl:/P/a.jpg";
  std::string out;
  // OK, OK: the disc appears during the second prompt and is found after it.
  g_insertOnPrompt = &id;
  g_answers = {plat::kAnswerOk, plat::kAnswerOk};
  ASSERT_EQ(FindDiscDrive(&out, disc, true), 0);
  EXPECT_EQ(out, "E:/P/a.jpg");
  ASSERT_EQ(g_prompts.size(), 2u);
  EXPECT_EQ(g_prompts[0], "abcd-efgh-jkl のFujiColorCDを CD ドライブに挿入し、[OK]をクリックしてください。");

  // Cancel returns at once.
  g_prompts.clear();
  g_insertOnPrompt = nullptr;
  g_answers = {plat::kAnswerCancel};
  EXPECT_EQ(FindDiscDrive(&out, "PCD123456789012:/a.jpg", true), -1);
  EXPECT_EQ(g_prompts.size(), 1u);
  EXPECT_EQ(MakeInsertDiscMessage("PCD123456789012:/a.jpg"),
            "1234-5678-9012 のPhotoCDを CD ドライブに挿入し、[OK]をクリックしてください。");
  EXPECT_EQ(MakeInsertDiscMessage("FPX123456789012:/a.jpg").rfind("1234-5678-9012 のFlashPixCDを", 0), 0u);
}

TEST_F(DriveTableTest, WithoutAnIdentifierNothingIsFoundAndNothingAsks) {
  g_DriveTable.SetDiscIdentifier(nullptr);
  std::string out;
  // The OK answers are ready on purpose: the empty prompt list then shows that the search gave up
  // before asking at all.
  g_answers = {plat::kAnswerOk, plat::kAnswerOk, plat::kAnswerOk};
  EXPECT_EQ(FindDiscDrive(&out, "PCD123456789012:/a.jpg", true), -1);
  EXPECT_TRUE(g_prompts.empty());
  EXPECT_EQ(MakeDiscRelativePath(&out, "E:/a.jpg"), -1);
}

TEST_F(DriveTableTest, ThePlatformProbeKnowsNoDrives) {
  // A null probe puts the table back on the platform's own one, which reports type 0 for each
  // letter. With no CD-ROM drive to put a disc into, the search below fails without a prompt even
  // though asking is allowed.
  g_DriveTable.SetProbe(nullptr);
  std::string out;
  for (const char* p : {"/img/a.jpg", "E:/a.jpg", "c:/a.jpg"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(MakeDiscRelativePath(&out, p), -1);
  }
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(g_DriveTable.GetDriveInfo(&c, nullptr), 0);
  g_answers = {plat::kAnswerOk};
  EXPECT_EQ(FindDiscDrive(&out, "PCD123456789012:/a.jpg", true), -1);
  EXPECT_TRUE(g_prompts.empty());
}
