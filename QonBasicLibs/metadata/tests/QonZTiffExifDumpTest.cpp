// The debug dumps of the TIFF/Exif object: golden texts for a fresh object
// and a TIFF laid out by hand (tag listing, byte map with and without the
// source), the line formats on files made by ImageMagick and tagged by
// exiftool, IFD positions against tiffdump, the JPEG marker walk after the
// Exif segment (stray bytes after EOI, restart markers) and the dump file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Formats one offset the way the byte map prints it, so expected lines can be built from sizes: 90
// becomes 0x0000005a.
std::string Bytes2Hex(size_t v) {
  char s[32];
  std::snprintf(s, sizeof s, "0x%08zx", v);
  return s;
}

// The dump callback. The context is the caller's std::string, and appending means the text may
// arrive in pieces of any size.
void Collect(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

std::string DumpText(QonZTiffExif& x) {
  std::string s;
  EXPECT_EQ(x.Dump(&Collect, &s), 0);
  return s;
}

// source may be null. The map then still lists the known ranges, but it has no file bytes to show
// for gaps and no EOF line.
std::string LayoutText(QonZTiffExif& x, QonZStorage* source) {
  std::string s;
  EXPECT_EQ(x.DumpFileLayout(&Collect, &s, source), 0);
  return s;
}

// A little-endian TIFF laid out by hand: IFD0 at 8 with five entries (a
// strip that points into the IFD itself, a SHORT pair held in its entry, a
// RATIONAL with a value area at 74), then eight unreferenced bytes holding
// a tiny JPEG stream.
Bytes HandTiff() {
  // Offsets follow from the layout: the header takes 0 to 7, the entry count 8 to 9, the five
  // 12-byte entries 10 to 69, the next-IFD pointer 70 to 73, the RATIONAL 74 to 81 and the loose
  // bytes 82 to 89. Adding or removing an entry moves all that follows, so the literals 10 and 74
  // and the golden texts must change with it.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  // The low half goes first, which keeps the whole value little-endian.
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  auto entry = [&](uint16_t id, uint16_t type, uint32_t count, uint32_t value) { u16(id), u16(type), u32(count), u32(value); };
  u16(5);
  entry(256, 3, 1, 4);
  // Two SHORTs take four bytes and so fit the value field: the one 32-bit word 0x00080008 holds 8
  // and 8.
  entry(258, 3, 2, 0x00080008);
  // Together with the byte count of 4 below, the strip covers bytes 10 to 13, the first four bytes
  // of the ImageWidth entry. That produces the OVERWRAP line in the map.
  entry(273, 4, 1, 10);
  entry(279, 4, 1, 4);
  // A RATIONAL needs eight bytes and cannot sit in the four-byte field, so the entry holds the
  // offset of its value.
  entry(282, 5, 1, 74);
  u32(0);
  u32(72), u32(1);
  // FF D8 lands at 84 (0x54) and FF D9 at 88 (0x58), the SOI and EOI positions the map must
  // report.
  for (uint8_t x : {0x11, 0x22, 0xFF, 0xD8, 0x00, 0x11, 0xFF, 0xD9}) b.push_back(x);
  return b;
}

// Golden texts match the output character for character, including spellings such as "Indean" and
// "is not exist"; correcting them here alone would break the comparison.
const char* const kFreshDump =
    "ObjectType = Base\n"
    "Indean = Big\n"
    "JPEGorTIFF = TIFF\n"
    "MagicNumber = 002a\n"
    "TIFF Header Offset = 00000000\n"
    "IFD Count = 0\n"
    "ExifIFD Count = 0\n"
    "InteroperabilityIFD Count = 0\n"
    "SubIFD Count = 0\n"
    "IFD1 Image is not exist (may be not read)\n"
    "IPTC info is not exist\n";

// The bracketed number is where the value lies. The first entry starts at 10, so its value field
// is at 10 + 8 = 18 = 0x12, while XResolution shows its separate area at 74 = 0x4a.
const char* const kHandDump =
    "ObjectType = Base\n"
    "Indean = Little\n"
    "JPEGorTIFF = TIFF\n"
    "MagicNumber = 002a\n"
    "TIFF Header Offset = 00000000\n"
    "IFD Count = 1\n"
    "0th IFD (Tag Count = 5)\n"
    "(  256)[0x00000012] ImageWidth:SHORT[1] =  0x0004(    4)\n"
    "(  258)[0x0000001e] BitsPerSample:SHORT[2] =  0x0008(    8) 0x0008(    8)\n"
    "(  273)[0x0000002a] StripOffsets:LONG[1] =  0x0000000a(        10)\n"
    "(  279)[0x00000036] StripByteCounts:LONG[1] =  0x00000004(         4)\n"
    "(  282)[0x0000004a] XResolution:RATIONAL[1] = 72/1(   72.0000)\n"
    "ExifIFD Count = 0\n"
    "InteroperabilityIFD Count = 0\n"
    "SubIFD Count = 0\n"
    "IFD1 Image is not exist\n"
    "IPTC info is not exist\n";

// Ends with the RATIONAL's value at 0x51, so both hand-made cases can share it and the one with a
// source adds the lines for the loose bytes. Ranges are ordered by start, and the strip, which
// begins at the same byte as the first entry, comes after it.
const char* const kHandLayoutHead =
    "0x00000000 - 0x00000001 : TIFF Header : Indean = Little\n"
    "0x00000002 - 0x00000003 : TIFF Header : MagicNo = 0x002a\n"
    "0x00000004 - 0x00000007 : TIFF Header : 0th IFD Offset\n"
    "0x00000008 - 0x00000009 : IFD0 EntryNum(TagCount=5)\n"
    "0x0000000a - 0x00000015 : IFD0 (  256)[0x00000012] ImageWidth:SHORT[1] =  0x0004(    4)\n"
    "OVERWRAP 0x0000000a - 0x0000000d : IFD0 Image Strip=1/1\n"
    "0x00000016 - 0x00000021 : IFD0 (  258)[0x0000001e] BitsPerSample:SHORT[2] =  0x0008(    8) 0x0008(    8)\n"
    "0x00000022 - 0x0000002d : IFD0 (  273)[0x0000002a] StripOffsets:LONG[1] =  0x0000000a(        10)\n"
    "0x0000002e - 0x00000039 : IFD0 (  279)[0x00000036] StripByteCounts:LONG[1] =  0x00000004(         4)\n"
    "0x0000003a - 0x00000045 : IFD0 (  282)[0x0000004a] XResolution:RATIONAL[1] = 72/1(   72.0000)\n"
    "0x00000046 - 0x00000049 : NextIFDPointer\n"
    "0x0000004a - 0x00000051 : IFD0 Value (  282)[0x0000004a] XResolution:RATIONAL[1] = 72/1(   72.0000)\n";

TEST(QonZTiffExifDump, GoldenTexts) {
  QonZTiffExif fresh;
  QonZTiffExifQON own;
  Bytes hand = HandTiff();
  QonZStorageMemBrowse in(hand.data(), int32_t(hand.size()));
  QonZTiffExif read;
  read.SetReadOption(true);
  ASSERT_EQ(read.ReadFrom(&in), 0);
  // For the "own maker note" case, "ObjectType = " is 13 characters long, so replace(13, 4, "QON")
  // swaps "Base" for the other type name before the MakerNote line is added.
  struct Case {
    const char* name;
    QonZTiffExif* object;
    QonZStorage* source;
    std::string dump, layout;
  } cases[] = {
      {"fresh", &fresh, nullptr, kFreshDump,
       "0x00000000 - 0x00000001 : TIFF Header : Indean = Big\n"
       "0x00000002 - 0x00000003 : TIFF Header : MagicNo = 0x002a\n"
       "0x00000004 - 0x00000007 : TIFF Header : 0th IFD Offset\n"},
      {"own maker note", &own, nullptr,
       std::string(kFreshDump).replace(13, 4, "QON") + "MakerNote IFD [QON] (Tag Count = 0)\n",
       "0x00000000 - 0x00000001 : TIFF Header : Indean = Big\n"
       "0x00000002 - 0x00000003 : TIFF Header : MagicNo = 0x002a\n"
       "0x00000004 - 0x00000007 : TIFF Header : 0th IFD Offset\n"},
      // Without the source the gap has no bytes and no end line follows.
      {"hand TIFF, no source", &read, nullptr, kHandDump, std::string(kHandLayoutHead)},
      {"hand TIFF", &read, &in, kHandDump,
       std::string(kHandLayoutHead) +
           "0x00000052 - 0x00000059 : UnReferenced Data (Bytes=8) 11 22 ff d8 00 11 ff d9 \n"
           "\t\tSOI:0x00000054 EOI:0x00000058\n"
           "EOF\n"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(DumpText(*c.object), c.dump) << c.name;
    EXPECT_EQ(LayoutText(*c.object, c.source), c.layout) << c.name;
  }

  // Type names by class code.
  struct Coded : QonZTiffExif {
    // Overriding GetMakerCode is enough to change what GetTypeName returns, so the name table can
    // be tested without an object of each real type.
    int32_t code;
    explicit Coded(int32_t c) : code(c) {}
    int32_t GetMakerCode() const override { return code; }
  };
  // Code 5 lies between two known codes and must give UNKNOWN, not the name of a neighbour.
  const std::map<int32_t, const char*> names = {{0, "Base"},      {10, "WithMakerNote"}, {20, "Olympus"},
                                                {30, "Pentax"},   {40, "Mamiya"},        {50, "Nikon"},
                                                {60, "Minolta"},  {70, "Fuji"},          {80, "Canon"},
                                                {90, "Epson"},    {100, "Kodak"},        {110, "Panasonic"},
                                                {300, "QON"},     {5, "UNKNOWN"}};
  for (const auto& [code, name] : names) EXPECT_STREQ(Coded(code).GetTypeName(), name) << code;
}

// Ranges reaching past the end of the file: the closing entry itself shows
// as an overlap running to 0xffffffff.
TEST(QonZTiffExifDump, RangesPastTheEnd) {
  Bytes hand = HandTiff();
  // Leaves 82 bytes, so the RATIONAL's value at 74 to 81 is the last thing in the file.
  hand.resize(82);  // the eight trailing bytes go
  QonZStorageMemBrowse full(hand.data(), int32_t(hand.size()));
  QonZTiffExif x;
  ASSERT_EQ(x.ReadFrom(&full), 0);
  // The object was read from the full data and is mapped against the shorter copy. The value still
  // claims 74 to 81 while the source ends at 78 = 0x4e, so the EOF entry starts inside a range
  // that is already taken.
  Bytes cut(hand.begin(), hand.begin() + 78);  // the RATIONAL's value area now ends beyond
  QonZStorageMemBrowse in(cut.data(), int32_t(cut.size()));
  std::string layout = LayoutText(x, &in);
  EXPECT_NE(layout.find("OVERWRAP 0x0000004e - 0xffffffff : EOF\n"), std::string::npos) << layout;
}

// One regex per line format; every line of a dump must match one of them.
const std::vector<std::regex>& DumpFormats() {
  // Held in a static so the expressions are compiled once and reused for the fixtures. They carry
  // no anchors because ExpectFormats uses regex_match, which has to match the whole line.
  static const std::vector<std::regex> r = {
      std::regex("ObjectType = [A-Za-z]+"),
      std::regex("Indean = (Big|Little)"),
      std::regex("JPEGorTIFF = (TIFF|JPEG)"),
      std::regex("MagicNumber = [0-9a-f]{4}"),
      std::regex("TIFF Header Offset = [0-9a-f]{8}"),
      std::regex("(IFD|ExifIFD|InteroperabilityIFD|SubIFD) Count = [0-9]+"),
      std::regex("[0-9]+th (|Exif |Interoperability |Sub )IFD \\(Tag Count = [0-9]+\\)"),
      std::regex("\\( *[0-9]+\\)\\[0x[0-9a-f]{8}\\] [^:]*:((BYTE|ASCII|SHORT|LONG|RATIONAL|SBYTE|UNDEFINED|SSHORT|SLONG|"
                 "SRATIONAL|IFD)\\[[0-9]+\\] =.*|UNKNOWN)"),
      std::regex("IFD1 Image is (JPEG \\([0-9]+ Bytes\\[Encoded Bytes\\]\\)|UNCOMPRESSED \\([0-9]+ Bytes\\[[0-9]+ x "
                 "[0-9]+ pixels\\]\\)|not exist|not exist \\(may be not read\\))"),
      std::regex("IPTC info is (not )?exist"),
      std::regex("MakerNote IFD \\[[A-Za-z]+\\] \\(Tag Count = [0-9]+\\)"),
  };
  return r;
}

const std::vector<std::regex>& LayoutFormats() {
  // The first pattern accepts any description after an address range. It checks the shape of the
  // map, while exact wording is left to the golden texts and the find calls.
  static const std::vector<std::regex> r = {
      std::regex("(OVERWRAP )?0x[0-9a-f]{8} - 0x[0-9a-f]{8} : .*"),
      std::regex("\t\tSOI:0x[0-9a-f]{8} EOI:0x[0-9a-f]{8}"),
      std::regex("0x[0-9a-f]{8} -            : (JPEG Marker \\(0x[0-9a-f]{2} 0x[0-9a-f]{2}\\) )?Unexpected EOF"),
      std::regex("(0x[0-9a-f]{8} - 0x[0-9a-f]{8} : UnReferenced Data \\(Bytes=[0-9]+\\) )?EOF"),
  };
  return r;
}

// getline drops the line ends and gives no empty last line for text ending in a newline, so a
// missing final newline cannot be seen here; ExpectFormats checks for it separately.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

void ExpectFormats(const std::string& text, const std::vector<std::regex>& formats, const std::string& what) {
  // Must come before text.back(), which is undefined on an empty string. A failure leaves this
  // helper, not the calling test.
  ASSERT_FALSE(text.empty()) << what;
  EXPECT_EQ(text.back(), '\n') << what;
  for (const std::string& l : Lines(text)) {
    bool ok = false;
    for (const std::regex& r : formats) ok = ok || std::regex_match(l, r);
    EXPECT_TRUE(ok) << what << ": " << l;
  }
}

// "IFD%d EntryNum" starts of the map by IFD index.
std::vector<long> MapIfdStarts(const std::string& layout) {
  // Stores each start under the IFD number found in the line, because the map runs by file offset
  // and the IFDs need not appear in numeric order. A number that never appears below the highest
  // one stays -1. The line "0x00000008 - 0x00000009 : IFD0 EntryNum(TagCount=5)" sets starts[0] to
  // 8.
  std::vector<long> starts;
  std::regex re("^(?:OVERWRAP )?0x([0-9a-f]{8}) - 0x[0-9a-f]{8} : IFD([0-9]+) EntryNum");
  for (const std::string& l : Lines(layout)) {
    std::smatch m;
    if (std::regex_search(l, m, re)) {
      size_t i = std::stoul(m[2]);
      if (starts.size() <= i) starts.resize(i + 1, -1);
      starts[i] = std::stol(m[1], nullptr, 16);
    }
  }
  return starts;
}

// One generated input file together with what the dump must say about it: whether it is a JPEG and
// how many entries "IFD Count" reports.
struct ToolFixture {
  const char* name;
  const char* make;  // shell command making $F
  bool jpeg;
  int32_t ifds;
};

class QonZTiffExifDumpTools : public ::testing::TestWithParam<ToolFixture> {};

TEST_P(QonZTiffExifDumpTools, LineFormatsAndPositions) {
  if (!qon_test::HaveImageTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  const ToolFixture& fx = GetParam();
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  std::string file = dir.File(fx.jpeg ? "f.jpg" : "f.tif");
  // F is set in the same shell that then runs the command, so "$F" expands there. The file
  // extension chosen above tells convert which format to write.
  ASSERT_EQ(std::system(("F=" + file + "; " + fx.make).c_str()), 0) << fx.make;

  QonZStorageFile in(file.c_str());
  ASSERT_EQ(in.Open(QON_FILE_READ), 0);
  QonZTiffExifQON x;
  x.SetReadOption(true);
  ASSERT_EQ(x.ReadFrom(&in), 0);
  // The layout reads bytes from the source, so the file has to stay open until this line is done.
  std::string dump = DumpText(x), layout = LayoutText(x, &in);
  in.Close();
  ExpectFormats(dump, DumpFormats(), std::string(fx.name) + " dump");
  ExpectFormats(layout, LayoutFormats(), std::string(fx.name) + " layout");
  EXPECT_NE(dump.find("IFD Count = " + std::to_string(fx.ifds) + "\n"), std::string::npos) << dump;
  EXPECT_EQ(layout.substr(layout.size() - 4), "EOF\n");

  if (fx.jpeg) {
    EXPECT_NE(dump.find("JPEGorTIFF = JPEG\n"), std::string::npos);
    EXPECT_NE(dump.find("ExifIFD Count = 1\n"), std::string::npos) << dump;
    // The count of 6 is the five letters of Maker plus the closing NUL, which TIFF counts in ASCII
    // values.
    EXPECT_NE(dump.find("] Make:ASCII[6] = \"Maker\"\n"), std::string::npos) << dump;
    EXPECT_NE(layout.find(" : SOI ～ APP1\n"), std::string::npos) << layout;
    EXPECT_NE(layout.find(" : APP1 Marker + Exif\\0\\0\n"), std::string::npos) << layout;
    const long size = long(qon_test::ReadAll(file).size());
    char eoi[64];
    // EOI is the last two bytes of the file. For 1000 bytes the expected line is 0x000003e6 -
    // 0x000003e7.
    std::snprintf(eoi, sizeof eoi, "0x%08lx - 0x%08lx : EOI\nEOF\n", size - 2, size - 1);
    EXPECT_EQ(layout.substr(layout.size() - std::strlen(eoi)), eoi) << layout;
  } else if (qon_test_tools::ToolPresent(qon_test::HaveTool("tiffdump"), "tiffdump", "libtiff-tools")) {
    // The IFD positions as libtiff's tiffdump gives them.
    std::vector<long> theirs;
    // Captures the decimal offset that tiffdump prints, so it is parsed in base 10, whereas the
    // map's own addresses are parsed in base 16.
    std::regex re("Directory ([0-9]+): offset ([0-9]+)");
    std::string td = qon_test::Shell("tiffdump " + file);
    for (std::sregex_iterator it(td.begin(), td.end(), re), end; it != end; ++it) theirs.push_back(std::stol((*it)[2]));
    // The count is asserted first, so output the expression cannot parse fails here with the
    // tool's text instead of as a puzzling list mismatch.
    ASSERT_EQ(int32_t(theirs.size()), fx.ifds) << td;
    EXPECT_EQ(MapIfdStarts(layout), theirs) << layout;
  }
}

// The fixture name becomes part of the test name, so it must be unique and use letters, digits or
// underscores, with no spaces.
INSTANTIATE_TEST_SUITE_P(
    Files, QonZTiffExifDumpTools,
    ::testing::Values(
        ToolFixture{"TwoIfdTiff", "convert -size 8x6 xc:red xc:blue -compress none \"$F\"", false, 2},
        ToolFixture{"BigEndianTiff", "convert -size 5x3 xc:red xc:blue xc:green -endian MSB \"$F\"", false, 3},
        ToolFixture{"ExifJpeg",
                    "convert -size 16x12 gradient:red-blue \"$F\" && exiftool -q -overwrite_original -Make=Maker "
                    "-Model=Cam -ExposureTime=0.01 -FNumber=2.8 -ISO=200 -InteropIndex=R98 \"$F\"",
                    true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The marker walk after APP1: an EOI at the end of the file closes the map;
// three stray bytes after it give one line of 3 unreferenced bytes; restart
// markers in the entropy-coded data carry no length and are stepped over.
TEST(QonZTiffExifDump, JpegMarkerWalk) {
  if (!qon_test::HaveImageTools() || !qon_test::HaveTool("cjpeg"))
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or cjpeg", "libimage-exiftool-perl imagemagick libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  QonZTiffExif source;
  QonZTiffExifIFD ifd0;
  QonZTiffExifTag make;
  make.SetAscii(271, "Maker");
  ifd0.SetTag(make);
  source.InsertIfd(ifd0, -1);
  QonZBuffer<uint8_t> block;
  ASSERT_EQ(source.WriteToMemory(&block), 0);

  const std::string plain = dir.File("p.jpg"), restart = dir.File("r.jpg");
  ASSERT_TRUE(qon_test::WriteJpegWithExif(plain, block));
  ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue ppm:- | cjpeg -restart 1B > " + restart).c_str()), 0);
  // The APP1 length counts its own two bytes and the six of "Exif" with two zeros, but not the FF
  // E1 marker: a block of 100 bytes gives 108.
  const int32_t len = block.GetCount() + 8;
  Bytes r = qon_test::ReadAll(restart), app1 = {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len), 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), block.GetData(), block.GetData() + block.GetCount());
  // Position 2 is directly behind SOI, where the Exif segment has to go for the walk to begin
  // after it.
  r.insert(r.begin() + 2, app1.begin(), app1.end());
  size_t rst = 0;
  // Counts FF D0 to FF D7, the eight restart markers. Testing i + 1 against the size keeps the
  // second read in bounds and also handles an empty file.
  for (size_t i = 0; i + 1 < r.size(); ++i) rst += r[i] == 0xFF && r[i + 1] >= 0xD0 && r[i + 1] <= 0xD7;
  ASSERT_GT(rst, 4u) << "the stream must carry restart markers";

  Bytes p = qon_test::ReadAll(plain), stray = p;
  for (uint8_t x : {0x01, 0x02, 0x03}) stray.push_back(x);
  struct Case {
    const char* name;
    Bytes file;
    std::string tail;
  } cases[] = {
      {"EOI ends the file", p, "EOI\nEOF\n"},
      {"three stray bytes", stray,
       "EOI\n" + std::string(Bytes2Hex(p.size()) + " - " + Bytes2Hex(p.size() + 2)) +
           " : UnReferenced Data (Bytes=3) EOF\n"},
      {"restart markers", r, "EOI\nEOF\n"},
  };
  for (Case& c : cases) {
    // A new stream and object for each case, so no read position or parsed state carries over.
    QonZStorageMemBrowse in(c.file.data(), int32_t(c.file.size()));
    QonZTiffExif x;
    ASSERT_EQ(x.ReadFrom(&in), 0) << c.name;
    std::string layout = LayoutText(x, &in);
    ExpectFormats(layout, LayoutFormats(), c.name);
    // Guards the subtraction below, which is unsigned and would wrap for a layout shorter than the
    // expected tail.
    ASSERT_GE(layout.size(), c.tail.size()) << c.name;
    EXPECT_EQ(layout.substr(layout.size() - c.tail.size()), c.tail) << c.name << "\n" << layout;
    // The length of the JPEG proper, without the three added bytes, so EOI is expected at end - 2
    // to end - 1. The name is a const char*, so it is compared through std::string to test the
    // characters and not the pointers.
    size_t end = c.name == std::string("three stray bytes") ? c.file.size() - 3 : c.file.size();
    EXPECT_NE(layout.find(Bytes2Hex(end - 2) + " - " + Bytes2Hex(end - 1) + " : EOI\n"), std::string::npos)
        << c.name << "\n" << layout;
  }
}

// The listing in a file: the same text as through the callback; a link at
// the path is replaced, its target left alone; a path that cannot be
// created reports the failure.
TEST(QonZTiffExifDump, DumpToFile) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  QonZTiffExifQON x;
  x.SetVersion(1);
  const std::string path = dir.File("dump.txt");
  ASSERT_EQ(x.DumpToFile(path.c_str()), 0);
  // The expected text comes from the same object through the callback, so this holds the two
  // outputs equal without fixing their wording.
  EXPECT_EQ(qon_test::ReadFileText(path), DumpText(x));

  const std::string target = dir.File("target.txt"), link = dir.File("link.txt");
  qon_test::WriteAll(target, Bytes{'k', 'e', 'e', 'p'});
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(x.DumpToFile(link.c_str()), 0);
  // Had the dump been written through the link, the target would now hold the listing instead of
  // "keep".
  EXPECT_EQ(qon_test::ReadFileText(target), "keep");
  EXPECT_EQ(qon_test::ReadFileText(link), DumpText(x));

  // The parent folder does not exist, and the call must report that as an error; a null path must
  // likewise return an error.
  EXPECT_NE(x.DumpToFile(dir.File("missing/dump.txt").c_str()), 0);
  EXPECT_NE(x.DumpToFile(nullptr), 0);
}

}  // namespace
