// Colour-matrix presets and set: matrix order in files, reading rules,
// references, true colour, parents and the hand-over to the raw read.
#include "QonG/QonGDPCM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "QonE/chain/QonERawInfo.h"
#include "QonG/tests/QonGIniText.h"
#include "QonG/tests/QonGToolSupport.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "platform/tests/RequiredTool.h"

using qon_test::IniFromText;
using qon_test::IniToText;

namespace {

// An asymmetric matrix in RGB order with its three file rows.
const double kRGB[9] = {1.25, -0.125, 0.375, 0.0625, 0.875, -0.1875, -0.4375, 0.3125, 1.5};
// The values are sums of powers of two, so they survive text and double unchanged and can be
// compared exactly. No two are alike, so a swapped or mirrored element shows.
const char* const kRGBRows = "MatrixR=1.25,-0.125,0.375\nMatrixG=0.0625,0.875,-0.1875\nMatrixB=-0.4375,0.3125,1.5\n";

// Puts the section header in front of the given keys. The checks are EXPECT because ASSERT needs a
// void function, so after a failed read the item is still returned.
QonGDPCM ReadPreset(const std::string& body) {
  QonZIniFileIO ini;
  EXPECT_TRUE(IniFromText(&ini, "[CM_SET]\n" + body));
  QonGDPCM item;
  EXPECT_EQ(item.ReadIni(&ini, "CM_SET"), 0);
  return item;
}

// Writes under the section name that ReadPreset uses, so the text can be read back as a preset.
std::string WritePreset(const QonGDPCM& item) {
  QonZIniFileIO ini;
  EXPECT_EQ(item.WriteIni(&ini, "CM_SET"), 0);
  return IniToText(&ini);
}

// A tolerance of 0 demands equal values.
void ExpectMatrixEq(const QonZMatrix3& a, const QonZMatrix3& b, double tol, const char* what) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(a.m[k], b.m[k], tol) << what << " element " << k;
}

// pixel x a x b, the engine's order of applying a and then b.
QonZMatrix3 Then(const QonZMatrix3& a, const QonZMatrix3& b) {
  QonZMatrix3 out;
  // Elements lie row by row, so index 3 * i + j is row i, column j. With root and parentMatrix
  // from the chain test, element 0 is 1.0 * 0.8 + 0.0 * 0.0 + 0.5 * 0.2 = 0.9.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a.m[3 * i + k] * b.m[3 * k + j];
      out.m[3 * i + j] = s;
    }
  return out;
}

// Builds a preset with gamma 2.2, colour space 0 and no references. The valid flag is set by hand
// here, since SetToRawReadParam refuses a chain through a preset that is not valid. Parent 0 ends
// the chain.
QonGDPCM ValidPreset(const QonZMatrix3& m, int32_t parent = 0) {
  QonGDPCM item;
  EXPECT_EQ(item.SetValues(&m, 2.2, 0, -1.0, 0, nullptr, nullptr, nullptr, parent), 0);
  item.valid = 1;
  return item;
}

}  // namespace

// Uses numpy as an independent reference for the element order. Transposing and turning by 180
// degrees puts file row 2 - j, column 2 - i at element 3 * i + j, so element 0 is 1.5, element 1
// is -0.1875 and element 8 is 1.25.
TEST(QonGDPCM, FileRowsBecomeTheEngineOrderOfNumpyAndWriteBackUnchanged) {
  QonGDPCM item = ReadPreset(std::string("ParentMethod=PRESET_sRGB\n") + kRGBRows);
  EXPECT_EQ(item.parentMethod, 3);
  qon_test::TempFolder tmp;
  bool ok = false;
  std::ostringstream script;
  script << "import numpy as np\nR = np.array([";
  for (int k = 0; k < 9; ++k) script << (k ? "," : "") << kRGB[k];
  // repr prints enough digits for the same double to be read back, which the exact comparison
  // below needs.
  script << "]).reshape(3, 3)\nfor v in np.rot90(R.T, 2).flatten(): print(repr(float(v)))\n";
  const std::string out = qon_test::RunPython(tmp, script.str(), &ok);
  if (!ok) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  std::istringstream values(out);
  for (int k = 0; k < 9; ++k) {
    // If the script prints too few lines, v stays 0, which no matrix element equals, so the check
    // fails.
    double v = 0;
    values >> v;
    EXPECT_EQ(item.matrix.m[k], v) << k;
  }
  const std::string text = WritePreset(item);
  // One search for the joined lines also checks their order and CR LF ends. Gamma and CS were not
  // in the input and are written with their defaults.
  EXPECT_NE(text.find("ParentMethod=PRESET_sRGB\r\nMatrixR=1.25,-0.125,0.375\r\nMatrixG=0.0625,0.875,-0.1875\r\n"
                      "MatrixB=-0.4375,0.3125,1.5\r\nMatrixEstimateVal=-1\r\nGamma=2.2\r\nCS=UNDEFINED\r\n"),
            std::string::npos)
      << text;
}

TEST(QonGDPCM, ReadingRulesFallBackKeyByKey) {
  // A short or singular matrix reads as identity and drops the parent too: SET gives 0 there but 2
  // in "kept", where case and the text after the comma do not matter. Gamma is taken at 0.2 and 5
  // but falls back to 2.2 at 0.1 and 5.5. An unknown colour space gives -1. References count up to
  // the first gap, so 00, 01 and 03 give 2, while a refused gain in 01 drops 00 as well.
  struct Case {
    const char* what;
    std::string body;
    int32_t parent;
    bool identity;
    double gamma;
    int32_t space;
    int32_t refs;
  } cases[] = {
      {"short row", "ParentMethod=SET\nMatrixR=1,0\nMatrixG=0,1,0\nMatrixB=0,0,1\n", 0, true, 2.2, -1, 0},
      {"singular", "ParentMethod=SET\nMatrixR=1,2,3\nMatrixG=1,2,3\nMatrixB=4,5,6\n", 0, true, 2.2, -1, 0},
      {"kept", std::string("ParentMethod=set, x\n") + kRGBRows + "Gamma=0.2\nCS=adobergb\n", 2, false, 0.2, 1, 0},
      {"gamma low", "Gamma=0.1\nCS=XYZ\n", 0, true, 2.2, -1, 0},
      {"gamma high", "Gamma=5.5\n", 0, true, 2.2, -1, 0},
      {"gamma top", "Gamma=5\nCS=KodakProphotoRGB\n", 0, true, 5.0, 2, 0},
      {"refs 00 01 03",
       "WBRReference00=1\nWBBReference00=1\nMatrixRReference00=1,0,0\nMatrixGReference00=0,1,0\nMatrixBReference00=0,0,1\n"
       "WBRReference01=2\nWBBReference01=2\nMatrixRReference01=2,0,0\nMatrixGReference01=0,2,0\nMatrixBReference01=0,0,2\n"
       "WBRReference03=3\nWBBReference03=3\nMatrixRReference03=3,0,0\nMatrixGReference03=0,3,0\nMatrixBReference03=0,0,3\n",
       0, true, 2.2, -1, 2},
      {"ref gain 10",
       "WBRReference00=1\nWBBReference00=1\nMatrixRReference00=1,0,0\nMatrixGReference00=0,1,0\nMatrixBReference00=0,0,1\n"
       "WBRReference01=10\nWBBReference01=2\nMatrixRReference01=2,0,0\nMatrixGReference01=0,2,0\nMatrixBReference01=0,0,2\n",
       0, true, 2.2, -1, 0},
  };
  for (const Case& c : cases) {
    QonGDPCM item = ReadPreset(c.body);
    // A preset whose matrix was refused still counts as valid, because the fallback values are
    // usable.
    EXPECT_EQ(item.valid, 1) << c.what;
    EXPECT_EQ(item.parentMethod, c.parent) << c.what;
    EXPECT_EQ(item.matrix.m[0] == 1.0 && item.matrix.m[1] == 0.0 && item.matrix.m[4] == 1.0 &&
                  item.matrix.m[8] == 1.0,
              c.identity)
        << c.what;
    EXPECT_EQ(item.gamma, c.gamma) << c.what;
    EXPECT_EQ(item.colorSpace, c.space) << c.what;
    EXPECT_EQ(item.refCount, c.refs) << c.what;
  }
}

// The true-colour flag is taken from a file but not written, so a second reading gives trueColor 0
// and wbR 1.0, while both base references survive.
TEST(QonGDPCM, BaseBlockAndTrueColourKeysOnTheWayThroughAFile) {
  QonGDPCM item = ReadPreset(
      "TrueColor=TRUE\nWBR=1.5\nBaseWBR=1.4\nBaseWBB=1.7\nBaseKelvin=5000\nDeltaBlackBody=0.002\n"
      "BaseWBReference00=1.5,1.2,5500\nBaseWBReference01=1.1,2.2,3200,0.01\n");
  EXPECT_EQ(item.trueColor, 1);
  EXPECT_EQ(item.wbR, 1.5);
  // This must stop the test on failure, because the lines below dereference the entries.
  ASSERT_EQ(item.baseRefCount, 2);
  // Reference 00 has three numbers, and its absent fourth is stored as -10. On writing, -10 leaves
  // the fourth number out again.
  EXPECT_EQ(*item.baseRefDelta.GetAt(0), -10.0);
  EXPECT_EQ(*item.baseRefDelta.GetAt(1), 0.01);
  const std::string text = WritePreset(item);
  EXPECT_NE(text.find("BaseWBR=1.4\r\nBaseWBB=1.7\r\nBaseKelvin=5000\r\nDeltaBlackBody=0.002\r\n"
                      "BaseWBReference00=1.5,1.2,5500\r\nBaseWBReference01=1.1,2.2,3200,0.01\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("TrueColor"), std::string::npos);
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, text));
  QonGDPCM again;
  ASSERT_EQ(again.ReadIni(&ini, "CM_SET"), 0);
  EXPECT_EQ(again.trueColor, 0);
  EXPECT_EQ(again.wbR, 1.0);
  EXPECT_EQ(again.baseRefCount, 2);
  // A base white balance of (0, 0) is not written, whatever the temperature;
  // a base block the setter refuses reads as zeros.
  QonGDPCM zero = ReadPreset("BaseWBR=0\nBaseWBB=0\nBaseKelvin=5000\nDeltaBlackBody=0\n");
  EXPECT_EQ(zero.baseKelvin, 5000);
  EXPECT_EQ(WritePreset(zero).find("BaseWBR"), std::string::npos);
  // The deviation alone is out of range, yet the temperature and gains are dropped with it.
  QonGDPCM refused = ReadPreset("BaseWBR=1\nBaseWBB=1\nBaseKelvin=5000\nDeltaBlackBody=1.5\n");
  EXPECT_EQ(refused.baseKelvin, 0);
  EXPECT_EQ(refused.baseWB.x, 0);
}

TEST(QonGDPCM, SetBaseWBLimits) {
  const QonZVector2 base(1.5, 1.2);
  // The third gain is negative on purpose; it is the bad reference in the calls below.
  const QonZVector2 gains[3] = {{1, 1}, {2, 2}, {-1, 3}};
  const double kelvins[3] = {5000, 6000, 7000};
  const double deviations[3] = {1.5, -0.01, 0.0};
  struct Case {
    const QonZVector2* base;
    double kelvin, deviation;
    int16_t result;
  } cases[] = {{&base, 5000, 1.5, -1}, {&base, 5000, 1.4, 0}, {&base, 5000, -10.0, -1}, {&base, -1, 0, -1},
               {nullptr, 0, 0, 0}};
  for (const Case& c : cases) {
    QonGDPCM item;
    EXPECT_EQ(item.SetBaseWB(c.base, c.kelvin, c.deviation, 0, nullptr, nullptr, nullptr), c.result)
        << c.kelvin << " " << c.deviation;
    // A refused call leaves a fresh item's temperature at 0.
    EXPECT_EQ(item.baseKelvin, c.result == 0 ? c.kelvin : 0.0);
  }
  const QonZVector2 negative(-0.5, 1);
  QonGDPCM item;
  EXPECT_EQ(item.SetBaseWB(&negative, 5000, 0, 0, nullptr, nullptr, nullptr), -1);
  // A bad third reference keeps the base values and the two before it; a
  // reference deviation whose square exceeds 2 is stored as none.
  EXPECT_EQ(item.SetBaseWB(&base, 5000, 0.01, 3, gains, kelvins, deviations), -1);
  EXPECT_EQ(item.baseKelvin, 5000);
  EXPECT_EQ(item.baseRefCount, 2);
  EXPECT_EQ(*item.baseRefDelta.GetAt(0), -10.0);
  EXPECT_EQ(*item.baseRefDelta.GetAt(1), -0.01);
  // The arrays hold three entries, so this count relies on the setter stopping at the negative
  // gain before it reads index 3.
  EXPECT_EQ(item.SetBaseWB(&base, 5000, 0.01, 40, gains, kelvins, deviations), -1);  // limited to 16, then the bad one
}

// A refused list leaves the stored one whole, as the unchanged counts after each failure show.
// Seventeen references are refused outright, not cut to sixteen.
TEST(QonGDPCM, MatrixReferencesAreCheckedAndNeverRunPastSixteen) {
  QonZMatrix3 refs[17];
  QonZVector2 gains[17];
  for (int i = 0; i < 17; ++i) {
    refs[i] = QonZMatrix3::Identity;
    gains[i] = QonZVector2(1 + 0.1 * i, 1);
  }
  QonGDPCM item;
  ASSERT_EQ(item.SetMatrixReferences(2, refs, gains, nullptr), 0);
  EXPECT_EQ(item.SetMatrixReferences(17, refs, gains, nullptr), -1);
  EXPECT_EQ(item.refCount, 2);
  EXPECT_EQ(item.SetMatrixReferences(16, refs, gains, nullptr), 0);
  EXPECT_EQ(item.refCount, 16);
  // A null list of estimate values stores -1 for each reference.
  EXPECT_EQ(*item.refEstimateVals.GetAt(15), -1.0);
  refs[1] = QonZMatrix3(1, 2, 3, 1, 2, 3, 0, 0, 1);  // singular
  EXPECT_EQ(item.SetMatrixReferences(3, refs, gains, nullptr), -1);
  EXPECT_EQ(item.refCount, 16);
  // A count of 0 clears the references and needs no arrays.
  EXPECT_EQ(item.SetMatrixReferences(0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(item.refCount, 0);
  // The checked setter refuses a singular matrix, a gamma or a colour space
  // out of range and changes nothing.
  const QonZMatrix3 singular(1, 2, 3, 1, 2, 3, 0, 0, 1), fine(2, 0, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_EQ(item.SetValues(&singular, 2.2, 0, -1, 0, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(item.SetValues(&fine, 0.1, 0, -1, 0, nullptr, nullptr, nullptr, 0), -1);
  // Colour space 2 is what KodakProphotoRGB reads as; 3 is refused.
  EXPECT_EQ(item.SetValues(&fine, 2.2, 3, -1, 0, nullptr, nullptr, nullptr, 0), -1);
  // The valid matrix passed above has 2 here, so 1.0 shows that the identity of the new item is
  // untouched.
  EXPECT_EQ(item.matrix.m[0], 1.0);
}

// The midpoint (1.5, 1.5) is equally far from both references, so they weigh the same: element 4
// is (1 + 3) / 2 = 2 and element 8 is (1 + 4) / 2 = 2.5. Null gains give the preset's own matrix,
// although references exist.
TEST(QonGDPCM, InterpolationIsExactAtAReferenceAndTheMeanBetween) {
  QonGDPCM item;
  const QonZMatrix3 refs[2] = {QonZMatrix3(1, 0.5, 0, 0, 1, 0, 0.25, 0, 1), QonZMatrix3(2, 0, 0, 0, 3, 0.5, 0, 0, 4)};
  const QonZVector2 gains[2] = {{1, 1}, {2, 2}};
  ASSERT_EQ(item.SetMatrixReferences(2, refs, gains, nullptr), 0);
  QonZMatrix3 out;
  const QonZVector2 at1(1, 1), mid(1.5, 1.5);
  item.GetMatrix(&out, &at1);
  ExpectMatrixEq(out, refs[0], 0, "at (1, 1)");
  item.GetMatrix(&out, &mid);
  for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(out.m[k], (refs[0].m[k] + refs[1].m[k]) / 2);
  item.GetMatrix(&out, nullptr);
  ExpectMatrixEq(out, QonZMatrix3::Identity, 0, "without gains");
}

// The gains are R in x and B in y, and the matrix rows run B, G, R. Column 0 starts as 1.5,
// 0.3125, -0.4375, becomes 1.0, 0.3125, -0.21875 after the division by 1.5 and 2, and sums to
// 1.09375. Dividing by that sum makes element 0 about 0.9143.
TEST(QonGDPCM, TrueColourReweightsRowsAndScalesColumnsToOne) {
  QonGDPCM item = ReadPreset(std::string("TrueColor=TRUE\n") + kRGBRows);
  const QonZVector2 g(2, 1.5);
  QonZMatrix3 out;
  item.GetMatrix(&out, &g);
  QonZMatrix3 expected = item.matrix;
  for (int j = 0; j < 3; ++j) {
    expected.m[j] /= 1.5;     // camera B row
    expected.m[6 + j] /= 2;   // camera R row
  }
  for (int j = 0; j < 3; ++j) {
    // The sum is taken before the column is divided in place; summing later would mix scaled and
    // unscaled values.
    const double sum = expected.m[j] + expected.m[3 + j] + expected.m[6 + j];
    for (int i = 0; i < 3; ++i) expected.m[3 * i + j] /= sum;
    EXPECT_NEAR(out.m[j] + out.m[3 + j] + out.m[6 + j], 1.0, 1e-12) << j;
  }
  ExpectMatrixEq(out, expected, 1e-12, "true colour");
  // A gain at or below 0, or a column that sums to 0, keeps the own matrix.
  for (const QonZVector2& bad : {QonZVector2(0, 1.5), QonZVector2(2, -1)}) {
    item.GetMatrix(&out, &bad);
    ExpectMatrixEq(out, item.matrix, 0, "bad gain");
  }
  // Column 0 is 1, -1, 0 and sums to 0, yet the determinant is 2, so SetValues accepts the matrix.
  QonGDPCM zeroColumn = ValidPreset(QonZMatrix3(1, 1, 0, -1, 1, 0, 0, 0, 1));
  zeroColumn.trueColor = 1;
  // Gains of 1 leave the rows as they are, so the column sum stays exactly 0.
  const QonZVector2 unit(1, 1);
  zeroColumn.GetMatrix(&out, &unit);
  ExpectMatrixEq(out, zeroColumn.matrix, 0, "zero column");
}

// Method names ignore case and end at a comma. No text and an unknown name give the same result
// and method 0. The name that reads as 44 is the last of the range. In every case preset 0 is a
// valid identity.
TEST(QonGDPSetCM, ReadingTheGroupAndItsTitles) {
  struct Case {
    const char* text;
    int16_t result;
    int32_t method;
  } cases[] = {{"", -25002, 0},
               {"[CM_METHOD]\nMETHOD=preset_srgb\n", 0, 3},
               {"[CM_METHOD]\nMETHOD=PRESET_sRGB, x\n", 0, 3},
               {"[CM_METHOD]\nMETHOD=45\n", -25002, 0},
               {"[CM_METHOD]\nMETHOD=DNG_adobeRGB_3D_FMV\n", 0, 44}};
  for (const Case& c : cases) {
    QonZIniFileIO ini;
    // The empty case leaves the ini untouched, so reading with no text at all is tried too.
    if (*c.text) {
      ASSERT_TRUE(IniFromText(&ini, c.text));
    }
    QonGDPSetCM set;
    EXPECT_EQ(set.ReadIni(&ini), c.result) << c.text;
    EXPECT_EQ(set.GetMethod(), c.method) << c.text;
    const QonGDPCM* none = set.GetAt(0);
    EXPECT_EQ(none->valid, 1);
    ExpectMatrixEq(none->matrix, QonZMatrix3::Identity, 0, "preset 0");
    EXPECT_EQ(none->gamma, 2.2);
    EXPECT_EQ(none->colorSpace, -1);
  }
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, "[CM_CSTITLE]\nsRGBTitle=Standard\n"));
  QonGDPSetCM set;
  // The result is left unchecked, because this text names no method.
  set.ReadIni(&ini);
  EXPECT_STREQ(set.csTitles[0].text.GetString(), "Standard");
  EXPECT_EQ(set.csTitles[0].colorSpace, 0);
  // The title is read, but the count stays 0 and the section is not written back.
  EXPECT_EQ(set.csTitleCount, 0);
  QonZIniFileIO out;
  ASSERT_EQ(set.WriteIni(&out), 0);
  const std::string text = IniToText(&out);
  EXPECT_EQ(text.find("CM_CSTITLE"), std::string::npos);
  EXPECT_NE(text.find("[CM_NOTHING]"), std::string::npos);
}

// The chain runs 3 to 4 to 5 and ends at parent 0. The matrices apply from the far end: the root
// first, then the parent, then the preset's own.
TEST(QonGDPSetCM, ParentsApplyFirstAndBrokenChainsLeaveTheBlock) {
  const QonZMatrix3 own(1.2, -0.1, 0.05, 0.1, 0.9, 0.0, -0.3, 0.2, 1.1);
  const QonZMatrix3 parentMatrix(0.8, 0.1, 0.1, 0.0, 1.0, 0.3, 0.2, -0.1, 0.9);
  const QonZMatrix3 root(1.0, 0.0, 0.5, 0.25, 1.0, 0.0, 0.0, 0.0, 2.0);
  QonGDPSetCM set;
  QonGDPCM p5 = ValidPreset(root), p4 = ValidPreset(parentMatrix, 5), p3 = ValidPreset(own, 4);
  set.SetAt(5, &p5);
  set.SetAt(4, &p4);
  set.SetAt(3, &p3);
  QonZMatrix3 out;
  ASSERT_EQ(set.CalcMatrix(&out, 3, nullptr), 0);
  ExpectMatrixEq(out, Then(Then(root, parentMatrix), own), 1e-15, "chain");
  // Methods run from 0 to 44, so 45 is the first index outside.
  EXPECT_EQ(set.CalcMatrix(&out, 45, nullptr), -1);

  QonBRawReadParam block;
  set.SetMethod(3);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.cmMode, 2);
  ExpectMatrixEq(block.colourMatrix, Then(Then(root, parentMatrix), own), 1e-15, "handed over");

  // A parent that is not valid, a parent outside the group, and a cycle.
  struct Case {
    const char* what;
    // Changing preset 5 alone breaks the chain three ways: with 3 as its parent it closes the loop
    // 3, 4, 5, 3, and with 45 it points outside the group.
    int32_t parentOf5;
    bool invalidate5;
  } cases[] = {{"not valid", 0, true}, {"outside", 45, false}, {"cycle", 3, false}};
  for (const Case& c : cases) {
    // Each case works on its own copy, so one broken chain does not carry into the next.
    QonGDPSetCM broken(set);
    QonGDPCM q = *broken.GetAt(5);
    q.parentMethod = c.parentOf5;
    if (c.invalidate5) q.valid = 0;
    broken.SetAt(5, &q);
    QonBRawReadParam target;
    // The nines are no result of these matrices, so a partial write would show. The comparison
    // below covers the whole block, not just the matrix.
    target.colourMatrix = QonZMatrix3(9, 9, 9, 9, 9, 9, 9, 9, 9);
    const QonBRawReadParam before = target;
    EXPECT_EQ(broken.SetToRawReadParam(&target, nullptr), -1) << c.what;
    EXPECT_TRUE(target == before) << c.what;
  }
}

// The same block is used for successive hand-overs, so the checks also show what a method leaves
// alone: method 21 sets the variant to 20, and method 3 does not reset it.
TEST(QonGDPSetCM, HandOverByMethod) {
  QonGDPSetCM set;
  const QonZMatrix3 m(1.1, 0, 0, 0, 1, 0, 0, 0, 0.9);
  for (int32_t i : {3, 21, 29}) {
    QonGDPCM p = ValidPreset(m);
    set.SetAt(i, &p);
  }
  QonBRawReadParam block;
  set.SetMethod(21);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.cmVariant, 20);
  EXPECT_EQ(block.cmMode, 2);
  set.SetMethod(3);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  EXPECT_EQ(block.cmVariant, 20);
  EXPECT_EQ(block.colourSpace, 0);

  // The camera method follows the camera's stated colour space and takes
  // its matrix for that space.
  QonERawInfo info;
  info.colourSpace.set = 1;
  info.colourSpace.value = 1;
  // Entry 8 is the camera matrix used when the stated colour space is 1.
  info.cameraMatrix[8].set = 1;
  info.cameraMatrix[8].matrix = QonZMatrix3(0.9, 0.1, 0, 0, 1, 0, 0, 0.2, 0.8);
  set.SetMethod(1);
  ASSERT_EQ(set.SetToRawReadParam(&block, &info), 0);
  EXPECT_EQ(block.cmMode, 2);
  ExpectMatrixEq(block.colourMatrix, info.cameraMatrix[8].matrix, 0, "camera Adobe RGB");
  // With no stated colour space the camera method has no matrix to take. The block still holds
  // mode 2 from the last call, so 0 shows that the mode is written again.
  info.colourSpace.set = 0;
  ASSERT_EQ(set.SetToRawReadParam(&block, &info), 0);
  EXPECT_EQ(block.cmMode, 0);
  EXPECT_EQ(block.cmGamma, 1.0);
}

// Methods with a counterpart map within their pair: 4 and 12 both give 4 for sRGB and 12 for Adobe
// RGB. The others, and numbers outside the range, fall back to 3 and 11. The rows cover each
// method from 0 to 44 once.
TEST(QonGDPSetCM, MethodForColorSpaceTable) {
  // Each row: methods, their sRGB and Adobe RGB counterparts.
  struct Row {
    std::initializer_list<int32_t> methods;
    int32_t srgb, adobe;
  } rows[] = {{{0, 1, 2, 3}, 3, 11},  {{4, 12}, 4, 12},   {{5, 13}, 5, 13},
              {{6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19}, 3, 11},
              {{20, 24}, 20, 24},    {{21, 25}, 21, 25}, {{22, 26}, 22, 26}, {{23, 27}, 23, 27},
              {{28, 29, 30}, 3, 11}, {{31, 34}, 31, 34}, {{32, 35}, 32, 35}, {{33, 36}, 33, 36},
              {{37, 41}, 37, 41},    {{38, 42}, 38, 42}, {{39, 43}, 39, 43}, {{40, 44}, 40, 44},
              {{-1, 45}, 3, 11}};
  for (const Row& r : rows)
    for (int32_t m : r.methods) {
      EXPECT_EQ(QonGDPSetCM::GetMethodForColorSpace(m, 0), r.srgb) << m;
      EXPECT_EQ(QonGDPSetCM::GetMethodForColorSpace(m, 1), r.adobe) << m;
      // Colour spaces other than 0 and 1 give method 3, whatever the method was.
      EXPECT_EQ(QonGDPSetCM::GetMethodForColorSpace(m, 2), 3) << m;
      EXPECT_EQ(QonGDPSetCM::GetMethodForColorSpace(m, -1), 3) << m;
    }
}

TEST(QonGDPSetCM, ThousandthsRoundAndSaturate) {
  EXPECT_EQ(MilliToUnit(1500), 1.5);
  // 1.2346 becomes 1234.6 and rounds to 1235. -0.0005 becomes about -0.5 and is expected as 0, not
  // -1. Three billion units are far outside int32_t and stop at its limits.
  const double values[] = {1.2346, -0.0005, 3e9, -3e9};
  // The lowest int32_t is written as a difference because 2147483648 does not fit in an int.
  const int32_t expected[] = {1235, 0, 2147483647, -2147483647 - 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(UnitToMilli(&values[i]), expected[i]) << values[i];
}
