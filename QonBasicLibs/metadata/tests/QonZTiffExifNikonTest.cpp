// The Nikon maker note: headed notes in both byte orders and a headless
// one against exiftool (sub-image IFD, ISO repair, serial number, shot
// count), a headed note in the other byte order refused, the header test's
// bounds, the model and version tables, white balance by model with
// made-up decoding tables, the linearisation table and the note written
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonBasicLibs/metadata/tests/MakerNoteFixtures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_test;

// Every TEST_P below runs once for each fixture file named in the instantiation, with x_ read from
// that file and json_ holding exiftool's view of it.
class NikonFile : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (MakerNoteFixtureFolder().empty())
      QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
    ASSERT_EQ(ReadFixture(&x_, GetParam()), 0);
    json_ = Shell("exiftool -j -a -G1 -n '" + MakerNoteFixtureFolder() + "/" + GetParam() + "'");
  }
  QonZTiffExifNikon x_;
  std::string json_;
};

TEST_P(NikonFile, ValuesAgainstExiftool) {
  EXPECT_EQ(x_.GetMakerCode(), 50);
  // std::stoi drops a leading zero of the version text, so 0210 would compare equal to the number
  // 210.
  EXPECT_EQ(x_.GetMakerNoteVersionNumber(), std::stoi(JsonValue(json_, "Nikon:MakerNoteVersion")));
  EXPECT_EQ(std::to_string(x_.GetSerialNumberValue()), JsonValue(json_, "Nikon:SerialNumber"));
  EXPECT_EQ(std::to_string(x_.GetShotCount()), JsonValue(json_, "Nikon:ShutterCount"));
  // ISO (0, 400) of the note repairs the missing ISOSpeedRatings.
  EXPECT_EQ(x_.GetIsoSpeedRatings(), 400);
  int64_t base = -1;
  ASSERT_NE(x_.GetSubImageIfd(&base, 0), nullptr);
  // The fixtures have one sub-image IFD, so index 1 gives null.
  EXPECT_EQ(x_.GetSubImageIfd(nullptr, 1), nullptr);
  int32_t start = 0, position = -1;
  ASSERT_EQ(x_.GetSubImageIntegerTag(&start, 0, 513), 0);
  // Tag 513 is relative to the base that GetSubImageIfd returned, while exiftool prints a position
  // in the file; only the sum of both is comparable.
  EXPECT_EQ(std::to_string(base + start), JsonValue(json_, "PreviewIFD:PreviewImageStart"));
  EXPECT_EQ(x_.GetSubImageTag(nullptr, 0, 514, &position), 0);
  // position is the tag's index in the IFD. For an absent tag it is set to -1 instead of keeping
  // its old value, as the next two lines show.
  EXPECT_EQ(position, 2);
  EXPECT_EQ(x_.GetSubImageTag(nullptr, 0, 515, &position), -1);
  EXPECT_EQ(position, -1);

  NikonLinearizationTable lin;
  ASSERT_EQ(x_.GetLinearizationTable(&lin), 0);
  EXPECT_EQ(lin.values[0], 1);
  EXPECT_EQ(lin.values[3], 4);
  // Five entries ending at 4000, and 4095 appended.
  ASSERT_EQ(lin.curve.GetCount(), 6);
  EXPECT_EQ(lin.curve.GetData()[4], 4000);
  EXPECT_EQ(lin.curve.GetData()[5], 4095);
}

TEST_P(NikonFile, WrittenBackInBothByteOrders) {
  for (bool be : {false, true}) {
    QonZTiffExifNikon back;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteAndReadBack(x_, be, &back, &bytes));
    // The written note has an 18-byte header if the one read had a header at all; a headless note
    // stays headless.
    EXPECT_EQ(back.GetHeaderSize(), x_.GetHeaderSize() > 0 ? 18 : 0);
    ExpectSameIfd(MakerNoteTags(&x_), MakerNoteTags(&back));
    // The prefix keeps the result apart from the fixture, which other tests still read. The second
    // byte order overwrites the first, whose check is done by then.
    const std::string path = MakerNoteFixtureFolder() + "/nikon-back-" + GetParam();
    WriteAll(path, bytes);
    // exiftool must find the count in the new file too, so the test does not rest on reader and
    // writer agreeing with each other.
    EXPECT_EQ(JsonValue(Shell("exiftool -j -a -G1 -n '" + path + "'"), "Nikon:ShutterCount"), "77");
  }
}

INSTANTIATE_TEST_SUITE_P(QonZTiffExifNikon, NikonFile,
                         ::testing::Values("nikon-ii.nef", "nikon-mm.nef", "nikon-headless.tif"));

TEST(QonZTiffExifNikon, FileFormsAndModels) {
  if (MakerNoteFixtureFolder().empty())
    QON_SKIP_WITHOUT_TOOL("exiftool, convert or python3", "libimage-exiftool-perl imagemagick python3");
  QonZTiffExifNikon headed, headless, foreign;
  ASSERT_EQ(ReadFixture(&headed, "nikon-mm.nef"), 0);
  EXPECT_EQ(headed.GetHeaderSize(), 18);
  EXPECT_EQ(headed.GetNikonModelCode(), 6);
  double r = 0, b = 0, g = 0;
  // D70: numbers at 20 / 22 and 24 / 26 of tag 151.
  ASSERT_EQ(headed.GetWhiteBalance(&r, &b, &g), 0);
  EXPECT_DOUBLE_EQ(r, 2.0);
  EXPECT_DOUBLE_EQ(b, 1.5);
  EXPECT_DOUBLE_EQ(g, 1.0);
  ASSERT_EQ(ReadFixture(&headless, "nikon-headless.tif"), 0);
  EXPECT_EQ(headless.GetHeaderSize(), 0);
  EXPECT_EQ(headless.GetNikonModelCode(), 101);
  // A headed note in the other byte order is not read; reading succeeds.
  ASSERT_EQ(ReadFixture(&foreign, "nikon-foreign.nef"), 0);
  EXPECT_EQ(foreign.GetMakerNoteTagCount(), 0);
  // With no tags taken from the note there is no sub-image IFD and no ISO to repair from, so the
  // Exif value stays at INT32_MIN, which stands for a missing one.
  EXPECT_EQ(foreign.GetSubImageIfd(nullptr, 0), nullptr);
  EXPECT_EQ(foreign.GetIsoSpeedRatings(), INT32_MIN);
  // A note without a sub-image IFD still gives its ISO speed, as exiftool
  // reads it.
  QonZTiffExifNikon plain;
  ASSERT_EQ(ReadFixture(&plain, "nikon-nosub.nef"), 0);
  EXPECT_EQ(plain.GetSubImageIfd(nullptr, 0), nullptr);
  // This call leaves out -n, so exiftool prints the ISO in its converted form, a single number
  // that compares with the getter's.
  const std::string json = Shell("exiftool -j -a -G1 '" + MakerNoteFixtureFolder() + "/nikon-nosub.nef'");
  EXPECT_EQ(std::to_string(plain.GetIsoSpeedRatings()), JsonValue(json, "Nikon:ISO"));
  EXPECT_EQ(plain.GetIsoSpeedRatings(), 200);
}

TEST(QonZTiffExifNikon, HeaderTest) {
  QonZTiffExifNikon x;  // big-endian Exif data
  // Ten bytes of name and version, then a TIFF header of its own from byte 10: byte order, 42 and
  // the IFD offset 8. Bytes 18 and 19 are the IFD's entry count, so the 20 bytes are the shortest
  // note that passes.
  std::vector<uint8_t> h = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
  EXPECT_EQ(x.TestMakerNoteHeader(h.data(), int32_t(h.size())), 18);
  EXPECT_EQ(x.GetMakerNoteHeaderSize(), 18);
  // Offsets in a headed note count from its inner TIFF header: 100 + 50 + 10 = 160. The headless
  // note further down counts from the outer base, 100.
  EXPECT_EQ(x.GetMakerNoteOffsetBase(100, 50), 160);
  // The name matches, so a header cut short is an error (-1) and not a headless note (0).
  EXPECT_EQ(x.TestMakerNoteHeader(h.data(), 17), -1);
  h[17] = 9;  // the IFD's count would pass the note's end
  // The IFD would start at 10 + 9 = 19 and its two-byte count end at 21, past the 20 bytes.
  EXPECT_EQ(x.TestMakerNoteHeader(h.data(), int32_t(h.size())), -1);
  // The offset is now 0xFF000009, negative as a signed 32-bit number; it must be refused and not
  // slip below the upper bound.
  h[14] = 0xFF;
  EXPECT_EQ(x.TestMakerNoteHeader(h.data(), int32_t(h.size())), -1);
  // Puts back the valid offset, so the next refusals are due to the byte order alone: first II
  // within big-endian Exif data, then XI, which names no byte order.
  h[14] = 0, h[17] = 8;
  h[10] = h[11] = 'I';
  EXPECT_EQ(x.TestMakerNoteHeader(h.data(), int32_t(h.size())), -1);
  h[10] = 'X';
  EXPECT_EQ(x.TestMakerNoteHeader(h.data(), int32_t(h.size())), -1);
  h[4] = 'm';
  // A different name is no error: the note is taken as headless and the header size goes back to
  // 0. Four bytes, too few for the name, are treated the same way below.
  EXPECT_EQ(x.TestMakerNoteHeader(h.data(), int32_t(h.size())), 0);
  EXPECT_EQ(x.GetMakerNoteHeaderSize(), 0);
  EXPECT_EQ(x.GetMakerNoteOffsetBase(100, 50), 100);
  EXPECT_EQ(x.TestMakerNoteHeader(h.data(), 4), 0);
}

// An object with IFD0 (Model), Exif IFD 0 and the note's tags set directly.
struct Note {
  QonZTiffExifNikon x;
  explicit Note(const char* model) {
    // The IFDs come first, since SetModel and SetExifTag work on directories with index 0. A null
    // model leaves the Model tag out.
    x.InsertIfd(QonZTiffExifIFD(), -1);
    x.InsertExifIfd(QonZTiffExifIFD(), -1);
    if (model) x.SetModel(model, 0);
  }
  void Bytes(uint16_t id, std::vector<uint8_t> b) {
    QonZTiffExifTag t;
    t.SetUndefined(id, b.data(), int32_t(b.size()));
    x.SetMakerNoteTag(t, 0);
  }
  void Ascii(uint16_t id, const char* text) {
    QonZTiffExifTag t;
    t.SetAscii(id, text);
    x.SetMakerNoteTag(t, 0);
  }
  void Long(uint16_t id, uint32_t v) {
    QonZTiffExifTag t;
    t.SetLong(id, v);
    x.SetMakerNoteTag(t, 0);
  }
  // Big-endian 16-bit numbers at the positions of a block of n bytes.
  static std::vector<uint8_t> At(size_t n, std::initializer_list<std::pair<size_t, uint16_t>> v) {
    std::vector<uint8_t> b(n);
    // The high byte comes first, so users of these blocks call SetBigEndian(true) before reading
    // them. Each position needs p + 1 < n: in a block of 27 bytes the last number can start at 25.
    for (auto [p, x] : v) b[p] = uint8_t(x >> 8), b[p + 1] = uint8_t(x);
    return b;
  }
};

TEST(QonZTiffExifNikon, ModelAndVersionTables) {
  // Names must match exactly, case and trailing space included: "NIKON D1 " is code 0 and "NIKON
  // D1" is unknown, while "NIKON D2Hs" is listed without a space. An unknown or missing model
  // gives -1.
  const std::pair<const char*, int32_t> models[] = {{"NIKON D1 ", 0}, {"NIKON D1", -1}, {"NIKON D100 ", 5},
                                                    {"NIKON D100", -1}, {"NIKON D2Hs", 7}, {"nikon d70", -1},
                                                    {"E8800", 105},   {nullptr, -1}};
  for (auto [model, code] : models) EXPECT_EQ(Note(model).x.GetNikonModelCode(), code) << (model ? model : "none");

  // The four version bytes may be the numbers 0 to 9 or ASCII digits: both 0, 2, 0, 0 and '0',
  // '2', '0', '0' mean 200. A letter among them, or only three bytes, gives -1.
  const std::pair<std::vector<uint8_t>, int32_t> versions[] = {
      {{0, 2, 0, 0}, 200}, {{'0', '2', '1', '0'}, 210}, {{'0', '2', 'a', '0'}, -1}, {{'0', '2', '1'}, -1}};
  for (const auto& [bytes, number] : versions) {
    Note n("NIKON D70");
    n.Bytes(1, bytes);
    EXPECT_EQ(n.x.GetMakerNoteVersionNumber(), number);
  }
  EXPECT_EQ(Note("NIKON D70").x.GetMakerNoteVersionNumber(), -1);
}

TEST(QonZTiffExifNikon, SerialNumberWrapsInUnsignedArithmetic) {
  // Each character adds its code less '0' to ten times the sum so far, modulo 2^32, with no test
  // for digits: "A" gives 65 - 48 = 17. 4294967296 is 2^32 and wraps to 0; 4294967295 has all bits
  // set and reads -1 as a signed number. An empty text gives 0, a missing tag -1.
  const std::pair<const char*, int32_t> cases[] = {{"2012345", 2012345}, {"4294967296", 0}, {"4294967295", -1},
                                                   {"A", 17}, {"", 0}};
  for (auto [text, value] : cases) {
    Note n("NIKON D70");
    n.Ascii(29, text);
    EXPECT_EQ(n.x.GetSerialNumberValue(), value) << text;
  }
  EXPECT_EQ(Note("NIKON D70").x.GetSerialNumberValue(), -1);
}

TEST(QonZTiffExifNikon, WhiteBalanceByModel) {
  struct Case {
    const char* model;
    std::vector<uint8_t> version;
    std::vector<uint8_t> table;  // tag 151; empty: none
    int16_t status;
    double r, b;  // -9: unchanged
  };
  const std::vector<uint8_t> v200 = {'0', '2', '0', '0'}, v100 = {'0', '1', '0', '0'};
  // The model selects where the numbers lie and how they are divided. D2H: 600 / 300 = 2.0 and 500
  // / 200 = 2.5, with the second divisor stored before its dividend. D100: both over 256, so 512
  // gives 2.0 and 384 gives 1.5. D70s: 300 / 200 = 1.5 and 100 / 400 = 0.25. Status 1 comes with
  // factors of 1.0, status -1 leaves the outputs untouched, and D1H does so even with status 0.
  const Case cases[] = {
      {"NIKON D1 ", v100, {}, 0, 0.838, 1.095},
      {"NIKON D1X", v100, {}, 1, 1.0, 1.0},
      {"NIKON D70", v200, {}, 1, 1.0, 1.0},
      {"NIKON D2H", v200, Note::At(18, {{10, 600}, {12, 300}, {14, 200}, {16, 500}}), 0, 2.0, 2.5},
      {"NIKON D100 ", v200, Note::At(76, {{72, 512}, {74, 384}}), 0, 2.0, 1.5},
      {"NIKON D70s", v200, Note::At(28, {{20, 300}, {22, 200}, {24, 100}, {26, 400}}), 0, 1.5, 0.25},
      {"NIKON D50", v200, Note::At(2, {}), 0, 1.0, 1.0},
      {"NIKON D1H", v200, Note::At(2, {}), 0, -9, -9},
      {"NIKON D3", v200, Note::At(40, {}), -1, -9, -9},
      // Data ending before the row's last number, or a zero divisor.
      {"NIKON D70", v200, Note::At(27, {{20, 300}, {22, 200}, {24, 100}}), -1, -9, -9},
      {"NIKON D100 ", v200, Note::At(75, {{72, 512}}), -1, -9, -9},
      {"NIKON D2H", v200, Note::At(18, {{10, 600}, {14, 200}, {16, 500}}), -1, -9, -9},
  };
  for (const Case& c : cases) {
    Note n(c.model);
    n.Bytes(1, c.version);
    if (!c.table.empty()) n.Bytes(151, c.table);
    n.x.SetBigEndian(true);
    double r = -9, b = -9, g = -9;
    EXPECT_EQ(n.x.GetWhiteBalance(&r, &b, &g), c.status) << c.model;
    EXPECT_DOUBLE_EQ(r, c.r) << c.model;
    EXPECT_DOUBLE_EQ(b, c.b) << c.model;
    // Green is 1.0 whenever red was written and unchanged whenever red was.
    EXPECT_DOUBLE_EQ(g, c.r == -9 ? -9 : 1.0) << c.model;
  }
  // Tag 12: two rationals, a zero denominator reading 0.0.
  Note n("NIKON D70");
  // No tag 151 is set here, so the factors can only come from tag 12: 3 / 2 = 1.5, and 5 / 0 gives
  // 0.0 without failing the call.
  n.Bytes(1, v200);
  QonZTiffExifTag t;
  QonZBuffer<QonZTiffRational> q(2, true);
  *q.At(0) = {3, 2};
  *q.At(1) = {5, 0};
  t.SetRationalArray(12, q);
  n.x.SetMakerNoteTag(t, 0);
  double r = 0, b = 0, g = 0;
  ASSERT_EQ(n.x.GetWhiteBalance(&r, &b, &g), 0);
  EXPECT_DOUBLE_EQ(r, 1.5);
  EXPECT_DOUBLE_EQ(b, 0.0);
}

TEST(QonZTiffExifNikon, EncodedWhiteBalanceNeedsTables) {
  // D2X: numbers at 534 and 540 of tag 151, decoded with the shot count and
  // the serial number.
  Note n("NIKON D2X");
  n.x.SetBigEndian(true);
  n.Bytes(1, {'0', '2', '0', '0'});
  // 542 bytes just hold the number at 540. Of 0x0805 only the low byte 5 enters the expected
  // result below, so the high byte must be dropped.
  n.Bytes(151, Note::At(542, {{534, 0x0805}, {540, 7}}));
  n.Long(167, 0x01020304);
  n.Ascii(29, "2");
  double r = -9, b = -9, g = -9;
  // Without tables (the default): no white balance from the note.
  EXPECT_EQ(n.x.GetWhiteBalance(&r, &b, &g), 1);
  EXPECT_DOUBLE_EQ(r, 1.0);

  std::vector<uint16_t> t1(256), t2(256), t3(256), t4(256);
  // The four bytes of the shot count, combined by exclusive or, give the index into the first two
  // tables. These supply the starting values 100 and 200.
  t1[4] = 100, t2[4] = 200;  // 1 ^ 2 ^ 3 ^ 4 = 4
  // The serial number 2 makes the decoding go through two entries of the other two tables, 0 and
  // 1.
  t3[0] = 0x0101, t3[1] = 0x0010, t4[0] = 0x07F0, t4[1] = 0;
  // The struct holds plain pointers into the four vectors, so they must live as long as the tables
  // are in use. The setter returns the former tables, which the end of the test puts back.
  const NikonWhiteBalanceTables tables{t1.data(), t2.data(), t3.data(), t4.data()};
  const NikonWhiteBalanceTables* old = SetNikonWhiteBalanceTables(&tables);
  // x: 100 + 257 + 256 (carry) = 613, + 16 + 256 = 885; y: 200 + 2032 - 2048 = 184.
  ASSERT_EQ(n.x.GetWhiteBalance(&r, &b, &g), 0);
  // 5 ^ 885 = 880, so red is 3.4375; 7 ^ 184 = 191, so blue is about 0.746.
  EXPECT_DOUBLE_EQ(r, (5 ^ 885) / 256.0);
  EXPECT_DOUBLE_EQ(b, (7 ^ 184) / 256.0);
  EXPECT_DOUBLE_EQ(g, 1.0);
  // With the serial number 0 no entries of the last two tables are added, and the levels are
  // combined with the bare starting values.
  const auto p = n.x.DecodeWhiteBalanceLevels(5, 7, 0, 0x01020304);
  EXPECT_EQ(p.first, 5u ^ 100u);
  EXPECT_EQ(p.second, 7u ^ 200u);
  // With tag 3585 the factors stay 1.0.
  n.Bytes(3585, {1});
  EXPECT_EQ(n.x.GetWhiteBalance(&r, &b, &g), 1);
  EXPECT_DOUBLE_EQ(b, 1.0);
  SetNikonWhiteBalanceTables(old);
}

TEST(QonZTiffExifNikon, LinearizationTable) {
  // Builds a tag's bytes: lead unused bytes, four 16-bit values, a 16-bit count, then the curve,
  // which so starts at lead + 10. Only the low byte of the count is set, so a curve must have
  // fewer than 256 entries.
  auto table = [](size_t lead, std::vector<uint16_t> curve) {
    std::vector<uint8_t> b(lead + 10 + 2 * curve.size());
    b[lead + 1] = 7, b[lead + 9] = uint8_t(curve.size());
    for (size_t i = 0; i < curve.size(); ++i) {
      b[lead + 10 + 2 * i] = uint8_t(curve[i] >> 8);
      b[lead + 11 + 2 * i] = uint8_t(curve[i]);
    }
    return b;
  };
  {
    Note n("NIKON D70");
    n.x.SetBigEndian(true);
    NikonLinearizationTable lin;
    EXPECT_EQ(n.x.GetLinearizationTable(&lin), -1);
    n.Bytes(150, table(2, {0, 2000, 4095}));
    ASSERT_EQ(n.x.GetLinearizationTable(&lin), 0);
    EXPECT_EQ(lin.values[0], 7);
    // This curve already ends at 4095, so nothing is appended; the one of tag 140 below ends at
    // 4000 and grows from two entries to three.
    EXPECT_EQ(lin.curve.GetCount(), 3);
    // Tag 140 is used without tag 150, its table at byte 2112.
    Note m("NIKON D70");
    m.x.SetBigEndian(true);
    m.Bytes(140, table(2112, {0, 4000}));
    ASSERT_EQ(m.x.GetLinearizationTable(&lin), 0);
    ASSERT_EQ(lin.curve.GetCount(), 3);
    EXPECT_EQ(lin.curve.GetData()[2], 4095);
  }
  Note n("NIKON D70");
  n.x.SetBigEndian(true);
  std::vector<uint8_t> b = table(2, {0, 1, 2});
  // Byte 11 is the low byte of the count, at lead 2 + 9.
  b[11] = 4;  // four entries announced, three stored
  n.Bytes(150, b);
  NikonLinearizationTable lin;
  lin.values[0] = 99;
  // The status is -1 as a 16-bit number. The mark 99 shows that the values are not written before
  // the curve's length has been found to fit.
  EXPECT_EQ(n.x.GetLinearizationTable(&lin), int16_t(0xFFFF));
  EXPECT_EQ(lin.values[0], 99);
  EXPECT_EQ(lin.curve.GetCount(), 0);
}

TEST(QonZTiffExifNikon, IsoRepair) {
  struct Case {
    uint16_t id;
    std::vector<uint16_t> values;
    bool haveIso;
    int32_t iso;
  };
  // The repair needs exactly two values in tag 2 or 19 and takes the second: 0, 400 gives 400. One
  // or three values are ignored, and an ISO speed already in the Exif data, here 100, wins over
  // the note.
  const Case cases[] = {{2, {0, 400}, false, 400}, {19, {0, 800}, false, 800}, {2, {0, 400}, true, 100},
                        {2, {400}, false, INT32_MIN}, {2, {0, 400, 1}, false, INT32_MIN}};
  for (const Case& c : cases) {
    Note n("NIKON D70");
    QonZTiffExifTag t;
    t.SetShortArray(c.id, c.values.data(), int32_t(c.values.size()));
    n.x.SetMakerNoteTag(t, 0);
    if (c.haveIso) {
      t.SetShort(34855, 100);
      n.x.SetExifTag(t, 0);
    }
    // The status is 0 whether or not something was repaired, so the result shows only in the ISO
    // speed itself.
    EXPECT_EQ(n.x.NikonFixIsoSpeed(), 0);
    EXPECT_EQ(n.x.GetIsoSpeedRatings(), c.iso) << c.id;
  }
}

}  // namespace
