// The ".mvd" text of a develop-parameter set: the golden files, their
// independent readings (Python's "%.15g" and configparser), compressed
// streams, the reading rules and the mended faults (includes, sizes, paths
// from other systems, failed saves).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStringReplace.h"
#include "QonG/tests/QonGDevelopParamSets.h"
#include "QonG/tests/QonGIniText.h"
#include "QonG/tests/QonGToolSupport.h"
#include "platform/tests/FileSizeLimit.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The seed folder of the parameter-file fuzz target.
std::string DevelopParamSeed(const char* name) {
  return std::string(QON_PARAMS_SEED_DIR) + "/DevelopParamRead/" + name;
}

using qon_test::BytesOf;
using qon_test::DefaultRawSet;
using qon_test::EditedSet;
using qon_test::ParamFileEnvironment;
using qon_test::ReadFileText;
using qon_test::TempFolder;

// ParamFileEnvironment hands this name to the writer, which puts it out as Ver= under [SOFTWARE].
// The same words stand literally in ReadingRules and in the bytes edited.mvd is compared with, so
// a change here must reach both.
constexpr const char* kSoftware = "MORVELIN Vantor 1.0 (1.0.3)";

QonYPathSpecA PathOf(const std::string& text) {
  QonYPathSpecA p;
  // A path that is refused is recorded as a failure but does not stop the test, which goes on with
  // p as SetPath left it.
  EXPECT_EQ(p.SetPath(text.c_str()), 0);
  return p;
}

// Binary mode leaves CRLF and compressed bytes as they are. The stream is a temporary, so the file
// is closed when the statement ends and can be read straight after.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int16_t ReadText(QonGDevelopParam* p, const std::string& text) {
  // The storage is built on the bytes of text, which must stay alive until ReadStorage returns.
  QonZStorageMemBrowse in(text.data(), static_cast<int32_t>(text.size()));
  return p->ReadStorage(&in);
}

// A text with lines replaced: each pair is (line start, new line; "" drops).
std::string Edit(std::string text, std::initializer_list<std::pair<const char*, const char*>> edits) {
  // The edits run in order, each on the result of the one before.
  for (const auto& [start, line] : edits) {
    // The CRLF in front ties the match to a line start, so "RAW=" cannot hit the middle of a key.
    // It also means that the first line of the text cannot be edited and that the first matching
    // line wins.
    size_t at = text.find(std::string("\r\n") + start);
    EXPECT_NE(at, std::string::npos) << start;
    if (at == std::string::npos) continue;
    size_t end = text.find("\r\n", at + 2);
    // The range covers the line and its own CRLF, so an empty replacement leaves no blank line. In
    // "\r\nRAW=TRUE\r\n" at is 0 and end is 10, so 10 characters from position 2 go. The line must
    // therefore end in CRLF.
    text.replace(at + 2, end + 2 - (at + 2), *line ? std::string(line) + "\r\n" : std::string());
  }
  return text;
}

struct Golden {
  const char* name;
  int32_t engine;
  const char* software;
  // A function rather than a ready set, so that the set is built after the test has put its
  // environment in place.
  QonGDevelopParam (*make)();
};
// Engine and software belong to the expected bytes: a null software name leaves out the [SOFTWARE]
// section, so these pairs cannot be swapped without writing the seed files anew.
const Golden kGoldens[] = {
    {"default.mvd", 10, nullptr, DefaultRawSet},
    {"edited.mvd", 15, kSoftware, EditedSet},
};

}  // namespace

// Goes round in both directions: a set made in code must give the golden bytes, and the golden
// bytes must give back that set and then the same bytes again.
TEST(QonGDevelopParamFile, GoldenFilesAreWrittenByteForByteAndReadBackUnchanged) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.name);
    // Must exist before the set is made and until the last BytesOf, because the written text
    // depends on the engine and software it sets.
    ParamFileEnvironment env(g.engine, g.software);
    const std::string golden = ReadFileText(DevelopParamSeed(g.name));
    // With an empty golden text the comparisons below would say nothing about the format, so the
    // test ends here.
    ASSERT_FALSE(golden.empty());
    const QonGDevelopParam made = g.make();
    std::string out = tmp.File(g.name);
    ASSERT_EQ(made.WriteFile(PathOf(out), false), 0);
    EXPECT_EQ(ReadFileText(out), golden);

    // Through the expander and through a storage alike.
    QonGDevelopParam viaFile, viaStorage;
    ASSERT_EQ(viaFile.ReadFile(PathOf(DevelopParamSeed(g.name))), 0);
    ASSERT_EQ(ReadText(&viaStorage, golden), 0);
    EXPECT_EQ(viaFile.Compare(made), 0u);
    EXPECT_EQ(viaStorage.Compare(made), 0u);
    // Compare looks at values; writing the read set again also checks order, spelling and number
    // format.
    EXPECT_EQ(BytesOf(viaFile, false), golden);
    EXPECT_EQ(BytesOf(viaStorage, false), golden);
  }
}

TEST(QonGDevelopParamFile, GoldenFilesReadTheSameInPython) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.name);
    const std::string path = DevelopParamSeed(g.name);
    // Every number a float() takes must be Python's "%.15g" of itself, and
    // configparser must list the same sections and keys in the same order.
    const std::string script =
        "import configparser\n"
        "text = open('" + path + "', encoding='utf-8', newline='').read()\n"
        "for line in text.split('\\r\\n'):\n"
        "    if '=' not in line: continue\n"
        "    for tok in line.split('=', 1)[1].split(','):\n"
        "        try: v = float(tok)\n"
        "        except ValueError: continue\n"
        "        if '%.15g' % v != tok: print('BAD', line)\n"
        "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read_string(text)\n"
        "for s in c.sections():\n"
        "    print('[' + s + ']')\n"
        "    for k in c[s]: print(k + '=' + c[s][k])\n";
    // In the script, newline='' keeps the CRLF that split looks for, optionxform = str keeps the
    // case of keys, which configparser would lower, and interpolation=None leaves percent signs
    // alone. A token such as "0.50" would be reported, since "%.15g" gives "0.5", while a word
    // fails float() and is passed over.
    bool ok = false;
    std::string out = qon_test::RunPython(tmp, script, &ok);
    // Without a successful Python run there is no second reading to compare with, so the test
    // cannot go on.
    if (!ok) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    EXPECT_EQ(out.find("BAD"), std::string::npos) << out;

    QonZIniFileIO ini;
    ASSERT_TRUE(qon_test::IniFromText(&ini, ReadFileText(path)));
    // Builds the listing in the very form the script prints, "[section]" and then "key=value"
    // lines, so that one string comparison covers names, values and order.
    std::string ours;
    for (int32_t i = 0; i < ini.GetSectionCount(); ++i) {
      QonZIniFileIOSection* s = ini.GetSectionAt(i);
      ours += std::string("[") + s->GetName().GetString() + "]\n";
      for (int32_t k = 0; k < s->GetItemCount(); ++k) {
        const auto* item = s->GetItemAt(k);
        ours += std::string(item->key.GetString()) + "=" + item->value.GetString() + "\n";
      }
    }
    EXPECT_EQ(out, ours);
  }
}

TEST(QonGDevelopParamFile, CompressedStreamsCarryTheEngineVersionAndReadBack) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  const struct {
    int32_t engine;
    int32_t version;
  } cases[] = {{10, 0}, {15, 1}};
  // Engine 10 must give stream version 0 and engine 15 version 1; the set that is written is the
  // same in both passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    ParamFileEnvironment env(c.engine, kSoftware);
    const QonGDevelopParam edited = EditedSet();
    const std::string bytes = BytesOf(edited, true);
    ASSERT_FALSE(bytes.empty());
    const std::string file = tmp.File("stream.mvc");
    WriteText(file, bytes);
    const std::string script =
        "import struct\n"
        "b = open('" + file + "', 'rb').read()\n"
        "size, one, kind, version, hsize = struct.unpack_from('<5i', b, 76)\n"
        "print(b[:4] == b'QON ', kind, version, hsize, b[96])\n";
    // The header check needs Python, but the reading below does not, so a failed run drops this
    // check and not the test. The five little-endian integers start at byte 76 and take 20 bytes,
    // which is the header size expected, so b[96] is the first byte after them.
    bool ok = false;
    std::string out = qon_test::RunPython(tmp, script, &ok);
    if (ok) {
      EXPECT_EQ(out, "True 300 " + std::to_string(c.version) + " 20 1\n");
    }

    QonGDevelopParam back;
    ASSERT_EQ(ReadText(&back, bytes), 0);
    EXPECT_EQ(back.Compare(edited), 0u);
    QonGDevelopParam viaFile;
    ASSERT_EQ(viaFile.ReadFile(PathOf(file)), 0);
    EXPECT_EQ(viaFile.Compare(edited), 0u);

    // Without PARAM_ID a decoded version-1 stream stands for VER15; plain
    // text for VER10.
    QonGDevelopParam fresh = DefaultRawSet(), compressed, plain;
    // With -1 the writer leaves PARAM_ID out, and the reader has to take the version from the kind
    // of stream.
    fresh.paramVersion = -1;
    ASSERT_EQ(ReadText(&compressed, BytesOf(fresh, true)), 0);
    ASSERT_EQ(ReadText(&plain, BytesOf(fresh, false)), 0);
    EXPECT_EQ(compressed.paramVersion, c.version);
    EXPECT_EQ(plain.paramVersion, 0);
  }
}

// Each block reads an altered copy of edited.mvd into a set of its own, so the rules do not
// influence one another.
TEST(QonGDevelopParamFile, ReadingRules) {
  ParamFileEnvironment env(10, nullptr);
  const std::string golden = ReadFileText(DevelopParamSeed("edited.mvd"));
  ASSERT_FALSE(golden.empty());

  // A mandatory COMMON key missing or unreadable fails and changes nothing.
  const std::pair<const char*, const char*> broken[] = {
      {"USER_MARK=", ""},         {"USER_MARK=", "USER_MARK=xyz"},
      {"USER_ORIENTATION=", ""},  {"USER_ORIENTATION=", "USER_ORIENTATION=SIDEWAYS"},
      {"RAW=", ""},               {"RAW=", "RAW=MAYBE"},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(std::string(b.first) + " -> " + b.second);
    QonGDevelopParam p = DefaultRawSet();
    // Edit gets a single pair: an empty second text removes the key, the others keep it with a
    // value that cannot be read. Both must end in the same error.
    EXPECT_EQ(ReadText(&p, Edit(golden, {b})), QON_DP_ERR_MANDATORY);
    EXPECT_EQ(p.Compare(DefaultRawSet()), 0u);
  }
  {
    QonGDevelopParam p;
    std::string text = golden;
    // Eight characters are the length of "[COMMON]", with which the text begins. The renamed
    // section makes all mandatory keys missing at once.
    text.replace(0, 8, "[COMMONS]");
    EXPECT_EQ(ReadText(&p, text), QON_DP_ERR_MANDATORY);
  }
  // RAW=FALSE reads COMMON only; a non-raw set writes COMMON and SOFTWARE.
  {
    // Starts from the edited set instead of an empty one, so that groups which are not read can be
    // seen to keep their former values.
    QonGDevelopParam p = EditedSet();
    ASSERT_EQ(ReadText(&p, Edit(golden, {{"RAW=", "RAW=FALSE"}, {"USER_MARK=", "USER_MARK=ff"}})), 0);
    EXPECT_FALSE(p.isRaw);
    // USER_MARK is hexadecimal without a prefix: "ff" reads as 255 and is written as "ff" again.
    EXPECT_EQ(p.userMark, 0xffu);
    QonGDevelopParam edited = EditedSet();
    edited.isRaw = 0;
    edited.userMark = 0xff;
    EXPECT_EQ(p.Compare(edited), 0u);
    EXPECT_EQ(p.tmc.method, 3);  // kept from before
    // Sets a software name for the write below, which is why the expected text ends in [SOFTWARE].
    // PARAM_ID stays VER15 although the engine is 10, because it comes from the set.
    ParamFileEnvironment withVersion(10, kSoftware);
    EXPECT_EQ(BytesOf(p, false),
              "[COMMON]\r\nRAW=FALSE\r\nUSER_ORIENTATION=TOPRIGHT_TO_BOTTOMRIGHT\r\nUSER_MARK=ff\r\n"
              "PARAM_ID=VER15\r\nSensorWidth=23.6\r\nSensorHeight=15.8\r\nAnalogR=1\r\nAnalogG=1.25\r\n"
              "AnalogB=0\r\n[SOFTWARE]\r\nVer=MORVELIN Vantor 1.0 (1.0.3)\r\n");
  }
  // PARAM_ID names ignore case; a name outside the table leaves -1, which
  // plain text then turns into VER10.
  const struct {
    const char* line;
    int32_t version;
  } ids[] = {{"PARAM_ID=ver15", 1}, {"PARAM_ID=VER10", 0}, {"PARAM_ID=VER20", 0}};
  for (const auto& c : ids) {
    QonGDevelopParam p;
    ASSERT_EQ(ReadText(&p, Edit(golden, {{"PARAM_ID=", c.line}})), 0) << c.line;
    EXPECT_EQ(p.paramVersion, c.version) << c.line;
  }
  {
    QonGDevelopParam p;
    ASSERT_EQ(ReadText(&p, Edit(golden, {{"PARAM_ID=", "PARAM_ID=VER20"}})), 0);
    QonZIniFileIO ini;
    ASSERT_TRUE(qon_test::IniFromText(&ini, Edit(golden, {{"PARAM_ID=", "PARAM_ID=VER20"}})));
    QonGDevelopParam q;
    // ReadIni gets parsed sections and knows nothing of the stream they came from, so the unknown
    // name stays -1 here. The step to VER10 belongs to the reading of a storage, as p shows in the
    // loop above.
    ASSERT_EQ(q.ReadIni(&ini), 0);
    EXPECT_EQ(q.paramVersion, -1);
  }
  // A white-balance method that names nothing leaves the group's default.
  {
    QonGDevelopParam p;
    std::string text = golden;
    // Searched together with its section, because Edit would change the first METHOD= line in the
    // text, whichever section it is in. The 23 characters replaced below are 11 for the section
    // name, 2 for CRLF and 10 for "METHOD=SET".
    size_t at = text.find("[WB_METHOD]\r\nMETHOD=SET");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 23, "[WB_METHOD]\r\nMETHOD=NO_SUCH");
    ASSERT_EQ(ReadText(&p, text), 0);
    EXPECT_EQ(p.wb.method, QonGDPSetWB::kNone);
    // Exactly the white-balance bit: the unknown name must neither fail the read nor disturb
    // another group.
    EXPECT_EQ(p.Compare(EditedSet()), QonGDevelopParamGroupBits[QON_DP_WB]);
  }
  // Sensor size and analog gains come as a pair and a triple.
  {
    QonGDevelopParam p;
    // One key of each group is removed while its partners stay in the text. The partners must then
    // read as -1, the mark for undefined, rather than leave half a size or two gains of three.
    ASSERT_EQ(ReadText(&p, Edit(golden, {{"SensorHeight=", ""}, {"AnalogG=", ""}})), 0);
    EXPECT_EQ(p.sensorWidth, -1.0);
    EXPECT_EQ(p.sensorHeight, -1.0);
    EXPECT_EQ(p.analogR, -1.0);
    EXPECT_EQ(p.analogB, -1.0);
  }
}

TEST(QonGDevelopParamFile, WritingRules) {
  ParamFileEnvironment env(10, nullptr);
  // Searches the plain text, so a pattern that spans CRLF also proves that its lines follow one
  // another in that order.
  auto has = [](const QonGDevelopParam& p, const char* text) {
    return BytesOf(p, false).find(text) != std::string::npos;
  };
  QonGDevelopParam p = DefaultRawSet();
  // The first and third values are equal, so the rectangle has no extent in that direction and
  // counts as empty.
  const int32_t flat[4] = {10, 20, 10, 200};
  p.SetOutputRect(flat);
  EXPECT_FALSE(has(p, "[OUTPUTRECT]"));
  // The mode alone is reason enough to write the section, still without the rectangle's own key.
  p.SetFullSizeMode(true);
  EXPECT_TRUE(has(p, "[OUTPUTRECT]\r\nFULLSIZEMODE=TRUE\r\n"));
  EXPECT_FALSE(has(p, "OUTPUTRECT=")) << "an empty rectangle is not written";

  // Zero is a real value for a gain and is written, but not for a sensor side: width 0 keeps the
  // valid height 15 from being written too. Searching for "Sensor" covers both keys.
  p.analogR = 0.0;
  p.analogG = p.analogB = 0.5;
  p.sensorWidth = 0.0;
  p.sensorHeight = 15.0;
  EXPECT_TRUE(has(p, "AnalogR=0\r\nAnalogG=0.5\r\nAnalogB=0.5\r\n"));
  EXPECT_FALSE(has(p, "Sensor"));
  EXPECT_FALSE(has(p, "[PATHSPEC]"));
  EXPECT_FALSE(has(p, "[SOFTWARE]"));
  // "%.15g" as glibc writes it, and the older "1e-005" still reads.
  p.appendix.SetExposureTime(1e-05);
  EXPECT_TRUE(has(p, "EXPOSURE_TIME=1e-05\r\n"));
  QonGDevelopParam q;
  ASSERT_EQ(ReadText(&q, Edit(BytesOf(p, false), {{"EXPOSURE_TIME=", "EXPOSURE_TIME=1e-005"}})), 0);
  // Exact equality is meant: the two- and three-digit exponents must give the same double.
  EXPECT_EQ(q.appendix.exposureTime, 1e-05);
  // Lines ending in LF alone read the same.
  std::string lf = ReadFileText(DevelopParamSeed("edited.mvd"));
  // Erases the CR of each pair and leaves the LF, until no CRLF is found.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  QonGDevelopParam r;
  ASSERT_EQ(ReadText(&r, lf), 0);
  EXPECT_EQ(r.Compare(EditedSet()), 0u);
}

TEST(QonGDevelopParamFile, PathsFromOtherSystemsAreDroppedAndTheRestReads) {
  ParamFileEnvironment env(10, nullptr);
  const std::string golden = ReadFileText(DevelopParamSeed("edited.mvd"));
  // A drive letter, a network share, a relative path, a bare name and an empty text have in common
  // that they do not begin with a slash.
  for (const char* foreign : {"C:\\Photos\\IMG_0001.CRW", "\\\\server\\share\\IMG_0001.CRW", "photos/IMG_0001.CRW",
                              "IMG_0001.CRW", ""}) {
    SCOPED_TRACE(foreign);
    QonGDevelopParam p;
    std::string line = std::string("SrcPathSpecA=") + foreign;
    ASSERT_EQ(ReadText(&p, Edit(golden, {{"SrcPathSpecA=", line.c_str()}})), 0);
    EXPECT_FALSE(p.GetSrcPathSpec().IsValid());
    // The source path must be the sole difference, which shows that reading went on past the
    // dropped line.
    EXPECT_EQ(p.Compare(EditedSet()), QON_DP_DIFF_SRC_PATH) << "every group kept";
  }
  // An absolute text that cannot be a path still fails the read.
  QonGDevelopParam p;
  // The leading slash makes the text absolute, so the rule for foreign paths does not apply and
  // its length has to be refused as an error.
  std::string line = "DstPathSpecA=/" + std::string(600, 'a');
  EXPECT_EQ(ReadText(&p, Edit(golden, {{"DstPathSpecA=", line.c_str()}})), QON_DP_ERR_MANDATORY);
}

TEST(QonGDevelopParamFile, IncludesAreRefusedUnlessAnInstallationDefinitionIsRead) {
  ParamFileEnvironment env(10, nullptr);
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  const std::string golden = ReadFileText(DevelopParamSeed("edited.mvd"));
  // Cuts the golden text in two at [APPENDIX]. The head goes to a file of its own and an include
  // line takes its place, so expanding the include gives the golden text again.
  size_t common = golden.find("[APPENDIX]");
  WriteText(tmp.File("head.mvd"), golden.substr(0, common));
  const std::string framed = "#include=head.mvd\r\n" + golden.substr(common);
  WriteText(tmp.File("IMG_0001.mvd"), framed);

  QonGDevelopParam p = DefaultRawSet();
  // Without the second argument the file counts as a frame's own. The refusal must leave both the
  // set and the file on disk as they were.
  EXPECT_EQ(p.ReadFile(PathOf(tmp.File("IMG_0001.mvd"))), QON_MACRO_ERR_INCLUDE_REFUSED);
  EXPECT_EQ(p.Compare(DefaultRawSet()), 0u);
  EXPECT_EQ(ReadFileText(tmp.File("IMG_0001.mvd")), framed);

  // The second argument marks an installation definition; the same file now expands and equals the
  // edited set.
  ASSERT_EQ(p.ReadFile(PathOf(tmp.File("IMG_0001.mvd")), true), 0);
  EXPECT_EQ(p.Compare(EditedSet()), 0u);

  // Definitions choose their variant by language and engine.
  const std::string variant =
      "[COMMON]\r\nRAW=TRUE\r\nUSER_ORIENTATION=TOPLEFT_TO_TOPRIGHT\r\n#ifdef=ENGLISH\r\nUSER_MARK=e\r\n#else\r\n"
      "USER_MARK=a\r\n#endif\r\n#ifdef=VER20\r\nPARAM_ID=VER15\r\n#endif\r\n";
  WriteText(tmp.File("variant.mvd"), variant);
  // The language outlives this test, so it is kept here and put back after the loop.
  const int32_t language = GetLanguage();
  for (int32_t lang : {0, 1}) {
    SetLanguage(lang);
    QonGDevelopParam v;
    ASSERT_EQ(v.ReadFile(PathOf(tmp.File("variant.mvd")), true), 0);
    // Language 1 defines ENGLISH and takes the first branch, mark e; language 0 takes the #else
    // branch, mark a.
    EXPECT_EQ(v.userMark, lang ? 0xeu : 0xau);
    // Engine 10 does not define VER20, so the PARAM_ID line drops out and plain text gives 0. Had
    // the line been kept, VER15 would have given 1.
    EXPECT_EQ(v.paramVersion, 0);
  }
  SetLanguage(language);
}

TEST(QonGDevelopParamFile, FilesAndBlocksAboveTheBoundAreRefused) {
  ParamFileEnvironment env(10, nullptr);
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  std::string big = ReadFileText(DevelopParamSeed("edited.mvd"));
  // The padding gets a section of its own behind valid content. Its lines are 1006 bytes long, so
  // the loop stops just above the bound and size alone can be the reason for refusal.
  big += "[PADDING]\r\n";
  while (big.size() <= size_t(QonGDevelopParam::kMaxTextBytes)) big += "Pad=" + std::string(1000, 'x') + "\r\n";
  WriteText(tmp.File("big.mvd"), big);
  QonGDevelopParam p = DefaultRawSet();
  EXPECT_EQ(p.ReadFile(PathOf(tmp.File("big.mvd"))), QON_DP_ERR_TOO_LARGE);
  EXPECT_EQ(ReadText(&p, big), QON_DP_ERR_TOO_LARGE);
  // The device delivers bytes without end and has no size to check beforehand, hence the general
  // error and not the one for size.
  EXPECT_EQ(p.ReadFile(PathOf("/dev/zero")), -1) << "no bound can be known";
  EXPECT_EQ(p.Compare(DefaultRawSet()), 0u);
  // A block that only expands beyond the bound is refused after decoding.
  QonZStorageMemBrowse src(big.data(), static_cast<int32_t>(big.size()));
  QonZStorageMemoryWrite coded;
  QonZHuffman coder;
  ASSERT_EQ(coder.Encode(&src, &coded, 1, 0x7FFF, 300, 0), 0);
  // The repeated padding shrinks well. This makes sure that the coded stream itself passes the
  // bound and that the refusal below comes from the decoded size.
  ASSERT_LT(coded.GetSize(), QonGDevelopParam::kMaxTextBytes);
  // Encoding leaves the position behind the last byte written, so reading has to start from the
  // beginning again.
  coded.Seek(0, QON_SEEK_BEGIN);
  EXPECT_EQ(p.ReadStorage(&coded), QON_DP_ERR_TOO_LARGE);
}

namespace {
using qon_test::FileSizeLimit;
}  // namespace

TEST(QonGDevelopParamFile, AFailedSaveKeepsTheOldBytesAndLinksStay) {
  ParamFileEnvironment env(10, kSoftware);
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  std::filesystem::create_directory(tmp.File("real"));
  const std::string target = tmp.File("real/IMG_0001.mvd"), link = tmp.File("IMG_0001.mvd");
  WriteText(target, "old bytes");
  // The link target is relative to the folder of the link, not to the current directory.
  ASSERT_EQ(symlink("real/IMG_0001.mvd", link.c_str()), 0);
  const QonGDevelopParam edited = EditedSet();
  {
    // The edited set needs more than 1000 bytes, so the write breaks off part way. The limit ends
    // with this block, because the later save must succeed.
    FileSizeLimit limit(1000);
    EXPECT_NE(edited.WriteFile(PathOf(link), false), 0);
  }
  EXPECT_EQ(ReadFileText(target), "old bytes");
  // Counts the regular files beside the target: one means that the failed save left no partial
  // file behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(tmp.File("real"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  ASSERT_EQ(edited.WriteFile(PathOf(link), true), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  QonGDevelopParam back;
  // Reads the target and not the link, which proves that the new bytes went into the real file
  // while the link stayed a link.
  ASSERT_EQ(back.ReadFile(PathOf(target)), 0);
  EXPECT_EQ(back.Compare(edited), 0u);
}
