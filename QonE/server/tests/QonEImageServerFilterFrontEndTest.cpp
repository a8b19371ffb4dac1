// Front-end and back-end nodes: setters, the pull over 8- and 16-bit
// sources against ImageMagick's 16-bit widening, records taken from the
// source, the back end's kernels and table scales, and whole-image reads
// into 8-bit tile images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEBackEndConversion.h"
#include "QonE/server/QonEConvertLine.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerFilterBackEnd.h"
#include "QonE/server/QonEImageServerFilterFrontEnd.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::PatternSource;
constexpr int16_t kFail = QonEImageServer::kFail;

// A pattern source whose maximum pixel is given.
class Source : public PatternSource {
public:
  // max goes only into this class and is not handed to the pattern's constructor, while alpha is
  // stored in the inherited alphaMax. A test can therefore declare a 32-bit source with a colour
  // maximum of 200 without choosing another pattern.
  Source(int32_t w, int32_t h, int32_t format, uint16_t max, uint16_t alpha)
      : PatternSource(w, h, format), max_(max) {
    alphaMax = alpha;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    out[0] = out[1] = out[2] = max_;
    out[3] = alphaMax;
    return 0;
  }
  uint16_t max_;
};

// The tests keep the raw pointer for their checks and let this reference hold the node, so the
// reference has to stay in scope as long as the pointer is used.
QonZObjRef Hold(QonEImageServer* node) { return QonZObjRef(node); }

// Every line of the node's rectangle, back to back.
std::vector<uint8_t> Pull(QonEImageServer* node, int16_t* status = nullptr) {
  QonZRect r;
  node->GetRect(&r);
  // The size follows the node's current output format, so SetOutputFormat has to come before the
  // pull. The buffer starts zeroed: after a failed line the remaining rows stay zero.
  std::vector<uint8_t> out(size_t(r.Width()) * r.Height() * node->GetBytesPerPixel());
  int16_t st = node->BeginRect(nullptr, nullptr);
  for (int32_t y = 0; st == 0 && y < r.Height(); ++y)
    st = node->ReadLine(out.data() + size_t(y) * r.Width() * node->GetBytesPerPixel());
  // EndRect is called only after a pull without errors, and its own result is not passed on. A
  // caller that gives no status learns of a failure only through the pixels.
  if (st == 0) node->EndRect();
  if (status) *status = st;
  return out;
}

class QonEImageServerFilterFrontEndTest : public qontest::EngineTest {};
class QonEImageServerFilterBackEndTest : public qontest::EngineTest {};
class ReadAllToTccbTest : public qontest::EngineTest {};

TEST_F(QonEImageServerFilterFrontEndTest, Setters) {
  QonEImageServerFilterFrontEnd fe;
  QonEImageServerFilterBackEnd be;
  EXPECT_EQ(fe.GetClassId(), 0x12D);
  EXPECT_EQ(be.GetClassId(), 0x12E);
  EXPECT_EQ(fe.GetPixelFormat(), 48);
  EXPECT_EQ(be.GetPixelFormat(), 32);
  // The two ends accept different formats: 48 and 64 for the front end, 32 and 64 for the back
  // end. A refused value leaves the earlier format in force, which the getter confirms.
  EXPECT_EQ(fe.SetOutputFormat(24), kFail);
  EXPECT_EQ(fe.SetOutputFormat(32), kFail);
  EXPECT_EQ(fe.GetPixelFormat(), 48);
  EXPECT_EQ(be.SetOutputFormat(48), kFail);
  EXPECT_EQ(be.SetOutputFormat(64), 0);
  EXPECT_EQ(be.SetOutputFormat(32), 0);
  EXPECT_EQ(be.GetBytesPerPixel(), 4);
  EXPECT_EQ(fe.SetOutputFormat(64), 0);
  EXPECT_EQ(fe.GetBitsPerPixel(), 64);
  // The refused quadruple has a zero in its fourth channel. The fourth value counts even though
  // the front end is still connected to nothing.
  const uint16_t bad[4] = {255, 255, 255, 0}, good[4] = {4095, 4095, 4095, 4095};
  EXPECT_EQ(fe.SetMaxPixel(bad), kFail);
  EXPECT_EQ(fe.SetMaxPixel(good), 0);
  uint16_t mx[4], mn[4];
  fe.GetMaxPixel(mx);
  fe.GetMinPixel(mn);
  EXPECT_EQ(mx[3], 4095);
  EXPECT_EQ(mn[0], 0);
  be.GetMaxPixel(mx);
  EXPECT_EQ(mx[0], 255);
  EXPECT_FALSE(fe.IsHighlightModeOn());
  fe.SetHighlightMode(true);
  EXPECT_TRUE(fe.IsHighlightModeOn());
  fe.SetHighlightMode(false);
  EXPECT_FALSE(fe.IsHighlightModeOn());
  // A scale of 7 is not taken over and the getter reports 1, whereas 16 is kept. The setter's
  // outcome is visible only through the getter.
  be.SetTableScale(7);
  EXPECT_EQ(be.GetTableScale(), 1);
  be.SetTableScale(16);
  EXPECT_EQ(be.GetTableScale(), 16);
}

TEST_F(QonEImageServerFilterFrontEndTest, EightBitSourceMatchesImageMagickSixteenBitDepth) {
  const int32_t w = 37, h = 11;
  auto* src = new Source(w, h, 24, 255, 255);
  QonZObjRef hold = Hold(src);
  QonEImageServerFilterFrontEnd fe;
  ASSERT_EQ(fe.Connect(hold), 0);
  const std::vector<uint8_t> bytes = Pull(&fe);
  ASSERT_EQ(bytes.size(), size_t(w) * h * 6);

  // The same bytes as an 8-bit PPM, widened by ImageMagick.
  const std::string in = Folder() + "/fe8.ppm", out = Folder() + "/fe16.ppm";
  {
    // A binary PPM is a short text header followed by RGB bytes without row padding, which is the
    // layout Row delivers for a 24-bit source, so rows can be appended as they are.
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
      src->Row(y, 0, w, row.data());
      ppm.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    std::FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(ppm.data(), 1, ppm.size(), f);
    std::fclose(f);
  }
  // The pull and its size check have already run here, so without the tool only the comparison is
  // lost.
  if (!qontest::RunTool({"convert", in, "-depth", "16", out})) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::vector<uint8_t> wide = qontest::ReadAll(out);
  ASSERT_GE(wide.size(), size_t(w) * h * 6);
  // The header's length is up to the writer, so the samples are located from the end of the file:
  // 37 * 11 pixels of 6 bytes are its last 2442 bytes.
  const uint8_t* samples = wide.data() + wide.size() - size_t(w) * h * 6;  // after the header
  int bad = 0;
  for (size_t i = 0; i < size_t(w) * h * 3; ++i) {
    // The node's samples have the low byte first. An 8-bit 18 has to become 18 * 257 = 4626
    // (0x1212) on both sides.
    const uint16_t ours = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    const uint16_t theirs = uint16_t(samples[2 * i] << 8 | samples[2 * i + 1]);  // big-endian
    bad += ours != theirs;
  }
  EXPECT_EQ(bad, 0);
}

TEST_F(QonEImageServerFilterFrontEndTest, SourceFormatsAndNullLines) {
  // 32-bit RGBA into 64: alpha converted like a colour channel.
  auto* src = new Source(5, 3, 32, 255, 255);
  QonZObjRef hold = Hold(src);
  QonEImageServerFilterFrontEnd fe;
  ASSERT_EQ(fe.Connect(hold), 0);
  fe.SetOutputFormat(64);
  std::vector<uint8_t> got = Pull(&fe);
  const std::vector<uint8_t> p = src->Pixel(4, 2);
  uint16_t last[4];
  // The last 8 bytes are pixel (4, 2): the buffer has 5 * 3 * 8 = 120 bytes, and (2 * 5 + 4) * 8 =
  // 112 is where that pixel starts.
  std::memcpy(last, got.data() + got.size() - 8, 8);
  // 257 is 65535 / 255, so 0 stays 0 and 255 becomes exactly 65535.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(last[k], p[k] * 257);

  // A null line advances the source by one line without converting.
  ASSERT_EQ(fe.BeginRect(nullptr, nullptr), 0);
  EXPECT_EQ(fe.ReadLine(nullptr), 0);
  EXPECT_EQ(src->row_, 1);
  EXPECT_EQ(fe.GetCurrentLine(), 1);
  EXPECT_EQ(fe.EndRect(), 0);
  // The buffer is still large enough for a line, so it is the closed rectangle that makes the read
  // fail.
  EXPECT_EQ(fe.ReadLine(got.data()), kFail);  // closed

  // 48-bit sources are not front-end input; the back end wants no 8-bit one.
  auto* wide = new Source(5, 3, 48, 65535, 65535);
  QonZObjRef holdWide = Hold(wide);
  QonEImageServerFilterFrontEnd fe48;
  ASSERT_EQ(fe48.Connect(holdWide), 0);
  // The front end opens on a 48-bit source and refuses only when a line has to be converted. The
  // back end below already refuses an 8-bit source in BeginRect.
  ASSERT_EQ(fe48.BeginRect(nullptr, nullptr), 0);
  std::vector<uint8_t> line(5 * 6);
  EXPECT_EQ(fe48.ReadLine(line.data()), kFail);
  fe48.EndRect();
  QonEImageServerFilterBackEnd be;
  ASSERT_EQ(be.Connect(hold), 0);
  EXPECT_EQ(be.BeginRect(nullptr, nullptr), kFail);
  // Without a source there is nothing to open or to end, and both calls report it.
  QonEImageServerFilterFrontEnd orphan;
  EXPECT_EQ(orphan.BeginRect(nullptr, nullptr), kFail);
  EXPECT_EQ(orphan.EndRect(), kFail);
}

// Runs 24-bit pixels through the front end to 48 bits and through the back end to 32. A value of
// 200 becomes 51400 and has to come back as 200, with and without conversion records. The source
// has no alpha, so the fourth byte is expected to be 255.
TEST_F(QonEImageServerFilterBackEndTest, EightBitImagePassesBothEndsUnchanged) {
  for (bool records : {false, true}) {
    auto* src = new Source(23, 9, 24, 255, 255);
    QonZObjRef hold = Hold(src);
    auto* fe = new QonEImageServerFilterFrontEnd();
    QonZObjRef holdFe = Hold(fe);
    ASSERT_EQ(fe->Connect(hold), 0);
    QonEImageServerFilterBackEnd be;
    ASSERT_EQ(be.Connect(holdFe), 0);
    if (records) {
      // Neutral records: identity tables, no matrix, no highlight step.
      QonZColorConversionBlock neutral;
      // neutral is destroyed at the end of this block, before the pull, so both nodes must have a
      // record that does not depend on its address.
      fe->SetDevelopState(&neutral);
      be.SetDevelopState(&neutral);
    }
    EXPECT_EQ(be.GetDevelopStateRecord() != nullptr, records);
    const std::vector<uint8_t> got = Pull(&be);
    int bad = 0;
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 23; ++x) {
        const std::vector<uint8_t> p = src->Pixel(x, y);
        const uint8_t* q = got.data() + (size_t(y) * 23 + x) * 4;
        bad += q[0] != p[0] || q[1] != p[1] || q[2] != p[2] || q[3] != 255;
      }
    EXPECT_EQ(bad, 0) << records;
  }
}

TEST_F(QonEImageServerFilterFrontEndTest, RecordFromTheSourceAndTheInputConversion) {
  // The prototype is in place only while src is constructed. src still has its image information
  // afterwards, and the front ends below are created with no prototype set.
  SetImageInfoPrototype(new QonEImageInfo());
  auto* src = new Source(8, 2, 24, 255, 255);
  QonZObjRef hold = Hold(src);
  SetImageInfoPrototype(nullptr);
  QonEImageServerFilterFrontEnd fe;
  // Set before Connect, so that the record taken from the source there shows these two values in
  // its stageValues.
  fe.SetHighlightParams(0, 200);
  ASSERT_EQ(fe.Connect(hold), 0);
  QonZColorConversionBlock* rec = fe.GetDevelopStateRecord();
  ASSERT_NE(rec, nullptr);  // the image information's record (gamma 2.2)
  EXPECT_EQ(fe.GetTakeStateFromSource(), 1);
  EXPECT_EQ(rec->stageValues[0], 0);
  EXPECT_EQ(rec->stageValues[1], 200);
  EXPECT_DOUBLE_EQ(rec->gamma, 2.2);

  // The served line: widened, then the record's input conversion.
  const std::vector<uint8_t> got = Pull(&fe);
  std::vector<uint8_t> row(8 * 3);
  src->Row(1, 0, 8, row.data());
  std::vector<uint16_t> want(8 * 3);
  ConvertLine24To48(row.data(), want.data(), 8, 0xFFFF00FF00FF00FFull, ~0ull);
  // A local copy, so that setting the tone range for 16-bit samples does not alter the record the
  // source holds.
  QonZColorConversionBlock check = *src->GetImageInfo()->GetDevelopState();
  check.SetToneRange(65535);
  ApplyColorConversionLine48(&check, want.data(), 8, check.inputMatrixFlag, check.curveSet1Enabled);
  // Compares the second line, which starts after 8 pixels of 6 bytes, with the row 1 computed
  // here.
  EXPECT_EQ(std::memcmp(got.data() + 8 * 6, want.data(), 8 * 6), 0);
  // With a conversion that changed nothing, the comparison above would also pass for a node that
  // only widens. This rules that out for the first sample.
  EXPECT_NE(want[0], uint16_t(row[0] * 257));  // the gamma did something

  // SetDevelopState clears the flag; null drops the record.
  EXPECT_EQ(fe.SetDevelopState(nullptr), 0);
  EXPECT_EQ(fe.GetDevelopStateRecord(), nullptr);
  EXPECT_EQ(fe.GetTakeStateFromSource(), 0);
  QonEImageServerFilterFrontEnd keep;
  // The flag must be cleared before Connect, because that is where the record is taken. The same
  // source, which does have a record, then leaves this node without one.
  keep.SetTakeStateFromSource(0);
  ASSERT_EQ(keep.Connect(hold), 0);
  EXPECT_EQ(keep.GetDevelopStateRecord(), nullptr);
}

TEST_F(QonEImageServerFilterBackEndTest, TableScalesAndDevelopedWhite) {
  auto* src = new Source(16, 4, 48, 65535, 65535);
  QonZObjRef hold = Hold(src);
  QonEImageServerFilterBackEnd be;
  ASSERT_EQ(be.Connect(hold), 0);
  QonZColorConversionBlock neutral;
  be.SetDevelopState(&neutral);
  uint16_t white[4];
  // The white is given in the 8-bit output range although the source's maximum is 65535.
  ASSERT_EQ(be.GetDevelopedWhite(white), 0);
  EXPECT_EQ(white[0], 255);
  EXPECT_EQ(white[3], 255);

  // Table scale 16: the dithered tables deliver 8-bit values straight away.
  be.SetTableScale(16);
  const std::vector<uint8_t> got = Pull(&be);
  int far = 0;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const std::vector<uint8_t> p = src->Pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        // The exact value is kept as a fraction because dithering may go to either neighbour: a
        // sample of 1000 is 3.89, and both 3 and 4 are within the tolerance of 1.
        const double v = (p[2 * c] | p[2 * c + 1] << 8) * 255.0 / 65535.0;
        far += std::abs(got[(size_t(y) * 16 + x) * 4 + c] - v) > 1.0;
      }
    }
  EXPECT_EQ(far, 0);
  // The node's record now carries the 8-bit output range and the scale. The white is asked for
  // again below because it must not change with them.
  EXPECT_EQ(be.GetDevelopStateRecord()->outputMaximum, 255);
  EXPECT_EQ(be.GetDevelopStateRecord()->fineTableFactor, 16);
  ASSERT_EQ(be.GetDevelopedWhite(white), 0);
  EXPECT_EQ(white[0], 255);

  // The highlight mode reaches the kernels through the record.
  QonEImageServerFilterBackEnd hl;
  // The mode is switched on before the record is handed over, and the record still has to receive
  // the two stage values.
  hl.SetHighlightMode(true);
  hl.SetDevelopState(&neutral);
  EXPECT_EQ(hl.GetDevelopStateRecord()->stageValues[0], 0);
  EXPECT_EQ(hl.GetDevelopStateRecord()->stageValues[1], 128);
}

TEST_F(QonEImageServerFilterBackEndTest, UserCurves) {
  QonEImageServerFilterBackEnd be;
  // With no curves and no earlier record, the call still has to create one to hold the exponent.
  ASSERT_EQ(be.SetUserCurves(2.0, nullptr, 0), 0);
  ASSERT_NE(be.GetDevelopStateRecord(), nullptr);
  ASSERT_EQ(be.SetUserCurves(1.5, nullptr, 0), 0);
  // Each call multiplies into the stored exponent: 2.0 * 1.5 = 3.0. Passing 1.0, as the calls
  // further down do, leaves it as it is.
  EXPECT_DOUBLE_EQ(be.GetDevelopStateRecord()->exponent, 3.0);  // multiplied again
  EXPECT_EQ(be.SetUserCurves(-1.0, nullptr, 0), kFail);

  QonZSplineCurveSet3 sets[2];
  // The first curve is 0.2 + 0.8 x, the second 0.5 x. They do not commute, so the combined curve
  // shows the order.
  const QonZVector2 up[2] = {{0.0, 0.2}, {1.0, 1.0}}, half[2] = {{0.0, 0.0}, {1.0, 0.5}};
  for (auto& c : sets[0].curves) c.SetPoints(up, 2, true);
  for (auto& c : sets[1].curves) c.SetPoints(half, 2, true);
  ASSERT_EQ(be.SetUserCurves(1.0, sets, 1), 0);
  EXPECT_TRUE(be.GetDevelopStateRecord()->curveSet4Enabled);
  EXPECT_TRUE(be.GetDevelopStateRecord()->curveSet4.curves[2].IsEqual(sets[0].curves[2]));
  // Two sets: the first applies first, x -> 0.5 (0.2 + 0.8 x).
  ASSERT_EQ(be.SetUserCurves(1.0, sets, 2), 0);
  // Applied the other way round the result would be 0.2 + 0.4 x, that is 0.2 and 0.6 at the ends
  // instead of 0.1 and 0.5.
  EXPECT_NEAR(be.GetDevelopStateRecord()->curveSet4.curves[1].EvaluateLinear(0.0, false), 0.1, 1e-9);
  EXPECT_NEAR(be.GetDevelopStateRecord()->curveSet4.curves[1].EvaluateLinear(1.0, false), 0.5, 1e-9);
  // The count decides, not the pointer: zero sets switch the curves off even though an array is
  // passed.
  ASSERT_EQ(be.SetUserCurves(1.0, sets, 0), 0);
  EXPECT_FALSE(be.GetDevelopStateRecord()->curveSet4Enabled);
  EXPECT_FALSE(be.GetDevelopStateRecord()->TablesValid());
}

TEST_F(ReadAllToTccbTest, SixteenAndEightBitNodes) {
  // A 16-bit front end over 64-bit data: trunc(x * 255 / 65535), alpha 255.
  auto* src = new Source(21, 6, 64, 65535, 65535);
  QonZObjRef hold = Hold(src);
  QonEImageServerFilterFrontEnd fe;
  ASSERT_EQ(fe.Connect(hold), 0);
  // The caller owns the returned image, hence the unique_ptr and the resets between the steps.
  std::unique_ptr<QonFBSBitmap> b(fe.ReadAllToTccb(nullptr));
  ASSERT_NE(b, nullptr);
  QonZTccb* t = b->GetTccb(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  EXPECT_EQ(fe.GetTccb(), nullptr);  // released
  int bad = 0;
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 21; ++x) {
      const std::vector<uint8_t> p = src->Pixel(x, y);
      uint8_t q[4];
      t->GetPixel(x, y, q);
      // Integer division truncates: 40000 * 255 / 65535 is 155.6 and has to be stored as 155, not
      // 156.
      for (int c = 0; c < 3; ++c) bad += q[c] != (p[2 * c] | p[2 * c + 1] << 8) * 255 / 65535;
      bad += q[3] != 255;
    }
  EXPECT_EQ(bad, 0);
  b.reset();

  // A part of it keeps the node's coordinates in the image; the object's
  // placement puts its corner at the origin.
  const QonZRect part(3, 2, 10, 5);
  b.reset(fe.ReadAllToTccb(&part));
  ASSERT_NE(b, nullptr);
  QonZRect valid, placed;
  b->GetTccb(0)->GetRect(&valid);
  // The part is 7 by 3 pixels. The tile image keeps it at (3, 2), while the placed rectangle
  // starts at (0, 0).
  EXPECT_EQ(valid, part);
  b->GetPlacedRect(&placed, nullptr);
  EXPECT_EQ(placed, QonZRect(0, 0, 7, 3));
  b.reset();

  // Raw 16-bit nodes and 8-bit nodes outside 0..255 are refused.
  const int32_t before = TccbCount();
  auto* raw = new Source(4, 4, 17, 4095, 4095);
  QonZObjRef holdRaw = Hold(raw);
  EXPECT_EQ(raw->ReadAllToTccb(nullptr), nullptr);
  auto* dim = new Source(4, 4, 32, 200, 255);
  QonZObjRef holdDim = Hold(dim);
  EXPECT_EQ(dim->ReadAllToTccb(nullptr), nullptr);
  // Same size and format as dim, but with a maximum of 255. Its success shows that dim was refused
  // for its range and not for its format.
  auto* plain = new Source(4, 4, 32, 255, 255);
  QonZObjRef holdPlain = Hold(plain);
  b.reset(plain->ReadAllToTccb(nullptr));
  ASSERT_NE(b, nullptr);
  uint8_t q[4];
  b->GetTccb(0)->GetPixel(3, 3, q);
  EXPECT_EQ(std::vector<uint8_t>(q, q + 4), plain->Pixel(3, 3));
  b.reset();
  // The refused calls must not leave a tile image behind, and the accepted one went with the
  // reset.
  EXPECT_EQ(TccbCount(), before);
}

}  // namespace
