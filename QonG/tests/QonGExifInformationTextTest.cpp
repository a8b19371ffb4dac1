// The information text of every Exif item: JPEG and TIFF files made by
// ImageMagick and tagged by exiftool, each key's text checked against
// `exiftool -n -j` of the same file in both languages, and the worked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYshShellItemIDList.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "QonG/QonGLibrarySwitches.h"
#include "QonG/QonGTiffExifData.h"

namespace {

// The language is process-wide state read through GetLanguage and SetLanguage, so the fixture
// saves it before a test and puts it back afterwards. A test makes its input with Make, MakeMany
// or Tag, opens it in a QonGFileData, attaches that to a QonGTiffExifData, and compares Text with
// either exiftool's answer or a fixed string.
class QonGExifInformationText : public qontest::FileDataTest {
protected:
  void SetUp() override {
    qontest::FileDataTest::SetUp();
    language_ = GetLanguage();
    // Tests start in language 1, because the fixed strings in the worked cases are texts of that
    // language. A test that switches language has to set it back itself before it relies on such
    // strings again.
    SetLanguage(1);
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal assertion has ended the test body, so a test that
    // stops while language 0 is set does not pass it on to the next one.
    SetLanguage(language_);
    qontest::FileDataTest::TearDown();
  }
  // The file type follows from the extension in the name, which ImageMagick uses to pick the
  // format. A failed ASSERT leaves just this helper: the test is marked as failed, but its body
  // carries on after the call.
  void Make(const std::string& name, const std::vector<std::string>& tags, const std::string& size = "24x16") {
    ASSERT_TRUE(qontest::RunTool({"convert", "-size", size, "xc:red", Path(name)}));
    Tag(name, tags);
  }
  // Copies of one plain JPEG, each tagged with its own arguments by one
  // exiftool run.
  void MakeMany(const std::vector<std::pair<std::string, std::vector<std::string>>>& files) {
    ASSERT_TRUE(qontest::RunTool({"convert", "-size", "24x16", "xc:red", Path("plain.jpg")}));
    std::vector<std::string> args = {"exiftool"};
    bool first = true;
    // One process serves the whole batch, with -execute between the commands. If the second of
    // three files has no tags, the arguments become "exiftool -q ... w0.jpg -execute -q ...
    // w2.jpg": the untagged file is still copied but adds no command. The flag first, rather than
    // the loop index, decides on the separator, so an untagged file at the front leaves no stray
    // -execute.
    for (const auto& [name, tags] : files) {
      std::filesystem::copy_file(Path("plain.jpg"), Path(name));
      if (tags.empty()) continue;
      if (!first) args.push_back("-execute");
      first = false;
      // These options are repeated for each command because they apply up to the next -execute.
      // With -n, values are taken as raw numbers, so "-Flash=2" style arguments need no
      // descriptive names, and -overwrite_original leaves no backup copy in the folder.
      args.insert(args.end(), {"-q", "-overwrite_original", "-n"});
      args.insert(args.end(), tags.begin(), tags.end());
      args.push_back(Path(name));
    }
    // With no tagged file there is no command to run, and exiftool is not started.
    if (!first) {
      ASSERT_TRUE(qontest::RunTool(args));
    }
  }
  // exiftool -n -T of the tags: one value each, "-" where absent.
  std::vector<std::string> ExiftoolValues(const std::string& name, const std::vector<std::string>& tags) {
    std::vector<std::string> args = {"exiftool", "-n", "-T"};
    for (const std::string& t : tags) args.push_back("-" + t);
    args.push_back(Path(name));
    // The output is one line with tabs between the values, in the order of the tags asked for.
    // Callers match values to tags by position.
    std::string line = Tool(args);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::vector<std::string> values;
    // Splitting by hand keeps empty fields, so "a", tab, tab, "b" gives three values. The part
    // after the last tab is pushed outside the loop, and an empty line therefore yields one empty
    // value instead of none.
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      values.push_back(line.substr(start, tab - start));
    values.push_back(line.substr(start));
    return values;
  }
  void Tag(const std::string& name, const std::vector<std::string>& tags) {
    // Without assignments there is nothing to write, so the file stays exactly as convert made it.
    if (tags.empty()) return;
    std::vector<std::string> args = {"exiftool", "-q", "-overwrite_original", "-n"};
    args.insert(args.end(), tags.begin(), tags.end());
    args.push_back(Path(name));
    ASSERT_TRUE(qontest::RunTool(args));
  }
  // exiftool -n -b of one tag (long lists in full), without the line end.
  std::string Exiftool(const std::string& name, const std::string& tag) {
    std::string s = Tool({"exiftool", "-n", "-b", "-" + tag, Path(name)});
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  static std::string Label(int32_t n) {
    QonZStringEx2 s;
    // The label is looked up in the language set at the time of the call, so an expected label
    // must be fetched after SetLanguage and under the same language as the text it is compared
    // with.
    GetInfoLabelText(&s, n, GetLanguage());
    return s.GetString();
  }
  // The text of one key, or "(none)" when it has no value.
  static std::string Text(::QonGTiffExifData& data, const char* key) {
    // A result of 0 means the key has a value, which may still be empty: MeteringMode 7 is
    // expected to give "", while ISO 0 gives "(none)". The marker keeps these two outcomes apart.
    QonZStringEx2 s;
    return data.GetInformationText(key, &s) == 0 ? std::string(s.GetString()) : std::string("(none)");
  }
  int32_t language_ = 0;
};

// "n/d" as a number; NaN when the text is not of that form.
double Ratio(const std::string& text) {
  long long n = 0, d = 0;
  char tail = 0;
  // The extra %c catches anything after the denominator. "3/2" fills two fields and passes, "3/2x"
  // fills three, and "3" fills one, so both of the latter give NaN. A zero denominator is refused
  // before the division.
  if (std::sscanf(text.c_str(), "%lld/%lld%c", &n, &d, &tail) != 2 || d == 0) return NAN;
  return double(n) / double(d);
}

// Words with a slash go through Ratio and the others through stod, so "1/250 24" becomes 0.004 and
// 24. A malformed ratio becomes NaN, which fails any later EXPECT_NEAR, and a word that is no
// number makes stod throw, which gtest reports as a failure.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  std::string word;
  while (in >> word) v.push_back(word.find('/') != std::string::npos ? Ratio(word) : std::stod(word, nullptr));
  return v;
}

// The kind selects the comparison in EveryKeyFollowsExiftool. kNumbers and kRatios share one
// numeric check, and kHexList joins it after conversion to decimal. kLabel compares with a
// numbered label, kLabelOfValue first formats the stored value into that label, kIso puts "ISO "
// in front, and kFixed expects one literal in both languages.
enum class Kind { kText, kNumbers, kRatios, kHexList, kLabel, kLabelOfValue, kIso, kFixed };

struct Row {
  const char* key;   // our key
  const char* tag;   // exiftool's name
  Kind kind;
  // For kLabelOfValue this is the label used as a format string for the value. The other kinds do
  // not read it and carry 0.
  int32_t label;     // kLabel: the label number the value gives
};

// Every key the fixtures carry, with the exiftool name of its tag.
const Row kJpegRows[] = {
    {"Make", "Make", Kind::kText, 0},
    {"Model", "Model", Kind::kText, 0},
    {"DateTime", "ModifyDate", Kind::kText, 0},
    {"Orientation", "Orientation", Kind::kLabelOfValue, 135},
    {"XResolution", "XResolution", Kind::kRatios, 0},
    {"ResolutionUnit", "ResolutionUnit", Kind::kLabel, 145},
    {"YCbCrPositioning", "YCbCrPositioning", Kind::kLabel, 144},
    {"ExifVersion", "ExifVersion", Kind::kText, 0},
    {"ColorSpace", "ColorSpace", Kind::kLabel, 147},
    {"ComponentsConfiguration", "ComponentsConfiguration", Kind::kLabel, 129},
    {"PixelXDimension", "ExifImageWidth", Kind::kNumbers, 0},
    {"PixelYDimension", "ExifImageHeight", Kind::kNumbers, 0},
    {"RelatedSoundFile", "RelatedSoundFile", Kind::kText, 0},
    {"DateTimeOriginal", "DateTimeOriginal", Kind::kText, 0},
    {"DateTimeDigitized", "CreateDate", Kind::kText, 0},
    {"SubSecTime", "SubSecTime", Kind::kText, 0},
    {"SubSecTimeOriginal", "SubSecTimeOriginal", Kind::kText, 0},
    {"SubSecTimeDigitized", "SubSecTimeDigitized", Kind::kText, 0},
    {"ExposureTime", "ExposureTime", Kind::kRatios, 0},
    {"ExposureProgram", "ExposureProgram", Kind::kLabel, 237},
    {"SpectralSensitivity", "SpectralSensitivity", Kind::kText, 0},
    {"ISOSpeedRatings", "ISO", Kind::kIso, 0},
    {"MeteringMode", "MeteringMode", Kind::kLabel, 155},
    {"LightSource", "LightSource", Kind::kLabel, 158},
    {"Flash", "Flash", Kind::kLabel, 188},
    {"SubjectArea", "SubjectArea", Kind::kNumbers, 0},
    {"FocalPlaneXResolution", "FocalPlaneXResolution", Kind::kRatios, 0},
    {"FocalPlaneYResolution", "FocalPlaneYResolution", Kind::kRatios, 0},
    {"FocalPlaneResolutionUnit", "FocalPlaneResolutionUnit", Kind::kLabel, 146},
    {"ExposureIndex", "ExposureIndex", Kind::kRatios, 0},
    {"SensingMethod", "SensingMethod", Kind::kLabel, 202},
    {"FileSource", "FileSource", Kind::kFixed, 0},
    {"SceneType", "SceneType", Kind::kLabel, 208},
    {"CustomRendered", "CustomRendered", Kind::kLabel, 210},
    {"ExposureMode", "ExposureMode", Kind::kLabel, 212},
    {"WhiteBalance", "WhiteBalance", Kind::kLabel, 215},
    {"DigitalZoomRatio", "DigitalZoomRatio", Kind::kRatios, 0},
    {"SceneCaptureType", "SceneCaptureType", Kind::kLabel, 219},
    {"GainControl", "GainControl", Kind::kLabel, 222},
    {"Contrast", "Contrast", Kind::kLabel, 226},
    {"Saturation", "Saturation", Kind::kLabel, 229},
    {"Sharpness", "Sharpness", Kind::kLabel, 231},
    {"SubjectDistanceRange", "SubjectDistanceRange", Kind::kLabel, 233},
    {"ImageUniqueID", "ImageUniqueID", Kind::kText, 0},
};

// The first column is passed to GetInformationText as spelled, including the small i in
// Photometricinterpretation, and the second is the name exiftool answers to, which can differ:
// ImageLength here is ImageHeight there. Rows such as Compression and StripOffsets have no
// argument in the test, since convert writes those tags itself.
const Row kTiffRows[] = {
    {"ImageWidth", "ImageWidth", Kind::kNumbers, 0},
    {"ImageLength", "ImageHeight", Kind::kNumbers, 0},
    {"BitsPerSample", "BitsPerSample", Kind::kNumbers, 0},
    {"Compression", "Compression", Kind::kLabel, 126},
    {"Photometricinterpretation", "PhotometricInterpretation", Kind::kLabel, 128},
    {"SamplesPerPixel", "SamplesPerPixel", Kind::kNumbers, 0},
    {"PlanarConfiguration", "PlanarConfiguration", Kind::kLabel, 138},
    {"RowsPerStrip", "RowsPerStrip", Kind::kNumbers, 0},
    {"StripOffsets", "StripOffsets", Kind::kHexList, 0},
    {"StripByteCounts", "StripByteCounts", Kind::kHexList, 0},
    {"WhitePoint", "WhitePoint", Kind::kRatios, 0},
    {"PrimaryChromaticities", "PrimaryChromaticities", Kind::kRatios, 0},
    {"YCbCrCoefficients", "YCbCrCoefficients", Kind::kRatios, 0},
    {"ReferenceBlackWhite", "ReferenceBlackWhite", Kind::kRatios, 0},
    {"ImageDescription", "ImageDescription", Kind::kText, 0},
    {"SoftWare", "Software", Kind::kText, 0},
    {"Artist", "Artist", Kind::kText, 0},
    {"Copyright", "Copyright", Kind::kText, 0},
};

}  // namespace

TEST_F(QonGExifInformationText, EveryKeyFollowsExiftool) {
  // These values and the label numbers in kJpegRows belong together: a different MeteringMode, for
  // example, needs a different label in its row. ExifVersion has a row but no argument, because
  // exiftool adds that tag when it creates the Exif directory. ExposureTime 0.004 is stored as a
  // ratio, so the text may read 1/250 and still match.
  Make("a.jpg", {"-Make=Maker Co", "-Model=Camera One", "-ModifyDate=2024:01:02 03:04:05", "-Orientation=6",
                 "-XResolution=300", "-YResolution=300", "-ResolutionUnit=2", "-YCbCrPositioning=2",
                 "-ColorSpace=1", "-ComponentsConfiguration=1 2 3 0", "-ExifImageWidth=24", "-ExifImageHeight=16",
                 "-RelatedSoundFile=ABCD0001.WAV", "-DateTimeOriginal=2024:05:06 07:08:09",
                 "-CreateDate=2024:05:06 07:08:10", "-SubSecTime=12", "-SubSecTimeOriginal=34",
                 "-SubSecTimeDigitized=56", "-ExposureTime=0.004", "-ExposureProgram=3",
                 "-SpectralSensitivity=visible", "-ISO=400", "-MeteringMode=5", "-LightSource=1", "-EXIF:Flash=25",
                 "-SubjectArea=10 20 30 40", "-FocalPlaneXResolution=2000", "-FocalPlaneYResolution=2500",
                 "-FocalPlaneResolutionUnit=3", "-ExposureIndex=250", "-SensingMethod=2", "-FileSource=3",
                 "-SceneType=1", "-CustomRendered=1", "-ExposureMode=1", "-WhiteBalance=1",
                 "-DigitalZoomRatio=1.5", "-SceneCaptureType=2", "-GainControl=1", "-Contrast=1",
                 "-Saturation=2", "-Sharpness=2", "-SubjectDistanceRange=2",
                 "-ImageUniqueID=0123456789abcdef0123456789abcdef"});
  Make("a.tif", {"-ImageDescription=A red field", "-Software=Painter 1", "-Artist=Someone", "-Copyright=CC0",
                 "-WhitePoint=0.3127 0.329", "-PrimaryChromaticities=0.64 0.33 0.3 0.6 0.15 0.06",
                 "-YCbCrCoefficients=0.299 0.587 0.114", "-ReferenceBlackWhite=0 255 128 255 128 255"});
  struct File {
    const char* name;
    const Row* rows;
    size_t count;
  };
  for (const File& f : {File{"a.jpg", kJpegRows, std::size(kJpegRows)}, File{"a.tif", kTiffRows, std::size(kTiffRows)}}) {
    QonGFileData record;
    Open(record, {f.name});
    ::QonGTiffExifData data;
    // The data object keeps working on the attached record through later Text calls. It is
    // declared after the record, so it is destroyed first and is not left attached to a dead one.
    data.SetFileData(&record);
    std::vector<std::string> tags;
    for (size_t i = 0; i < f.count; ++i) tags.push_back(f.rows[i].tag);
    std::vector<std::string> values = ExiftoolValues(f.name, tags);
    // The loops below index values by row number, so the split must have produced exactly one
    // field per row. A tab inside a value would shift the fields and is caught here.
    ASSERT_EQ(values.size(), f.count);
    for (size_t i = 0; i < f.count; ++i)
      if (f.rows[i].kind == Kind::kHexList) values[i] = Exiftool(f.name, f.rows[i].tag);  // long lists in full
    // The same attached object answers in both languages, which also checks that a text fetched
    // under language 1 is not handed out again under language 0.
    for (int32_t language : {1, 0}) {
      SetLanguage(language);
      for (size_t i = 0; i < f.count; ++i) {
        const Row& row = f.rows[i];
        SCOPED_TRACE(testing::Message() << f.name << " " << row.key << " language " << language);
        const std::string& tool = values[i];
        // A kLabel row shows exiftool's value in its message without comparing it, so this check
        // is what proves that the tag is in the file. Being fatal, it ends the whole test and
        // leaves the later rows unchecked.
        ASSERT_NE(tool, "-") << "exiftool wrote no " << row.tag;
        const std::string ours = Text(data, row.key);
        switch (row.kind) {
          case Kind::kText: EXPECT_EQ(ours, tool); break;
          case Kind::kIso: EXPECT_EQ(ours, "ISO " + tool); break;
          case Kind::kLabel: EXPECT_EQ(ours, Label(row.label)) << "exiftool value " << tool; break;
          case Kind::kLabelOfValue: {
            QonZStringEx2 expected;
            // The label itself is the format string, and the stored orientation, 6 in this file,
            // is its argument.
            expected.Format(Label(row.label).c_str(), std::stoi(tool));
            EXPECT_EQ(ours, expected.GetString());
            break;
          }
          case Kind::kFixed:
            EXPECT_EQ(tool, "3");
            EXPECT_EQ(ours, "DSC");
            break;
          case Kind::kNumbers:
          case Kind::kRatios:
          case Kind::kHexList: {
            std::string text = ours;
            // Our text lists hexadecimal words where exiftool prints decimal ones. stoll with base
            // 16 accepts the 0x prefix, so "0x8 0x1A" becomes "8 26 ", and the closing space is
            // harmless to the word-by-word reading in Numbers. The text shows at most ten entries,
            // as the strips test pins down, so the TIFF used here must have no more strips than
            // that.
            if (row.kind == Kind::kHexList) {
              std::istringstream in(ours);
              std::string word, decimal;
              while (in >> word) decimal += std::to_string(std::stoll(word, nullptr, 16)) + " ";
              text = decimal;
            }
            const std::vector<double> a = Numbers(text), b = Numbers(tool);
            // The counts must agree before b is indexed with positions from a.
            ASSERT_EQ(a.size(), b.size()) << ours << " vs " << tool;
            // The tolerance is relative, to absorb the rounding of ratios printed as decimals: 300
            // allows about 0.0003 and 0.329 about 0.00000033. The added 1e-9 leaves some room when
            // the expected value is 0, as in ReferenceBlackWhite.
            for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-6 * std::fabs(b[k]) + 1e-9) << ours;
            break;
          }
        }
      }
    }
    SetLanguage(1);
  }
}

TEST_F(QonGExifInformationText, WorkedCases) {
  // One tagged copy of the plain JPEG, one key and its exact text in language 1. Empty tags mean
  // an untagged file, used for a tag that is absent and for a key that does not exist.
  struct Case {
    std::vector<std::string> tags;
    const char* key;
    std::string expected;  // "(none)" for no value
  };
  // Exposure bias shows one decimal and the stored ratio: -0.666666666 is written as -2/3 and
  // reads "-0.7EV (-2/3)", 1.5 gets a plus sign, and 0 gets no sign. FlashEnergy 12.5 stays the
  // ratio 25/2. SubjectLocation shows the first of its two numbers. BrightnessValue -1 has a
  // numerator with all 32 bits set and reads "unknown". Several keys treat 0 specially: no value
  // for ISO, "not used" for the zoom ratio, "unknown" for the 35mm focal length.
  const Case cases[] = {
      {{"-EXIF:Flash=2"}, "Flash", "reserved"},
      {{"-EXIF:Flash=96"}, "Flash", "reserved"},
      {{"-EXIF:Flash=0"}, "Flash", "Flash did not fire."},
      {{"-ExposureCompensation=-0.666666666"}, "ExposureBiasValue", "-0.7EV (-2/3)"},
      {{"-ExposureCompensation=0"}, "ExposureBiasValue", "0.0EV (0/1)"},
      {{"-ExposureCompensation=1.5"}, "ExposureBiasValue", "+1.5EV (3/2)"},
      {{"-UserComment=abc"}, "UserComment", "ASCII: abc"},
      {{"-ISO=0"}, "ISOSpeedRatings", "(none)"},
      {{"-ISO=100"}, "ISOSpeedRatings", "ISO 100"},
      {{"-DigitalZoomRatio=0"}, "DigitalZoomRatio", "not used"},
      {{"-FocalLengthIn35mmFormat=0"}, "FocalLengthIn35mmFilm", "unknown"},
      {{"-FocalLengthIn35mmFormat=35"}, "FocalLengthIn35mmFilm", "35mm"},
      {{"-MeteringMode=255"}, "MeteringMode", "other"},
      {{"-MeteringMode=7"}, "MeteringMode", ""},
      {{"-LightSource=16"}, "LightSource", "reserved(16)"},
      {{"-SensingMethod=6"}, "SensingMethod", "reserved(6)"},
      {{"-FlashEnergy=12.5"}, "FlashEnergy", "25/2BCPS"},
      {{"-SubjectLocation=5 6"}, "SubjectLocation", "5"},
      {{"-BrightnessValue=-1"}, "BrightnessValue", "unknown"},
      {{"-Orientation=9"}, "Orientation", "reserved(9)"},
      {{}, "ExposureTime", "(none)"},
      {{}, "NoSuchKey", "(none)"},
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> files;
  // The name uses the size before the new entry is added, so the cases become w0.jpg, w1.jpg and
  // so on. The loop below rebuilds the same names with its own counter and must walk the cases in
  // the same order.
  for (const Case& c : cases) files.push_back({"w" + std::to_string(files.size()) + ".jpg", c.tags});
  MakeMany(files);
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << (c.tags.empty() ? "" : c.tags[0]));
    const std::string name = "w" + std::to_string(n++) + ".jpg";
    QonGFileData record;
    Open(record, {name});
    ::QonGTiffExifData data;
    data.SetFileData(&record);
    EXPECT_EQ(Text(data, c.key), c.expected);
  }
}

// Bytes written by hand: an unknown comment code, and the subsampling of a
// TIFF's IFD 0 (which a JPEG's Exif block may not carry).
TEST_F(QonGExifInformationText, CommentCodesSubsamplingAndStrips) {
  Make("c.jpg", {"-UserComment=ABC"});
  {
    std::ifstream in(Path("c.jpg"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The explicit length of 11 covers the 8-byte character code and the three letters. Without it
    // the string would end at the first zero byte. Text starting with a digit from 0 to 7 would
    // need care here, because it would be read as part of the preceding octal escape.
    const std::string code("ASCII\0\0\0ABC", 11);
    const size_t at = bytes.find(code);
    ASSERT_NE(at, std::string::npos);
    // Both replacements keep the length, so the sizes and offsets stored in the Exif block stay
    // valid. The first turns the code into one that is not known. The second starts 8 bytes on,
    // where the comment begins, and ends in a zero byte to show that the hex listing includes it.
    bytes.replace(at, 5, "QQQQQ");
    bytes.replace(at + 8, 3, "AB\0", 3);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(Path("c.jpg"), std::ios::binary) << bytes;
  }
  QonGFileData comment;
  Open(comment, {"c.jpg"});
  ::QonGTiffExifData data;
  data.SetFileData(&comment);
  EXPECT_EQ(Text(data, "UserComment"), "Undefined: 0x41 0x42 0x00");

  // 25 strips of one row each: the first ten offsets, as tiffdump has them.
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "8x25", "xc:blue", "-compress", "none", "-define",
                                "tiff:rows-per-strip=1", Path("s.tif")}));
  // Subsampling 2 by 1 has a name of its own, 4:2:2, while the 1 by 1 of the second file is
  // expected as "reserved(1,1)".
  Tag("s.tif", {"-YCbCrSubSampling=2 1"});
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "8x8", "xc:blue", Path("t.tif")}));
  Tag("t.tif", {"-YCbCrSubSampling=1 1"});
  QonGFileData strips, other;
  Open(strips, {"s.tif"});
  Open(other, {"t.tif"});
  // One data object is moved from record to record here, so texts of the earlier file must not
  // survive the switch.
  data.SetFileData(&strips);
  // The offsets are read after tagging, because exiftool rewrites the file and may move the
  // strips.
  const std::vector<double> offsets = Numbers(Exiftool("s.tif", "StripOffsets"));
  ASSERT_EQ(offsets.size(), 25u);
  std::string expected;
  for (size_t i = 0; i < 10; ++i) {
    char hex[24];
    // The expected list has upper-case digits, a 0x prefix and single spaces between entries, so
    // offsets 8 and 26 would read "0x8 0x1A". The buffer holds the longest case: a space, the
    // prefix, 16 digits and the terminator make 20 characters.
    std::snprintf(hex, sizeof hex, "%s0x%llX", i ? " " : "", static_cast<unsigned long long>(offsets[i]));
    expected += hex;
  }
  EXPECT_EQ(Text(data, "StripOffsets"), expected);
  EXPECT_EQ(Text(data, "YCbCrSubSampling"), "YCbCr 4:2:2");
  data.SetFileData(&other);
  EXPECT_EQ(Text(data, "YCbCrSubSampling"), "reserved(1,1)");
  for (int32_t language : {0, 1}) {
    SetLanguage(language);
    Make("f" + std::to_string(language) + ".jpg", {"-FileSource=3"});
    QonGFileData f;
    Open(f, {"f" + std::to_string(language) + ".jpg"});
    data.SetFileData(&f);
    EXPECT_EQ(Text(data, "FileSource"), "DSC");
    // The record f ends with each pass while data lives on, so it is detached first. This also
    // covers strips and other, which are declared after data and therefore destroyed before it.
    data.SetFileData(nullptr);
  }
}

// File items: sizes at the unit steps (a JPEG padded at its end), the name,
// folder and time as the file system has them, and a missing file.
TEST_F(QonGExifInformationText, FileItems) {
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "4x4", "xc:red", "-strip", Path("base.jpg")}));
  const auto base = std::filesystem::file_size(Path("base.jpg"));
  // The base file must be shorter than the smallest size tested, so that resize_file appends zero
  // bytes after the image and does not cut it.
  ASSERT_LT(base, 1023u);
  // The unit changes above a step, not at it: 1024 is still plain bytes and 1025 is 1.00KB, since
  // 1025/1024 is 1.001. In the same way 1048576 stays 1024.00KB, and one byte more becomes 1.00MB.
  // From KB upwards the exact byte count follows in brackets.
  const std::pair<uint64_t, const char*> sizes[] = {
      {1023, "1023B"}, {1024, "1024B"}, {1025, "1.00KB (1025B)"}, {1048576, "1024.00KB (1048576B)"},
      {1048577, "1.00MB (1048577B)"}};
  for (const auto& [size, text] : sizes) {
    const std::string name = "s" + std::to_string(size) + ".jpg";
    std::filesystem::copy_file(Path("base.jpg"), Path(name));
    std::filesystem::resize_file(Path(name), size);
    QonGFileData record;
    Open(record, {name});
    ::QonGTiffExifData data;
    data.SetFileData(&record);
    EXPECT_EQ(Text(data, "FileSize"), text);
    EXPECT_EQ(Text(data, "FileName"), name);
  }
  QonGFileData record;
  Open(record, {"base.jpg"});
  ::QonGTiffExifData data;
  data.SetFileData(&record);
  std::string folder = Path("");
  // The expected folder text has no separator at its end, so the last character of Path("") is
  // dropped.
  folder.pop_back();
  EXPECT_EQ(Text(data, "FilePath"), folder);
  // A path found by listing its folder holds the file's item-ID list, and so
  // does its folder part: the row names the same folder.
  {
    std::unique_ptr<QonYshShellItemIDList> item(
        QonYshShellItemIDList::CreateFromPath(Path("base.jpg").c_str(), nullptr));
    ASSERT_NE(item, nullptr);
    QonYPathSpecA listed;
    ASSERT_EQ(listed.SetItemIDList(item.get()), 0);
    QonGFileData found;
    // Here ClearCaches is the call that gives the record its path, in place of Open. The path, and
    // the item list it was set from, are declared earlier and so outlive the record.
    ASSERT_EQ(found.ClearCaches(&listed, 1, 0), 0);
    ::QonGTiffExifData shown;
    shown.SetFileData(&found);
    EXPECT_EQ(Text(shown, "FilePath"), folder);
    EXPECT_EQ(Text(shown, "FileName"), "base.jpg");
  }
  // date -r prints the file's modification time in the local time zone, so the row is expected in
  // local time too. Its line end has to go before the comparison.
  std::string date = Tool({"date", "-r", Path("base.jpg"), "+%Y/%m/%d %H:%M:%S"});
  while (!date.empty() && date.back() == '\n') date.pop_back();
  EXPECT_EQ(Text(data, "FileUpdateTime"), date);

  std::filesystem::copy_file(Path("base.jpg"), Path("gone.jpg"));
  QonGFileData gone;
  Open(gone, {"gone.jpg"});
  // The file is removed after the record was opened but before a text is asked for, so the rows
  // reflect the file system at the time of the query. The size then reads "-1B", whereas the time
  // has no value at all.
  std::filesystem::remove(Path("gone.jpg"));
  ::QonGTiffExifData missing;
  missing.SetFileData(&gone);
  EXPECT_EQ(Text(missing, "FileSize"), "-1B");
  EXPECT_EQ(Text(missing, "FileUpdateTime"), "(none)");
}

// A raw frame: the developed size for the image keys, no value for the keys
// of the stored image.
TEST_F(QonGExifInformationText, RawRecord) {
  MakeNef("a.nef", 64, 48);
  QonGFileData record;
  Open(record, {"a.nef"});
  // A non-zero kind flag marks the record as raw. The checks below would mean nothing for a file
  // opened as an ordinary image.
  ASSERT_NE(record.GetKindFlag(), 0);
  ::QonGTiffExifData data;
  data.SetFileData(&record);
  // Without at least one IFD there is no Exif data to ask about, so the test is skipped, not
  // failed. The null check has to come before GetIfdCount.
  if (record.GetMainTiffExif(false, false) == nullptr || record.GetMainTiffExif(false, false)->GetIfdCount() < 1)
    GTEST_SKIP() << "the stand-in raw input carries no Exif data";
  // The expected size comes from the record's own default developed rectangle and not from the 64
  // by 48 passed to MakeNef, because the developed area need not equal the frame size. Width and
  // height are differences of the edges, so a rectangle that does not start at 0 works as well.
  QonZRect developed;
  record.GetDefaultDevelopedImageRect(&developed, false);
  EXPECT_EQ(Text(data, "ImageWidth"), std::to_string(developed.right - developed.left));
  EXPECT_EQ(Text(data, "ImageLength"), std::to_string(developed.bottom - developed.top));
  for (const char* key : {"BitsPerSample", "Compression", "XResolution", "StripOffsets", "SoftWare"})
    EXPECT_EQ(Text(data, key), "(none)") << key;
}
