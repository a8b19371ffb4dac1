// The older stand-alone decoder checked against the independent JPEG
// library: coefficients against jpeg_read_coefficients, pixels against
// djpeg's floating-point transform without smoothing, on files made on the
// spot by cjpeg and jpegtran.
#include "codecs/jpeg/JPEGDecoder.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/jpeg/JDIBWriter.h"
#include "codecs/jpeg/tests/OlderDecoderTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Pixels may differ from djpeg's by the rounding of the transform's output
// and of the colour conversion (ours truncates both; the chroma error is
// scaled up by the conversion). On average they lie within one.
constexpr int kMaxPixelDifference = 4;
constexpr double kMaxMeanDifference = 1.0;

// Runs f; the error it threw as "ERR:n", "PROBLEM:n", "MARKER:n" or "none".
std::string JErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const JXERR& e) {
    return "ERR:" + std::to_string(e.code);
  } catch (const JXPROBLEM& e) {
    return "PROBLEM:" + std::to_string(e.code);
  } catch (const JXMARKER& e) {
    return "MARKER:" + std::to_string(e.code);
  }
  return "none";
}

struct Image {
  int width = 0, height = 0;
  Bytes bgr;  // rows top first
};

// Our decode into a bottom-up DIB of the frame's size (or of the given
// size), turned into top-first rows.
Image OurDecode(JpegMemory* d, bool shrink, int w = 0, int h = 0) {
  JImageInfo info;
  d->ReadHeader(&info);
  d->Rewind();
  Image im;
  im.width = w ? w : info.width;
  im.height = h ? h : info.height;
  JDIBHeader hdr{im.width, im.height, 24, 0};
  const int64_t stride = JDIBRowStride24(im.width);
  Bytes dib(static_cast<size_t>(stride * im.height), 0);
  JDIBWriter writer(&info, &hdr, dib.data());
  EXPECT_TRUE(d->Decode(&writer, shrink));
  for (int y = 0; y < im.height; ++y) {
    const uint8_t* row = dib.data() + (im.height - 1 - y) * stride;
    im.bgr.insert(im.bgr.end(), row, row + im.width * 3);
  }
  return im;
}

// A BMP of 24 bits, or of 8 bits with a colour table, as top-first rows of
// blue, green, red.
Image ReadBmp(const Bytes& f) {
  Image im;
  auto u32 = [&](size_t o) { return uint32_t(f[o]) | uint32_t(f[o + 1]) << 8 | uint32_t(f[o + 2]) << 16 | uint32_t(f[o + 3]) << 24; };
  if (f.size() < 54) return im;
  const uint32_t offset = u32(10);
  im.width = static_cast<int>(u32(18));
  im.height = static_cast<int>(u32(22));
  const int bpp = f[28] | f[29] << 8;
  const size_t stride = (static_cast<size_t>(im.width) * bpp / 8 + 3) & ~size_t{3};
  const size_t palette = 14 + u32(14);
  for (int y = 0; y < im.height; ++y) {
    const uint8_t* row = f.data() + offset + (im.height - 1 - y) * stride;
    for (int x = 0; x < im.width; ++x) {
      const uint8_t* p = bpp == 24 ? row + 3 * x : f.data() + palette + 4 * row[x];
      im.bgr.insert(im.bgr.end(), p, p + 3);
    }
  }
  return im;
}

class JPEGDecoderTest : public JpegTempFolder {
protected:
  void SetUp() override {
    JpegTempFolder::SetUp();
    if (!HaveTool("cjpeg") || !HaveTool("djpeg") || !HaveTool("jpegtran"))
      QON_SKIP_WITHOUT_TOOL("cjpeg, djpeg or jpegtran", "libjpeg-turbo-progs");
  }

  std::string Ppm(int w, int h) {
    std::string path = dir + "/src.ppm";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t p[3] = {static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
                        static_cast<uint8_t>(x > y ? 220 : (x * y * 7) % 253)};
        std::fwrite(p, 1, 3, f);
      }
    }
    std::fclose(f);
    return path;
  }

  Bytes Make(const std::string& options, int w = 61, int h = 43) {
    std::string src = Ppm(w, h), out = dir + "/t.jpg";
    int status = 0;
    std::string log = RunTool("cjpeg " + options + " -outfile " + out + " " + src, &status);
    EXPECT_EQ(status, 0) << log;
    return ReadFileBytes(out);
  }

  Image Djpeg(const Bytes& file, const std::string& options = "") {
    std::string in = dir + "/d.jpg", out = dir + "/d.bmp";
    std::FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    RunTool("djpeg -dct float -nosmooth -bmp " + options + " -outfile " + out + " " + in);
    return ReadBmp(ReadFileBytes(out));
  }
};

// jpeg_read_coefficients' blocks against ours, every component.
void ExpectLibraryCoefficients(const Bytes& file, const JPEGDecoder& d, bool dcOnly = false) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  int16_t ours[64];
  int mismatches = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    jpeg_component_info* comp = &cinfo.comp_info[c];
    for (JDIMENSION by = 0; by < comp->height_in_blocks; ++by) {
      JBLOCKARRAY row =
          (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < comp->width_in_blocks; ++bx) {
        ASSERT_TRUE(d.GetBlock(c, static_cast<int32_t>(by), static_cast<int32_t>(bx), ours));
        for (int k = 0; k < (dcOnly ? 1 : 64); ++k) mismatches += ours[k] != row[0][bx][k];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  EXPECT_EQ(mismatches, 0);
}

int MaxDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.bgr.size() != b.bgr.size() || a.bgr.empty()) return 1000;
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < a.bgr.size(); ++i) {
    worst = std::max(worst, std::abs(a.bgr[i] - b.bgr[i]));
    sum += std::abs(a.bgr[i] - b.bgr[i]);
  }
  EXPECT_LE(sum / static_cast<double>(a.bgr.size()), kMaxMeanDifference);
  return worst;
}

TEST_F(JPEGDecoderTest, ToolFilesGiveTheLibrarysCoefficientsAndPixels) {
  struct Case {
    const char* options;
    int frameMarker;
  } cases[] = {
      {"-sample 1x1", 0xC0},         {"-sample 2x1", 0xC0},          {"-sample 2x2", 0xC0},
      {"-sample 1x2", 0xC0},         {"-grayscale", 0xC0},           {"-quality 1", 0xC1},
      {"-sample 2x2 -restart 1", 0xC0}, {"-sample 2x1 -restart 3B", 0xC0},
      {"-progressive -sample 2x2", 0xC2}, {"-progressive -grayscale -restart 2", 0xC2},
      {"-optimize -sample 1x1", 0xC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Bytes file = Make(c.options);
    JpegMemory d(file);
    Image ours;
    ASSERT_EQ(JErrorOf([&] { ours = OurDecode(&d, false); }), "none");
    EXPECT_EQ(d.GetInfo().frameMarker, c.frameMarker);
    ExpectLibraryCoefficients(file, d);
    EXPECT_LE(MaxDifference(ours, Djpeg(file)), kMaxPixelDifference);
  }
}

// Progressive scans written by jpegtran with successive approximation on
// DC and AC, spectral bands split.
TEST_F(JPEGDecoderTest, SuccessiveApproximationScriptGivesTheLibrarysCoefficients) {
  std::string script = dir + "/scans.txt";
  std::FILE* f = std::fopen(script.c_str(), "w");
  std::fputs("0,1,2: 0-0, 0, 2;\n0: 1-5, 0, 2;\n2: 1-63, 0, 1;\n1: 1-63, 0, 1;\n0: 6-63, 0, 2;\n"
             "0: 1-63, 2, 1;\n0,1,2: 0-0, 2, 1;\n0,1,2: 0-0, 1, 0;\n2: 1-63, 1, 0;\n1: 1-63, 1, 0;\n"
             "0: 1-63, 1, 0;\n",
             f);
  std::fclose(f);
  Bytes base = Make("-sample 2x2", 45, 37);
  std::string in = dir + "/b.jpg", out = dir + "/p.jpg";
  WriteFileBytes(in, base);
  int status = 0;
  std::string log = RunTool("jpegtran -scans " + script + " -restart 2 -outfile " + out + " " + in, &status);
  ASSERT_EQ(status, 0) << log;
  Bytes file = ReadFileBytes(out);
  JpegMemory d(file);
  Image ours = OurDecode(&d, false);
  ExpectLibraryCoefficients(file, d);
  EXPECT_LE(MaxDifference(ours, Djpeg(file)), kMaxPixelDifference);
}

// One sample per block: a 17 x 9 picture in 4:2:0 gives planes of 4 x 2.
TEST_F(JPEGDecoderTest, ShrinkGivesOneSamplePerBlock) {
  class Sizes : public JImageWriter {
  public:
    void WriteRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* const*) override {
      rects.push_back({x, y, w, h});
    }
    std::vector<std::array<int32_t, 4>> rects;
  };
  Bytes file = Make("-sample 2x2", 17, 9);
  JpegMemory d(file);
  Sizes sizes;
  ASSERT_TRUE(d.Decode(&sizes, true));
  ASSERT_EQ(sizes.rects.size(), 1u);
  EXPECT_EQ(sizes.rects[0], (std::array<int32_t, 4>{0, 0, 4, 2}));
  // The DC values are the library's; the pixels lie near djpeg's one-eighth
  // scaling.
  ExpectLibraryCoefficients(file, d, true);
  // (djpeg scales subsampled chroma from more than its DC: compared where
  // every component has one block per output pixel.)
  for (const char* options : {"-sample 1x1", "-grayscale"}) {
    Bytes big = Make(options, 64, 48);
    JpegMemory p(big);
    Image small = OurDecode(&p, true, 8, 6);
    EXPECT_LE(MaxDifference(small, Djpeg(big, "-scale 1/8")), kMaxPixelDifference) << options;
  }
  // AC scans cannot be shrunk.
  JpegMemory progressive(Make("-sample 2x2 -progressive", 64, 48));
  EXPECT_EQ(JErrorOf([&] { progressive.Decode(nullptr, true); }), "PROBLEM:5");
}

TEST_F(JPEGDecoderTest, RefusedFramesTablesAndBitmaps) {
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"arithmetic", Make("-arithmetic"), "ERR:1"},
      {"five components", Cat({Soi(), Segment(0xC0, FramePayload(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0},
                                                                        {4, 0x11, 0}, {5, 0x11, 0}}))}),
       "ERR:1"},
      {"quantisation table 3 in frame", Cat({Soi(), Segment(0xC0, FramePayload(8, 8, {{1, 0x11, 3}}))}), "ERR:1"},
      {"sampling 0", Cat({Soi(), Segment(0xC0, FramePayload(8, 8, {{1, 0x01, 0}}))}), "ERR:1"},
      {"sampling 5", Cat({Soi(), Segment(0xC0, FramePayload(8, 8, {{1, 0x51, 0}}))}), "ERR:1"},
      // 8192 x 8192 blocks of three components: more than the store takes.
      {"frame beyond memory", Cat({Soi(), Segment(0xC0, FramePayload(65535, 65535, {{1, 0x11, 0}, {2, 0x11, 0},
                                                                                     {3, 0x11, 0}}))}),
       "ERR:5"},
      {"DQT index 4", Cat({Soi(), Segment(0xDB, [] { Bytes b(65, 1); b[0] = 0x04; return b; }()), Eoi()}), "ERR:3"},
      {"DQT precision 2", Cat({Soi(), Segment(0xDB, [] { Bytes b(65, 1); b[0] = 0x20; return b; }()), Eoi()}),
       "ERR:4"},
      {"DHT index 4", Cat({Soi(), Segment(0xC4, [] { Bytes b(17, 0); b[0] = 0x04; return b; }()), Eoi()}), "ERR:3"},
      {"DHT class 2", Cat({Soi(), Segment(0xC4, [] { Bytes b(17, 0); b[0] = 0x20; return b; }()), Eoi()}), "ERR:4"},
      {"DHT over-subscribed", Cat({Soi(), Segment(0xC4, [] { Bytes b(17, 0); b[1] = 3; b.insert(b.end(), {1, 2, 3});
                                                             return b; }()), Eoi()}),
       "ERR:4"},
      {"DHT of 257 symbols", Cat({Soi(), Segment(0xC4, [] { Bytes b(17, 0); b[16] = 255; b[15] = 2;
                                                            b.resize(17 + 257, 0); return b; }()), Eoi()}),
       "ERR:4"},
      {"DQT cut short", Cat({Soi(), Segment(0xDB, Bytes(30, 0)), Eoi()}), "ERR:2"},
      {"segment length 2", Cat({Soi(), {0xFF, 0xDB, 0, 2}, Eoi()}), "ERR:2"},
      {"scan before frame", Cat({Soi(), Segment(0xDA, {1, 1, 0, 0, 63, 0}), Eoi()}), "PROBLEM:1"},
      {"scan with a table never defined",
       Cat({Soi(), Segment(0xDB, Bytes(65, 1)), Segment(0xC4, [] { Bytes b(17, 0); b[0] = 0x01; b[1] = 1;
                                                                   b.push_back(0); return b; }()),
            Segment(0xC4, [] { Bytes b(17, 0); b[0] = 0x10; b[1] = 1; b.push_back(0); return b; }()),
            Segment(0xC0, FramePayload(8, 8, {{1, 0x11, 0}})), Segment(0xDA, {1, 1, 0x00, 0, 63, 0}), Eoi()}),
       "PROBLEM:3"},
      {"scan of an unknown component",
       Cat({Soi(), Segment(0xC0, FramePayload(8, 8, {{1, 0x11, 0}})), Segment(0xDA, {1, 9, 0, 0, 63, 0}), Eoi()}),
       "PROBLEM:4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JpegMemory d(c.file);
    EXPECT_EQ(JErrorOf([&] { d.Decode(nullptr, false); }), c.error);
  }
  // The header reading refuses the frames the same way.
  JpegMemory five(cases[1].file);
  EXPECT_EQ(JErrorOf([&] { five.ReadHeader(nullptr); }), "ERR:1");
  // A four-component frame reads its header.
  JpegMemory four(Cat({Soi(), Segment(0xC0, FramePayload(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0},
                                                               {4, 0x11, 0}}))}));
  JImageInfo info;
  EXPECT_EQ(JErrorOf([&] { four.ReadHeader(&info); }), "none");
  EXPECT_EQ(info.componentCount, 4);
  // Only an uncompressed 24-bit bitmap is accepted.
  uint8_t bits[64];
  for (JDIBHeader h : {JDIBHeader{4, 4, 16, 0}, JDIBHeader{4, 4, 24, 1}, JDIBHeader{4, -4, 24, 0}}) {
    EXPECT_EQ(JErrorOf([&] { JDIBWriter w(&info, &h, bits); }), "ERR:1");
  }
}

TEST_F(JPEGDecoderTest, StartOfImageWithin1024BytesAndJfifDensity) {
  Bytes file = Make("-sample 2x2", 16, 16);
  // JFIF units 2 with density 28: 71 dots per inch both ways.
  Bytes jfif = Cat({Soi(), Segment(0xE0, JfifPayload(2, 28, 50)), Bytes(file.begin() + 2, file.end())});
  JpegMemory dens(jfif);
  JImageInfo info;
  dens.ReadHeader(&info);
  EXPECT_EQ(info.xDensity, 71);
  EXPECT_EQ(info.yDensity, 71);
  Bytes junk1000 = Cat({Bytes(1000, 0x11), file});
  JpegMemory ok(junk1000);
  Image im = OurDecode(&ok, false);
  EXPECT_EQ(im.width, 16);
  Bytes junk1100 = Cat({Bytes(1100, 0x11), file});
  JpegMemory header(junk1100);
  EXPECT_EQ(JErrorOf([&] { header.ReadHeader(nullptr); }), "ERR:0");
  JpegMemory decode(junk1100);
  bool answer = true;
  EXPECT_EQ(JErrorOf([&] { answer = decode.Decode(nullptr, false); }), "none");
  EXPECT_FALSE(answer);
}

TEST_F(JPEGDecoderTest, ProgressByRestartIntervalsAndCancel) {
  Bytes file = Make("-sample 2x2 -restart 1", 64, 64);
  JpegMemory d(file);
  ASSERT_TRUE(d.Decode(nullptr, false));
  ASSERT_GE(d.percents.size(), 3u);
  EXPECT_EQ(d.percents.front(), 0);
  EXPECT_EQ(d.percents.back(), 100);
  for (size_t i = 1; i < d.percents.size(); ++i) EXPECT_GT(d.percents[i], d.percents[i - 1]);
  JpegMemory cancel(file);
  cancel.cancelAt = 20;
  EXPECT_EQ(JErrorOf([&] { cancel.Decode(nullptr, false); }), "ERR:6");
  // Without restarts: 0 at the start, 100 at the end only.
  JpegMemory plain(Make("-sample 2x2", 64, 64));
  ASSERT_TRUE(plain.Decode(nullptr, false));
  EXPECT_EQ(plain.percents, (std::vector<int32_t>{0, 100}));
}

// Truncated entropy data end with the end-of-data problem, a marker where a
// restart was due with that marker.
TEST_F(JPEGDecoderTest, TruncatedDataAndMisplacedMarkers) {
  Bytes file = Make("-sample 1x1 -restart 1", 40, 40);
  JpegMemory cut(Bytes(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 3)));
  EXPECT_EQ(JErrorOf([&] { cut.Decode(nullptr, false); }), "PROBLEM:5");
  // The first restart marker replaced by a DQT marker.
  Bytes bad = file;
  for (size_t i = 0; i + 1 < bad.size(); ++i) {
    if (bad[i] == 0xFF && bad[i + 1] == 0xD0) {
      bad[i + 1] = 0xDB;
      break;
    }
  }
  JpegMemory d(bad);
  EXPECT_EQ(JErrorOf([&] { d.Decode(nullptr, false); }), "MARKER:219");
}

// A DC table whose symbol asks for 40 value bits (a corrupt table) is read
// as 16 bits: the decode goes on to EOI.
TEST(JPEGDecoderValues, OversizedDcSymbolIsReadAsSixteenBits) {
  auto table = [](uint8_t classIndex, uint8_t symbol) {
    Bytes b(17, 0);
    b[0] = classIndex;
    b[1] = 1;  // one code of length 1
    b.push_back(symbol);
    return b;
  };
  Bytes file = Cat({Soi(), Segment(0xDB, Bytes(65, 1)), Segment(0xC4, table(0x00, 40)),
                    Segment(0xC4, table(0x10, 0)), Segment(0xC0, FramePayload(16, 8, {{1, 0x11, 0}})),
                    Segment(0xDA, {1, 1, 0x00, 0, 63, 0}), Bytes{0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00},
                    Eoi()});
  JpegMemory d(file);
  bool done = false;
  EXPECT_EQ(JErrorOf([&] { done = d.Decode(nullptr, false); }), "none");
  EXPECT_TRUE(done);
}

}  // namespace
