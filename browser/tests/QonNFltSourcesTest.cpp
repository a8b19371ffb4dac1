// The source nodes of the thumbnail chain: format codes, a tiled image's
// rectangle, an image server's 64-bit lines, the storage node with and
// without its block cache against ImageMagick, and the JPEG nodes against
// libjpeg (djpeg) and a numpy model of the 14-bit colour conversion; then
// every reader path over the real files of the corpus.
#include "browser/QonNFltSources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "browser/tests/ThumbChainTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using thumb_test::ChainTest;
using thumb_test::FileBytes;
using thumb_test::PullLines;

TEST(QonNFltSourcesNames, FormatCodeOfTheExtension) {
  struct Case {
    const char* name;
    int32_t code;
  };
  for (const Case& c : {Case{"a.TIFF", 18}, Case{"a.tif", 18}, Case{"a.png", -2}, Case{"A.JPG", 1},
                        Case{"b.jpeg", 1}, Case{"c.Jpe", 1}, Case{"d.jfif", 1}, Case{"e.BMP", 0},
                        Case{"noext", -2}, Case{"dir.jpg/file", -2}, Case{"", -2}}) {
    EXPECT_EQ(QonNFltStorage::GetFormatCode(c.name), c.code) << c.name;
  }
}

class QonNFltSources : public ChainTest {
protected:
  // A tiled image of w x h pixels of a known pattern.
  QonZTccb* PatternTccb(int32_t w, int32_t h, std::vector<uint32_t>* pixels) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    pixels->resize(size_t(w) * size_t(h));
    for (int32_t i = 0; i < w * h; ++i) (*pixels)[size_t(i)] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), pixels->data(), w, h), 0);
    return t;
  }
};

TEST_F(QonNFltSources, TccbRectangleLinesAndRewind) {
  QonZTccb* empty = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  {
    QonNFltTccb node;
    EXPECT_EQ(node.Open(empty, nullptr), -2) << "an empty valid rectangle";
    EXPECT_EQ(node.Open(nullptr, nullptr), -2) << "no image";
    EXPECT_EQ(node.Release(), -1);
  }
  std::vector<uint32_t> px;
  QonZTccb* t = PatternTccb(37, 23, &px);
  QonNFltTccb node;
  const QonZRect part(5, 3, 30, 20);
  ASSERT_EQ(node.Open(t, &part), 0);
  EXPECT_EQ(node.Open(t, &part), -1) << "already open";
  EXPECT_EQ(node.GetWidth(), 25);
  EXPECT_EQ(node.GetHeight(), 17);
  EXPECT_EQ(node.GetStride(), 100);
  EXPECT_EQ(node.GetImageBytes(), 25 * 17 * 4);
  plat::BitmapInfo info{};
  ASSERT_EQ(node.GetInfo(&info), 0);
  EXPECT_EQ(info.header.bitCount, 32);
  EXPECT_EQ(info.header.height, -17);
  auto check = [&](const std::vector<uint8_t>& got, int32_t firstLine) {
    for (int32_t y = firstLine; y < 17; ++y)
      for (int32_t x = 0; x < 25; ++x) {
        uint32_t v;
        std::memcpy(&v, got.data() + size_t(y - firstLine) * 100 + size_t(x) * 4, 4);
        ASSERT_EQ(v, px[size_t(y + 3) * 37 + size_t(x + 5)]) << x << "," << y;
      }
  };
  int32_t lines = 0;
  check(PullLines(&node, &lines), 0);
  EXPECT_EQ(lines, 17);
  // Rewind closes and opens again: the same lines from the top, the header kept.
  ASSERT_EQ(node.Rewind(), 0);
  EXPECT_EQ(node.GetInfo(&info), 0);
  EXPECT_EQ(node.SkipLines(4), 4);
  std::vector<uint8_t> rest(size_t(13) * 100);
  int32_t got = 0;
  ASSERT_NE(node.ReadLines(20, &got, rest.data()), nullptr);
  EXPECT_EQ(got, 13);
  check(rest, 4);
  EXPECT_EQ(node.ReadLines(1, &got, rest.data()), nullptr);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(node.Release(), 0);
  EXPECT_EQ(node.Release(), -1);
  EXPECT_EQ(node.GetSource(), nullptr);
  // The whole valid rectangle when none is given.
  ASSERT_EQ(node.Open(t, nullptr), 0);
  EXPECT_EQ(node.GetWidth(), 37);
  EXPECT_EQ(node.GetHeight(), 23);
  node.Release();
  sec->DeleteTccb(t);
  sec->DeleteTccb(empty);
}

// The image server of a 16-bit TIFF of known samples: 24-bit lines are the
// high bytes of the first three channels, 32-bit lines of all four.
class QonNFltSourcesServer : public QonNFltSources {
protected:
  void SetUp() override {
    QonNFltSources::SetUp();
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
  }
  void TearDown() override {
    SetImageInfoPrototype(nullptr);
    SetTiffExifPrototype(nullptr);
    QonNFltSources::TearDown();
  }
  // Selector 0 decodes the file, 1 opens its embedded preview.
  bool OpenServer(const std::string& file, QonZObjRef* holder, uint32_t selector = 0) {
    QonYPathSpecA path;
    if (path.SetPath(file.c_str()) != 0) return false;
    return OpenImageServerForFile(holder, path, nullptr, selector, true, 64, 1, nullptr, nullptr, 1, 0, false, -1,
                                  nullptr) == 0 &&
           holder->object;
  }
};

TEST_F(QonNFltSourcesServer, HighBytesOfA64BitServer) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  // A PPM of known 16-bit samples: sample (x, y, c) = 257 x (x * 40 + y * 9 + c * 70) + x.
  const int32_t w = 6, h = 4;
  std::string ppm = "P6\n6 4\n65535\n";
  std::vector<uint16_t> samples;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 3; ++c) {
        const uint16_t v = uint16_t(257 * ((x * 40 + y * 9 + c * 70) % 256) + x);
        samples.push_back(v);
        ppm += char(v >> 8);
        ppm += char(v & 0xFF);
      }
  ASSERT_TRUE(qon_test::WriteFile(dir + "/src.ppm", ppm));
  ASSERT_TRUE(qon_test::Sh("convert " + dir + "/src.ppm -depth 16 " + dir + "/deep.tif"));
  QonZObjRef holder;
  ASSERT_TRUE(OpenServer(dir + "/deep.tif", &holder));
  auto* server = static_cast<QonEImageServer*>(holder.object);
  ASSERT_EQ(server->GetBitsPerPixel(), 64);
  for (int32_t bits : {24, 32}) {
    SCOPED_TRACE(bits);
    QonNFltImageServer node;
    EXPECT_EQ(node.Open(server, 16), -1);
    ASSERT_EQ(node.Open(server, bits), 0);
    EXPECT_EQ(node.GetWidth(), w);
    EXPECT_EQ(node.GetHeight(), h);
    int32_t lines = 0;
    std::vector<uint8_t> got = PullLines(&node, &lines, 3);
    ASSERT_EQ(lines, h);
    const int32_t bpp = bits / 8;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t c = 0; c < 3; ++c) {
          // Blue first: channel c of the line is RGB sample 2 - c.
          const uint16_t v = samples[size_t((y * w + x) * 3 + (2 - c))];
          ASSERT_EQ(got[size_t(y * node.GetStride() + x * bpp + c)], v >> 8) << x << "," << y << "," << c;
        }
    // Rewind opens again over the same server.
    ASSERT_EQ(node.Rewind(), 0);
    EXPECT_EQ(PullLines(&node), got);
    EXPECT_EQ(node.SkipLines(10), 0) << "after the last line";
    EXPECT_EQ(node.Release(), 0);
    EXPECT_EQ(node.Release(), -1);
  }
  QonNFltImageServer none;
  EXPECT_EQ(none.Open(nullptr, 24), -2);
}

TEST_F(QonNFltSources, StorageNodeWithAndWithoutTheBlockCache) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  struct Case {
    const char* name;
    const char* args;
    int32_t tolerance;
  };
  for (const Case& c : {Case{"s.bmp", "-size 61x33 plasma:fractal -depth 8 -type TrueColor BMP3:", 0},
                        Case{"s.tif", "-size 50x41 plasma:fractal -depth 8 -type TrueColor", 0},
                        Case{"s.jpg", "-size 67x29 plasma:fractal -quality 90", 0}}) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, std::string("-seed 5 ") + c.args);
    const int32_t code = QonNFltStorage::GetFormatCode(path);
    std::vector<uint8_t> plain;
    for (bool cached : {false, true}) {
      QonZStorageFile file(path.c_str());
      ASSERT_EQ(file.Open(QON_FILE_READ), 0);
      QonNFltStorage node;
      ASSERT_EQ(node.Open(&file, code, cached), 0);
      EXPECT_EQ(node.Open(&file, code, cached), -1);
      int32_t lines = 0;
      const std::vector<uint8_t> got = PullLines(&node, &lines);
      EXPECT_EQ(lines, node.GetHeight());
      EXPECT_EQ(node.GetImageBytes(), int64_t(node.GetStride()) * node.GetHeight());
      if (!cached) {
        plain = got;
        if (std::string(c.name) != "s.jpg") {
          // The general readers give ImageMagick's pixels.
          const std::vector<uint8_t> ref = thumb_test::MagickBgr(path, "");
          const int32_t w = node.GetWidth();
          ASSERT_EQ(ref.size(), size_t(w) * 3 * size_t(node.GetHeight()));
          for (int32_t y = 0; y < node.GetHeight(); ++y)
            ASSERT_EQ(std::memcmp(got.data() + size_t(y) * size_t(node.GetStride()), ref.data() + size_t(y) * w * 3,
                                  size_t(w) * 3),
                      0)
                << "line " << y;
        }
      } else {
        EXPECT_EQ(got, plain) << "the block cache changes nothing";
      }
      EXPECT_EQ(node.Release(), 0);
      EXPECT_EQ(node.GetHeight(), 0);
    }
  }
}

TEST_F(QonNFltSources, JpegNodesRefuseAnUnreadableHeaderAndHoldNothing) {
  std::vector<uint8_t> junk(300, 0x5A);
  junk[0] = 0xFF;
  junk[1] = 0xD8;  // a start marker and then nothing usable
  QonZStorageMemBrowse bad(junk.data(), int32_t(junk.size()));
  QonZStorageMemBrowse empty(junk.data(), 0);
  for (QonZStorage* s : {static_cast<QonZStorage*>(&bad), static_cast<QonZStorage*>(&empty)}) {
    QonNFltJpegRead a;
    EXPECT_EQ(a.Open(s), -1);
    EXPECT_FALSE(a.HoldsDecoder());
    QonNFltJpegReadYCbCr b;
    EXPECT_EQ(b.Open(s), -1);
    EXPECT_FALSE(b.HoldsDecoder());
    QonNFltJpegRead2 c;
    EXPECT_EQ(c.Open(s, 10, 10), -1);
    int32_t got = 5;
    uint8_t line[64];
    EXPECT_EQ(c.ReadLines(1, &got, line), nullptr);
    EXPECT_EQ(got, 0);
  }
  QonNFltJpegRead none;
  EXPECT_EQ(none.Open(nullptr), -1);
  EXPECT_EQ(none.Release(), -1);
}

// How far lines are from djpeg -bmp of the file, by the numpy model.
struct DjpegDistance {
  int32_t max = -2;        // -1 another size, -2 the model did not run
  int32_t mean[3] = {};    // blue, green, red, in hundredths of a level
};

class QonNFltSourcesJpeg : public QonNFltSources {
protected:
  // The model's arguments comparing lines with djpeg -bmp of the file (the
  // lines written beside it under the tag).
  std::string DistanceArgs(const std::string& jpg, const std::string& tag, const std::vector<uint8_t>& ours,
                           int32_t w, int32_t h, int32_t stride) {
    const std::string raw = jpg + "." + tag + ".raw", bmp = jpg + ".bmp";
    EXPECT_TRUE(thumb_test::WriteBytes(raw, ours));
    EXPECT_TRUE(qon_test::Sh("test -f " + bmp + " || djpeg -bmp -outfile " + bmp + " " + jpg));
    return " " + raw + " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(stride) + " " + bmp;
  }
  static DjpegDistance Parse(const std::string& line) {
    DjpegDistance d;
    if (std::sscanf(line.c_str(), "%d %d %d %d", &d.max, &d.mean[0], &d.mean[1], &d.mean[2]) < 1) d.max = -2;
    return d;
  }
  void SetUp() override {
    QonNFltSources::SetUp();
    if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    if (!thumb_test::HaveNumpy()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  }
};

// The 14-bit conversion at the source size against libjpeg: within 2 levels
// per channel on average, and never farther from djpeg than the codec's own
// colour decoding (QonNFltJpegRead) plus one level. The codec's inverse
// transform alone differs from libjpeg's by up to 4 levels at 4:4:4, so a
// bound on every sample would measure the codec, not this node.
TEST_F(QonNFltSourcesJpeg, SourceSizeAgreesWithDjpegForEachSampling) {
  struct Case {
    const char* sampling;
    bool resamples;  // with no target size
  };
  const Case cases[] = {{"1x1", false}, {"2x1", true}, {"2x2", true}};
  std::string args;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sampling);
    const std::string jpg = MakeJpeg(std::string("s") + c.sampling[0] + c.sampling[2], 83, 61, c.sampling);
    const std::vector<uint8_t> bytes = FileBytes(jpg);
    {
      QonZStorageMemBrowse storage(bytes.data(), int32_t(bytes.size()));
      QonNFltJpegRead2 node;
      EXPECT_EQ(node.Open(&storage, 0, 40), -1) << "a target of width 0";
      EXPECT_EQ(node.Open(&storage, 40, 0), -1) << "a target of height 0";
      ASSERT_EQ(node.Open(&storage, -1, -1), 0);
      EXPECT_EQ(node.IsResampling(), c.resamples);
      EXPECT_EQ(node.GetWidth(), 83);
      EXPECT_EQ(node.GetHeight(), 61);
      EXPECT_EQ(node.GetStride(), 3 * 84);
      plat::BitmapInfo info{};
      ASSERT_EQ(node.GetInfo(&info), 0);
      EXPECT_EQ(info.header.sizeImage, uint32_t(3 * 84 * 61)) << "the stride the lines really have";
      int32_t lines = 0;
      const std::vector<uint8_t> got = PullLines(&node, &lines, 5);
      ASSERT_EQ(lines, 61);
      args += DistanceArgs(jpg, "ours", got, 83, 61, node.GetStride());
      EXPECT_EQ(node.Release(), 0);
      EXPECT_EQ(node.Release(), -1);
    }
    {
      QonZStorageMemBrowse storage(bytes.data(), int32_t(bytes.size()));
      QonNFltJpegRead node;
      ASSERT_EQ(node.Open(&storage), 0);
      EXPECT_EQ(node.GetStride(), (84 * 3) & ~3);
      EXPECT_EQ(node.GetClassName(nullptr), 0);
      int32_t lines = 0;
      const std::vector<uint8_t> got = PullLines(&node, &lines, 9);
      ASSERT_EQ(lines, 61);
      args += DistanceArgs(jpg, "codec", got, 83, 61, node.GetStride());
      EXPECT_EQ(node.Release(), 0);
      EXPECT_FALSE(node.HoldsDecoder());
    }
  }
  const std::vector<std::string> out = thumb_test::RunModelLines("bmpdiff" + args);
  ASSERT_EQ(out.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].sampling);
    const DjpegDistance ours = Parse(out[2 * i]), codec = Parse(out[2 * i + 1]);
    ASSERT_GE(ours.max, 0);
    ASSERT_GE(codec.max, 0);
    EXPECT_LE(ours.max, codec.max + 1);
    for (int ch = 0; ch < 3; ++ch) EXPECT_LE(ours.mean[ch], 200) << "channel " << ch;
    RecordProperty(std::string("max_") + cases[i].sampling, ours.max);
  }
}

// The decoded planes of a JPEG as the YCbCr node gives them (Y, then Cb,
// then Cr, each packed), and their sizes.
struct Planes {
  int32_t w = 0, h = 0, cw = 0;
  std::vector<uint8_t> p[3];
};
Planes DecodedPlanes(const std::vector<uint8_t>& bytes, int32_t expectHorizontal) {
  Planes out;
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonNFltJpegReadYCbCr ycc;
  EXPECT_EQ(ycc.Open(&s), 0);
  int32_t cbV = 0, cbH = 0, crV = 0, crH = 0;
  ycc.GetSampling(&cbV, &cbH, &crV, &crH);
  EXPECT_EQ(cbH, expectHorizontal);
  EXPECT_EQ(crH, expectHorizontal);
  out.w = ycc.GetWidth();
  out.h = ycc.GetHeight();
  out.cw = cbH == 1 ? out.w : (out.w + 1) / 2;
  int32_t lines = 0;
  const std::vector<uint8_t> rows = PullLines(&ycc, &lines);
  EXPECT_EQ(lines, out.h);
  const int32_t widths[3] = {out.w, out.cw, out.cw}, offsets[3] = {0, ycc.GetCbOffset(), ycc.GetCrOffset()};
  for (int p = 0; p < 3; ++p)
    for (int32_t y = 0; y < lines; ++y) {
      const uint8_t* row = rows.data() + size_t(y) * size_t(ycc.GetStride()) + size_t(offsets[p]);
      out.p[p].insert(out.p[p].end(), row, row + widths[p]);
    }
  return out;
}

// One 8-bit plane of w x h zoomed to ow x oh by the resampling zoom of kind
// 16, fed from memory.
std::vector<uint8_t> ZoomPlane(const std::vector<uint8_t>& plane, int32_t w, int32_t h, int32_t ow, int32_t oh) {
  struct Feed {
    const std::vector<uint8_t>* plane;
    int32_t width, line;
  } feed{&plane, w, 0};
  FilterRunDescription in;
  in.Init();
  in.width = in.imageWidth = w;
  in.height = in.imageHeight = h;
  in.bitsPerPixel = 8;
  QonFZoom zoom;
  AreaParam param{};
  zoom.SetDefaultParam(&param);
  param.destWidth = ow;
  param.destHeight = oh;
  param.destBitsPerPixel = 8;
  param.mode = 16;
  param.callbackContext = &feed;
  auto reader = [](void* context, void* buffer) -> int16_t {
    auto* f = static_cast<Feed*>(context);
    if (size_t(f->line + 1) * size_t(f->width) > f->plane->size()) return -1;
    std::memcpy(buffer, f->plane->data() + size_t(f->line) * size_t(f->width), size_t(f->width));
    ++f->line;
    return 0;
  };
  std::vector<uint8_t> zoomed;
  EXPECT_EQ(zoom.Execute(&in, nullptr, reader, &param), 0);
  std::vector<uint8_t> line(static_cast<size_t>(ow));
  for (int32_t y = 0; y < oh; ++y) {
    if (zoom.ProcessNextLine(&feed, line.data()) != 0) {
      ADD_FAILURE() << "the zoom stopped at line " << y;
      break;
    }
    zoomed.insert(zoomed.end(), line.begin(), line.end());
  }
  zoom.EndRun();
  return zoomed;
}

// The model's arguments comparing the node's lines at ow x oh with the
// 14-bit conversion of the planes as the zoom resamples them (the planes
// unchanged when the node does not resample).
std::string YccArgs(const std::string& stem, const Planes& pl, const std::vector<uint8_t>& got, int32_t ow,
                    int32_t oh, int32_t stride, bool resampling) {
  std::vector<uint8_t> zoomed;
  const int32_t widths[3] = {pl.w, pl.cw, pl.cw};
  for (int p = 0; p < 3; ++p) {
    const std::vector<uint8_t> z = resampling ? ZoomPlane(pl.p[p], widths[p], pl.h, ow, oh) : pl.p[p];
    zoomed.insert(zoomed.end(), z.begin(), z.end());
  }
  EXPECT_TRUE(thumb_test::WriteBytes(stem + ".planes", zoomed));
  EXPECT_TRUE(thumb_test::WriteBytes(stem + ".ours", got));
  return " " + stem + ".planes " + stem + ".ours " + std::to_string(ow) + " " + std::to_string(oh) + " " +
         std::to_string(stride);
}

// At the source size and at half size the node's colours are exactly the
// 14-bit conversion (numpy) of the planes that the resampling zoom (kind
// 16) makes of the decoded planes: at 4:4:4 and the source size the
// decoded planes themselves.
TEST_F(QonNFltSourcesJpeg, ConversionOfTheZoomedPlanesAtSourceAndHalfSize) {
  struct Case {
    const char* sampling;
    int32_t ow, oh;  // -1: the source's
    bool resamples;
  };
  const Case cases[] = {{"1x1", -1, -1, false}, {"2x1", -1, -1, true}, {"2x2", -1, -1, true},
                        {"1x1", 45, 32, true},  {"2x1", 45, 32, true}, {"2x2", 45, 32, true}};
  const int32_t w = 90, h = 64;
  std::string args;
  for (const Case& c : cases) {
    const std::string tag = std::string("h") + c.sampling[0] + c.sampling[2];
    SCOPED_TRACE(tag + " to " + std::to_string(c.ow) + " x " + std::to_string(c.oh));
    const std::string jpg = MakeJpeg(tag, w, h, c.sampling);
    const std::vector<uint8_t> bytes = FileBytes(jpg);
    const Planes planes = DecodedPlanes(bytes, c.sampling[0] - '0');
    ASSERT_EQ(planes.h, h);
    QonZStorageMemBrowse s2(bytes.data(), int32_t(bytes.size()));
    QonNFltJpegRead2 node;
    ASSERT_EQ(node.Open(&s2, c.ow, c.oh), 0);
    EXPECT_EQ(node.IsResampling(), c.resamples);
    if (c.resamples) {
      EXPECT_GE(node.GetRingSize(), 14);
    }
    const int32_t ow = c.ow < 0 ? w : c.ow, oh = c.oh < 0 ? h : c.oh;
    int32_t lines = 0;
    const std::vector<uint8_t> got = PullLines(&node, &lines, 4);
    ASSERT_EQ(lines, oh);
    args += YccArgs(jpg + "." + std::to_string(ow), planes, got, ow, oh, node.GetStride(), c.resamples);
  }
  EXPECT_EQ(thumb_test::RunModelLines("ycc" + args), std::vector<std::string>(std::size(cases), "0"));
}

// Strong reductions by ratios with large fractions (the plane zooms read
// ahead of each other by more than the ratio): every line arrives, equal
// to the conversion of the zoomed planes, and close to an exact-coverage
// average (numpy) of libjpeg's own decoding of the file.
TEST_F(QonNFltSourcesJpeg, StrongReductionsDeliverEveryLine) {
  struct Target {
    int32_t ow, oh;
  };
  const Target targets[] = {{57, 63}, {64, 64}, {21, 6}, {160, 106}, {40, 25}};
  const int32_t w = 1000, h = 1000;
  std::string ycc, area;
  int32_t runs = 0;
  for (const char* sampling : {"2x2", "2x1", "1x1"}) {
    const std::string tag = std::string("r") + sampling[0] + sampling[2];
    const std::string jpg = MakeJpeg(tag, w, h, sampling);
    const std::string bmp = jpg + ".bmp";
    ASSERT_TRUE(qon_test::Sh("djpeg -bmp -outfile " + bmp + " " + jpg));
    const std::vector<uint8_t> bytes = FileBytes(jpg);
    const Planes planes = DecodedPlanes(bytes, sampling[0] - '0');
    for (const Target& t : targets) {
      SCOPED_TRACE(tag + " to " + std::to_string(t.ow) + " x " + std::to_string(t.oh));
      QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
      QonNFltJpegRead2 node;
      ASSERT_EQ(node.Open(&s, t.ow, t.oh), 0);
      EXPECT_GE(node.GetRingSize(), (h + t.oh - 1) / t.oh + 1);
      int32_t lines = 0;
      const std::vector<uint8_t> got = PullLines(&node, &lines, 5);
      ASSERT_EQ(lines, t.oh) << "the node stopped early";
      const std::string stem = jpg + "." + std::to_string(t.ow) + "x" + std::to_string(t.oh);
      ycc += YccArgs(stem, planes, got, t.ow, t.oh, node.GetStride(), true);
      area += " " + bmp + " 0 0 " + stem + ".ours " + std::to_string(t.ow) + " " + std::to_string(t.oh) + " " +
              std::to_string(node.GetStride());
      ++runs;
    }
  }
  EXPECT_EQ(thumb_test::RunModelLines("ycc" + ycc), std::vector<std::string>(size_t(runs), "0"));
  const std::vector<std::string> far = thumb_test::RunModelLines("area" + area);
  ASSERT_EQ(far.size(), size_t(runs));
  for (int i = 0; i < runs; ++i) {
    int32_t max = -1, mean = -1;
    ASSERT_EQ(std::sscanf(far[size_t(i)].c_str(), "%d %d", &max, &mean), 2) << far[size_t(i)];
    // The node's footprints are rounded to whole rows and columns, and its
    // conversion truncates where libjpeg's rounds: measured up to 5 levels
    // and a mean of 1.1.
    EXPECT_LE(max, 6) << "run " << i << ": the largest level off the exact-coverage average of djpeg's picture";
    EXPECT_LE(mean, 150) << "run " << i << ": the mean, hundredths of a level";
  }
}

// Every reader path over the real files of the corpus: the storage node
// (plain and cached), the JPEG nodes and the image server of the camera
// raws; each file reads whole or is refused with a status.
TEST_F(QonNFltSourcesServer, RealFilesOfTheCorpus) {
  const std::string jpeg = thumb_test::CorpusFile("JPEG/pillow_hopper.jpg");
  const std::string grey = thumb_test::CorpusFile("JPEG/pillow_hopper_gray.jpg");
  const std::string bmp = thumb_test::CorpusFile("BMP/pillow_hopper.bmp");
  const std::string tiffFolder = thumb_test::CorpusFile("TIFF");
  if (jpeg.empty() || bmp.empty() || tiffFolder.empty()) GTEST_SKIP() << "../shared/corpus is absent";
  std::vector<std::string> files{jpeg, bmp};
  for (const auto& entry : std::filesystem::directory_iterator(tiffFolder)) files.push_back(entry.path().string());
  int32_t opened = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // The same file opened by name through the file IO: the same format
    // layer, so the same verdict and the same lines.
    QonNIO byName;
    const bool named = byName.OpenFile(path, 24, 0, &readers_, &devices_, -1, -1, 2) == 1;
    std::vector<uint8_t> reference;
    int32_t referenceLines = 0;
    if (named) reference = PullLines(&byName, &referenceLines, 16);
    for (bool cached : {false, true}) {
      QonZStorageFile file(path.c_str());
      ASSERT_EQ(file.Open(QON_FILE_READ), 0);
      QonNFltStorage node;
      const int16_t st = node.Open(&file, QonNFltStorage::GetFormatCode(path), cached);
      EXPECT_EQ(st == 0, named) << "status " << st;
      if (st != 0) {
        EXPECT_FALSE(node.IsNodeOpen());
        continue;
      }
      // (The format layer opens the tiled min-is-white grey file and then
      // delivers no line; the node answers that with a count of 0.)
      int32_t lines = 0;
      const std::vector<uint8_t> got = PullLines(&node, &lines, 16);
      EXPECT_EQ(lines, referenceLines);
      EXPECT_TRUE(got == reference);
      opened += cached && lines > 0 ? 1 : 0;
    }
  }
  EXPECT_GE(opened, 5);
  RecordProperty("storage_files_read", opened);
  // The hopper against djpeg through both JPEG nodes.
  if (HaveTools() && thumb_test::HaveNumpy()) {
    const std::vector<uint8_t> bytes = FileBytes(jpeg);
    QonZStorageMemBrowse storage(bytes.data(), int32_t(bytes.size()));
    QonNFltJpegRead2 node;
    ASSERT_EQ(node.Open(&storage, -1, -1), 0);
    int32_t lines = 0;
    const std::vector<uint8_t> got = PullLines(&node, &lines);
    ASSERT_EQ(lines, 128);
    const std::string raw = dir + "/hopper.raw", ref = dir + "/hopper.bmp";
    ASSERT_TRUE(thumb_test::WriteBytes(raw, got));
    ASSERT_TRUE(qon_test::Sh("djpeg -bmp -outfile " + ref + " " + jpeg));
    int32_t max = -2, mean[3] = {999, 999, 999};
    std::sscanf(thumb_test::RunModel("bmpdiff " + raw + " 128 128 " + std::to_string(node.GetStride()) + " " + ref)
                    .c_str(),
                "%d %d %d %d", &max, &mean[0], &mean[1], &mean[2]);
    ASSERT_GE(max, 0);
    // A photograph with sharp edges: the chroma upsampling differs from
    // libjpeg's near them, the averages stay close.
    for (int ch = 0; ch < 3; ++ch) EXPECT_LE(mean[ch], 300) << "channel " << ch;
  }
  if (!grey.empty()) {
    // A one-component frame is not of the kind the JPEG nodes take.
    const std::vector<uint8_t> bytes = FileBytes(grey);
    QonZStorageMemBrowse storage(bytes.data(), int32_t(bytes.size()));
    QonNFltJpegRead2 node;
    EXPECT_EQ(node.Open(&storage, 64, 64), -1);
  }
  // Camera raws through the image server node: their embedded previews (the
  // engine here is not set up to develop a raw frame).
  int32_t served = 0, present = 0;
  for (const char* raw : {"DNG/twelvemonkeys_test_BMPCC.dng", "NEF/immich-edit_Nikon_D2H_lossy.nef",
                          "CRW/digicam_corpus_G2_CRW_0313.CRW", "KDC/digicam_corpus_P003908.KDC"}) {
    const std::string path = thumb_test::CorpusFile(raw);
    if (path.empty()) continue;
    ++present;
    SCOPED_TRACE(path);
    QonZObjRef holder;
    if (!OpenServer(path, &holder, 1)) continue;
    for (int32_t bits : {24, 32}) {
      QonNFltImageServer node;
      ASSERT_EQ(node.Open(static_cast<QonEImageServer*>(holder.object), bits), 0);
      int32_t lines = 0;
      PullLines(&node, &lines, 64);
      EXPECT_EQ(lines, node.GetHeight());
      EXPECT_GT(lines, 0);
      node.Release();
    }
    ++served;
  }
  if (present > 0) {
    EXPECT_GE(served, 1) << "no embedded preview of a camera raw served";
  }
  RecordProperty("raws_served", served);
}

}  // namespace
