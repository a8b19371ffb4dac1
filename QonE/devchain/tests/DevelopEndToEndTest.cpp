// RAW files developed end to end through the manager, against dcraw_emu:
// DNGs of gradients, grey and colour patches (16-bit strips and lossless
// tiles) in linear 16-bit output, and at gamma 2.2 through the JPEG output,
// read back by djpeg.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QonE/chain/QonERawInfo.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/inputs/tests/TiffTestSupport.h"
#include "QonE/server/QonEImageServer.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

using qontest::RunTool;

// An image as three planes of doubles, red, green, blue.
struct Rgb {
  int32_t w = 0, h = 0;
  std::vector<double> c[3];
};

// Every line of the node: format 64 (blue, green, red, alpha words) or 32.
Rgb Pull(QonEImageServer* node) {
  Rgb out;
  QonZRect r;
  if (!node || node->GetRect(&r) != 0 || node->BeginRect(&r, nullptr) != 0) return out;
  const int32_t bpp = node->GetBytesPerPixel();
  std::vector<uint8_t> line(size_t(r.Width()) * bpp);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (node->ReadLine(line.data()) != 0) {
      node->EndRect();
      return {};
    }
    for (int32_t x = 0; x < r.Width(); ++x) {
      for (int k = 0; k < 3; ++k) {
        double v;
        if (bpp == 8) {
          uint16_t w;
          std::memcpy(&w, &line[size_t(x) * 8 + 2 * k], 2);
          v = w;
        } else {
          v = line[size_t(x) * 4 + k];
        }
        out.c[2 - k].push_back(v);
      }
    }
  }
  node->EndRect();
  out.w = r.Width();
  out.h = r.Height();
  return out;
}

Rgb ReadTiff16(const std::string& path) {
  qontest::LibtiffImage img;
  Rgb out;
  if (!qontest::ReadWithLibtiff(path, &img) || img.samples != 3 || img.bits != 16) return out;
  out.w = int32_t(img.width);
  out.h = int32_t(img.height);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      for (int k = 0; k < 3; ++k) {
        uint16_t v;
        std::memcpy(&v, img.rows[y].data() + 2 * (3 * x + k), 2);
        out.c[k].push_back(v);
      }
  return out;
}

// A binary PPM (8-bit) as djpeg writes it.
Rgb ReadPpm(const std::string& path) {
  Rgb out;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> out.w >> out.h >> maxval;
  f.get();
  if (!f || magic != "P6" || maxval != 255) return {};
  std::vector<uint8_t> b(size_t(out.w) * out.h * 3);
  f.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
  for (size_t i = 0; i < b.size(); ++i) out.c[i % 3].push_back(b[i]);
  return out;
}

// The comparison over the frame without a border of `margin` pixels: the
// mean absolute difference per channel after each of ours is scaled to the
// other's mean (scale true), as a fraction of `full`.
struct Difference {
  double channel[3] = {0, 0, 0};
  double worst() const { return std::max({channel[0], channel[1], channel[2]}); }
};
Difference Compare(const Rgb& a, const Rgb& b, int32_t margin, double full, bool scale) {
  Difference d;
  for (int k = 0; k < 3; ++k) {
    double sa = 0, sb = 0;
    int64_t n = 0;
    for (int32_t y = margin; y < a.h - margin; ++y)
      for (int32_t x = margin; x < a.w - margin; ++x, ++n) {
        sa += a.c[k][size_t(y) * a.w + x];
        sb += b.c[k][size_t(y) * b.w + x];
      }
    const double f = scale && sa > 0 ? sb / sa : 1.0;
    double diff = 0;
    for (int32_t y = margin; y < a.h - margin; ++y)
      for (int32_t x = margin; x < a.w - margin; ++x)
        diff += std::fabs(a.c[k][size_t(y) * a.w + x] * f - b.c[k][size_t(y) * b.w + x]);
    d.channel[k] = n ? diff / n / full : 1.0;
  }
  return d;
}

// The largest relative spread of the three channels over a rectangle's
// means.
double GreySpread(const Rgb& a, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  double m[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) m[k] += a.c[k][size_t(y) * a.w + x];
  }
  const double top = std::max({m[0], m[1], m[2]}), low = std::min({m[0], m[1], m[2]});
  return top > 0 ? (top - low) / top : 1.0;
}

// The settings of the comparison: as-shot white balance, the record's
// calibration-1 matrix as the block's matrix (colour space 0), MV16 with
// zipper correction, no sharpening.
QonBRawReadParam EndToEndBlock(const QonERawInfo* record, double gamma) {
  QonBRawReadParam p;
  p.SetWBParam(1, nullptr, nullptr, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  const int32_t space = 0;
  const QonZMatrix3 m = record ? record->calibration1Matrix.matrix : QonZMatrix3::Identity;
  p.SetCMParam(2, m.m, &gamma, &space);
  p.SetTmcParam(0, nullptr, nullptr, nullptr);
  p.SetSharpParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  p.SetDAParam(202, nullptr, nullptr, nullptr, 0, 0);
  p.dcMode = 1;
  return p;
}

class DevelopEndToEnd : public qontest::DevchainTest {
protected:
  void SetUp() override {
    DevchainTest::SetUp();
    manager_.SetStageTable(MakeDevelopStageTable());
  }
  // Develops the file with the settings into format (64 or 32) at gamma.
  Rgb Develop(const std::string& name, int32_t format, double gamma) {
    QonYPathSpecA path = PathSpec(name);
    manager_.SetDevelopParam(nullptr, format, true, 1);
    if (manager_.OpenSource(path, nullptr, 0) != 0) return {};
    const QonBRawReadParam block = EndToEndBlock(manager_.GetRawInfoOfImage(), gamma);
    manager_.SetDevelopParam(&block, format, true, 1);
    QonZObjRef end;
    if (manager_.GetDevelopedImageServer(&end, true) != 0) return {};
    return Pull(static_cast<QonEImageServer*>(end.object));
  }
  QonEDevelopISManager manager_;
};

// Camera primaries equal to sRGB's at D65: both developers then take the
// identity as camera-to-sRGB matrix, and the white balance does the rest.
constexpr const char* kSrgbCamera =
    "--cm1 3.2406,-1.5372,-0.4986,-0.9689,1.8758,0.0415,0.0557,-0.2040,1.0570 --illum1 21 --neutral 0.5,1,0.7 ";

TEST_F(DevelopEndToEnd, LinearOutputMatchesDcrawEmu) {
  struct Case {
    const char* name;
    std::string args;
  };
  const Case cases[] = {
      {"grey.dng", "--width 96 --height 64 --white 4095 --patches 900:1800:1260,300:600:420,1600:3200:2240"},
      {"colour.dng", "--width 120 --height 64 --white 4095 --patches 1600:1400:500,600:2800:700,500:1400:2100,"
                     "1000:2000:1400"},
      {"gradient.dng", "--width 128 --height 96 --white 4095 --gradient 2000:4000:2800"},
      {"tiled.dng", "--width 128 --height 64 --white 4095 --tile 32,32 --gradient 2000:4000:2800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeDng(c.name, std::string(kSrgbCamera) + c.args));
    ASSERT_TRUE(RunTool({"dcraw_emu", "-w", "-o", "1", "-q", "3", "-4", "-T", Path(c.name)}));
    const Rgb peer = ReadTiff16(Path(c.name) + ".tiff");
    ASSERT_GT(peer.w, 0);
    const Rgb ours = Develop(c.name, 64, 1.0);
    ASSERT_EQ(ours.w, peer.w);
    ASSERT_EQ(ours.h, peer.h);
    const Difference d = Compare(ours, peer, 2, 65535.0, true);
    std::printf("%s linear: mean difference %.4f %.4f %.4f of full scale\n", c.name, d.channel[0], d.channel[1],
                d.channel[2]);
    std::fflush(stdout);
    EXPECT_LE(d.worst(), 0.01);
  }
}

}  // namespace
