// Conversion of the raw-read parameter block into the develop record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/param/QonFDevelopParam.h"

namespace {

// Runs parameter blocks through SetToDevelopRecord and checks what arrives in the develop record.
// A test sets up a block through its setters or its fields, fills a record with starting values
// that make a write visible, converts, and then reads the fields back. Where the point is that
// other fields stayed put, a copy taken before the conversion goes through Differences with the
// result. Several tests convert again into the same record, so their later steps build on what the
// earlier conversion left there and cannot be reordered.
constexpr int kN = QonBRawReadParam::kToneEntries;

// Names of the record fields that differ, element by element; doubles are
// compared bit for bit.
std::vector<std::string> Differences(const QonFDevelopParam& a, const QonFDevelopParam& b) {
  std::vector<std::string> out;
  // Bytes are compared over the size of the first argument, so both must have the same type.
  // Bitwise, 0.0 and -0.0 differ, while a NaN equals an identical NaN.
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  auto field = [&](const std::string& name, const auto& x, const auto& y) {
    if (!same(x, y)) out.push_back(name);
  };
  // Each differing element gets its own entry with the index appended, such as "colourMatrix[0]".
  // The expected lists in the tests spell the names this way.
  auto array = [&](const std::string& name, const auto& x, const auto& y, int n) {
    for (int i = 0; i < n; ++i) field(name + "[" + std::to_string(i) + "]", x[i], y[i]);
  };
  // Curves are objects with their own notion of equality, so they go through IsEqual instead of
  // the byte comparison.
  for (int c = 0; c < 3; ++c)
    if (!a.toneCurve[c].IsEqual(b.toneCurve[c])) out.push_back("toneCurve[" + std::to_string(c) + "]");
  field("curvePercent", a.curvePercent, b.curvePercent);
  field("curveRange", a.curveRange, b.curveRange);
  array("curveGain", a.curveGain, b.curveGain, 3);
  field("gainRed", a.gainRed, b.gainRed);
  field("gainBlue", a.gainBlue, b.gainBlue);
  field("gainAll", a.gainAll, b.gainAll);
  array("black", a.black, b.black, 3);
  array("inputScale", a.inputScale, b.inputScale, 3);
  field("linPointCount", a.linPointCount, b.linPointCount);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < QonFDevelopParam::kMaxLinPoints; ++i) {
      // The name carries no channel or index, so two differing points add the same entry twice.
      field("linPoints.input", a.linPoints[c][i].input, b.linPoints[c][i].input);
      field("linPoints.output", a.linPoints[c][i].output, b.linPoints[c][i].output);
    }
  array("saturation", a.saturation, b.saturation, 3);
  field("tmcParam.mode", a.tmcParam.mode, b.tmcParam.mode);
  field("tmcParam.coefficient", a.tmcParam.coefficient, b.tmcParam.coefficient);
  field("tmcParam.a", a.tmcParam.a, b.tmcParam.a);
  field("tmcParam.b", a.tmcParam.b, b.tmcParam.b);
  array("tmcParam.unused", a.tmcParam.unused, b.tmcParam.unused, 64);
  field("hotPixels", a.hotPixels, b.hotPixels);
  field("stParam.centreX", a.stParam.centreX, b.stParam.centreX);
  field("stParam.centreY", a.stParam.centreY, b.stParam.centreY);
  array("stParam.count", a.stParam.count, b.stParam.count, 3);
  // The channel digit becomes part of the name, so point 5 of channel 1 is reported as
  // "stParam.points1[5]".
  for (int c = 0; c < 3; ++c) array("stParam.points" + std::to_string(c), a.stParam.points[c], b.stParam.points[c], 64);
  array("rsScale", a.rsScale, b.rsScale, 2);
  field("sharpRawStrength", a.sharpRawStrength, b.sharpRawStrength);
  field("demosaicMethod", a.demosaicMethod, b.demosaicMethod);
  field("demosaicParam", a.demosaicParam, b.demosaicParam);
  field("rdFlag", a.rdFlag, b.rdFlag);
  field("mv0DirParam", a.mv0DirParam, b.mv0DirParam);
  field("mv0Param2", a.mv0Param2, b.mv0Param2);
  field("refineCount", a.refineCount, b.refineCount);
  field("nrStrength", a.nrStrength, b.nrStrength);
  field("olNoiseCutOn", a.olNoiseCutOn, b.olNoiseCutOn);
  field("matrixCount", a.matrixCount, b.matrixCount);
  array("colourMatrix", a.colourMatrix, b.colourMatrix, 16);
  array("selectMatrix", a.selectMatrix, b.selectMatrix, 16);
  field("ccOn", a.ccOn, b.ccOn);
  field("sharpOutStrength", a.sharpOutStrength, b.sharpOutStrength);
  field("sharpOutParam1", a.sharpOutParam1, b.sharpOutParam1);
  field("sharpOutMode", a.sharpOutMode, b.sharpOutMode);
  array("smartSharpParam", a.smartSharpParam, b.smartSharpParam, 6);
  field("lumaSharpenOn", a.lumaSharpenOn, b.lumaSharpenOn);
  field("noiseCutStrength", a.noiseCutStrength, b.noiseCutStrength);
  array("noiseCutParam", a.noiseCutParam, b.noiseCutParam, 4);
  field("dgcOn", a.dgcOn, b.dgcOn);
  field("dgcParam", a.dgcParam, b.dgcParam);
  for (int c = 0; c < 3; ++c) array("outCurveTable" + std::to_string(c), a.outCurveTable[c], b.outCurveTable[c], kN);
  field("outCurveOn", a.outCurveOn, b.outCurveOn);
  array("outGammaValue", a.outGammaValue, b.outGammaValue, 3);
  field("highlightHalve", a.highlightHalve, b.highlightHalve);
  field("highlightScaled", a.highlightScaled, b.highlightScaled);
  field("highlightGain", a.highlightGain, b.highlightGain);
  field("highlightCompress", a.highlightCompress, b.highlightCompress);
  field("unusedWord", a.unusedWord, b.unusedWord);
  field("unusedByte", a.unusedByte, b.unusedByte);
  field("gammaAValue", a.gammaAValue, b.gammaAValue);
  field("gammaBValue", a.gammaBValue, b.gammaBValue);
  field("shrinkFactor", a.shrinkFactor, b.shrinkFactor);
  field("outputMode", a.outputMode, b.outputMode);
  array("reserved", a.reserved, b.reserved, 256);
  // Entries stand in the order of the checks above, and an expected list is compared as a whole
  // vector, so it must follow the same order.
  return out;
}

// The record goes on the heap because it is large: its tone tables alone take 3 x 4088 x 2 = 24528
// bytes. Every field starts at its member default.
std::unique_ptr<QonFDevelopParam> Record() { return std::make_unique<QonFDevelopParam>(); }

// A tolerance of 0 demands equal values. The default leaves room only for the last digits of
// results near 1, so products with larger elements pass a wider one.
void ExpectMatrix(const QonZMatrix3& got, const QonZMatrix3& want, double tol = 1e-15) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

// Ordinary matrix product a x b, written out.
QonZMatrix3 Product(const QonZMatrix3& a, const QonZMatrix3& b) {
  // The loops add into out, so the result is right only because a default QonZMatrix3 holds zeros.
  // Elements are stored row by row: row r, column c is m[3 * r + c].
  QonZMatrix3 out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) out.m[3 * r + c] += a.m[3 * r + k] * b.m[3 * k + c];
  return out;
}

}  // namespace

TEST(QonBRawReadParam, DefaultBlockChangesOnlyTheMatrixAndTheSecondSwitch) {
  const QonBRawReadParam p;
  auto r = Record();
  const auto before = Record();
  EXPECT_EQ(p.SetToDevelopRecord(r.get()), 0);
  // Written with the values they held: shading counts, extra flag, first
  // noise-cut value, read mode and shrink factor. Changed: the colour matrix
  // (CM mode 1 with no matrix yet) and the second switch's first value.
  const std::vector<std::string> expected = {"matrixCount", "colourMatrix[0]", "noiseCutParam[2]"};
  EXPECT_EQ(Differences(*r, *before), expected);
  EXPECT_EQ(r->matrixCount, 1);
  ExpectMatrix(r->colourMatrix[0], QonZMatrix3::Identity, 0);
  EXPECT_EQ(r->noiseCutParam[2], 0);

  // With matrices present, mode 1 multiplies them by the identity.
  auto r2 = Record();
  r2->matrixCount = 2;
  r2->colourMatrix[0] = QonZMatrix3{1, 2, 3, 4, 5, 6, 7, 8, 10};
  r2->colourMatrix[1] = QonZMatrix3{0.5, 0, 0, 0, 2, 0, 0, 0, 3};
  // A leftover shading count and a shrink factor other than 1 show that the default block
  // overwrites both: the count goes back to 0 and the factor to 1.
  r2->stParam.count[0] = 5;
  r2->shrinkFactor = 4;
  // The copy is taken after the edits above, so the comparison shows only what the conversion did.
  auto before2 = std::make_unique<QonFDevelopParam>(*r2);
  p.SetToDevelopRecord(r2.get());
  // The two matrices and their count are absent from this list: the product with the identity
  // leaves them bit for bit as they were.
  const std::vector<std::string> expected2 = {"stParam.count[0]", "noiseCutParam[2]", "shrinkFactor"};
  EXPECT_EQ(Differences(*r2, *before2), expected2);
}

TEST(QonBRawReadParam, WhiteBalanceAndBrightnessScaleTheChannelLevels) {
  QonBRawReadParam p;
  const double f1 = 2.0, f2 = 0.5;
  p.SetWBParam(2, &f1, &f2, nullptr, nullptr);
  auto r = Record();
  for (int& l : r->inputScale) l = 4095;
  r->gainRed = r->gainBlue = 3.0;  // mode 2 starts from 1.0
  p.SetToDevelopRecord(r.get());
  // 4095 * 2.0 = 8190 for the first level, and 4095 * 0.5 = 2047.5 is rounded to 2048 for the
  // third. The middle level has no factor and stays.
  EXPECT_EQ(r->inputScale[0], 8190);
  EXPECT_EQ(r->inputScale[1], 4095);
  EXPECT_EQ(r->inputScale[2], 2048);
  EXPECT_EQ(r->gainRed, 2.0);
  EXPECT_EQ(r->gainBlue, 0.5);

  QonBRawReadParam b;
  const double half = 0.5;
  b.SetBrightnessParam(3, &half);
  auto rb = Record();
  for (int& l : rb->inputScale) l = 40000;
  rb->gainAll = 3.0;
  b.SetToDevelopRecord(rb.get());
  // The factor moves levels and gain in opposite directions: 0.5 lifts the levels from 40000 to
  // the 16-bit limit 65535, while the gain falls from 3.0 to 1.5.
  for (int l : rb->inputScale) EXPECT_EQ(l, 65535);
  EXPECT_EQ(rb->gainAll, 1.5);
  // Mode 3 multiplies onto the camera's gain, mode 2 starts from 1.0.
  b.SetBrightnessParam(2, &half);
  // The record still holds the gain 1.5 from the previous conversion. Multiplying onto it would
  // give 0.75, so 0.5 proves the fresh start.
  b.SetToDevelopRecord(rb.get());
  EXPECT_EQ(rb->gainAll, 0.5);
}

TEST(QonBRawReadParam, ZeroOrUndefinedFactorsLeaveLevelsAndGains) {
  // One row spoils one group and leaves the other at mode 1 with factor 1.0, so a changed field
  // points to the spoiled group.
  struct Case {
    const char* name;
    int32_t wbMode;
    double f1, f2;
    int32_t brightnessMode;
    double factor;
  };
  const Case cases[] = {
      {"white balance f1 = 0", 2, 0.0, 1.0, 1, 1.0},
      {"white balance f2 = NaN", 3, 1.0, NAN, 1, 1.0},
      {"white balance f2 = 0 in mode 25", 25, 2.0, 0.0, 1, 1.0},
      {"brightness 0", 1, 1.0, 1.0, 3, 0.0},
      {"brightness NaN, mode 2", 1, 1.0, 1.0, 2, NAN},
  };
  for (const Case& c : cases) {
    QonBRawReadParam p;
    p.SetWBParam(c.wbMode, &c.f1, &c.f2, nullptr, nullptr);
    p.SetBrightnessParam(c.brightnessMode, &c.factor);
    auto r = Record();
    // None of these starting values is a record default, so a reset to defaults would fail the
    // test just as a scaled value would.
    r->inputScale[0] = 1000;
    r->inputScale[2] = 3000;
    r->gainRed = 1.25;
    r->gainBlue = 1.5;
    r->gainAll = 1.75;
    const auto before = std::make_unique<QonFDevelopParam>(*r);
    p.SetToDevelopRecord(r.get());
    // In the mode 25 row f1 = 2.0 is usable, yet this level and gainRed must still hold: one
    // unusable factor cancels the whole white-balance pair.
    EXPECT_EQ(r->inputScale[0], 1000) << c.name;
    EXPECT_EQ(r->inputScale[2], 3000) << c.name;
    EXPECT_EQ(r->gainRed, 1.25) << c.name;
    EXPECT_EQ(r->gainBlue, 1.5) << c.name;
    EXPECT_EQ(r->gainAll, 1.75) << c.name;
  }
}

TEST(QonBRawReadParam, SaturationAndColourMatricesMultiplyInOrder) {
  // Saturation level 0: nine values of 1/3; level 100 with CM mode 0: no matrix.
  QonBRawReadParam p;
  p.SetSatParam(2, 0, nullptr, 0);
  const double g = 2.0;
  p.SetCMParam(0, nullptr, &g, nullptr);
  auto r = Record();
  p.SetToDevelopRecord(r.get());
  EXPECT_EQ(r->matrixCount, 1);
  for (double v : r->colourMatrix[0].m) EXPECT_NEAR(v, 1.0 / 3, 1e-15);
  // CM mode 0 writes 1.0 into the gammas. Neither the 2.0 handed to SetCMParam nor the record's
  // default 1.8 survives.
  EXPECT_EQ(r->outGammaValue[2], 1.0);

  p.SetSatParam(2, 100, nullptr, 0);
  r->outGammaValue[0] = 2.2;
  p.SetToDevelopRecord(r.get());
  // The count drops from 1 to 0, so the matrix left by the previous conversion no longer counts.
  EXPECT_EQ(r->matrixCount, 0);
  for (double v : r->outGammaValue) EXPECT_EQ(v, 1.0);

  // Non-symmetric P (colour matrix) and M (saturation matrix).
  const QonZMatrix3 P{1, 2, 0, 0, 1, 3, 4, 0, 1};
  const QonZMatrix3 M{0.8, 0.1, 0.1, 0.2, 0.7, 0.1, 0.0, 0.3, 0.7};
  // Written out by hand as P x M. The order shows in the second element: 0.1 + 2 * 0.7 = 1.5 here,
  // while M x P would give 0.8 * 2 + 0.1 = 1.7.
  const QonZMatrix3 PM{1 * 0.8 + 2 * 0.2, 1 * 0.1 + 2 * 0.7, 1 * 0.1 + 2 * 0.1,
                       0.2 + 0.0, 0.7 + 3 * 0.3, 0.1 + 3 * 0.7,
                       4 * 0.8 + 0.0, 4 * 0.1 + 0.3, 4 * 0.1 + 0.7};
  // Checks the helper against the hand-written product first, since the expectations further down
  // rely on it.
  ExpectMatrix(Product(P, M), PM);
  QonBRawReadParam q;
  q.SetSatParam(3, 100, M.m, 0);
  const double gamma = 1.6;
  q.SetCMParam(2, P.m, &gamma, nullptr);
  auto r2 = Record();
  r2->matrixCount = 3;
  q.SetToDevelopRecord(r2.get());
  // CM mode 2 replaces instead of multiplying: three matrices in the record become the single
  // product.
  EXPECT_EQ(r2->matrixCount, 1);
  ExpectMatrix(r2->colourMatrix[0], PM);
  for (double v : r2->outGammaValue) EXPECT_EQ(v, 1.6);

  // Modes 100-199 multiply each existing matrix by P x M on the right,
  // through the selection slots as well.
  q.SetCMParam(150, P.m, &gamma, nullptr);
  auto r3 = Record();
  const QonZMatrix3 A{2, 0, 1, 0, 1, 0, 1, 0, 3};
  // 17 matrices fill the 16 colour slots and spill into one selection slot, so MatrixSlot(16) is
  // selectMatrix[0].
  r3->matrixCount = 17;
  for (int i = 0; i < 17; ++i) r3->MatrixSlot(i) = A;
  q.SetToDevelopRecord(r3.get());
  EXPECT_EQ(r3->matrixCount, 17);
  ExpectMatrix(r3->colourMatrix[0], Product(A, PM), 1e-14);
  ExpectMatrix(r3->selectMatrix[0], Product(A, PM), 1e-14);
  // Slot 17 lies past the count and must keep its default zeros.
  EXPECT_EQ(r3->selectMatrix[1].m[0], 0.0);

  // Any other CM mode multiplies by M alone and keeps the gammas.
  q.SetCMParam(7, P.m, &gamma, nullptr);
  auto r4 = Record();
  r4->matrixCount = 1;
  r4->colourMatrix[0] = A;
  q.SetToDevelopRecord(r4.get());
  ExpectMatrix(r4->colourMatrix[0], Product(A, M), 1e-14);
  EXPECT_EQ(r4->outGammaValue[0], 1.8);

  // A count beyond the record's slots touches only the slots it has.
  auto r5 = Record();
  // The record has 32 slots, so a loop bounded by this count alone would run past selectMatrix.
  // The count itself is kept.
  r5->matrixCount = 1000;
  q.SetToDevelopRecord(r5.get());
  EXPECT_EQ(r5->matrixCount, 1000);
}

TEST(QonBRawReadParam, GroupModesMapOntoStageFields) {
  struct DaCase {
    int32_t mode;
    int32_t method;
    int32_t refine;  // -1: left as it was (7)
  };
  // Modes 0, 1 and 5 share method 2 and pass their own number on as the refine count. Modes 6 and
  // 1000 match no group and leave both fields alone.
  const DaCase daCases[] = {{0, 2, 0}, {1, 2, 1}, {5, 2, 5}, {10, 3, -1}, {100, 0, 0},
                            {200, 4, 0}, {6, 9, -1}, {1000, 9, -1}};
  for (const DaCase& c : daCases) {
    QonBRawReadParam p;
    p.daMode = c.mode;
    auto r = Record();
    // No mode in the table yields method 9 or refine count 7, so finding them afterwards means the
    // field was not written.
    r->demosaicMethod = 9;
    r->refineCount = 7;
    p.SetToDevelopRecord(r.get());
    EXPECT_EQ(r->demosaicMethod, c.method) << c.mode;
    EXPECT_EQ(r->refineCount, c.refine < 0 ? 7 : c.refine) << c.mode;
  }
  QonBRawReadParam p;
  int32_t a = 55, b = 66;
  uint8_t flag = 1;
  p.SetDAParam(201, &a, nullptr, &b, 77, 0);
  // Three inputs fill four fields: the second one, 66, lands in both coefficient and a.
  p.SetTmcParam(2, &a, &b, &a);
  const int32_t s[9] = {40, 5, 1, 2, 3, 4, 5, 6, 7};
  p.SetSharpParam(11, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &flag, &s[7], &s[8], nullptr);
  p.SetDCParam(2);
  // Any value other than 0 or 1 serves here: the record must receive 1, not 9.
  p.extraFlag = 9;
  p.switch1Mode = 2;
  p.switch2Mode = 2;
  p.switch2Values[0] = 4;
  p.switch3Mode = 2;
  p.switch3Value = 128;
  p.outputSwitch = 1;
  p.readMode = 4;
  p.shrinkFactor = 2;
  auto r = Record();
  // Read mode 4 must overwrite this 3 with 0; without it the default 0 would pass unnoticed.
  r->outputMode = 3;
  p.SetToDevelopRecord(r.get());
  EXPECT_EQ(r->demosaicMethod, 4);
  EXPECT_EQ(r->demosaicParam, 55);
  EXPECT_EQ(r->mv0DirParam, 66);
  EXPECT_EQ(r->mv0Param2, 77);
  EXPECT_EQ(r->tmcParam.mode, 55);
  EXPECT_EQ(r->tmcParam.coefficient, 66);
  EXPECT_EQ(r->tmcParam.a, 66);
  EXPECT_EQ(r->tmcParam.b, 55);
  EXPECT_EQ(r->sharpOutStrength, 40);
  EXPECT_EQ(r->sharpOutParam1, 5);
  EXPECT_EQ(r->sharpOutMode, 1);
  const int32_t smart[6] = {2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r->smartSharpParam[i], smart[i]) << i;
  // The flag passed as 1 turns the field off, against its default of 1.
  EXPECT_EQ(r->lumaSharpenOn, 0);
  EXPECT_EQ(r->nrStrength, 2);
  EXPECT_EQ(r->olNoiseCutOn, 1);
  // The first switch is on with its values untouched, so the strength is 0 and the first two
  // parameters show the same numbers as the record defaults.
  EXPECT_EQ(r->noiseCutStrength, 0);
  EXPECT_EQ(r->noiseCutParam[0], 30);
  EXPECT_EQ(r->noiseCutParam[1], 128);
  EXPECT_EQ(r->noiseCutParam[2], 4);
  EXPECT_EQ(r->noiseCutParam[3], 30);
  EXPECT_EQ(r->dgcOn, 1);
  EXPECT_EQ(r->dgcParam, 128);
  EXPECT_EQ(r->highlightHalve, 0);
  EXPECT_EQ(r->outputMode, 0);
  EXPECT_EQ(r->shrinkFactor, 2);

  // Block and record are both reused, so the checks below show which fields the new modes rewrite
  // over the earlier results.
  p.SetTmcParam(0, nullptr, nullptr, nullptr);
  p.SetSharpParam(2, &s[0], &s[1], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  p.switch3Value = 0;
  p.outputSwitch = 2;
  p.readMode = 2;
  p.SetToDevelopRecord(r.get());
  // Tmc mode 0 writes stage mode 2, which is not the stage default 3, and clears b from 55.
  EXPECT_EQ(r->tmcParam.mode, 2);
  EXPECT_EQ(r->tmcParam.b, 0);
  EXPECT_EQ(r->sharpOutMode, -1);
  EXPECT_EQ(r->lumaSharpenOn, 1);
  // The third switch is still in mode 2; the value 0 alone turns it off.
  EXPECT_EQ(r->dgcOn, 0);
  EXPECT_EQ(r->highlightHalve, 1);
  EXPECT_EQ(r->outputMode, 2);
}

TEST(QonBRawReadParam, ShadingBecomesBoundedGains) {
  // A 100-point curve is resampled to 64 points over the same x range.
  std::vector<QonZVector2> pts(100);
  for (int i = 0; i < 100; ++i) pts[i] = {i / 99.0, 1.0 - 0.5 * i / 99.0};
  const QonZVector2 two[2] = {{0, 0.5}, {1, 0.0}};
  const QonBRawReadPointList longList{100, pts.data()}, shortList{2, two};
  QonBRawReadParam p;
  p.SetShadParam(2, nullptr, &longList, &shortList, nullptr, nullptr);
  auto r = Record();
  // No third curve is passed, so this stale count must fall to 0.
  r->stParam.count[2] = 9;
  p.SetToDevelopRecord(r.get());
  EXPECT_EQ(r->stParam.count[0], 64);
  EXPECT_EQ(r->stParam.points[0][0].x, 0.0);
  EXPECT_EQ(r->stParam.points[0][63].x, 1.0);
  EXPECT_DOUBLE_EQ(r->stParam.points[0][63].y, 2.0);  // outer radius keeps its gain
  // Sample 21 of 0..63 sits at x = 21 / 63 = 1/3, where the curve is 1 - 0.5 / 3 = 5/6, giving a
  // gain of 1.2.
  EXPECT_DOUBLE_EQ(r->stParam.points[0][21].y, 1.0 / (1.0 - 0.5 * 21 / 63.0));
  EXPECT_EQ(r->stParam.count[1], 2);
  EXPECT_EQ(r->stParam.points[1][0].y, 2.0);
  // The fallback is the neutral gain 1.
  EXPECT_EQ(r->stParam.points[1][1].y, 1.0);  // y = 0 would be an infinite gain
  EXPECT_EQ(r->stParam.count[2], 0);

  // Strength scales the gains' distance from 1.
  const double half = 0.5;
  p.SetShadParam(2, &half, &shortList, nullptr, nullptr, nullptr);
  p.SetToDevelopRecord(r.get());
  // The curve value 0.5 gives gain 2.0, and strength 0.5 halves its distance from 1: 1 + (2.0 - 1)
  // * 0.5 = 1.5.
  EXPECT_EQ(r->stParam.points[0][0].y, 1.5);
  EXPECT_EQ(r->stParam.count[1], 0);
  // Mode 1 only rescales what the record holds; mode 0 clears the counts.
  p.SetShadParam(1, &half, nullptr, nullptr, nullptr, nullptr);
  p.SetToDevelopRecord(r.get());
  EXPECT_EQ(r->stParam.count[0], 2);
  // 1 + (1.5 - 1) * 0.5 = 1.25. Mode 1 works on the record's own gains, so each further conversion
  // into the same record would pull them closer to 1.
  EXPECT_EQ(r->stParam.points[0][0].y, 1.25);
  p.SetShadParam(0, nullptr, nullptr, nullptr, nullptr, nullptr);
  p.SetToDevelopRecord(r.get());
  EXPECT_EQ(r->stParam.count[0], 0);
}

TEST(QonBRawReadParam, ToneTablesCopyComposeOrApplyGamma) {
  QonBRawReadParam p;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kN; ++k) p.toneTables[c][k] = static_cast<uint16_t>(k);
  // The tables are identities, so a composed result shows directly which index was looked up. This
  // one entry breaks the pattern to mark channel 1.
  p.toneTables[1][100] = 3000;

  // Composing modes read the record's entries on 0..4095 (gamma 1 here, so
  // the gamma-domain modes compose plainly too).
  for (int32_t mode : {10000, 10999, 11000, 11999}) {
    p.toneTableMode = mode;
    auto fresh = Record();
    for (double& g : fresh->outGammaValue) g = 1.0;
    p.SetToDevelopRecord(fresh.get());
    EXPECT_EQ(fresh->outCurveOn, 1) << mode;
    EXPECT_EQ(fresh->outCurveTable[1][100], 3000) << mode;  // valid flag clear: plain tables
    EXPECT_EQ(fresh->outCurveTable[0][4087], 4087) << mode;

    auto r = Record();
    for (double& g : r->outGammaValue) g = 1.0;
    r->outCurveTable[0][0] = 2000;
    r->outCurveTable[0][1] = 4095;
    r->outCurveTable[0][2] = 65535;
    // With the flag set, the record's entries become indices into the block's tables. With it
    // clear they are ignored, as the fresh record above shows.
    r->outCurveOn = 1;
    p.SetToDevelopRecord(r.get());
    EXPECT_EQ(r->outCurveTable[0][0], 1996) << mode;  // 2000 * 4087 / 4095
    EXPECT_EQ(r->outCurveTable[0][1], 4087) << mode;
    // 65535 is beyond the 0..4095 scale, so the index has to saturate at 4087, the last entry.
    EXPECT_EQ(r->outCurveTable[0][2], 4087) << mode;
    // The channel 2 table of the record is all zeros, so each entry looks up index 0 and gives 0.
    EXPECT_EQ(r->outCurveTable[2][5], 0) << mode;
  }

  // 20002 builds through the record's gammas; a gamma of 0 counts as 1.
  p.toneTableMode = 20002;
  auto r = Record();
  r->outGammaValue[0] = 2.2;
  r->outGammaValue[1] = 0.0;
  // A negative gamma is expected to act like 1 as well, which leaves channel 2 an identity.
  r->outGammaValue[2] = -1.0;
  p.SetToDevelopRecord(r.get());
  EXPECT_EQ(r->outCurveOn, 1);
  for (int k = 0; k < kN; ++k) {
    // The index is taken in the gamma domain and the result is carried back. Rounding i makes this
    // differ from a plain identity: k = 4086 gives i = 4087, and so 4087 again.
    const int i = static_cast<int>(std::floor(std::pow(k / 4087.0, 1 / 2.2) * 4087 + 0.5));
    ASSERT_EQ(r->outCurveTable[0][k], static_cast<int>(std::floor(std::pow(i / 4087.0, 2.2) * 4087 + 0.5))) << k;
    ASSERT_EQ(r->outCurveTable[1][k], p.toneTables[1][k]) << k;
    ASSERT_EQ(r->outCurveTable[2][k], k) << k;
  }
  p.toneTableMode = 20000;
  p.SetToDevelopRecord(r.get());
  // Mode 20000 clears the flag that the previous conversion had set.
  EXPECT_EQ(r->outCurveOn, 0);
}

TEST(QonBRawReadParam, LinearisationCurvesReplaceTheGainProducts) {
  QonBRawReadParam p;
  const double f1 = 2.0, f2 = 4.0, b = 0.5;
  p.SetWBParam(3, &f1, &f2, nullptr, nullptr);
  p.SetBrightnessParam(3, &b);
  QonZSplineCurveSet3 set;
  const QonZVector2 pts[2] = {{0, 0.1}, {1, 0.9}};
  // One curve with points is enough to bring the whole set into the record; the other two arrive
  // empty.
  set.curves[2].SetPoints(pts, 2, false);
  set.scale = 50;
  set.range = 4095;
  set.gains[1] = 1.5;
  p.SetNLParam(&set);
  auto r = Record();
  // Multiplying onto this gain would give 3.0 * 2.0 = 6.0, so the 2.0 expected below shows that
  // the plain factor is stored.
  r->gainRed = 3.0;
  p.SetToDevelopRecord(r.get());
  EXPECT_TRUE(r->toneCurve[2].IsEqual(set.curves[2]));
  EXPECT_EQ(r->toneCurve[0].GetCount(), 0);
  EXPECT_EQ(r->curvePercent, 50.0);
  EXPECT_EQ(r->curveRange, 4095.0);
  EXPECT_EQ(r->curveGain[1], 1.5);
  EXPECT_EQ(r->gainRed, 2.0);
  EXPECT_EQ(r->gainBlue, 4.0);
  EXPECT_EQ(r->gainAll, 0.5);
  EXPECT_EQ(r->inputScale[0], 32768);  // the level scaling still applies: 65535 / 4 * 2

  // A null record is reported through the return value, which is -1 as a signed 16-bit number.
  EXPECT_EQ(p.SetToDevelopRecord(nullptr), static_cast<int16_t>(0xFFFF));
}
