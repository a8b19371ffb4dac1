// Full decoding checked against the independent JPEG library: files made on
// the spot by the JPEG tools in every sampling layout, progressive with and
// without successive approximation, restart intervals and optimised tables,
// decoded into tiled images and compared pixel by pixel.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/QonBHJCoefWriter.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "codecs/jpeg/QonBHJTccbWriter.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"
#include "codecs/jpeg/tests/JpegTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The largest difference allowed against the library's accurate integer
// transform: ours is a fast form with multipliers in sixteenths, whose
// error grows with the contrast of a block; the test picture's hard
// coloured edges bring out the worst of it, chroma errors scaled by the
// colour conversion.
constexpr int kMaxDifference = 16;
constexpr double kMaxMeanDifference = 1.5;

struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> px;  // r, g, b
};

// Decodes with the independent library: accurate transform, chroma
// replicated (as our writers do without smoothing); scaleDenom 8 decodes at
// one eighth of the size.
Rgb LibDecode(const Bytes& file, unsigned scaleDenom = 1) {
  Rgb out;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.scale_num = 1;
  cinfo.scale_denom = scaleDenom;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.px.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.px.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// A test picture: gradients with a sharp diagonal edge and some texture.
std::string WritePpm(const std::string& dir, int w, int h) {
  std::string path = dir + "/src.ppm";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t p[3] = {static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
                      static_cast<uint8_t>(x > y ? 220 : (x * y) % 97)};
      std::fwrite(p, 1, 3, f);
    }
  }
  std::fclose(f);
  return path;
}

class JpegDecodeTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    if (!HaveTool("cjpeg") || !HaveTool("jpegtran")) QON_SKIP_WITHOUT_TOOL("cjpeg or jpegtran", "libjpeg-turbo-progs");
    Start();
  }
  void TearDown() override { SetJpegLaneConversion(true); TccbTest::TearDown(); }

  Bytes Make(const std::string& options, int w = 67, int h = 45) {
    std::string src = WritePpm(dir, w, h);
    std::string out = dir + "/t.jpg";
    int status = 0;
    std::string log = RunTool("cjpeg " + options + " -outfile " + out + " " + src, &status);
    EXPECT_EQ(status, 0) << log;
    return ReadFileBytes(out);
  }

  // Decodes through the tiled-image sink (any colour kind); the image's pixels.
  std::vector<uint32_t> Decode(const Bytes& file, bool* ok, int* w, int* h, bool dcOnly = false) {
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    QonBHJpegReadStorage reader;
    EXPECT_TRUE(reader.Attach(&storage, 1));
    QonBHJImageInfo info;
    EXPECT_TRUE(reader.ReadHeader(&info, false));
    reader.RewindStorage();
    {
      QonBHJTccbWriter sink(&reader.info, t);
      *ok = reader.StartDecode(&sink, dcOnly, false) && reader.GetDamage() == 0;
      sink.Finish(nullptr);
    }
    QonZRect r;
    t->GetRect(&r);
    *w = r.Width();
    *h = r.Height();
    std::vector<uint32_t> px(static_cast<size_t>(*w) * *h);
    if (*w > 0) {
      EXPECT_EQ(t->CopyRectPixels(r, QonZRect(0, 0, *w, *h), px.data(), *w, *h), 0);
    }
    sec->DeleteTccb(t);
    return px;
  }

  // Our decode (one eighth with scaleDenom 8) against the library's.
  void ExpectMatchesLibrary(const Bytes& file, unsigned scaleDenom = 1, int maxDifference = kMaxDifference) {
    Rgb lib = LibDecode(file, scaleDenom);
    bool ok = false;
    int w = 0, h = 0;
    std::vector<uint32_t> ours = Decode(file, &ok, &w, &h, scaleDenom == 8);
    EXPECT_TRUE(ok);
    ASSERT_EQ(w, lib.width);
    ASSERT_EQ(h, lib.height);
    EXPECT_LE(MaxDiff(ours, lib), maxDifference);
  }

  // Largest channel difference against the library, rows [firstRow, endRow).
  int MaxDiff(const std::vector<uint32_t>& ours, const Rgb& lib, int firstRow = 0, int endRow = -1) {
    if (endRow < 0) endRow = lib.height;
    int worst = 0;
    double total = 0;
    for (int y = firstRow; y < endRow; ++y) {
      for (int x = 0; x < lib.width; ++x) {
        uint32_t p = ours[static_cast<size_t>(y) * lib.width + x];
        const uint8_t* q = &lib.px[(static_cast<size_t>(y) * lib.width + x) * 3];
        int d[3] = {int((p >> 16) & 255) - q[0], int((p >> 8) & 255) - q[1], int(p & 255) - q[2]};
        for (int v : d) {
          worst = std::max(worst, std::abs(v));
          total += std::abs(v);
        }
      }
    }
    // Systematic faults show in the mean long before the maximum.
    double samples = 3.0 * lib.width * (endRow - firstRow);
    EXPECT_LE(total / samples, kMaxMeanDifference);
    return worst;
  }
};

TEST_F(JpegDecodeTest, MatchesLibraryAcrossLayouts) {
  std::string scans = dir + "/scans.txt";
  {
    FILE* f = std::fopen(scans.c_str(), "w");
    std::fputs("0 1 2: 0 0 0 0;\n0: 1 9 0 0;\n0: 10 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n", f);
    std::fclose(f);
  }
  struct Case {
    const char* name;
    std::string options;
    bool lanes;
  };
  const Case cases[] = {
      {"444", "-sample 1x1 -quality 90", true},
      {"422", "-sample 2x1", true},
      {"440", "-sample 1x2", true},
      {"420", "-sample 2x2", true},
      {"420 table form", "-sample 2x2", false},
      {"grey", "-grayscale", true},
      {"progressive with successive approximation", "-progressive -sample 2x2", true},
      {"progressive without successive approximation", "-scans " + scans + " -sample 2x1", true},
      {"restart every row", "-restart 1 -sample 2x2", true},
      {"restart every 3 MCUs", "-restart 3B -sample 1x1", true},
      {"restart progressive", "-restart 2B -progressive", true},
      {"optimised tables", "-optimize -sample 2x2 -quality 40", true},
      {"4x2 luminance", "-sample 4x2,1x1,1x1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetJpegLaneConversion(c.lanes);
    Bytes file = Make(c.options);
    ASSERT_FALSE(file.empty());
    ExpectMatchesLibrary(file);
  }
}

TEST_F(JpegDecodeTest, RowsByDecodeNextMatchLibrary) {
  for (const char* options : {"-sample 2x2", "-progressive -sample 2x1"}) {
    SCOPED_TRACE(options);
    Bytes file = Make(options, 70, 41);
    Rgb lib = LibDecode(file);
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Attach(&storage, 1));
    QonBHJImageInfo info;
    ASSERT_TRUE(reader.ReadHeader(&info, false));
    reader.RewindStorage();
    QonBHJDIBWriter sink(&reader.info);
    reader.sink = &sink;
    std::vector<uint32_t> ours(static_cast<size_t>(lib.width) * lib.height);
    std::vector<uint8_t> row(static_cast<size_t>(lib.width) * 3);
    int rows = 0;
    for (int guard = 0; guard < 1000 && reader.DecodeNext(row.data());) {
      if (reader.linesDelivered == rows) {
        ++guard;
        continue;
      }
      for (int x = 0; x < lib.width; ++x) {
        const uint8_t* b = &row[static_cast<size_t>(x) * 3];
        ours[static_cast<size_t>(rows) * lib.width + x] = 0xFF000000u | (b[2] << 16) | (b[1] << 8) | b[0];
      }
      ++rows;
    }
    EXPECT_EQ(rows, lib.height);
    EXPECT_FALSE(reader.DecodeNext(row.data()));
    EXPECT_LE(MaxDiff(ours, lib), kMaxDifference);
  }
}

TEST_F(JpegDecodeTest, DamagedIntervalResynchronisesAtNextRestart) {
  // 256 x 64 at 4:2:0: four MCU rows of 16 MCUs, one restart interval each.
  Bytes file = Make("-restart 1 -sample 2x2", 256, 64);
  Rgb lib = LibDecode(file);
  std::vector<size_t> rst;
  size_t sos = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA && !sos) sos = i;
    if (sos && file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) rst.push_back(i);
  }
  ASSERT_EQ(rst.size(), 3u);
  // Interval 1 keeps only its first two bytes.
  Bytes damaged(file.begin(), file.begin() + static_cast<long>(rst[0] + 4));
  damaged.insert(damaged.end(), file.begin() + static_cast<long>(rst[1]), file.end());
  bool ok = true;
  int w = 0, h = 0;
  std::vector<uint32_t> ours = Decode(damaged, &ok, &w, &h);
  EXPECT_FALSE(ok);  // the damage is reported
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 64);
  EXPECT_LE(MaxDiff(ours, lib, 0, 16), kMaxDifference);
  EXPECT_LE(MaxDiff(ours, lib, 32, 64), kMaxDifference);
}

// Offsets of the segments with the marker, in stream order (entropy data
// cannot hold 0xFF followed by a marker code, so a byte search finds them).
std::vector<size_t> SegmentsOf(const Bytes& f, uint8_t marker) {
  std::vector<size_t> at;
  for (size_t i = 2; i + 1 < f.size(); ++i) {
    if (f[i] == 0xFF && f[i + 1] == marker) at.push_back(i);
  }
  return at;
}

size_t EntropyStartOf(const Bytes& f) {
  size_t sos = SegmentsOf(f, 0xDA).at(0);
  return sos + 2 + (size_t{f[sos + 2]} << 8 | f[sos + 3]);
}

uint16_t FacadeStatus(QonZTccbSection* sec, const Bytes& file) {
  QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  uint16_t status = ReadJpegToTccb(&storage, t, false);
  sec->DeleteTccb(t);
  return status;
}

TEST_F(JpegDecodeTest, StrayMarkerEndsTheDecodeAsDamageKeepingRows) {
  // 256 x 128 at 4:2:0 without restarts: 8 MCU rows of 16 lines.
  Bytes clean = Make("-sample 2x2", 256, 128);
  bool ok = false;
  int w = 0, h = 0;
  std::vector<uint32_t> reference = Decode(clean, &ok, &w, &h);
  ASSERT_TRUE(ok);
  size_t body = EntropyStartOf(clean);
  size_t eoi = SegmentsOf(clean, 0xD9).back();
  for (uint8_t marker : {uint8_t{0x12}, uint8_t{0xE3}, uint8_t{0xC4}}) {
    SCOPED_TRACE(marker);
    Bytes damaged = clean;
    size_t at = body + (eoi - body) / 2;
    damaged.insert(damaged.begin() + static_cast<long>(at), {0xFF, marker});
    std::vector<uint32_t> ours = Decode(damaged, &ok, &w, &h);
    EXPECT_FALSE(ok);
    EXPECT_EQ(FacadeStatus(sec, damaged), 0xFFFF);
    ASSERT_EQ(w, 256);
    // The rows before the damaged MCU row are the clean ones; the decode
    // stopped there (the damaged row holds at most what came before).
    int same = 0;
    while (same < h && std::equal(ours.begin() + same * w, ours.begin() + (same + 1) * w,
                                  reference.begin() + same * w)) {
      ++same;
    }
    EXPECT_GE(same, 32);
    EXPECT_LT(same, 128);
    EXPECT_LE(h, (same / 16 + 1) * 16);
  }
}

TEST_F(JpegDecodeTest, TablesThatCannotBeUsedAreRefused) {
  Bytes colour = Make("-sample 2x2", 64, 48);
  Bytes progressive = Make("-progressive -sample 2x2", 64, 48);
  ASSERT_EQ(FacadeStatus(sec, colour), 0);
  ASSERT_EQ(FacadeStatus(sec, progressive), 0);
  // The chroma components name quantisation table 2, never defined.
  Bytes undefinedQuant = colour;
  size_t sof = SegmentsOf(colour, 0xC0).at(0);
  undefinedQuant[sof + 10 + 3 + 2] = 2;
  undefinedQuant[sof + 10 + 6 + 2] = 2;
  // A DHT between progressive scans whose counts promise more symbols than
  // the segment holds, and one whose counts over-subscribe the code space.
  size_t firstScan = SegmentsOf(progressive, 0xDA).at(0);
  size_t laterDht = 0;
  for (size_t at : SegmentsOf(progressive, 0xC4)) {
    if (at > firstScan) {
      laterDht = at;
      break;
    }
  }
  ASSERT_NE(laterDht, 0u);
  Bytes overLong = progressive;
  overLong[laterDht + 5 + 15] = static_cast<uint8_t>(overLong[laterDht + 5 + 15] + 100);
  Bytes overSubscribed = progressive;
  overSubscribed[laterDht + 5] = 3;  // three codes of one bit
  struct Case {
    const char* name;
    const Bytes* file;
  } cases[] = {{"undefined quantisation table", &undefinedQuant},
               {"DHT past its segment", &overLong},
               {"DHT over-subscribed", &overSubscribed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    int w = 0, h = 0;
    Decode(*c.file, &ok, &w, &h);
    EXPECT_FALSE(ok);
    EXPECT_EQ(FacadeStatus(sec, *c.file), 0xFFFF);
  }
}

TEST_F(JpegDecodeTest, ClaimedSizeBeyondTheDataCostsOnlyTheData) {
  // Small files whose frame headers claim 65535 x 65535: the work and the
  // memory (coefficient rows, DC cells, tiles) follow the data present.
  for (const char* options : {"-sample 2x2", "-progressive -sample 2x2"}) {
    for (bool dcOnly : {false, true}) {
      SCOPED_TRACE(std::string(options) + (dcOnly ? " one eighth" : ""));
      Bytes file = Make(options, 64, 64);
      size_t sof = SegmentsOf(file, options[1] == 'p' ? 0xC2 : 0xC0).at(0);
      for (int i = 5; i < 9; ++i) file[sof + i] = 0xFF;
      auto start = std::chrono::steady_clock::now();
      QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
      QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
      EXPECT_EQ(ReadJpegToTccb(&storage, t, dcOnly), 0xFFFF);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Well under a second in an optimised build; before, seconds at one
      // eighth (and a gigabyte) and minutes for the progressive file. The
      // bound leaves room for sanitizer builds on a busy machine.
      EXPECT_LT(seconds, 20.0);
      QonZRect r;
      t->GetRect(&r);
      EXPECT_LE(r.bottom, 64);
      sec->DeleteTccb(t);
    }
  }
}

TEST_F(JpegDecodeTest, RepeatedSymbolInHuffmanTableDecodesAsLibrary) {
  // Default tables: the luminance AC table's last symbol (0xFA, a 16-bit
  // code) does not occur in this picture; listing a frequent symbol (0x01)
  // there once more must leave that symbol's own code alone.
  Bytes file = Make("-sample 2x2 -quality 75", 96, 64);
  bool replaced = false;
  for (size_t at : SegmentsOf(file, 0xC4)) {
    size_t p = at + 4;
    size_t end = at + 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
    while (p < end) {
      uint8_t cls = file[p];
      size_t total = 0;
      for (int i = 0; i < 16; ++i) total += file[p + 1 + i];
      size_t values = p + 17;
      if (cls == 0x10 && file[values + total - 1] == 0xFA) {
        file[values + total - 1] = 0x01;
        replaced = true;
      }
      p = values + total;
    }
  }
  ASSERT_TRUE(replaced);
  ExpectMatchesLibrary(file);
}

TEST_F(JpegDecodeTest, FacadeDecodesYccOnlyAndSizes) {
  Bytes colour = Make("-sample 2x2", 40, 24);
  Bytes grey = Make("-grayscale", 40, 24);
  QonZStorageMemBrowse a(colour.data(), static_cast<int32_t>(colour.size()));
  QonZStorageMemBrowse b(grey.data(), static_cast<int32_t>(grey.size()));
  a.Seek(3, QON_SEEK_BEGIN);
  EXPECT_EQ(GetJpegImageSize(&b).x, -1);
  a.Seek(0, QON_SEEK_BEGIN);
  QonZPoint size = GetJpegImageSize(&a);
  EXPECT_EQ(size.x, 40);
  EXPECT_EQ(size.y, 24);
  EXPECT_EQ(a.Tell(), 0);
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  EXPECT_EQ(ReadJpegToTccb(&b, t, false), 0xFFFF);
  EXPECT_EQ(ReadJpegToTccb(&a, t, false), 0);
  QonZRect r;
  t->GetRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 40, 24));
  // One eighth: one pixel per block, MCUs padded (3 x 2 MCUs of 2 x 2 blocks).
  QonZTccb* small = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  a.Seek(0, QON_SEEK_BEGIN);
  EXPECT_EQ(ReadJpegToTccb(&a, small, true), 0);
  small->GetRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 6, 4));
  // Cut short: failure, the rows before the cut are kept.
  Bytes cut(colour.begin(), colour.begin() + static_cast<long>(colour.size() * 3 / 4));
  QonZStorageMemBrowse c(cut.data(), static_cast<int32_t>(cut.size()));
  QonZTccb* part = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  EXPECT_EQ(ReadJpegToTccb(&c, part, false), 0xFFFF);
}

TEST(JpegColourForms, MidGreyAndRefusedGeometry) {
  uint8_t r, g, b;
  JpegYccToRgbTable(0, 0, 0, &r, &g, &b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{128, 127, 128}));
  JpegYccToRgbLanes(0, 0, 0, &r, &g, &b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{128, 128, 128}));
  JpegYccToRgbWide(0, 0, 0, &r, &g, &b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{128, 128, 128}));
  struct Case {
    int maxH, maxV, blocks;
    bool fits;
  };
  for (Case c : {Case{2, 2, 6, true}, Case{4, 2, 10, true}, Case{4, 4, 8, false}, Case{3, 3, 11, false},
                 Case{4, 3, 10, false}}) {
    QonBHJMcuGeometry g;
    g.maxH = c.maxH;
    g.maxV = c.maxV;
    g.blocksPerMcu = c.blocks;
    EXPECT_EQ(JpegGeometryFits(g), c.fits) << c.maxH << "x" << c.maxV;
  }
}

TEST(JpegColourForms, RunsEqualTheirOnePixelForms) {
  // Samples over the whole 32-bit range (damaged data) and near the clamps.
  std::vector<int32_t> p[3];
  uint32_t seed = 12345;
  for (int i = 0; i < 203; ++i) {
    for (auto& plane : p) {
      seed = seed * 1103515245u + 12345u;
      int32_t v = static_cast<int32_t>(seed);
      plane.push_back(i % 3 == 0 ? v : i % 3 == 1 ? v % 70000 : v % 1200);
    }
  }
  QonBHJImageInfo frame;
  for (int pixelBytes : {3, 4}) {
    for (QonBHJConversion form : {QonBHJConversion::kLanes, QonBHJConversion::kLanesWideRest, QonBHJConversion::kTable}) {
      std::vector<uint8_t> out(203 * 4);
      JpegConvertRun(&frame, QON_JPEG_COLOUR_YCBCR, form, p[0].data(), p[1].data(), p[2].data(), 203, out.data(),
                     pixelBytes);
      for (int i = 0; i < 203; ++i) {
        uint8_t r, g, b;
        if (form == QonBHJConversion::kTable) {
          JpegYccToRgbTable(p[0][i], p[1][i], p[2][i], &r, &g, &b);
        } else if (form == QonBHJConversion::kLanesWideRest && i >= 200) {
          JpegYccToRgbWide(p[0][i], p[1][i], p[2][i], &r, &g, &b);
        } else {
          JpegYccToRgbLanes(p[0][i], p[1][i], p[2][i], &r, &g, &b);
        }
        const uint8_t* o = &out[static_cast<size_t>(i) * pixelBytes];
        ASSERT_EQ((std::array<int, 3>{o[0], o[1], o[2]}), (std::array<int, 3>{b, g, r})) << i;
        if (pixelBytes == 4) {
          ASSERT_EQ(o[3], 255);
        }
      }
    }
  }
}

TEST_F(JpegDecodeTest, CorpusFilesMatchLibrary) {
  int seen = 0;
  for (const char* name : {"pillow_hopper.jpg", "pillow_hopper_gray.jpg"}) {
    Bytes file = ReadFileBytes(std::string(QON_TEST_CORPUS_DIR) + "/JPEG/" + name);
    if (file.empty()) continue;
    ++seen;
    SCOPED_TRACE(name);
    ExpectMatchesLibrary(file);
  }
  if (seen == 0) GTEST_SKIP() << "corpus absent";
}

TEST_F(JpegDecodeTest, OneEighthMatchesLibraryScaledDecode) {
  // Full-resolution chroma only: the library scales subsampled chroma blocks
  // by less than 8 and so keeps some of their AC terms. The progressive file
  // has its whole DC terms in the first scan (no successive approximation),
  // the only scan a one-eighth decode reads.
  std::string scans = dir + "/dc-scans.txt";
  {
    FILE* f = std::fopen(scans.c_str(), "w");
    std::fputs("0 1 2: 0 0 0 0;\n0: 1 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n", f);
    std::fclose(f);
  }
  for (std::string options : {std::string("-sample 1x1"), std::string("-grayscale"), "-sample 1x1 -scans " + scans}) {
    SCOPED_TRACE(options);
    // Sizes of whole MCUs, so that the padded output is the library's size.
    Bytes file = Make(options, 128, 64);
    // One DC term per pixel: only rounding separates the two.
    ExpectMatchesLibrary(file, 8, 3);
  }
}

TEST_F(JpegDecodeTest, ProgressIsReportedAndCancelStops) {
  Bytes file = Make("-sample 2x2 -restart 1", 64, 64);
  struct Hook {
    std::vector<int> seen;
    int cancelAt = -1;
  };
  auto run = [&](Hook* hook) {
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonBHJpegReadStorage reader;
    reader.Attach(&storage, 1);
    reader.SetProgress(
        [](void* c, int32_t percent) -> uint8_t {
          Hook* h = static_cast<Hook*>(c);
          h->seen.push_back(percent);
          return !(h->cancelAt >= 0 && percent >= h->cancelAt);
        },
        hook);
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    QonBHJTccbWriter sink(&reader.info, t);
    QonBHJImageInfo info;
    reader.ReadHeader(&info, false);
    reader.RewindStorage();
    bool ok = reader.StartDecode(&sink, false, false);
    sink.Finish(nullptr);
    int32_t damage = reader.GetDamage();
    sec->DeleteTccb(t);
    return std::make_pair(ok, damage);
  };
  Hook all;
  auto [ok, damage] = run(&all);
  EXPECT_TRUE(ok);
  EXPECT_EQ(damage, 0);
  ASSERT_GE(all.seen.size(), 3u);
  EXPECT_EQ(all.seen.front(), 0);
  EXPECT_EQ(all.seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(all.seen.begin(), all.seen.end()));
  Hook cancel;
  cancel.cancelAt = 1;
  auto [cancelOk, cancelDamage] = run(&cancel);
  EXPECT_FALSE(cancelOk);
  EXPECT_EQ(cancelDamage, QON_JPEG_DAMAGE_CANCELLED);
  EXPECT_LT(cancel.seen.back(), 100);
}

TEST_F(JpegDecodeTest, EmbeddedThumbnailsFromExifThenJfxx) {
  if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  Bytes thumb = Make("-sample 2x2 -quality 70", 48, 32);
  std::string thumbPath = dir + "/thumb.jpg";
  {
    FILE* f = std::fopen(thumbPath.c_str(), "wb");
    std::fwrite(thumb.data(), 1, thumb.size(), f);
    std::fclose(f);
  }
  Bytes main = Make("-sample 2x2", 160, 120);
  std::string mainPath = dir + "/main.jpg";
  {
    FILE* f = std::fopen(mainPath.c_str(), "wb");
    std::fwrite(main.data(), 1, main.size(), f);
    std::fclose(f);
  }
  int status = 0;
  std::string log = RunTool("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumbPath + "' " + mainPath, &status);
  ASSERT_EQ(status, 0) << log;
  RunTool("exiftool -b -ThumbnailImage " + mainPath + " > " + dir + "/out.jpg", &status);
  Bytes exifBytes = ReadFileBytes(dir + "/out.jpg");
  ASSERT_FALSE(exifBytes.empty());
  Bytes withExif = ReadFileBytes(mainPath);

  // The thumbnail decoded from the file equals the bytes the tool extracts.
  auto decodeStorage = [&](const Bytes& file, QonZPoint* size, int16_t* st) {
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    *st = ReadEmbeddedThumbnail(&storage, t, size);
    QonZRect r;
    t->GetRect(&r);
    std::vector<uint32_t> px(static_cast<size_t>(r.Width()) * r.Height());
    if (!px.empty()) t->CopyRectPixels(r, QonZRect(0, 0, r.Width(), r.Height()), px.data(), r.Width(), r.Height());
    sec->DeleteTccb(t);
    return px;
  };
  QonZPoint size;
  int16_t st = 0;
  std::vector<uint32_t> fromFile = decodeStorage(withExif, &size, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(size, QonZPoint(48, 32));
  bool ok = false;
  int w = 0, h = 0;
  EXPECT_EQ(fromFile, Decode(exifBytes, &ok, &w, &h));

  // JFIF extension thumbnails: JPEG-coded (0x10) found, palette (0x13) not.
  for (uint8_t code : {uint8_t{0x10}, uint8_t{0x13}}) {
    Bytes payload = {'J', 'F', 'X', 'X', 0, code};
    payload.insert(payload.end(), thumb.begin(), thumb.end());
    Bytes file = Cat({Soi(), Segment(0xE0, payload), Bytes(main.begin() + 2, main.end())});
    QonZPoint jsize;
    std::vector<uint32_t> px = decodeStorage(file, &jsize, &st);
    SCOPED_TRACE(code);
    if (code == 0x10) {
      EXPECT_EQ(st, 0);
      EXPECT_EQ(jsize, QonZPoint(48, 32));
      EXPECT_EQ(px, Decode(thumb, &ok, &w, &h));
    } else {
      EXPECT_EQ(st, -1);
      EXPECT_TRUE(px.empty());
    }
  }
  // Size only, without an image.
  QonZStorageMemBrowse storage(withExif.data(), static_cast<int32_t>(withExif.size()));
  QonZPoint only;
  EXPECT_EQ(ReadEmbeddedThumbnail(&storage, nullptr, &only), 0);
  EXPECT_EQ(only, QonZPoint(48, 32));
}

TEST_F(JpegDecodeTest, LetterboxBandsAreCut) {
  struct Case {
    int top, bottom;
    int keptHeight;  // 0: nothing cut
  };
  // 160 x 120 fitted to 160 x 106: expected band 8.
  for (Case c : {Case{7, 7, 106}, Case{7, 5, 110}, Case{7, 6, 107}, Case{7, 3, 0}, Case{8, 8, 104}}) {
    SCOPED_TRACE(testing::Message() << c.top << "/" << c.bottom);
    std::vector<uint32_t> px(160 * 120, 0xFFC8C8C8u);
    for (int y = 0; y < 120; ++y) {
      if (y < c.top || y >= 120 - c.bottom) std::fill_n(px.begin() + y * 160, 160, 0xFF0A0A0Au);
    }
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, 160, 120), QonZRect(0, 0, 160, 120), px.data(), 160, 120), 0);
    QonZTccb* cut = CropThumbnailLetterbox(t, 160, 106, 40);
    if (c.keptHeight == 0) {
      EXPECT_EQ(cut, nullptr);
    } else {
      ASSERT_NE(cut, nullptr);
      QonZRect r;
      cut->GetRect(&r);
      EXPECT_EQ(r, QonZRect(0, 0, 160, c.keptHeight));
      EXPECT_EQ(Get(cut, 0, c.keptHeight / 2), 0xFFC8C8C8u);
      sec->DeleteTccb(cut);
    }
    EXPECT_EQ(CropThumbnailLetterbox(t, 160, 120, 40), nullptr);  // same aspect
    sec->DeleteTccb(t);
  }
}

}  // namespace
