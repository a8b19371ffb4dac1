// The output stages of the develop chain on a DNG of grey patches: output
// formats, the 3-D colour map, the black point, rotation, warning, colour
// transform and full size, and the user tone curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "QonBasicLibs/colour/QonZcmsTransform.h"
#include "QonBasicLibs/colour/tests/Color3DMappingFixtures.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/devchain/QonEDevelopChainOutput.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/develop/QonEISFilterCmsTransform.h"
#include "QonE/engine/QonE3DCMManager.h"
#include "QonE/engine/QonEEngineStartup.h"
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEImageServerFilterBackEnd.h"

namespace {

// Passes lines unchanged.
class PassTransform : public QonZcmsTransform {
public:
  bool Create(QonZcmsProfile*, QonZcmsProfile*, uint32_t, bool, const QonYPathSpecA*) override { return true; }
  bool CreateMulti(QonZcmsProfile**, uint32_t, const uint32_t*, uint32_t) override { return true; }
  bool IsValid() override { return true; }
  bool Delete() override { return true; }
  bool TranslateColorList(QonZcmsColorList*, QonZcmsColorList*) override { return true; }
  // Counts n pixels of four bytes each, so it fits only the 32-bit format. memmove is used because
  // it stays correct if source and destination overlap.
  bool TranslateLine(const void* s, void* d, uint32_t n) override {
    std::memmove(d, s, size_t(n) * 4);
    return true;
  }
};

QonEImageServer* NodeOf(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }

// White balance, exposure and colour matrix off, MV16 without zipper
// correction, no sharpening.
QonBRawReadParam Block() {
  // Starts from a block with the colour steps switched off, so that each test turns on only the
  // setting it is about and can compare with a plain picture.
  QonBRawReadParam p;
  p.SetWBParam(0, nullptr, nullptr, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  p.SetCMParam(0, nullptr, nullptr, nullptr);
  p.SetTmcParam(0, nullptr, nullptr, nullptr);
  p.SetSharpParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  p.SetDAParam(202, nullptr, nullptr, nullptr, 0, 0);
  p.dcMode = 0;
  return p;
}

// The green mean of the middle of the frame.
double MiddleGreen(QonEImageServer* node) {
  // Reads the whole frame but averages only the inner half in each direction, away from the
  // borders. It returns -1 if the read cannot start or if no pixel was counted, which callers can
  // tell from a real mean because that is never negative.
  QonZRect r;
  if (node->GetRect(&r) != 0 || node->BeginRect(&r, nullptr) != 0) return -1;
  const int32_t bpp = node->GetBytesPerPixel();
  std::vector<uint8_t> line(size_t(r.Width()) * bpp);
  double sum = 0;
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (node->ReadLine(line.data()) != 0) break;
    // The skip comes after the read because lines arrive strictly in order: a line that is not
    // wanted must still be fetched. For a height of 32 the lines from 8 to 23 are counted.
    if (y < r.top + r.Height() / 4 || y >= r.bottom - r.Height() / 4) continue;
    for (int32_t x = r.Width() / 4; x < r.Width() - r.Width() / 4; ++x, ++n) {
      if (bpp == 8) {
        uint16_t v;
        // Green is the second 16-bit sample of an eight-byte pixel, hence offset 2. Copying the
        // bytes avoids reading a 16-bit value from a byte buffer through a cast pointer.
        std::memcpy(&v, &line[size_t(x) * 8 + 2], 2);
        sum += v;
      } else {
        sum += line[size_t(x) * 4 + 1];
      }
    }
  }
  // Reached after a failed line as well, so every BeginRect that succeeded is closed.
  node->EndRect();
  return n ? sum / n : -1;
}

class DevelopChainOutput : public qontest::DevchainTest {
protected:
  void SetUp() override {
    DevchainTest::SetUp();
    ASSERT_TRUE(MakeDng("g.dng", "--width 48 --height 32 --white 4095 --patches 1000:1000:1000"));
    manager_.SetStageTable(MakeDevelopStageTable());
    manager_.ClearStagePoints();
    manager_.SetSingleThread();
    QonYPathSpecA path = PathSpec("g.dng");
    ASSERT_EQ(manager_.OpenSource(path, nullptr, 0), 0);
  }
  // Sets the parameters and builds in one step, so a temporary block passed by a test is still
  // alive while the chain is being made.
  int16_t Build(const QonBRawReadParam& block, int32_t format, bool useOrientation = true, int32_t orientation = 1,
                bool fullSize = false) {
    manager_.SetDevelopParam(&block, format, useOrientation, orientation);
    return manager_.BuildDevelopChain(fullSize);
  }
  QonEImageServer* At(int32_t slot) { return NodeOf(manager_.ChainState().nodes[slot]); }
  QonEDevelopISManager manager_;
};

TEST_F(DevelopChainOutput, OutputFormatsAndTheirMaximum) {
  struct Case {
    int32_t format;
    int16_t status;
    int32_t stored;
    uint16_t max;
  };
  // Only -2 is replaced, by 32. An unsupported value such as 48 makes the build fail but remains
  // stored as it was given. The maximum follows the sample width: 255 for 8 bits and 65535 for 16.
  const Case cases[] = {{-2, 0, 32, 255}, {32, 0, 32, 255}, {64, 0, 64, 65535}, {48, -1, 48, 0}, {24, -1, 24, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Build(Block(), c.format), c.status);
    EXPECT_EQ(manager_.GetOutputPixelFormat(), c.stored);
    // A failed build gives no back end to look at, so only the status and the stored format are
    // checked.
    if (c.status != 0) continue;
    auto* be = dynamic_cast<QonEImageServerFilterBackEnd*>(At(backEndNode));
    ASSERT_NE(be, nullptr);
    EXPECT_EQ(be->GetPixelFormat(), c.stored);
    EXPECT_EQ(manager_.GetOutputWhiteLevel(), c.max);
    // The image information carries the block and the colour space.
    EXPECT_EQ(manager_.GetImageInfo()->GetColorSpace(), -1);
  }
}

TEST_F(DevelopChainOutput, StagesByTheirSettings) {
  struct Case {
    const char* what;
    std::function<void(QonBRawReadParam&, QonEDevelopISManager&)> set;
    int32_t format;
    bool fullSize;
    int16_t status;
    std::vector<int32_t> present;
    std::vector<int32_t> absent;
  };
  // Declared ahead of the table because the cases capture it by reference; it has to live until
  // the last of them has run.
  QonZObjRef transform(new PassTransform());
  const Case cases[] = {
      {"plain", {}, 32, false, 0, {backEndNode}, {colourMapNode, rotateMirrorNode, warningNode,
                                                   colourTransformNode, fullSizeNode}},
      {"warning (-1, 0.9) is off", [](QonBRawReadParam&, QonEDevelopISManager& m) { m.SetWarningLevels(-1.0, 0.9); },
       32, false, 0, {}, {warningNode}},
      {"warning (0.1, 0.9)", [](QonBRawReadParam&, QonEDevelopISManager& m) { m.SetWarningLevels(0.1, 0.9); }, 32,
       false, 0, {warningNode}, {}},
      {"transform at 32", [&](QonBRawReadParam&, QonEDevelopISManager& m) { m.SetColorTransform(transform); }, 32,
       false, 0, {colourTransformNode}, {}},
      {"transform at 64 fails", [&](QonBRawReadParam&, QonEDevelopISManager& m) { m.SetColorTransform(transform); },
       64, false, -1, {}, {}},
      {"full size", {}, 32, true, 0, {fullSizeNode}, {}},
      {"colour map without mapping", [](QonBRawReadParam& p, QonEDevelopISManager&) { p.colourMapNumber = 7; }, 32,
       false, 0, {}, {colourMapNode}},
      {"tone method 5 fails", [](QonBRawReadParam& p, QonEDevelopISManager&) { p.toneCurveMode = 5; }, 32, false,
       -1, {}, {}},
      {"contrast method 1 fails", [](QonBRawReadParam& p, QonEDevelopISManager&) { p.contrastMode = 1; }, 32, false,
       -1, {}, {}},
      {"saturation method 4 fails", [](QonBRawReadParam& p, QonEDevelopISManager&) { p.satMode = 4; }, 32, false,
       -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Warning levels and the transform belong to the manager and not to the block, so they would
    // carry over from one case to the next unless they were cleared here.
    manager_.ClearWarningLevels();
    manager_.ClearColorTransform();
    QonBRawReadParam block = Block();
    // Cases that change nothing have an empty function, and calling one would throw.
    if (c.set) c.set(block, manager_);
    ASSERT_EQ(Build(block, c.format, true, 1, c.fullSize), c.status);
    if (c.status != 0) continue;
    for (int32_t s : c.present) EXPECT_NE(At(s), nullptr) << s;
    for (int32_t s : c.absent) EXPECT_EQ(At(s), nullptr) << s;
  }
  // Two full-size builds make two nodes; the back end stays.
  ASSERT_EQ(Build(Block(), 32, true, 1, true), 0);
  // Holding references to both nodes keeps their addresses in use, so a different address really
  // means a new node and an equal one really means the same node.
  QonZObjRef first = manager_.ChainState().nodes[fullSizeNode];
  QonZObjRef backEnd = manager_.ChainState().nodes[backEndNode];
  ASSERT_EQ(Build(Block(), 32, true, 1, true), 0);
  EXPECT_NE(manager_.ChainState().nodes[fullSizeNode].object, first.object);
  EXPECT_EQ(manager_.ChainState().nodes[backEndNode].object, backEnd.object);
}

TEST_F(DevelopChainOutput, OrientationOfTheImageAndTheUser) {
  struct Case {
    int32_t image, user;
    bool useImage;
    int32_t composed;  // 1: no stage
  };
  // The two orientations are combined into one. Code 3 is a half turn, so 3 from the image with 3
  // from the user cancels to 1. With useImage false the image's 6 is ignored and only the user's 1
  // counts.
  const Case cases[] = {{6, 1, true, 6}, {6, 1, false, 1}, {1, 3, true, 3}, {3, 3, true, 1}, {1, 1, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.image << " " << c.user << " " << c.useImage);
    // The orientation is written straight into the information of the opened image, so one DNG
    // serves all the cases.
    manager_.GetImageInfo()->SetOrientation(c.image);
    ASSERT_EQ(Build(Block(), 32, c.useImage, c.user), 0);
    auto* r = dynamic_cast<QonEImageServerFilterRotateMirror*>(At(rotateMirrorNode));
    if (c.composed == 1) {
      // When the combined result is the identity, the slot must be empty and not hold a stage that
      // copies the lines unchanged.
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->GetOrientationCode(), c.composed);
    }
  }
  manager_.GetImageInfo()->SetOrientation(1);
}

TEST_F(DevelopChainOutput, AColourMapTakesTheMatrix) {
  // The 7 given to the coded stream is the number under which the block asks for this map further
  // down.
  const c3dtest::Bytes coded = c3dtest::CodedStream(c3dtest::TableData(c3dtest::Linear), 7);
  QonZObjRef maps(new QonE3DCMManager());
  QonZStorageMemBrowse s(coded.data(), static_cast<int32_t>(coded.size()));
  ASSERT_EQ(static_cast<QonE3DCMManager*>(maps.object)->AddFromStorage(&s), 0);
  // This setting is shared by the whole engine and not owned by the manager, which is why the test
  // sets it back to null at the end. Other tests expect number 7 to find no map.
  ASSERT_EQ(SetEngine3DColorMapManager(&maps), 0);
  QonBRawReadParam block = Block();
  // Each row sums to 1, so greys keep their values while colours become stronger.
  const double m[9] = {1.2, -0.1, -0.1, -0.1, 1.2, -0.1, -0.1, -0.1, 1.2};
  block.SetCMParam(2, m, nullptr, nullptr);
  block.colourMapNumber = 7;
  ASSERT_EQ(Build(block, 32), 0);
  EXPECT_NE(At(colourMapNode), nullptr);
  auto* be = static_cast<QonEImageServerFilterBackEnd*>(At(backEndNode));
  // The map stage has already taken in the matrix, so the back end must not carry it as well, or
  // it would be applied twice.
  EXPECT_EQ(be->GetDevelopStateRecord()->GetBackEndMatrixFlag(), 0);
  // Without the map the back end holds the matrix.
  block.colourMapNumber = 8;
  ASSERT_EQ(Build(block, 32), 0);
  EXPECT_EQ(At(colourMapNode), nullptr);
  // The node is fetched again because the second build replaced the chain's tail, and the earlier
  // pointer must not be used after that.
  be = static_cast<QonEImageServerFilterBackEnd*>(At(backEndNode));
  EXPECT_EQ(be->GetDevelopStateRecord()->GetBackEndMatrixFlag(), 1);
  SetEngine3DColorMapManager(nullptr);
}

TEST(DevelopChainOutputCurves, BlackPointKnee) {
  QonBRawReadParam block = Block();
  // The first argument is the black level; 100 puts the middle point of the three at x = 0.1,
  // lifted only to 0.1 / 256, about 0.00039, so everything below it is pressed almost to black.
  block.SetUserToneParam(100, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  QonEDevelopOutputColour colour;
  ASSERT_EQ(ComputeOutputColour(&colour, &block, nullptr, 1.0), 0);
  const QonZVector2* p = colour.toneCurve.GetPoints();
  ASSERT_EQ(colour.toneCurve.GetCount(), 3);
  EXPECT_DOUBLE_EQ(p[1].x, 0.1);
  EXPECT_DOUBLE_EQ(p[1].y, 0.1 / 256);
  // Without a black level the curve stays empty.
  block.SetUserToneParam(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(ComputeOutputColour(&colour, &block, nullptr, 1.0), 0);
  // The same result object is used again, so this also shows that the three points of the first
  // call are dropped and not left behind.
  EXPECT_EQ(colour.toneCurve.GetCount(), 0);
}

TEST_F(DevelopChainOutput, UserCurvesOfFewerThanTwoPointsKeepThePicture) {
  ASSERT_EQ(Build(Block(), 32), 0);
  QonZObjRef end = manager_.LastNodeHolder();
  const double plain = MiddleGreen(NodeOf(end));
  // Makes sure that the reference is a real picture: a failed read would give -1, and a nearly
  // black frame could not show a change.
  ASSERT_GT(plain, 10.0);
  // User tone on with smooth curves of no points and of one point.
  const QonZVector2 one[1] = {{0.5, 0.5}};
  // No points and one point are the two cases that cannot define a curve. They have to act as if
  // no curve was given, although the user tone switch is on.
  const QonBRawReadPointList none, single{1, one};
  const int32_t smooth = 1;
  for (const QonBRawReadPointList* list : {&none, &single}) {
    QonBRawReadParam block = Block();
    block.SetUserToneParam(0, 1, list, &smooth, list, &smooth, list, &smooth, list, &smooth);
    ASSERT_EQ(Build(block, 32), 0);
    end = manager_.LastNodeHolder();
    EXPECT_NEAR(MiddleGreen(NodeOf(end)), plain, 1.0);
  }
  // A real curve does change it.
  const QonZVector2 lift[3] = {{0.0, 0.0}, {0.5, 0.8}, {1.0, 1.0}};
  const QonBRawReadPointList curve{3, lift};
  QonBRawReadParam block = Block();
  block.SetUserToneParam(0, 1, &curve, &smooth, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Build(block, 32), 0);
  end = manager_.LastNodeHolder();
  EXPECT_GT(MiddleGreen(NodeOf(end)), plain + 10.0);
}

TEST(DevelopChainOutputCurves, GeneratedCurves) {
  QonZSplineCurve c;
  ASSERT_EQ(MakeValueCurve(c, 256, 1.0), 0);
  ASSERT_EQ(c.GetCount(), 256);
  // Steps of 51 visit indices 0, 51 and so on up to 255, so both end points are included.
  for (int i = 0; i < 256; i += 51) EXPECT_DOUBLE_EQ(c.GetPoints()[i].y, c.GetPoints()[i].x);
  ASSERT_EQ(MakeValueCurve(c, 256, 2.0), 0);
  // The value is used as 1 / value in the exponent: 0.25 to the power 1/2 is 0.5. The tolerance
  // allows for straight lines between the points.
  EXPECT_NEAR(c.EvaluateLinear(0.25, true), 0.5, 1e-3);
  // One point cannot span the range, so the request is refused.
  EXPECT_EQ(MakeValueCurve(c, 1, 1.0), -1);
  ASSERT_EQ(MakeContrastCurve(c, 256, 1.0, 0.461, 1.0), 0);
  EXPECT_NEAR(c.EvaluateLinear(0.3, true), 0.3, 1e-9);
  ASSERT_EQ(MakeContrastCurve(c, 256, 1.5, 0.461, 1.0), 0);
  // A contrast above 1 turns the curve around its pivot 0.461: inputs below become darker, inputs
  // above become brighter, and the pivot itself stays where it is.
  EXPECT_LT(c.EvaluateLinear(0.3, true), 0.3);
  EXPECT_GT(c.EvaluateLinear(0.7, true), 0.7);
  EXPECT_NEAR(c.EvaluateLinear(0.461, true), 0.461, 1e-3);
}

}  // namespace
