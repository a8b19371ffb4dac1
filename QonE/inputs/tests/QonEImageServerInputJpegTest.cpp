// The JPEG inputs over files made on the spot by cjpeg, ImageMagick and
// exiftool: rows against the landed whole-image decode and djpeg, the
// storage input's rectangles, clipping and states, reductions from a target
// size, colour types, the quantisation tables against the DQT segments read
// by python, and the Exif orientations against ImageMagick's -auto-orient.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "InputTestSupport.h"
#include "QonBasicLibs/core/QonYStorageFile.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ReadAll;
using qontest::Rgb;
using qontest::RunTool;

// Against djpeg's accurate integer transform: the decoder's fast transform
// differs most at the test picture's hard coloured edges (as in the
// decoder's own tests).
constexpr int kMaxDifference = 16;
constexpr double kMaxMeanDifference = 1.5;

class QonEImageServerInputJpegTest : public qontest::InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    if (!HaveTools({"cjpeg", "djpeg"})) QON_SKIP_WITHOUT_TOOL("cjpeg or djpeg", "libjpeg-turbo-progs");
  }

  // The landed whole-image decode of the file as blue, green, red, alpha.
  std::vector<uint8_t> WholeDecode(const std::string& jpg, int w, int h) {
    std::vector<uint8_t> bytes = ReadAll(jpg);
    QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    QonZTccb* t = CreateEngineTccb(4);
    EXPECT_EQ(ReadJpegToTccb(&storage, t, false), 0);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    EXPECT_EQ(t->CopyRectPixels(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    t->DeleteSelf();
    return px;
  }
};

// Largest and mean difference of our blue-green-red-alpha pixels from an
// RGB decode.
void Compare(const std::vector<uint8_t>& ours, const Rgb& ref, int* maxDiff, double* mean) {
  *maxDiff = 0;
  double sum = 0;
  const size_t n = ref.px.size() / 3;
  for (size_t i = 0; i < n && 4 * i + 3 < ours.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(ours[4 * i + 2 - c]) - int(ref.px[3 * i + c]));
      *maxDiff = std::max(*maxDiff, d);
      sum += d;
    }
  }
  *mean = n ? sum / (3.0 * n) : 0;
}

TEST_F(QonEImageServerInputJpegTest, RowsEqualWholeDecodeAndDjpeg) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool ycc;
  } cases[] = {
      {"444", {"-sample", "1x1", "-quality", "90"}, true},
      {"422", {"-sample", "2x1"}, true},
      {"420", {"-sample", "2x2"}, true},
      {"grey", {"-grayscale"}, false},
      {"restarts", {"-restart", "1", "-sample", "2x2"}, true},
      {"progressive", {"-progressive", "-sample", "2x2"}, true},
  };
  const int w = 67, h = 45;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpg = MakeJpeg(c.name, c.options, w, h);
    QonEImageServerInputJpeg in;
    in.SetAcceptAllColourTypes(c.ycc ? 0 : 1);
    ASSERT_EQ(in.Open(jpg.c_str(), -2, 1), 0);
    EXPECT_EQ(in.GetPixelFormat(), 32);
    QonZRect b;
    in.GetBounds(&b);
    EXPECT_EQ(b, QonZRect(0, 0, w, h));
    uint16_t maxima[4];
    in.GetMaxPixel(maxima);
    EXPECT_EQ(maxima[3], 255);
    const std::vector<uint8_t> ours = qontest::PullRows(&in);
    ASSERT_EQ(ours.size(), size_t(w) * h * 4);
    if (c.ycc) {
      // The whole-image decode converts the rows of a buffered (progressive)
      // frame with the wide form for the pixels left over after groups of
      // eight, which may differ a little from the lanes the row sink uses.
      const std::vector<uint8_t> whole = WholeDecode(jpg, w, h);
      const bool buffered = c.options[0] == "-progressive";
      for (size_t i = 0; i < ours.size(); ++i) {
        const int x = int(i / 4) % w;
        if (ours[i] != whole[i]) {
          ASSERT_TRUE(buffered && x >= w / 8 * 8) << "pixel " << i / 4;
        }
      }
      // In the table form both convert alike.
      SetJpegLaneConversion(false);
      EXPECT_EQ(qontest::PullRows(&in), WholeDecode(jpg, w, h));
      SetJpegLaneConversion(true);
    }
    for (size_t i = 3; i < ours.size(); i += 4) ASSERT_EQ(ours[i], 255);
    const Rgb ref = Djpeg(jpg);
    ASSERT_EQ(ref.width, w);
    ASSERT_EQ(ref.height, h);
    int maxDiff = 0;
    double mean = 0;
    Compare(ours, ref, &maxDiff, &mean);
    EXPECT_LE(maxDiff, kMaxDifference);
    EXPECT_LE(mean, kMaxMeanDifference);
    // A second pull decodes again from the first row and gives the same.
    EXPECT_EQ(qontest::PullRows(&in), ours);
    EXPECT_EQ(in.Close(), 0);
  }
}

TEST_F(QonEImageServerInputJpegTest, RectanglesSkipForwardClipAndClear) {
  const int w = 40, h = 30;
  const std::string jpg = MakeJpeg("rect", {"-sample", "2x2"}, w, h);
  QonEImageServerInputJpeg in;
  ASSERT_EQ(in.Open(jpg.c_str(), -2, 1), 0);
  const std::vector<uint8_t> whole = qontest::PullRows(&in);
  ASSERT_EQ(whole.size(), size_t(w) * h * 4);

  // Rows 10-12 of a rectangle at row 10: rows 0-9 are decoded first.
  QonZRect r(5, 10, 25, 13);
  ASSERT_EQ(in.BeginRect(&r, nullptr), 0);
  EXPECT_EQ(in.GetNextDecoderRow(), 0);
  std::vector<uint8_t> line(20 * 4);
  for (int y = 10; y < 13; ++y) {
    ASSERT_EQ(in.ReadLine(line.data()), 0);
    EXPECT_EQ(0, std::memcmp(line.data(), &whole[(size_t(y) * w + 5) * 4], line.size())) << y;
  }
  EXPECT_EQ(in.GetNextDecoderRow(), 13);
  // Decoding only moves forward: an earlier row, or one past the height.
  QonZRect image(0, 0, w, h);
  uint16_t minima[4] = {0, 0, 0, 0}, maxima[4] = {255, 255, 255, 255};
  EXPECT_EQ(in.ReadFormatLine(in.GetStorage(), line.data(), 32, &image, &r, minima, maxima, 5), -2);
  EXPECT_EQ(in.ReadFormatLine(in.GetStorage(), line.data(), 32, &image, &r, minima, maxima, h), -2);
  EXPECT_EQ(in.EndRect(), 0);
  EXPECT_EQ(in.GetNextDecoderRow(), -1);

  // Partly outside: clipped to the image; rows below it come back cleared.
  QonZRect outside(-4, h - 2, w + 6, h + 3);
  ASSERT_EQ(in.BeginRect(&outside, nullptr), 0);
  std::vector<uint8_t> row(size_t(w) * 4 + 8, 0xAA);
  for (int y = h - 2; y < h; ++y) {
    ASSERT_EQ(in.ReadLine(row.data()), 0);
    EXPECT_EQ(0, std::memcmp(row.data(), &whole[size_t(y) * w * 4], size_t(w) * 4));
  }
  for (int k = 0; k < 3; ++k) {
    std::fill(row.begin(), row.end(), 0xAA);
    ASSERT_EQ(in.ReadLine(row.data()), 0);
    EXPECT_TRUE(std::all_of(row.begin(), row.begin() + w * 4, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(row[size_t(w) * 4], 0xAA);
  }
  // A null buffer skips a row.
  in.EndRect();
  QonZRect two(0, 3, w, 5);
  ASSERT_EQ(in.BeginRect(&two, nullptr), 0);
  ASSERT_EQ(in.ReadLine(nullptr), 0);
  ASSERT_EQ(in.ReadLine(row.data()), 0);
  EXPECT_EQ(0, std::memcmp(row.data(), &whole[size_t(4) * w * 4], size_t(w) * 4));
  in.EndRect();
}

// A progress that cancels from its second step.
class CancelAt : public QonZProgress {
public:
  bool IsCancelled() override { return position >= 1; }
};

TEST_F(QonEImageServerInputJpegTest, StorageInputStates) {
  const std::string jpg = MakeJpeg("states", {}, 16, 12);
  QonEImageServerInputJpeg in;
  uint8_t line[16 * 4];
  // Closed: every pull fails, Close only releases.
  EXPECT_EQ(in.GetClassId(), 222);
  EXPECT_EQ(in.GetPixelFormat(), -1);
  EXPECT_EQ(in.BeginRect(nullptr, nullptr), -1);
  EXPECT_EQ(in.ReadLine(line), -1);
  EXPECT_EQ(in.EndRect(), -1);
  EXPECT_EQ(in.Detach(), -1);
  EXPECT_EQ(in.Close(), 0);
  EXPECT_TRUE(in.IsCostlySource());
  // Formats other than the own one and 32 are refused.
  EXPECT_EQ(in.Open(jpg.c_str(), 24, 1), -1);
  EXPECT_FALSE(in.IsOpen());
  EXPECT_EQ(in.Open((dir_ + "/missing.jpg").c_str(), -2, 1) == 0, false);

  ASSERT_EQ(in.SetReduction(2), 0);
  ASSERT_EQ(in.SetReduction(1), 0);
  ASSERT_EQ(in.Open(jpg.c_str(), 32, 1), 0);
  EXPECT_EQ(in.SetReduction(2), -1);
  EXPECT_EQ(in.GetReduction(), 1);
  // Attaching while open fails.
  std::vector<uint8_t> bytes = ReadAll(jpg);
  QonZStorageMemBrowse mem(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(in.Attach(&mem, -2), -1);

  // A cancel is returned unchanged and the row stays.
  CancelAt cancel;
  ASSERT_EQ(in.BeginRect(nullptr, &cancel), 0);
  EXPECT_EQ(in.ReadLine(line), 0);
  EXPECT_EQ(in.GetNextLine(), 1);
  EXPECT_EQ(in.ReadLine(line), 1);
  EXPECT_EQ(in.GetNextLine(), 1);
  in.EndRect();
  // Detaching after a finished rectangle is a clean close.
  EXPECT_EQ(in.Detach(), 0);
  EXPECT_FALSE(in.IsOpen());
  EXPECT_EQ(in.GetPixelFormat(), -1);
  QonZRect b;
  in.GetBounds(&b);
  EXPECT_TRUE(b.IsEmpty());

  // Attached to a storage at an offset: the JPEG data starts there.
  std::vector<uint8_t> padded(7, 0x5A);
  padded.insert(padded.end(), bytes.begin(), bytes.end());
  QonZStorageMemBrowse at(padded.data(), static_cast<int32_t>(padded.size()));
  at.Seek(7, QON_SEEK_BEGIN);
  QonEImageServerInputJpegBase base;
  ASSERT_EQ(base.Attach(&at, -2), 0);
  EXPECT_EQ(base.GetClassId(), 212);
  EXPECT_EQ(base.GetStorage(), &at);
  QonEImageServerInputJpeg again;
  ASSERT_EQ(again.Open(jpg.c_str(), -2, 1), 0);
  EXPECT_EQ(qontest::PullRows(&base), qontest::PullRows(&again));

  EXPECT_TRUE(QonEImageServerInputStorage::IsStorageInputClass(222));
  EXPECT_TRUE(QonEImageServerInputStorage::IsStorageInputClass(405));
  EXPECT_FALSE(QonEImageServerInputStorage::IsStorageInputClass(310));
  std::unique_ptr<QonEImageServerInput> fresh(in.CreateNew());
  EXPECT_EQ(fresh->GetClassId(), 222);
  std::unique_ptr<QonEImageServerInput> freshBase(base.CreateNew());
  EXPECT_EQ(freshBase->GetClassId(), 212);
}

// Records the reductions the header parse asks for.
class RecordingJpeg : public QonEImageServerInputJpeg {
public:
  int16_t SetReduction(int32_t f) override {
    asked.push_back(f);
    return QonEImageServerInputJpeg::SetReduction(f);
  }
  std::vector<int32_t> asked;
};

bool DecoderScales(const std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse mem(bytes.data(), static_cast<int32_t>(bytes.size()));
  QonBHJpegReadStorage probe;
  return probe.Attach(&mem, 2);
}

TEST_F(QonEImageServerInputJpegTest, TargetSizeChoosesReduction) {
  const std::string jpg = MakeJpeg("big", {"-sample", "2x2", "-quality", "50"}, 3000, 2000);
  const bool scales = DecoderScales(ReadAll(jpg));
  RecordingJpeg in;
  ASSERT_EQ(in.SetTargetSize(600), 0);
  ASSERT_EQ(in.Open(jpg.c_str(), -2, 1), 0);
  // The largest factor that keeps 3000 at or above 600.
  ASSERT_FALSE(in.asked.empty());
  EXPECT_EQ(in.asked.front(), 4);
  QonZRect b;
  in.GetBounds(&b);
  QonZScaleOffset placement;
  in.GetInfo(&placement);
  if (scales) {
    const Rgb ref = Djpeg(jpg, "1/4");
    EXPECT_EQ(in.GetReduction(), 4);
    EXPECT_EQ(b, QonZRect(0, 0, ref.width, ref.height));
  } else {
    // The decoder refuses reduced decoding: full size, and the node says so.
    EXPECT_EQ(in.GetReduction(), 1);
    EXPECT_EQ(b, QonZRect(0, 0, 3000, 2000));
    EXPECT_EQ(placement.GetScale(), 1.0);
  }
  in.Close();

  // A reduction set by hand that the decoder refuses fails the open.
  for (int32_t f : {2, 4, 8}) {
    QonEImageServerInputJpeg hand;
    ASSERT_EQ(hand.SetReduction(f), 0);
    const int16_t st = hand.Open(jpg.c_str(), -2, 1);
    if (!scales) {
      EXPECT_EQ(st, -1) << f;
      continue;
    }
    ASSERT_EQ(st, 0);
    const Rgb ref = Djpeg(jpg, "1/" + std::to_string(f));
    hand.GetBounds(&b);
    // At 1/8 one pixel per block of the MCU grid (16 x 16 here), rows and
    // columns of edge MCUs included.
    if (f == 8) {
      EXPECT_EQ(b, QonZRect(0, 0, (3000 + 15) / 16 * 2, (2000 + 15) / 16 * 2));
    } else {
      EXPECT_EQ(b, QonZRect(0, 0, ref.width, ref.height)) << f;
    }
    // The reduced rows lie close to djpeg's scaled decode over the area both
    // cover (the reduced transforms differ by design).
    const std::vector<uint8_t> ours = qontest::PullRows(&hand);
    const int32_t w = std::min(b.Width(), ref.width), h = std::min(b.Height(), ref.height);
    double sum = 0;
    int maxDiff = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(int(ours[4 * (size_t(y) * b.Width() + x) + 2 - c]) -
                                 int(ref.px[3 * (size_t(y) * ref.width + x) + c]));
          maxDiff = std::max(maxDiff, d);
          sum += d;
        }
      }
    }
    const double mean = sum / (3.0 * w * h);
    EXPECT_LT(mean, 3.0) << f;
    std::printf("reduction %d against djpeg -scale 1/%d: mean %.3f, max %d\n", f, f, mean, maxDiff);
  }
  EXPECT_EQ(QonEImageServerInputJpeg().SetReduction(3), -1);
}

TEST_F(QonEImageServerInputJpegTest, OtherColourTypesNeedAcceptAll) {
  std::vector<std::string> files{MakeJpeg("grey1", {"-grayscale"})};
  if (HaveTools({"convert"})) {
    const std::string cmyk = dir_ + "/cmyk.jpg";
    ASSERT_TRUE(RunTool({"convert", dir_ + "/grey1.ppm", "-colorspace", "CMYK", cmyk}));
    files.push_back(cmyk);
  }
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    QonEImageServerInputJpeg in;
    EXPECT_EQ(in.Open(f.c_str(), -2, 1), -1);
    EXPECT_FALSE(in.IsOpen());
    // Grey alone may be let in: it opens grey data, nothing else.
    const bool grey = f.find("grey1") != std::string::npos;
    in.SetAcceptGrey(1);
    EXPECT_EQ(in.Open(f.c_str(), -2, 1), grey ? 0 : -1);
    in.Close();
    if (grey) {
      // Also when sized for a thumbnail: the frame is measured whatever its
      // colour type.
      QonEImageServerInputJpeg small;
      small.SetAcceptGrey(1);
      ASSERT_EQ(small.SetTargetSize(16), 0);
      EXPECT_EQ(small.Open(f.c_str(), -2, 1), 0);
    }
    in.SetAcceptGrey(0);
    ASSERT_EQ(in.SetAcceptAllColourTypes(1), 0);
    ASSERT_EQ(in.Open(f.c_str(), -2, 1), 0);
    EXPECT_NE(in.GetHeaderRecord()->colourKind, QON_JPEG_COLOUR_YCBCR);
    int16_t st = -1;
    EXPECT_EQ(qontest::PullRows(&in, nullptr, &st).size(), size_t(67) * 45 * 4);
    EXPECT_EQ(st, 0);
  }
}

TEST_F(QonEImageServerInputJpegTest, MetadataAndQuantisationTables) {
  const std::string jpg = MakeJpeg("dqt", {"-quality", "72", "-sample", "2x2"});
  QonEImageServerInputJpeg in;
  ASSERT_EQ(in.Open(jpg.c_str(), -2, 1), 0);
  const QonEImageInfo* info = in.GetImageInfo();
  ASSERT_NE(info, nullptr);
  // No Exif in the file: the engine's default object, no orientation.
  ASSERT_NE(info->GetTiffExif(), nullptr);
  EXPECT_EQ(info->GetTiffExif()->GetOrientation(0), -1);
  EXPECT_EQ(info->GetOrientation(), 1);

  const JpegEncodeParams* p = info->GetJpegEncodeParams();
  EXPECT_EQ(p->kind, 2);
  EXPECT_EQ(p->componentCount, 3);
  // The DQT segments as python reads them: id, then 64 values put from
  // zig-zag into natural order.
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read();i=2\n"
      "zz=[0,1,8,16,9,2,3,10,17,24,32,25,18,11,4,5,12,19,26,33,40,48,41,34,27,20,13,6,7,14,21,28,"
      "35,42,49,56,57,50,43,36,29,22,15,23,30,37,44,51,58,59,52,45,38,31,39,46,53,60,61,54,47,55,62,63]\n"
      "while i+4<=len(d):\n"
      " m=d[i+1];n=struct.unpack('>H',d[i+2:i+4])[0]\n"
      " if m==0xDA: break\n"
      " if m==0xDB:\n"
      "  j=i+4\n"
      "  while j<i+2+n:\n"
      "   pq,tq=d[j]>>4,d[j]&15;j+=1;size=2 if pq else 1\n"
      "   v=[struct.unpack('>H' if pq else 'B',d[j+k*size:j+k*size+size])[0] for k in range(64)];j+=64*size\n"
      "   nat=[0]*64\n"
      "   for k in range(64): nat[zz[k]]=v[k]\n"
      "   print(tq,*nat)\n"
      " i+=2+n\n";
  const std::string py = dir_ + "/dqt.py", out = dir_ + "/dqt.txt";
  std::ofstream(py) << script;
  ASSERT_TRUE(RunTool({QON_TEST_PYTHON, py, jpg}, out));
  const std::vector<uint8_t> text = ReadAll(out);
  std::istringstream lines(std::string(text.begin(), text.end()));
  int tables = 0;
  for (std::string l; std::getline(lines, l);) {
    std::istringstream s(l);
    int id = -1;
    s >> id;
    ASSERT_GE(id, 0);
    ASSERT_LT(id, 4);
    for (int k = 0; k < 64; ++k) {
      int v = -1;
      s >> v;
      EXPECT_EQ(p->tables[id][k], v) << "table " << id << " entry " << k;
    }
    ++tables;
  }
  EXPECT_EQ(tables, 2);
  EXPECT_EQ(p->tableCount, 2);
  EXPECT_EQ(p->tableSelectors[0], 0);
  EXPECT_EQ(p->tableSelectors[1], 1);
  EXPECT_EQ(p->tableSelectors[2], 1);
}

TEST_F(QonEImageServerInputJpegTest, OrientationsMatchImageMagickAutoOrient) {
  if (!HaveTools({"exiftool", "convert"}))
    QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  const int w = 21, h = 10;
  const std::string jpg = MakeJpeg("orient", {"-sample", "1x1", "-quality", "95"}, w, h);
  // The orientation-1 pixels, as the input serves them, saved as a TIFF.
  std::vector<uint8_t> upright;
  {
    QonEImageServerInputJpeg in;
    ASSERT_EQ(in.Open(jpg.c_str(), -2, 1), 0);
    const std::vector<uint8_t> bgra = qontest::PullRows(&in);
    for (size_t i = 0; i < bgra.size(); i += 4) upright.insert(upright.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
  }
  const std::string raw = dir_ + "/upright.rgb", tif = dir_ + "/upright.tif";
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(upright.data()), upright.size());
  ASSERT_TRUE(RunTool({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "-depth", "8", "rgb:" + raw,
                       "-compress", "none", tif}));
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const std::string tagged = dir_ + "/o" + std::to_string(o) + ".jpg";
    const std::string ttif = dir_ + "/o" + std::to_string(o) + ".tif", want = ttif + ".rgb";
    std::remove(tagged.c_str());
    std::remove(ttif.c_str());
    ASSERT_TRUE(RunTool({"exiftool", "-q", "-n", "-Orientation=" + std::to_string(o), "-o", tagged, jpg}));
    ASSERT_TRUE(RunTool({"exiftool", "-q", "-n", "-Orientation=" + std::to_string(o), "-o", ttif, tif}));
    ASSERT_TRUE(RunTool({"convert", ttif, "-auto-orient", "-depth", "8", "rgb:" + want}));

    QonEImageServerInputJpeg* in = new QonEImageServerInputJpeg();
    QonZObjRef source(in);
    ASSERT_EQ(in->Open(tagged.c_str(), -2, 1), 0);
    EXPECT_EQ(in->GetImageInfo()->GetOrientation(), o);
    QonZObjRef out;
    ASSERT_EQ(in->ApplyOrientation(&out, source, true, 1), 0);
    if (o == 1) {
      EXPECT_EQ(out.object, source.object);
    } else {
      auto* turn = dynamic_cast<QonEImageServerFilterRotateMirror*>(out.object);
      ASSERT_NE(turn, nullptr);
      EXPECT_EQ(turn->GetOrientationCode(), o);
      EXPECT_EQ(turn->GetImageInfo()->GetModeWord(), o);
    }
    QonEImageServer* node = static_cast<QonEImageServer*>(out.object);
    QonZRect b;
    node->GetBounds(&b);
    EXPECT_EQ(b.Width(), o >= 5 ? h : w);
    const std::vector<uint8_t> bgra = qontest::PullRows(node);
    std::vector<uint8_t> got;
    for (size_t i = 0; i < bgra.size(); i += 4) got.insert(got.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    EXPECT_EQ(got, ReadAll(want));
    // The Exif orientation composed after the file's: 6 then 8 is upright.
    if (o == 6) {
      QonZObjRef back;
      ASSERT_EQ(in->ApplyOrientation(&back, source, true, 8), 0);
      EXPECT_EQ(back.object, source.object);
    }
  }
  // Without a source node, or with a code that is not one: -1.
  QonZObjRef none, out;
  EXPECT_EQ(QonEImageServerInputJpeg().ApplyOrientation(&out, none, false, 6), -1);
  QonZObjRef src(new QonEImageServerInputJpeg());
  EXPECT_EQ(static_cast<QonEImageServerInputJpeg*>(src.object)->ApplyOrientation(&out, src, false, 9), -1);
  EXPECT_EQ(out.object, nullptr);
}

TEST_F(QonEImageServerInputJpegTest, InputDroppedWhileOpenReleasesEverything) {
  const std::string jpg = MakeJpeg("drop", {"-progressive"}, 48, 40);
  const int32_t files = QonZFile4html::OpenCount() + QonYStorageFile::OpenCount();
  {
    // Deleted directly in the middle of a rectangle.
    auto* in = new QonEImageServerInputJpeg();
    ASSERT_EQ(in->Open(jpg.c_str(), -2, 1), 0);
    ASSERT_EQ(in->BeginRect(nullptr, nullptr), 0);
    std::vector<uint8_t> line(48 * 4);
    ASSERT_EQ(in->ReadLine(line.data()), 0);
    delete in;
  }
  {
    // Dropped by its last holder while open.
    QonZObjRef holder(new QonEImageServerInputJpeg());
    auto* in = static_cast<QonEImageServerInputJpeg*>(holder.object);
    ASSERT_EQ(in->Open(jpg.c_str(), -2, 1), 0);
    ASSERT_EQ(in->BeginRect(nullptr, nullptr), 0);
  }
  EXPECT_EQ(QonZFile4html::OpenCount() + QonYStorageFile::OpenCount(), files);
}

TEST_F(QonEImageServerInputJpegTest, DamagedFilesFailWithStatus) {
  const std::string jpg = MakeJpeg("damaged", {"-sample", "2x2"}, 64, 48);
  const std::vector<uint8_t> good = ReadAll(jpg);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated in the data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() * 2 / 3)});
  cases.push_back({"truncated in the header", std::vector<uint8_t>(good.begin(), good.begin() + 100)});
  std::vector<uint8_t> zeroSize = good;
  for (size_t i = 0; i + 8 < zeroSize.size(); ++i)
    if (zeroSize[i] == 0xFF && zeroSize[i + 1] == 0xC0) {
      zeroSize[i + 5] = zeroSize[i + 6] = 0;  // height 0
      break;
    }
  cases.push_back({"frame of height 0", zeroSize});
  cases.push_back({"no JPEG", std::vector<uint8_t>(200, 0x37)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZStorageMemBrowse mem(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    QonEImageServerInputJpeg in;
    if (in.Attach(&mem, -2) != 0) {
      EXPECT_FALSE(in.IsOpen());
      continue;
    }
    int16_t st = 0;
    qontest::PullRows(&in, nullptr, &st);
    EXPECT_NE(st, 0);
  }
}

// The corpus JPEGs (when present) serve the whole decode row by row.
TEST_F(QonEImageServerInputJpegTest, CorpusFilesServeTheWholeDecode) {
  const std::string folder = std::string(QON_TEST_CORPUS_DIR) + "/JPEG";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no corpus";
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(e.path().string());
    QonEImageServerInputJpeg in;
    in.SetAcceptAllColourTypes(1);
    if (in.Open(e.path().c_str(), -2, 1) != 0) continue;
    QonZRect b;
    in.GetBounds(&b);
    const std::vector<uint8_t> ours = qontest::PullRows(&in);
    if (in.GetHeaderRecord() && in.GetHeaderRecord()->colourKind == QON_JPEG_COLOUR_YCBCR) {
      EXPECT_EQ(ours, WholeDecode(e.path().string(), b.Width(), b.Height()));
    }
    const Rgb ref = Djpeg(e.path().string());
    ASSERT_EQ(ref.width, b.Width());
    int maxDiff = 0;
    double mean = 0;
    Compare(ours, ref, &maxDiff, &mean);
    EXPECT_LE(mean, kMaxMeanDifference);
  }
}

}  // namespace
