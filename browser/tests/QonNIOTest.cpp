// The thumbnail image file IO: the target size, the decode size a JPEG gets
// for a thumbnail (against djpeg's reduced size), layer choice, the closed
// defaults, and a JPEG written through the writer side (djpeg, identify).
#include "browser/QonNIO.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "browser/tests/ScrambleTestFiles.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

// An upstream of a given size only.
class SizedSource : public QonNGIOR {
public:
  SizedSource(int32_t w, int32_t h) : w_(w), h_(h) {}
  int32_t GetWidth() override { return w_; }
  int32_t GetHeight() override { return h_; }

private:
  int32_t w_, h_;
};

// The size of djpeg's output for the options ("P6\n<w> <h>\n...").
bool DjpegSize(const std::string& options, const std::string& path, int32_t* w, int32_t* h) {
  const std::string ppm = qon_test::OutputAnyStatus("djpeg " + options + " -pnm " + path);
  return std::sscanf(ppm.c_str(), "P6 %d %d", w, h) == 2;
}

TEST(QonNIOSize, TargetSizes) {
  struct Case {
    int32_t imageW, imageH, targetW, targetH, w, h;
  };
  const Case cases[] = {
      {3000, 2000, -2, 0, 320, 213}, {2000, 3000, -2, 7, 213, 320}, {2000, 2000, -2, 0, 320, 320},
      {3000, 2000, -1, 5, 3000, 2000}, {3000, 2000, 160, 120, 160, 120},
      // The fault: an image without a size is not divided by.
      {0, 2000, -2, 0, 0, 0}, {2000, 0, -2, 0, 0, 0}, {0, 0, -2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SizedSource source(c.imageW, c.imageH);
    QonNIO io;
    io.SetUpstream(&source);
    int32_t w = -9, h = -9;
    io.GetTargetSize(c.targetW, c.targetH, &w, &h);
    EXPECT_EQ(w, c.w) << c.imageW << "x" << c.imageH << " for " << c.targetW;
    EXPECT_EQ(h, c.h) << c.imageW << "x" << c.imageH << " for " << c.targetW;
  }
  QonNIO alone;
  int32_t w = -9, h = -9;
  alone.GetTargetSize(160, 120, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(QonNIOSize, ClosedDefaults) {
  QonNIO io;
  int32_t got = 0;
  uint8_t buffer[16];
  EXPECT_EQ(io.GetInfoSize(), 0);
  EXPECT_EQ(io.GetInfo(nullptr), int16_t(0x1001));
  EXPECT_EQ(io.ReadLines(1, &got, buffer), nullptr);
  EXPECT_EQ(io.Rewind(), kQonNFail);
  EXPECT_EQ(io.GetImageBytes(), 0);
  EXPECT_EQ(io.GetHeight(), 0);
  EXPECT_EQ(io.GetWidth(), 0);
  EXPECT_EQ(io.GetStride(), 0);
  EXPECT_EQ(io.SeekLine(0), kQonNFail);
  EXPECT_EQ(io.CloseFile(), 0);
  EXPECT_EQ(io.CloseWrite(), kQonNFail);
  EXPECT_EQ(io.WriteLines(1, &got, buffer), kQonNFail);
}

class QonNIO : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveJpegTools())
      QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    ASSERT_TRUE(dir_.Ok());
  }
  std::string Jpeg(int32_t w, int32_t h) {
    const std::string path = dir_.File(std::to_string(w) + "x" + std::to_string(h) + ".jpg");
    if (access(path.c_str(), R_OK) == 0) return path;
    EXPECT_TRUE(qon_test::Sh("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                             " gradient:white-teal " + path));
    return path;
  }
  // Reads every line; the count of lines that came.
  int32_t ReadAll(::QonNIO& io) {
    std::vector<uint8_t> line(size_t(io.GetStride()) * 8);
    int32_t lines = 0;
    EXPECT_EQ(io.Rewind(), 0);
    for (;;) {
      int32_t got = 0;
      if (!io.ReadLines(8, &got, line.data()) || got < 1) break;
      lines += got;
    }
    return lines;
  }
  qon_test::TempFolder dir_;
  QonBMDeviceAccess devices_;
  QonBGIORAccessAllNoExifDLL readers_;
  QonBGIOWAccessAllNoExifDLL2 writers_;
};

TEST_F(QonNIO, ModeTwoDecodesAtTheSmallestSizeAboveTheTarget) {
  struct Case {
    int32_t w, h;
    const char* djpeg;  // the size djpeg gives the expected decode
  };
  for (const Case& c : {Case{1600, 1200, "-scale 1/8"}, Case{1200, 900, "-scale 1/4"}}) {
    SCOPED_TRACE(c.w);
    const std::string path = Jpeg(c.w, c.h);
    int32_t ew = 0, eh = 0;
    ASSERT_TRUE(DjpegSize(c.djpeg, path, &ew, &eh));
    ::QonNIO io;
    ASSERT_EQ(io.OpenFile(path, 24, 0, &readers_, &devices_, 160, 120, 2), 1);
    EXPECT_EQ(io.GetWidth(), ew);
    EXPECT_EQ(io.GetHeight(), eh);
    EXPECT_EQ(io.GetChosenWidth(), ew);
    EXPECT_EQ(ReadAll(io), eh);
    EXPECT_EQ(io.OpenFile(path, 24, 0, &readers_, &devices_, 160, 120, 2), 0) << "already open";
    EXPECT_EQ(io.CloseFile(), 1);
    // Without a target the reader decodes at its full size.
    ASSERT_EQ(io.OpenFile(path, 24, 0, &readers_, &devices_, -1, -1, 2), 1);
    EXPECT_EQ(io.GetWidth(), c.w);
    EXPECT_EQ(io.GetChosenWidth(), -1);
    EXPECT_EQ(io.CloseFile(), 1);
  }
  // The static chooser agrees, and mode 1 takes the target as it stands.
  const std::string path = Jpeg(1600, 1200);
  ::QonNGIOR reader;
  ASSERT_EQ(reader.Open(path, &devices_, &readers_, nullptr), 0);
  ASSERT_EQ(reader.SelectLayer(0), 0);
  struct Choice {
    int32_t tw, th, mode, w, h;
  };
  for (const Choice& c : {Choice{160, 120, 2, 200, 150}, Choice{160, 120, 3, 1600, 1200}, Choice{190, 140, 4, 200, 150},
                          Choice{300, 200, 1, 300, 200}, Choice{300, 0, 1, 1600, 1200}, Choice{-1, 5, 2, -1, -1},
                          Choice{160, 120, 9, 1600, 1200}}) {
    int32_t w = 0, h = 0;
    ::QonNIO::ChooseDecodeSize(&reader, c.tw, c.th, c.mode, &w, &h);
    EXPECT_EQ(w, c.w) << c.tw << " mode " << c.mode;
    EXPECT_EQ(h, c.h) << c.tw << " mode " << c.mode;
  }
  reader.Close();
}

TEST_F(QonNIO, LayerBeyondTheCountSelectsLayerZeroAndAnEmptyNameFails) {
  const std::string psd = dir_.File("two.psd");
  ASSERT_TRUE(qon_test::Sh("convert -size 30x20 xc:red -size 12x8 xc:blue -depth 8 " + psd));
  ::QonNIO io;
  ASSERT_EQ(io.OpenFile(psd, 24, 3, &readers_, &devices_, -1, -1, 0), 1);
  EXPECT_EQ(io.GetUpstream()->GetLayerCount(), 2);
  EXPECT_EQ(io.GetWidth(), 30);
  EXPECT_EQ(io.GetHeight(), 20);
  EXPECT_EQ(io.CloseFile(), 1);
  ASSERT_EQ(io.OpenFile(psd, 24, 1, &readers_, &devices_, -1, -1, 0), 1);
  EXPECT_EQ(io.GetWidth(), 12);
  EXPECT_EQ(io.CloseFile(), 1);
  EXPECT_EQ(io.OpenFile("", 24, 0, &readers_, &devices_, -1, -1, 0), 0);
  EXPECT_EQ(io.GetUpstream(), nullptr);
  EXPECT_FALSE(io.IsOpened());
  EXPECT_EQ(io.OpenFile(dir_.File("missing.jpg"), 24, 0, &readers_, &devices_, -1, -1, 0), 0);
  EXPECT_EQ(io.GetUpstream(), nullptr);
}

TEST_F(QonNIO, ScrambledFileOpensWithTheKeyText) {
  const std::string path = Jpeg(64, 48);
  ASSERT_TRUE(qon_test::ScrambleFile(path, path + ".$qons1", "k"));
  ::QonNIO io;
  io.SetKeyText("k");
  ASSERT_EQ(io.OpenFile(path + ".$qons1", 32, 0, &readers_, &devices_, -1, -1, 0), 1);
  EXPECT_EQ(io.GetWidth(), 64);
  EXPECT_EQ(io.GetStride(), 64 * 4);
  EXPECT_EQ(ReadAll(io), 48);
  EXPECT_EQ(io.GetImageWidth(), 64);
  EXPECT_EQ(io.GetImageHeight(), 48);
}

TEST_F(QonNIO, JpegWrittenWithQualityNinety) {
  const int32_t w = 40, h = 24, stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> rows(size_t(stride) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &rows[size_t(y) * stride + size_t(x) * 3];
      p[0] = uint8_t(x * 6);
      p[1] = uint8_t(y * 10);
      p[2] = 200;
    }
  plat::BitmapInfoHeader header{};
  header.size = 40;
  header.width = w;
  header.height = -h;
  header.planes = 1;
  header.bitCount = 24;
  const std::string out = dir_.File("out.jpg");
  ::QonNIO io;
  ASSERT_EQ(io.OpenWrite(out, &writers_, &devices_), 0);
  EXPECT_EQ(io.SetQuality(90), 0);
  ASSERT_EQ(io.SetWriteInfo(reinterpret_cast<const plat::BitmapInfo*>(&header), 40), 0);
  int32_t written = 0;
  ASSERT_EQ(io.WriteLines(h / 2, &written, rows.data()), 0);
  ASSERT_EQ(io.WriteLines(h - h / 2, &written, rows.data() + size_t(stride) * (h / 2)), 0);
  ASSERT_EQ(io.CloseWrite(), 0);
  int32_t dw = 0, dh = 0;
  ASSERT_TRUE(DjpegSize("", out, &dw, &dh));
  EXPECT_EQ(dw, w);
  EXPECT_EQ(dh, h);
  EXPECT_TRUE(qon_test::Sh("djpeg -outfile /dev/null " + out));
  EXPECT_EQ(qon_test::OutputAnyStatus("identify -format %Q " + out), "90");
  EXPECT_EQ(io.OpenWrite(dir_.File("x.unknownformat"), &writers_, &devices_), kQonNFail);
}

}  // namespace
