// The group INI frame: method names, preset sections, titles, the written text.
#include "QonG/QonGDPGroupText.h"

#include <gtest/gtest.h>

#include <string>

#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonG/tests/QonGDPTestItem.h"
#include "QonG/tests/QonGToolSupport.h"
#include "platform/tests/RequiredTool.h"

using qon_test::kTestGroup;
using qon_test::kTestMethods;
using qon_test::TestItem;
using qon_test::TestSet;

namespace {

// Parses the text through a memory stream. Write leaves the position behind the last byte, so the
// Seek back to the start has to come before ReadStorage.
bool ReadText(QonZIniFileIO* ini, const std::string& text) {
  QonZStorageMemoryWrite src;
  int32_t n = static_cast<int32_t>(text.size());
  src.Write(text.data(), &n);
  src.Seek(0, QON_SEEK_BEGIN);
  return ini->ReadStorage(&src) == 0;
}

std::string WriteText(QonZIniFileIO* ini) {
  QonZStorageMemoryWrite out;
  ini->Write(&out);
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

}  // namespace

TEST(QonGDPGroupText, MethodNamesAndKeys) {
  // Section names and method names ignore case, the key does not. Every failing row pairs -25002
  // with method 1, whatever the cause.
  struct Case {
    const char* what;
    const char* text;
    int16_t result;
    int32_t method;
  } cases[] = {
      {"lower-case value selects", "[TMC_METHOD]\r\nMETHOD=camera\r\n", 0, 2},
      {"key compares exactly", "[TMC_METHOD]\r\nmethod=CAMERA\r\n", -25002, 1},
      {"section found ignoring case", "[tmc_method]\r\nMETHOD=SET\r\n", 0, 3},
      {"first of two names", "[TMC_METHOD]\r\nMETHOD=CAMERA, SET\r\n", 0, 2},
      {"leading comma holds no name", "[TMC_METHOD]\r\nMETHOD=,CAMERA\r\n", -25002, 1},
      {"unknown name", "[TMC_METHOD]\r\nMETHOD=SOMETIMES\r\n", -25002, 1},
      {"no method section", "[TMC_SET]\r\nA=2\r\n", -25002, 1},
  };
  for (const Case& c : cases) {
    QonZIniFileIO ini;
    ASSERT_TRUE(ReadText(&ini, c.text)) << c.what;
    TestSet set;
    // No row expects method 0, so the fallback to 1 shows as a change just as a name that was read
    // does.
    set.SetMethod(0);
    EXPECT_EQ(QonGDPReadGroup(set, &ini, kTestGroup, kTestMethods), c.result) << c.what;
    EXPECT_EQ(set.GetMethod(), c.method) << c.what;
  }
}

TEST(QonGDPGroupText, MethodOutsideTheGroupFallsBackWithTheRangeCode) {
  // EXTRA is in the name list, but its number 9 lies outside the group. The name is found and the
  // number refused, hence -25001 instead of the -25002 for a name not found.
  const QonZIniEnumName wide[] = {{"NONE", 0}, {"DEFAULT", 1}, {"EXTRA", 9}, {nullptr, 0}};
  QonZIniFileIO ini;
  ASSERT_TRUE(ReadText(&ini, "[TMC_METHOD]\r\nMETHOD=EXTRA\r\n"));
  TestSet set;
  EXPECT_EQ(QonGDPReadGroup(set, &ini, kTestGroup, wide), -25001);
  EXPECT_EQ(set.GetMethod(), 1);
}

TEST(QonGDPGroupText, PresetsAreReadEvenWithoutAMethodSection) {
  QonZIniFileIO ini;
  // The prefix TMC_ and a method's name make up the section name, so these three sections fill
  // presets 3, 2 and 0.
  ASSERT_TRUE(ReadText(&ini,
                       "[TMC_SET]\r\nTitle=Studio\r\nA=2.5\r\nB=40\r\n"
                       "[TMC_CAMERA]\r\n"
                       "[TMC_NONE]\r\nA=99\r\n"));
  TestSet set;
  EXPECT_EQ(QonGDPReadGroup(set, &ini, kTestGroup, kTestMethods), -25002);
  const TestItem* s = set.GetAt(3);
  EXPECT_EQ(s->valid, 1);
  EXPECT_EQ(s->a, 2.5);
  EXPECT_EQ(s->b, 40);
  EXPECT_STREQ(s->title.GetString(), "Studio");
  EXPECT_EQ(set.GetAt(2)->valid, 1);  // a section without keys: the fallbacks
  EXPECT_EQ(set.GetAt(2)->a, 1.0);
  EXPECT_EQ(set.GetAt(0)->a, 1.0);  // a value outside its range takes the fallback
  EXPECT_EQ(set.GetAt(1)->valid, 0);  // no section: not valid (the group's default is its own step)
}

TEST(QonGDPGroupText, ReadTitleLeavesTheTitleWhenNothingIsThere) {
  QonZIniFileIO ini;
  ASSERT_TRUE(ReadText(&ini, "[TMC_SET]\r\nA=1\r\n[TMC_NONE]\r\nTitle=\r\n"));
  // A Title key that is present replaces the old title even when its text is empty. A section
  // without the key and a missing section both keep "Old", and the result is 0 in all three cases.
  struct {
    const char* section;
    const char* expect;
  } cases[] = {{"TMC_SET", "Old"}, {"TMC_MISSING", "Old"}, {"TMC_NONE", ""}};
  for (auto c : cases) {
    TestItem it;
    it.title = "Old";
    EXPECT_EQ(QonGDPBase::ReadTitle(&it, &ini, c.section), 0);
    EXPECT_STREQ(it.title.GetString(), c.expect) << c.section;
  }
}

TEST(QonGDPGroupText, EnumNameListsWriteWithoutBlanksAndReadBackInOrder) {
  QonZIniFileIOSection s;
  s.SetName("X");
  const int32_t two[] = {3, 2};
  ASSERT_EQ(WriteEnumNames(&s, "K", two, 2, kTestMethods, -1), 0);
  QonZStringEx2 v;
  s.FindValue("K", &v, nullptr);
  EXPECT_STREQ(v.GetString(), "SET,CAMERA");
  int32_t back[3] = {-1, -1, -1};
  EXPECT_EQ(ReadEnumNames(&s, "K", back, kTestMethods, 3), 2);
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(back[1], 2);

  s.SetValue("L", " SET , camera,NONE,,DEFAULT", -1, true);
  EXPECT_EQ(ReadEnumNames(&s, "L", back, kTestMethods, 3), 0);  // leading blank: no name
  // Blanks after a name and a tab before one are skipped. The names give 3, 2 and 0; DEFAULT
  // behind the empty name is not reached.
  s.SetValue("L", "SET ,\tcamera,NONE,,DEFAULT", -1, true);
  int32_t many[5] = {};
  EXPECT_EQ(ReadEnumNames(&s, "L", many, kTestMethods, 5), 3);  // stops at the empty name
  EXPECT_EQ(many[2], 0);
  EXPECT_EQ(ReadEnumNames(&s, "MISSING", many, kTestMethods, 5), 0);

  // Number 1 has a name, 7 has none. One unknown number fails the whole list, and key M is not
  // created with the part that could be written. An empty list fails too.
  const int32_t unknown[] = {1, 7};
  EXPECT_EQ(WriteEnumNames(&s, "M", unknown, 2, kTestMethods, -1), -1);
  EXPECT_NE(s.FindValue("M", nullptr, nullptr), 0);
  EXPECT_EQ(WriteEnumNames(&s, "M", unknown, 0, kTestMethods, -1), -1);
  // An existing key is replaced in its place.
  const int32_t one[] = {0};
  ASSERT_EQ(WriteEnumNames(&s, "K", one, 1, kTestMethods, -1), 0);
  // Key L was added after K, so K at index 0 shows that it was not removed and appended again.
  EXPECT_STREQ(s.GetItemAt(0)->key.GetString(), "K");
}

TEST(QonGDPGroupText, WrittenGroupReadsBackAndParsesInPython) {
  TestSet set;
  set.SetMethod(3);
  TestItem it;
  it.SetValues(0.1, 12);
  it.valid = 1;
  it.title = "never written";
  set.SetAt(3, &it);
  set.SetAt(0, &it);
  QonZIniFileIO ini;
  ASSERT_EQ(QonGDPWriteGroup(set, &ini, kTestGroup, kTestMethods), 0);
  std::string text = WriteText(&ini);
  // TMC_DEFAULT appears with A=1 and B=0 although the test did not set preset 1. Preset 2 is not
  // valid and gets no section.
  EXPECT_EQ(text,
            "[TMC_METHOD]\r\nMETHOD=SET\r\n"
            "[TMC_NONE]\r\nA=0.1\r\nB=12\r\n"
            "[TMC_DEFAULT]\r\nA=1\r\nB=0\r\n"
            "[TMC_SET]\r\nA=0.1\r\nB=12\r\n");

  TestSet back;
  EXPECT_EQ(QonGDPReadGroup(back, &ini, kTestGroup, kTestMethods), 0);
  EXPECT_EQ(back.GetMethod(), 3);
  EXPECT_EQ(back.GetAt(0)->a, 0.1);
  EXPECT_EQ(back.GetAt(2)->valid, 0);

  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  std::string ini_path = tmp.File("group.ini");
  // Binary mode keeps the bytes as they are; text mode on Windows would turn each LF into CR LF
  // and fail the script's line check.
  if (FILE* f = fopen(ini_path.c_str(), "wb")) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  bool ok = false;
  // Setting optionxform to str stops configparser from lower-casing the keys, and the [:-1] drops
  // the empty piece behind the last LF.
  std::string out = qon_test::RunPython(tmp,
                                        "import configparser\n"
                                        "raw = open('" + ini_path + "', 'rb').read()\n"
                                        "lines = raw.split(b'\\n')[:-1]\n"
                                        "assert all(l.endswith(b'\\r') for l in lines), 'CR LF'\n"
                                        "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
                                        "c.optionxform = str\n"
                                        "c.read_string(raw.decode())\n"
                                        "for s in c.sections():\n"
                                        "    print(s + ':' + ','.join(k + '=' + v for k, v in c[s].items()))\n",
                                        &ok);
  // The skip needs a failed run and empty output together; a failed run that printed something
  // still goes on to the comparison.
  if (!ok && out.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  EXPECT_EQ(out,
            "TMC_METHOD:METHOD=SET\n"
            "TMC_NONE:A=0.1,B=12\n"
            "TMC_DEFAULT:A=1,B=0\n"
            "TMC_SET:A=0.1,B=12\n");
}
