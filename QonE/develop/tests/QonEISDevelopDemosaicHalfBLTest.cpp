// The half-size bilinear demosaic against LibRaw's bilinear demosaic of the
// same mosaic (as a DNG through dcraw_emu): bit for bit at every interior
// sampled position, layout codes 0-3, d = 2 and 4. Plus its geometry and
// the pixels it cannot compute.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "DevelopTestDng.h"
#include "DevelopTestNodes.h"
#include "DevelopTestScene.h"
#include "DevelopTestTools.h"
#include "QonE/develop/QonEISDevelopDemosaicHalfBL.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;
using qontest::Node;
using qontest::PullRect;

// Feeds mosaics to the half-size demosaic stage and checks its colours, its geometry and the
// pixels it leaves black. Make links an ArraySource to a fresh stage and sets the reduction,
// PullRect reads a rectangle through that chain, and the tests view the bytes as 48-bit pixels.
// The colour test gets its reference from dcraw_emu, run on a DNG holding the same samples, and is
// skipped where that program is missing. The other two tests need no outside program.
class QonEISDevelopDemosaicHalfBL : public ::testing::Test {};

// The fixture above hides the stage class of the same name inside this namespace, hence the
// leading :: on the pointer type. The pointer is a plain one, to be used only while a reference
// such as `end` is held.
struct Half {
  QonZObjRef end;
  ::QonEISDevelopDemosaicHalfBL* stage;
};

// `code` is only the layout the source reports; the samples are passed on as they are, so a caller
// can pair a mosaic with a code that does not match it.
Half Make(const std::vector<uint16_t>& mosaic, int32_t w, int32_t h, int32_t code, int32_t d) {
  QonZObjRef src(new ArraySource(mosaic, w, h, 17, code));
  Half r{QonZObjRef(), new ::QonEISDevelopDemosaicHalfBL()};
  r.end = QonZObjRef(r.stage);
  EXPECT_EQ(r.stage->Connect(src), 0);
  EXPECT_EQ(r.stage->SetReduction(d), 0);
  return r;
}

TEST_F(QonEISDevelopDemosaicHalfBL, EqualsLibRawBilinearAtSampledPositions) {
  if (!qontest::HaveProgram("dcraw_emu")) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  const int32_t w = 600, h = 400;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  const std::string folder = qontest::MakeTempFolder();
  // With an empty name the files would land in the root directory, as "/scene0.dng".
  ASSERT_FALSE(folder.empty());
  for (int32_t code = 0; code < 4; ++code) {
    SCOPED_TRACE(code);
    std::vector<uint16_t> mosaic = qontest::MakeMosaic(scene, code);
    qontest::AddNoise(&mosaic, 8, 1234 + code);
    const std::string dng = folder + "/scene" + std::to_string(code) + ".dng";
    ASSERT_TRUE(qontest::WriteFileBytes(dng, qontest::MakeCfaDng(mosaic.data(), w, h, code)));
    ASSERT_TRUE(qontest::RunDcrawEmuBilinear(dng));
    qontest::Rgb16Image ref;
    ASSERT_TRUE(qontest::ReadRgb16Tiff(dng + ".tiff", &ref));
    ASSERT_EQ(ref.width, w);
    ASSERT_EQ(ref.height, h);
    for (int32_t d : {2, 4}) {
      SCOPED_TRACE(d);
      Half half = Make(mosaic, w, h, code, d);
      std::vector<uint8_t> bytes;
      ASSERT_EQ(PullRect(Node(half.end), nullptr, &bytes), 0);
      const int32_t ow = w / d, oh = h / d;
      ASSERT_EQ(bytes.size(), size_t(ow) * oh * 6);
      const auto* px = reinterpret_cast<const _QONZPIXEL48*>(bytes.data());
      int32_t agreed = 0, compared = 0;
      for (int32_t Y = 1; Y < oh - 1; ++Y)
        for (int32_t X = 1; X < ow - 1; ++X) {
          const _QONZPIXEL48& p = px[Y * ow + X];
          // The reference has full size, so output (X, Y) is compared with its pixel (X * d, Y *
          // d). For d = 2 and X = Y = 1 that is word (2 * 600 + 2) * 3 = 3606.
          const uint16_t* q = &ref.rgb[(size_t(Y) * d * w + size_t(X) * d) * 3];
          ++compared;
          // `compared` already counts this pixel, so on a mismatch the difference includes it and
          // the first three mismatches are printed.
          if (p.red == q[0] && p.green == q[1] && p.blue == q[2]) ++agreed;
          else if (compared - agreed < 4)
            ADD_FAILURE() << "at " << X * d << "," << Y * d << ": " << p.red << " " << p.green << " " << p.blue
                          << " vs " << q[0] << " " << q[1] << " " << q[2];
        }
      // The outer ring of output pixels is not compared: 298 * 198 = 59004 of 300 x 200 for d = 2,
      // and 148 * 98 = 14504 of 150 x 100 for d = 4.
      EXPECT_EQ(compared, d == 2 ? 59004 : 14504);
      EXPECT_EQ(agreed, compared);
    }
  }
  std::filesystem::remove_all(folder);
}

TEST_F(QonEISDevelopDemosaicHalfBL, GeometryAndPlacement) {
  // The odd width shows the rounding: 4001 / 2 gives 2000 output columns, which use 4000 source
  // columns and leave the last one out.
  std::vector<uint16_t> mosaic(size_t(4001) * 10, 100);
  Half half = Make(mosaic, 4001, 10, 0, 2);
  QonZRect b;
  ASSERT_EQ(half.stage->GetBounds(&b), 0);
  EXPECT_EQ(b, QonZRect(0, 0, 2000, 5));
  std::vector<uint8_t> bytes;
  ASSERT_EQ(PullRect(Node(half.end), nullptr, &bytes), 0);
  EXPECT_EQ(half.stage->GetSourceRect(), QonZRect(0, 0, 4000, 10));
  EXPECT_EQ(bytes.size(), size_t(2000) * 5 * 6);

  EXPECT_EQ(half.stage->SetReduction(4), 0);
  QonZScaleOffset so;
  ASSERT_EQ(half.stage->GetInfo(&so), 0);
  EXPECT_DOUBLE_EQ(so.GetScale(), 4.0);
  // The offset is the centre of a 4 x 4 block counted from its first sample, (4 - 1) / 2 = 1.5.
  EXPECT_DOUBLE_EQ(so.GetOffset().x, 1.5);
  EXPECT_DOUBLE_EQ(so.GetOffset().y, 1.5);
  EXPECT_EQ(half.stage->SetInfo(so), -1);
  // Unlisted factors leave d as it is.
  EXPECT_EQ(half.stage->SetReduction(3), -1);
  EXPECT_EQ(half.stage->SetReduction(18), -1);
  EXPECT_EQ(half.stage->GetReduction(), 4);
  EXPECT_EQ(half.stage->GetClassId(), 482);
}

// Layout codes without Bayer phases, and output rectangles reaching past
// the bounds, give black pixels where no sample can be taken.
TEST_F(QonEISDevelopDemosaicHalfBL, PixelsItCannotComputeAreBlack) {
  const int32_t w = 40, h = 24;
  const qontest::Scene scene = qontest::MakeScene(w, h);
  // The samples are those of layout 0 each time and only the reported code changes, so the black
  // result must come from the code.
  for (int32_t code : {4, 9, 12}) {
    Half half = Make(qontest::MakeMosaic(scene, 0), w, h, code, 2);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(PullRect(Node(half.end), nullptr, &bytes), 0);
    for (uint8_t v : bytes) ASSERT_EQ(v, 0) << code;
  }
  const std::vector<uint16_t> mosaic = qontest::MakeMosaic(scene, 1);
  Half ref = Make(mosaic, w, h, 1, 2);
  std::vector<uint8_t> inside;
  ASSERT_EQ(PullRect(Node(ref.end), nullptr, &inside), 0);
  Half half = Make(mosaic, w, h, 1, 2);
  // The rectangle is 27 x 17 and overhangs the bounds by 3 columns on the left, 4 on the right, 2
  // rows above and 3 below.
  const QonZRect past(-3, -2, 24, 15);  // bounds are 20 x 12
  std::vector<uint8_t> bytes;
  ASSERT_EQ(PullRect(Node(half.end), &past, &bytes), 0);
  const auto* p = reinterpret_cast<const _QONZPIXEL48*>(bytes.data());
  const auto* q = reinterpret_cast<const _QONZPIXEL48*>(inside.data());
  for (int32_t Y = past.top; Y < past.bottom; ++Y)
    for (int32_t X = past.left; X < past.right; ++X) {
      // The two buffers have different strides: output (0, 0) is element 2 * 27 + 3 = 57 here and
      // element 0 of the 20-wide reference.
      const _QONZPIXEL48& o = p[(Y - past.top) * past.Width() + (X - past.left)];
      if (X >= 0 && X < 20 && Y >= 0 && Y < 12) {
        const _QONZPIXEL48& e = q[Y * 20 + X];
        ASSERT_TRUE(o.red == e.red && o.green == e.green && o.blue == e.blue) << X << "," << Y;
      } else {
        ASSERT_TRUE(o.red == 0 && o.green == 0 && o.blue == 0) << X << "," << Y;
      }
    }
}

}  // namespace
