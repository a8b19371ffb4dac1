// The camera develop defaults: the user's choices against the camera's
// values, the colour-space index, white levels, tone tables and filter
// levels, and the readers that hand them on.
#include <gtest/gtest.h>

#include <memory>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/param/QonFDevelopParam.h"
#include "codecs/raw/readers/QonBRawReadMamiyaCrop.h"
#include "codecs/raw/readers/QonBRawReadMinoltaMRW.h"
#include "codecs/raw/readers/QonBRawReadOlympusORF.h"
#include "codecs/raw/readers/QonBRawReaderDevelop.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

using namespace qon_readertest;

namespace {

using Family = QonBRawDevelopFamily;

// A camera of the given family with its other fields at their defaults. Mamiya also gets red and
// blue gains, which differ from 1 so that the tests can tell whether they were used.
QonBRawCameraDevelop Camera(Family f) {
  QonBRawCameraDevelop c;
  c.family = f;
  if (f == Family::kMamiya) {
    c.gains[0] = 1.07;
    c.gains[1] = 1.7;
  }
  return c;
}

}  // namespace

TEST(QonBRawReaderDevelop, WhiteBalanceAgainstTheCamera) {
  struct Case {
    Family family;
    int32_t mode;
    double r, b, expectR, expectB;
  };
  // Mode 3 multiplies the user's gains by the camera's: 1.2 * 1.07 = 1.284 and 0.8 * 1.7 = 1.36
  // for Mamiya, while the plain camera leaves them as they are. Modes 1 and 5 take the camera's
  // gains and ignore the user's, mode 0 gives 1.0, and mode 2 takes the user's gains without the
  // camera's.
  const Case cases[] = {
      {Family::kPlain, 3, 1.2, 0.8, 1.2, 0.8},   {Family::kMamiya, 3, 1.2, 0.8, 1.284, 1.36},
      {Family::kMamiya, 1, 1.2, 0.8, 1.07, 1.7}, {Family::kMamiya, 5, 1.2, 0.8, 1.07, 1.7},
      {Family::kMamiya, 0, 1.2, 0.8, 1.0, 1.0},  {Family::kMamiya, 2, 1.2, 0.8, 1.2, 0.8},
  };
  for (const Case& c : cases) {
    QonBRawReadParam p;
    p.SetWBParam(c.mode, &c.r, &c.b, nullptr, nullptr);
    auto rec = std::make_unique<QonFDevelopParam>();
    int32_t flag = 7;
    EXPECT_EQ(PrepareCameraDevelop(Camera(c.family), rec.get(), &p, &flag), 0);
    // A tolerance is needed because the product 1.2 * 1.07 need not round to the same double as
    // the literal 1.284.
    EXPECT_NEAR(rec->gainRed, c.expectR, 1e-12) << c.mode;
    EXPECT_NEAR(rec->gainBlue, c.expectB, 1e-12) << c.mode;
  }
}

TEST(QonBRawReaderDevelop, ColourSpaceIndexAndMatrix) {
  struct Case {
    Family family;
    int32_t mode;
    int32_t index;
  };
  // The same mode can give different indices by family: 11 is 1 for Olympus but 0 for a plain
  // camera, and 100 is 0 for Mamiya but -1 for a plain one. A change to one family's mapping
  // therefore has to leave the others' rows intact.
  const Case cases[] = {{Family::kOlympus, 11, 1}, {Family::kPlain, 11, 0}, {Family::kOlympus, 103, 2},
                        {Family::kPlain, 100, -1}, {Family::kMamiya, 101, -1}, {Family::kMamiya, 100, 0},
                        {Family::kPlain, 0, -1},   {Family::kOlympus, 2, -1}};
  for (const Case& c : cases) {
    QonBRawReadParam p;
    p.SetCMParam(c.mode, nullptr, nullptr, nullptr);
    auto rec = std::make_unique<QonFDevelopParam>();
    // 7 is none of the expected indices, so a call that left the flag unwritten would fail, also
    // where -1 is expected.
    int32_t flag = 7;
    PrepareCameraDevelop(Camera(c.family), rec.get(), &p, &flag);
    EXPECT_EQ(flag, c.index) << c.mode;
  }
  // W x camera with a pair whose products differ by order.
  const double w[9] = {1, 2, 0, 0, 1, 0, 0, 0, 1};
  // The first row of the product is (1 + 2 * 3, 2 * 1, 0) = (7, 2, 0). Multiplied the other way
  // round it would be (1, 2, 0), so swapped operands show up at once.
  QonBRawCameraDevelop cam = Camera(Family::kPlain);
  const double camera[9] = {1, 0, 0, 3, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) cam.matrix[i] = camera[i];
  QonBRawReadParam p;
  p.SetCMParam(101, w, nullptr, nullptr);
  auto rec = std::make_unique<QonFDevelopParam>();
  int32_t flag = 0;
  PrepareCameraDevelop(cam, rec.get(), &p, &flag);
  const double expected[9] = {7, 2, 0, 3, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(rec->colourMatrix[0].m[i], expected[i]) << i;
}

TEST(QonBRawReaderDevelop, WhiteLevelsAndToneTables) {
  QonBRawCameraDevelop olympus = Camera(Family::kOlympus);
  olympus.white = 4095;
  auto rec = std::make_unique<QonFDevelopParam>();
  QonBRawReadParam p;
  // The parameters are untouched defaults here, and a null flag pointer is accepted when the index
  // is not wanted.
  PrepareCameraDevelop(olympus, rec.get(), &p, nullptr);
  for (int32_t s : rec->saturation) EXPECT_EQ(s, 4095);
  EXPECT_EQ(rec->outCurveOn, 1);
  EXPECT_EQ(rec->outCurveTable[0][0], 0);
  // Near the top the table still maps a value to itself; together with the zero entry above this
  // samples two of its channels.
  EXPECT_EQ(rec->outCurveTable[2][4087], 4087);
  // The second argument is the index to fall back on. In the first two calls it differs from the
  // expected result, so the tone number itself must have been recognised; 999 is not, and 5 comes
  // back.
  EXPECT_EQ(OlympusToneIndex(10001, 0), 1);
  EXPECT_EQ(OlympusToneIndex(20002, 1), 0);
  EXPECT_EQ(OlympusToneIndex(999, 5), 5);

  // Open accepts 64 zero bytes, which is enough because no line is read here, just the develop
  // defaults.
  std::vector<uint8_t> bytes(64, 0);
  QonZStorageMemBrowse storage(bytes.data(), int32_t(bytes.size()));
  QonBRawReadMamiya3 m3;
  ASSERT_EQ(m3.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  auto rec3 = std::make_unique<QonFDevelopParam>();
  int32_t flag = 7;
  EXPECT_EQ(m3.PrepareDevelop(rec3.get(), &p, &flag), 0);
  // This reader's white level is 3855, not the 4095 that the other readers in these tests hand on,
  // so the levels cannot be merged into one constant.
  for (int32_t s : rec3->saturation) EXPECT_EQ(s, 3855);
  EXPECT_EQ(rec3->outCurveOn, 0);
  EXPECT_EQ(rec3->demosaicMethod, 4);
  EXPECT_EQ(rec3->mv0DirParam, 150);
}

TEST(QonBRawReaderDevelop, OlympusAutomaticFilterLevels) {
  QonBRawCameraDevelop olympus = Camera(Family::kOlympus);
  olympus.isoSpeed = 400;
  // The flag goes on cleared: both runs hand on the same fine flag.
  uint8_t fine[2] = {};
  // With the flag set the levels are replaced by 80 and 60; without it the user's own 20 and 50 go
  // through. The ISO speed and the other settings are the same in both runs, so the flag alone
  // makes the difference.
  for (uint8_t automatic : {uint8_t(1), uint8_t(0)}) {
    QonBRawReadParam p;
    const int32_t s1 = 0, s2 = 3, q3 = 20, q4 = 50, s5 = 128, s6 = 64, s7 = 200, s8 = -1, s9 = 0;
    p.SetSharpParam(10, &s1, &s2, &q3, &q4, &s5, &s6, &s7, &automatic, &s8, &s9, nullptr);
    auto rec = std::make_unique<QonFDevelopParam>();
    PrepareCameraDevelop(olympus, rec.get(), &p, nullptr);
    EXPECT_EQ(rec->sharpOutMode, automatic ? 80 : 20);
    EXPECT_EQ(rec->smartSharpParam[0], automatic ? 60 : 50);
    // Indexed by the flag itself, so that the two runs can be compared after the loop.
    fine[automatic] = rec->lumaSharpenOn;
  }
  EXPECT_EQ(fine[0], fine[1]);
}

TEST(QonBRawReaderDevelop, ReadersHandOnTheirDefaults) {
  OrfFile f;
  f.width = 8;
  f.height = 4;
  f.bits = 16;
  // Twelve valid bits in 16-bit words: the white level expected further down is 2^12 - 1 = 4095.
  f.validBits = 12;
  f.values = Ramp(8, 4, 3);
  std::vector<uint8_t> orf = WriteOrf(f);
  QonZStorageMemBrowse storage(orf.data(), int32_t(orf.size()));
  QonBRawReadOlympusORF r;
  QonBRawReadParam p;
  p.SetCMParam(11, nullptr, nullptr, nullptr);
  int32_t flag = 7;
  auto rec = std::make_unique<QonFDevelopParam>();
  // Without buffers (not open) nothing is handed on.
  EXPECT_EQ(r.PrepareDevelop(rec.get(), &p, &flag), -1);
  // The index is overwritten on failure too, from 7 to -1, so a caller does not go on with an old
  // value.
  EXPECT_EQ(flag, -1);
  ASSERT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(r.PrepareDevelop(rec.get(), &p, &flag), 0);
  // Mode 11 gives 1 here, as in the index table for the Olympus family, which shows that the
  // reader passes its family on.
  EXPECT_EQ(flag, 1);
  for (int32_t s : rec->saturation) EXPECT_EQ(s, 4095);
  EXPECT_EQ(rec->outCurveOn, 1);
  EXPECT_EQ(rec->demosaicParam, 300);

  MrwFile m;
  m.width = 8;
  m.height = 4;
  m.values = Ramp(8, 4, 5);
  std::vector<uint8_t> mrw = WriteMrw(m);
  QonZStorageMemBrowse mrwStorage(mrw.data(), int32_t(mrw.size()));
  QonBRawReadMinoltaMRW mr;
  ASSERT_EQ(mr.Open(&mrwStorage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  auto rec2 = std::make_unique<QonFDevelopParam>();
  EXPECT_EQ(mr.PrepareDevelop(rec2.get(), &p, &flag), 0);
  // The parameters are the same as for the ORF reader, yet the index is 0, the plain camera's
  // answer to mode 11. The previous call left 1 in the flag, so this one must have written it.
  EXPECT_EQ(flag, 0);
  for (int32_t s : rec2->saturation) EXPECT_EQ(s, 4095);
  EXPECT_EQ(rec2->outCurveOn, 0);
  EXPECT_EQ(rec2->demosaicParam, 100);
}

TEST(QonBRawReaderDevelop, MamiyaRecordEqualsOneFilledByHand) {
  std::vector<uint8_t> bytes(64, 0);
  QonZStorageMemBrowse storage(bytes.data(), int32_t(bytes.size()));
  QonBRawReadMamiya2 reader;
  ASSERT_EQ(reader.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Left const and unset, so that what comes back is the reader's defaults and the second Q value
  // can still be read from it below.
  const QonBRawReadParam given;
  auto ours = std::make_unique<QonFDevelopParam>();
  int32_t flag = 7;
  ASSERT_EQ(reader.PrepareDevelop(ours.get(), &given, &flag), 0);
  EXPECT_EQ(flag, 0);

  // The parameters as the defaults resolve them, the record's groups by hand.
  QonBRawReadParam p = given;
  const double r = 1.07, b = 1.7, g = 1.0, gamma = 2.2;
  // Mode 2 takes gains as they are, so the camera's 1.07 and 1.7 are not multiplied in a second
  // time.
  p.SetWBParam(2, &r, &b, nullptr, nullptr);
  p.SetBrightnessParam(2, &g);
  p.SetSatParam(2, 100, nullptr, 0);
  double m[9];
  const double table[9] = {2.134545, -1.096463, -0.038083, -0.230441, 1.652633,
                           -0.422192, 0.209964, -1.664493, 2.454529};
  // Transposes the table: m[1] is table[3] = -0.230441. Without this step the matrix comparison
  // below would fail for the six values off the diagonal.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] = table[3 * j + i];
  p.SetCMParam(2, m, &gamma, nullptr);
  // Q2 stays as the parameters hold it.
  int32_t q2 = 0;
  given.GetSharpParam(nullptr, &q2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Kept in the order in which SetSharpParam takes them, with the automatic flag passed separately
  // between q[6] and q[7].
  int32_t q[9] = {128, q2, 16, 96, 0, 64, 1, -1, 0};
  uint8_t automatic = 0;
  p.SetSharpParam(10, &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &automatic, &q[7], &q[8], nullptr);
  auto hand = std::make_unique<QonFDevelopParam>();
  for (int32_t& s : hand->saturation) s = 4095;
  hand->curvePercent = 100.0;
  hand->curveRange = 4095.0;
  hand->gainRed = r;
  hand->gainBlue = b;
  hand->gainAll = g;
  hand->black[0] = 0;
  hand->sharpRawStrength = 0;
  hand->demosaicMethod = 4;
  hand->demosaicParam = 200;
  hand->rdFlag = 1;
  hand->mv0DirParam = 150;
  hand->mv0Param2 = 0;
  hand->refineCount = 0;
  hand->nrStrength = 3;
  hand->matrixCount = 1;
  for (int i = 0; i < 9; ++i) hand->colourMatrix[0].m[i] = m[i];
  hand->sharpOutStrength = 384;
  hand->sharpOutParam1 = 3;
  hand->sharpOutMode = 32;
  const int32_t smart[6] = {112, 0, 64, 200, 0, 0};
  for (int i = 0; i < 6; ++i) hand->smartSharpParam[i] = smart[i];
  hand->lumaSharpenOn = 0;
  hand->outCurveOn = 0;
  for (double& v : hand->outGammaValue) v = gamma;
  // Comes last because it applies the resolved parameters to the record on top of the fields set
  // above; only after this call is the record ready to compare.
  ASSERT_EQ(p.SetToDevelopRecord(hand.get()), 0);

  // Compared field by field, which names the field that differs and avoids comparing padding bytes
  // or the tone curve objects as raw memory.
  EXPECT_DOUBLE_EQ(ours->gainRed, hand->gainRed);
  EXPECT_DOUBLE_EQ(ours->gainBlue, hand->gainBlue);
  EXPECT_DOUBLE_EQ(ours->gainAll, hand->gainAll);
  EXPECT_DOUBLE_EQ(ours->curvePercent, hand->curvePercent);
  EXPECT_DOUBLE_EQ(ours->curveRange, hand->curveRange);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ours->saturation[i], hand->saturation[i]);
    EXPECT_EQ(ours->inputScale[i], hand->inputScale[i]);
    EXPECT_DOUBLE_EQ(ours->outGammaValue[i], hand->outGammaValue[i]);
    // The curve gains and the point count of the tone curves were not filled by hand, so they are
    // checked against fixed values instead.
    EXPECT_DOUBLE_EQ(ours->curveGain[i], 1.0);
    EXPECT_EQ(ours->toneCurve[i].GetCount(), 3);
  }
  EXPECT_EQ(ours->black[0], hand->black[0]);
  EXPECT_EQ(ours->sharpRawStrength, hand->sharpRawStrength);
  EXPECT_EQ(ours->demosaicMethod, hand->demosaicMethod);
  EXPECT_EQ(ours->demosaicParam, hand->demosaicParam);
  EXPECT_EQ(ours->rdFlag, hand->rdFlag);
  EXPECT_EQ(ours->mv0DirParam, hand->mv0DirParam);
  EXPECT_EQ(ours->mv0Param2, hand->mv0Param2);
  EXPECT_EQ(ours->refineCount, hand->refineCount);
  EXPECT_EQ(ours->nrStrength, hand->nrStrength);
  EXPECT_EQ(ours->matrixCount, hand->matrixCount);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(ours->colourMatrix[0].m[i], hand->colourMatrix[0].m[i]) << i;
  EXPECT_EQ(ours->sharpOutStrength, hand->sharpOutStrength);
  EXPECT_EQ(ours->sharpOutParam1, hand->sharpOutParam1);
  EXPECT_EQ(ours->sharpOutMode, hand->sharpOutMode);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ours->smartSharpParam[i], hand->smartSharpParam[i]) << i;
  EXPECT_EQ(ours->lumaSharpenOn, hand->lumaSharpenOn);
  EXPECT_EQ(ours->outCurveOn, hand->outCurveOn);
}
