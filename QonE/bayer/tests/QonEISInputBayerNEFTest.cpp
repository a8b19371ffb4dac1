// The NEF Bayer input on files of the NEF line reader's writer, against
// dcraw and LibRaw's unprocessed_raw, and the line reader itself.
#include "QonE/bayer/QonEISInputBayerNEF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/bayer/tests/QonEISInputBayerPackedTestFiles.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/raw/readers/QonBRawReadNikonNEF.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace qon_makertest;
using qontest::BayerTest;

NefLayout MakeNef(int compression, bool padded, int w = 640, int h = 64) {
  NefLayout f;
  f.width = w;
  f.height = h;
  f.compression = compression;
  f.paddedRows = padded;
  f.values = Ramp(w, h, 5);
  if (compression == 34713 && !padded) {
    for (uint16_t& v : f.values) v %= 600;
    for (int i = 0; i < 683; ++i) f.curve.push_back(uint16_t(i * 3 + i * i / 700));
    const int32_t seeds[4] = {100, 2000, 300, 1400};
    std::copy(seeds, seeds + 4, f.seeds);
  }
  return f;
}

// What the file holds: values, or curve[value] for lossy data.
Lines Picture(const NefLayout& f) {
  std::vector<uint16_t> v = f.values;
  if (!f.curve.empty())
    for (uint16_t& x : v) x = f.curve[x];
  return AsLines(v, f.width, f.height);
}

class QonEISInputBayerNEFTest : public BayerTest {};

TEST_F(QonEISInputBayerNEFTest, WholeFramesEqualTheToolsAndTheLineReader) {
  struct Case {
    const char* name;
    int compression;
    bool padded, subIfd;
    int phase;
    int32_t served;  // the compression the input reads
  } cases[] = {
      {"packed", 1, false, false, 0, 1},         {"groups", 34713, true, false, 0, 34714},
      {"lossy", 34713, false, false, 2, 34713},  {"packed in SubIFD", 1, false, true, 1, 1},
      {"lossy in SubIFD", 34713, false, true, 0, 34713},
  };
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NefLayout f = MakeNef(c.compression, c.padded);
    f.rawInSubIfd = c.subIfd;
    f.cfaPhase = c.phase;
    const std::vector<uint8_t> file = WriteNefLayout(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerNEF input;
    int16_t st = -2;
    const Lines ours = PullFrame(&input, &storage, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(input.GetCompression(), c.served);
    EXPECT_EQ(input.IsCostlySource(), c.served == 34713);
    EXPECT_EQ(ours, Picture(f));
    // The visible area of an unlisted model leaves 8 pixels on each side.
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, QonZRect(8, 8, f.width - 8, f.height - 8));
    // The line reader, a second oracle, puts red at the top-left.
    EXPECT_EQ(ReadLines<QonBRawReadNikonNEF>(file), Shifted(Picture(f), c.phase));
    if (!tools) continue;
    const std::string path = Path(std::string("f") + std::to_string(&c - cases) + ".nef");
    WriteAllBytes(path, file);
    const std::string info = DcrawInfo(path);
    EXPECT_NE(info.find("Camera: Nikon D200"), std::string::npos) << info;
    // dcraw fixes this model's pattern (R G / G B) whatever the file says.
    EXPECT_EQ(input.GetBayerPattern(), c.phase);
    if (c.phase == 0) {
      EXPECT_EQ(input.GetBayerPattern(), DcrawPattern(info));
    }
    // LibRaw gives the whole frame; dcraw 636 columns from column 1.
    Pnm l = RunUnprocessedRaw(path), d = RunDcraw(path);
    EXPECT_EQ(ours, ToLines(l));
    ASSERT_EQ(d.width, 636);
    EXPECT_EQ(Columns(ours, 1, 636), ToLines(d));
  }
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

// A real camera's lossy NEF (a Nikon D2H): in the visible area its mosaic
// equals LibRaw's unpacked raw, value for value.
TEST_F(QonEISInputBayerNEFTest, CameraFileEqualsLibRaw) {
  const std::string nef = qontest::CorpusFile("NEF/immich-edit_Nikon_D2H_lossy.nef");
  if (nef.empty()) GTEST_SKIP() << "the corpus NEF is absent";
  QonEISInputBayerNEF input;
  ASSERT_EQ(input.Open(nef.c_str(), -2, 0), 0);
  QonZRect raw, visible;
  input.GetBounds(&raw);
  input.GetRect(&visible);
  ASSERT_FALSE(visible.IsEmpty());
  int16_t st = 0;
  const std::vector<uint16_t> ours = qontest::PullAll(&input, visible, 1, &st);
  ASSERT_EQ(st, 0);
  int w = 0, h = 0;
  const std::vector<uint16_t> theirs = qontest::UnprocessedRaw(nef, dir_, &w, &h);
  if (theirs.empty()) QON_SKIP_WITHOUT_TOOL("unprocessed_raw", "libraw-bin");
  ASSERT_EQ(w, raw.Width());
  ASSERT_EQ(h, raw.Height());
  size_t wrong = 0;
  for (int32_t y = visible.top; y < visible.bottom; ++y)
    for (int32_t x = visible.left; x < visible.right; ++x)
      wrong += ours[size_t(y - visible.top) * visible.Width() + (x - visible.left)] != theirs[size_t(y) * w + x];
  EXPECT_EQ(wrong, 0u);
}

// The maker note's white balance (tag 12) as dcraw reads it.
TEST_F(QonEISInputBayerNEFTest, WhiteBalanceOfTheNote) {
  NefLayout f = MakeNef(1, false, 640, 32);
  std::vector<uint8_t> file = WriteNefLayout(f);
  ReplaceNefNote(file, {Undefined(1, {'0', '2', '0', '0'}), Rationals(12, {415, 256, 387, 256, 1, 1, 1, 1}, true)});
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerNEF input;
  ASSERT_EQ(input.Attach(&storage, -2), 0);
  const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
  ASSERT_EQ(record->asShotWB.set, 1);
  EXPECT_DOUBLE_EQ(record->asShotWB.redGain, 415 / 256.0);
  EXPECT_DOUBLE_EQ(record->asShotWB.blueGain, 387 / 256.0);
  EXPECT_EQ(std::vector<uint16_t>(record->blackLevels, record->blackLevels + 4), (std::vector<uint16_t>{0, 0, 0, 0}));
  if (!HaveTool("dcraw")) QON_SKIP_WITHOUT_TOOL("dcraw", "dcraw");
  const std::string path = Path("wb.nef");
  WriteAllBytes(path, file);
  const std::string info = DcrawInfo(path);
  const std::vector<double> mul = NumbersAfter(info, "Camera multipliers:", 4);
  ASSERT_EQ(mul.size(), 4u) << info;
  EXPECT_NEAR(record->asShotWB.redGain, mul[0], 1e-5) << info;
  EXPECT_NEAR(record->asShotWB.blueGain, mul[2], 1e-5) << info;
  if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
    EXPECT_EQ(ExiftoolTag(path, "0x000c"), "1.62109375 1.51171875 1 1");
  }
}

// Spans of rectangles inside one line: the groups that cover them, and an
// odd start in pairs, on widths below and above 27.
TEST_F(QonEISInputBayerNEFTest, SpansTakeTheValuesTheyCover) {
  struct Span {
    int compression;
    bool padded;
    int width, x0, n;
  } spans[] = {{34713, true, 40, 9, 3},  {34713, true, 40, 19, 1}, {34713, true, 20, 0, 20},
               {34713, true, 20, 3, 16}, {34713, true, 640, 5, 627}, {1, false, 41, 9, 3},
               {1, false, 41, 0, 41},    {1, false, 41, 40, 1},    {1, false, 24, 1, 22}};
  for (const Span& s : spans) {
    SCOPED_TRACE(testing::Message() << s.compression << " w " << s.width << " x0 " << s.x0 << " n " << s.n);
    NefLayout f = MakeNef(s.compression, s.padded, s.width, 24);
    const std::vector<uint8_t> file = WriteNefLayout(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerNEF input;
    ASSERT_EQ(input.Attach(&storage, 17), 0);
    const QonZRect r(s.x0, 5, s.x0 + s.n, 7);
    ASSERT_EQ(input.BeginRect(&r, nullptr), 0);
    std::vector<uint16_t> line(size_t(s.n) + 1, 0xBEEF);
    for (int y = 5; y < 7; ++y) {
      ASSERT_EQ(input.ReadLine(line.data()), 0);
      const Lines want = Crop(Picture(f), QonZRect(s.x0, y, s.x0 + s.n, y + 1));
      EXPECT_EQ(std::vector<uint16_t>(line.begin(), line.end() - 1), want[0]);
      EXPECT_EQ(line.back(), 0xBEEF);
    }
    input.EndRect();
  }
}

// A compact camera keeps two fields: even lines, then odd lines. Line 7
// of an "E5700" is row 3 of the second strip.
TEST_F(QonEISInputBayerNEFTest, CompactCamerasReadTheirTwoFields) {
  NefLayout f = MakeNef(1, false, 48, 24);
  f.model = "E5700";
  const Lines picture = Picture(f);
  // The file rows in field order.
  std::vector<uint16_t> stored;
  for (int field = 0; field < 2; ++field)
    for (int y = field; y < f.height; y += 2) stored.insert(stored.end(), picture[size_t(y)].begin(), picture[size_t(y)].end());
  f.values = stored;
  const std::vector<uint8_t> file = WriteNefLayout(f);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerNEF input;
  int16_t st = -2;
  EXPECT_EQ(PullFrame(&input, &storage, &st), picture);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(input.GetCameraCode(), 101);
  EXPECT_EQ(input.GetRowsPerStrip(), 12);
  ASSERT_EQ(input.GetStripOffsets().size(), 2u);
  EXPECT_EQ(input.GetStripOffsets()[1] - input.GetStripOffsets()[0], 12 * ((48 * 12 + 7) / 8));
  int64_t strip = -1, row = -1;
  input.StripOf(7, &strip, &row);
  EXPECT_EQ(strip, 1);
  EXPECT_EQ(row, 3);
  const QonZRect seven(0, 7, 48, 8);
  ASSERT_EQ(input.BeginRect(&seven, nullptr), 0);
  std::vector<uint16_t> line(48);
  ASSERT_EQ(input.ReadLine(line.data()), 0);
  EXPECT_EQ(line, picture[7]);
  input.EndRect();
}

// Camera codes fix the visible area (cut to the raw frame) and, for the
// "NIKON D1X", the vertical doubling.
TEST_F(QonEISInputBayerNEFTest, ModelsFixTheVisibleArea) {
  struct Case {
    const char* model;
    int w, h;
    QonZRect visible;
    int32_t doubling;
  } cases[] = {
      {"NIKON D70", 3040, 24, QonZRect(15, 7, 3023, 24), 0},
      {"NIKON D1X", 4032, 24, QonZRect(6, 7, 4022, 24), 1},
      {"NIKON D2X", 3300, 24, QonZRect(9, 9, 3225, 24), 0},
      {"NIKON D200", 64, 30, QonZRect(8, 8, 56, 22), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    NefLayout f = MakeNef(1, false, c.w, c.h);
    f.model = c.model;
    const std::vector<uint8_t> file = WriteNefLayout(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerNEF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, c.visible);
    EXPECT_EQ(input.NeedsVerticalDoubling(), c.doubling);
    const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tmc.set, 1);
    EXPECT_EQ(record->asShotBrightness.set, 1);
    EXPECT_EQ(record->blackLevelSet, 1);
    EXPECT_EQ(record->cameraMatrix[0].set, 1);
    EXPECT_EQ(record->cameraMatrix[7].set, 1);
  }
}

// Among several image IFDs the last with compression 1 or 34713 holds the
// raw image; without one a "NIKON D70" takes the second, others the first.
TEST_F(QonEISInputBayerNEFTest, RawIfdChoice) {
  const bool be = true;
  auto file = [&](const std::vector<uint32_t>& compressions) {
    std::vector<uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8};
    WriteIfd(b, 8, {Ascii(271, "NIKON CORPORATION"), Ascii(272, "NIKON D70")}, be);
    size_t at = 256;
    LinkIfd(b, 8, uint32_t(at), be);
    for (size_t i = 0; i < compressions.size(); ++i, at += 128) {
      WriteIfd(b, at, {Shorts(256, {uint32_t(100 + i)}, be), Shorts(259, {compressions[i]}, be)}, be);
      if (i + 1 < compressions.size()) LinkIfd(b, at, uint32_t(at + 128), be);
    }
    return b;
  };
  struct Case {
    std::vector<uint32_t> compressions;
    int32_t code;
    int32_t width;  // of the IFD chosen
  } cases[] = {{{6, 1, 34713, 6}, 6, 102}, {{1, 6, 6}, 0, 100}, {{6, 6, 6}, 6, 101},
               {{6, 6, 6}, 5, 100},        {{6}, 6, 100}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = file(c.compressions);
    QonZStorageMemBrowse storage(b.data(), int32_t(b.size()));
    QonZTiffExifNikon exif;
    ASSERT_EQ(exif.ReadFrom(&storage), 0);
    QonZTiffExifIFD* ifd = QonEISInputBayerNEF::ChooseRawIfd(&exif, c.code);
    ASSERT_NE(ifd, nullptr);
    EXPECT_EQ(ifd->GetImageWidth(), c.width) << c.compressions.size() << " " << c.code;
  }
}

// Compressed data without the 0x44 0x10 table are refused; a table without
// curve values maps through the identity, as both tools read it.
TEST_F(QonEISInputBayerNEFTest, CompressedDataNeedTheirTable) {
  NefLayout none = MakeNef(34713, false, 640, 32);
  none.linearization = false;
  std::vector<uint8_t> file = WriteNefLayout(none);
  {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerNEF input;
    EXPECT_EQ(input.Attach(&storage, -2), -1);
  }
  NefLayout identity = MakeNef(34713, false, 640, 32);
  identity.curve.clear();
  for (uint16_t& v : identity.values) v = uint16_t(v * 6 + 300);  // up to 3894
  file = WriteNefLayout(identity);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerNEF input;
  int16_t st = -2;
  const Lines ours = PullFrame(&input, &storage, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(ours, Picture(identity));
  if (!HaveTool("unprocessed_raw")) QON_SKIP_WITHOUT_TOOL("unprocessed_raw", "libraw-bin");
  const std::string path = Path("identity.nef");
  WriteAllBytes(path, file);
  EXPECT_EQ(ours, ToLines(RunUnprocessedRaw(path)));
}

// Compressed lines come in order within one rectangle; packed groups are
// served only by version 0200 and later.
TEST_F(QonEISInputBayerNEFTest, OrderAndVersion) {
  NefLayout lossy = MakeNef(34713, false, 64, 120);
  std::vector<uint8_t> file = WriteNefLayout(lossy);
  {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerNEF input;
    ASSERT_EQ(input.Attach(&storage, -2), 0);
    const Lines picture = Picture(lossy);
    QonZRect r(0, 100, 64, 101);
    std::vector<uint16_t> line(64);
    ASSERT_EQ(input.BeginRect(&r, nullptr), 0);
    ASSERT_EQ(input.ReadLine(line.data()), 0);
    EXPECT_EQ(line, picture[100]);
    // Backwards within the rectangle: refused by the format.
    EXPECT_EQ(input.ReadFormatLine(&storage, line.data(), 17, &r, &r, nullptr, nullptr, 50), -1);
    input.EndRect();
  }
  NefLayout old = MakeNef(34713, true, 40, 24);
  old.version = "0100";
  file = WriteNefLayout(old);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonEISInputBayerNEF input;
  ASSERT_EQ(input.Attach(&storage, -2), 0);
  EXPECT_EQ(input.GetCompression(), 34713);
  EXPECT_TRUE(input.IsCostlySource());
}

// Refusals: another pixel format, strips short of their rows.
// The raw IFD's CFARepeatPatternDim and CFAPattern give the layout when
// they hold a 2 x 2 red, green and blue cell; tags that are there but hold
// anything else make the file damaged (not the camera's layout with a
// magenta cast). Without both tags the camera's layout holds.
TEST_F(QonEISInputBayerNEFTest, FilterPatternTagsGiveTheLayoutOrMarkTheFileDamaged) {
  NefLayout f = MakeNef(1, false, 40, 24);
  f.cfaPhase = 2;
  const std::vector<uint8_t> sound = WriteNefLayout(f);
  // The big-endian entries: tag, type, count.
  auto entry = [&](const std::vector<uint8_t>& b, uint16_t tag) {
    const uint8_t head[] = {uint8_t(tag >> 8), uint8_t(tag), 0, uint8_t(tag == 33421 ? 3 : 1), 0, 0, 0};
    for (size_t i = 8; i + 12 <= b.size(); i += 2)
      if (std::equal(head, head + 7, b.begin() + ptrdiff_t(i))) return i;
    return size_t{0};
  };
  ASSERT_NE(entry(sound, 33421), 0u);
  ASSERT_NE(entry(sound, 33422), 0u);
  struct Case {
    const char* damage;
    void (*apply)(std::vector<uint8_t>&, size_t dim, size_t pattern);
    int16_t status;
    int32_t layout;
  };
  const Case cases[] = {
      {"none", [](std::vector<uint8_t>&, size_t, size_t) {}, 0, 2},
      {"both tags renamed away", [](std::vector<uint8_t>& b, size_t d, size_t p) { b[d] = b[p] = 0x90; }, 0, 0},
      {"pattern byte 0x80", [](std::vector<uint8_t>& b, size_t, size_t p) { b[p + 8] = 0x80; },
       kBayerDamagedFilterPattern, -1},
      {"pattern count 0", [](std::vector<uint8_t>& b, size_t, size_t p) { b[p + 7] = 0; },
       kBayerDamagedFilterPattern, -1},
      {"dimensions 0xFFFF", [](std::vector<uint8_t>& b, size_t d, size_t) { b[d + 8] = b[d + 9] = 0xFF; },
       kBayerDamagedFilterPattern, -1},
      {"dimensions renamed away", [](std::vector<uint8_t>& b, size_t d, size_t) { b[d] = 0x90; },
       kBayerDamagedFilterPattern, -1},
      {"a 2 x 2 cell of red, red, green, blue", [](std::vector<uint8_t>& b, size_t, size_t p) {
         b[p + 8] = 0, b[p + 9] = 0, b[p + 10] = 1, b[p + 11] = 2; },
       kBayerDamagedFilterPattern, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    std::vector<uint8_t> file = sound;
    c.apply(file, entry(sound, 33421), entry(sound, 33422));
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerNEF input;
    EXPECT_EQ(input.Attach(&storage, -2), c.status);
    if (c.status == 0) {
      EXPECT_EQ(input.GetBayerPattern(), c.layout);
    }
  }
}

// Rows whose strip begins in the TIFF header, or runs into a directory, are
// the file's other parts, not the picture: damaged (packed pairs, and the
// padded 12-bit groups of the lossless form).
TEST_F(QonEISInputBayerNEFTest, StripsInTheHeaderOrOverADirectoryAreDamaged) {
  for (int compression : {1, 34713}) {
    SCOPED_TRACE(compression);
    NefLayout f = MakeNef(compression, compression == 34713, 40, 24);
    const std::vector<uint8_t> sound = WriteNefLayout(f);
    // The raw IFD's StripOffsets: the last entry 273 of type LONG.
    size_t at = 0;
    for (size_t i = 8; i + 12 <= sound.size(); i += 2)
      if (sound[i] == 0x01 && sound[i + 1] == 0x11 && sound[i + 2] == 0 && sound[i + 3] == 4) at = i;
    ASSERT_NE(at, 0u);
    const uint32_t count = uint32_t(sound[at + 4]) << 24 | sound[at + 5] << 16 | sound[at + 6] << 8 | sound[at + 7];
    const size_t first = count == 1 ? at + 8
                                    : size_t(sound[at + 8]) << 24 | sound[at + 9] << 16 | sound[at + 10] << 8 |
                                          sound[at + 11];
    for (uint32_t offset : {1u, 8u}) {
      SCOPED_TRACE(offset);
      std::vector<uint8_t> file = sound;
      for (int k = 0; k < 4; ++k) file[first + size_t(k)] = uint8_t(offset >> (24 - 8 * k));
      QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
      QonEISInputBayerNEF input;
      EXPECT_EQ(input.Attach(&storage, -2), kBayerDamagedDataOffset);
    }
  }
}

TEST_F(QonEISInputBayerNEFTest, Refusals) {
  for (int compression : {1, 34713}) {
    NefLayout f = MakeNef(compression, compression == 34713, 40, 24);
    std::vector<uint8_t> file = WriteNefLayout(f);
    {
      QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
      QonEISInputBayerNEF input;
      EXPECT_EQ(input.Attach(&storage, 48), -1);
      EXPECT_FALSE(input.IsOpen());
    }
    file.resize(file.size() - 20);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonEISInputBayerNEF input;
    EXPECT_EQ(input.Attach(&storage, -2), -1) << compression;
  }
}

}  // namespace
