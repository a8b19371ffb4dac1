// The sharpness and saturation groups.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/tests/QonGDPIniText.h"
#include "QonG/tests/QonGToolSupport.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "platform/tests/RequiredTool.h"

using qon_test::CrLf;
using qon_test::IniFromText;
using qon_test::IniToText;

namespace {

// The default text of both groups, sharpness first. WriteBoth has to keep that order, since the
// comparisons are byte for byte.
const std::string kExample =
    CrLf({"[SHARP_METHOD]", "METHOD=NONE", "[SHARP_NONE]", "SharpFactor=512", "SharpDetail=768", "NoiseLevel=8",
          "NRFactor=128", "AntiCromaFactor=0", "[SAT_METHOD]", "METHOD=NONE", "[SAT_NONE]", "MatrixR=1,0,0",
          "MatrixG=0,1,0", "MatrixB=0,0,1", "ManualSet=1"});

// Both groups write into the same object, so their sections follow one another in the order of the
// calls. EXPECT is used because googletest's ASSERT macros return without a value and cannot stand
// in a function that returns one.
std::string WriteBoth(const QonGDPSetSharp& sharp, const QonGDPSetSat& sat) {
  QonZIniFileIO out;
  EXPECT_EQ(sharp.WriteIni(&out), 0);
  EXPECT_EQ(sat.WriteIni(&out), 0);
  return IniToText(&out);
}

// The mode and the ten values of one hand-over, kept as an array so that a table row can be
// compared in a loop.
struct SharpOut {
  int32_t mode;
  int32_t v[10];
};

// Uses a new block for each call, so values from an earlier hand-over cannot pass for new ones. It
// expects success, so refused methods are tested without it. The eighth value is a single byte in
// the block's interface and goes through flag; its start value 9 would show if it were not
// written.
SharpOut HandedSharpness(const QonGDPSetSharp& set, const QonERawInfo* info) {
  QonBRawReadParam block;
  EXPECT_EQ(set.SetToRawReadParam(&block, info), 0);
  SharpOut o{};
  uint8_t flag = 9;
  o.mode = block.GetSharpParam(&o.v[0], &o.v[1], &o.v[2], &o.v[3], &o.v[4], &o.v[5], &o.v[6], &flag, &o.v[8],
                               &o.v[9], nullptr);
  o.v[7] = flag;
  return o;
}

}  // namespace

TEST(QonGDPSetSharp, ExampleTextReadsBackAndWritesAgainByteForByte) {
  QonZIniFileIO in;
  ASSERT_TRUE(IniFromText(&in, kExample));
  QonGDPSetSharp sharp;
  QonGDPSetSat sat;
  EXPECT_EQ(sharp.ReadIni(&in), 0);
  EXPECT_EQ(sat.ReadIni(&in), 0);
  EXPECT_EQ(WriteBoth(sharp, sat), kExample);

  // Only the method sections: the group defaults give the same text.
  QonZIniFileIO bare;
  // The preset sections are left out here, so each value in the written text must come from the
  // group defaults.
  ASSERT_TRUE(IniFromText(&bare, CrLf({"[SHARP_METHOD]", "METHOD=NONE", "[SAT_METHOD]", "METHOD=NONE"})));
  QonGDPSetSharp sharp2;
  QonGDPSetSat sat2;
  EXPECT_EQ(sharp2.ReadIni(&bare), 0);
  EXPECT_EQ(sat2.ReadIni(&bare), 0);
  EXPECT_EQ(sat2.GetAt(0)->ManualSet, 1.0);
  EXPECT_EQ(WriteBoth(sharp2, sat2), kExample);
}

TEST(QonGDPSetSharp, ReaderKeepsValuesInRangeAndPresetSectionNames) {
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, CrLf({"[SHARP_METHOD]", "METHOD=mid", "[SHARP_PRESET_MID]", "SharpFactor=2000",
                                      "AntiCromaFactor=300", "NoiseLevel=50", "NRFactor=256", "SharpDetail=0",
                                      "[SHARP_PRESET_NONE]", "[SHARP_AUTO]", "SharpFactor=100", "[SHARP_MID]",
                                      "SharpFactor=7"})));
  QonGDPSetSharp set;
  EXPECT_EQ(set.ReadIni(&ini), 0);
  // The text says mid in small letters and still selects preset 8.
  EXPECT_EQ(set.GetMethod(), 8);
  const QonGDPSharp* p = set.GetAt(8);
  EXPECT_EQ(p->valid, 1);
  // 2000 and 300 are out of range and fall back to the defaults 512 and 0 instead of being cut to
  // the nearest limit. 50, 256 and 0 are accepted as given. The 7 under [SHARP_MID] has no effect,
  // because the section of this preset is [SHARP_PRESET_MID].
  EXPECT_EQ(p->SharpFactor, 512);
  EXPECT_EQ(p->AntiCromaFactor, 0);
  EXPECT_EQ(p->NoiseLevel, 50);
  EXPECT_EQ(p->NRFactor, 256);
  EXPECT_EQ(p->SharpDetail, 0);
  EXPECT_EQ(set.GetAt(4)->valid, 1);  // "PNONE" lives in SHARP_PRESET_NONE
  // AUTO has a section name without PRESET_ in it, unlike MID and PNONE.
  EXPECT_EQ(set.GetAt(1)->SharpFactor, 100);
  EXPECT_EQ(set.GetAt(0)->valid, 1);  // group default
  EXPECT_EQ(set.GetAt(2)->valid, 0);

  QonZIniFileIO out;
  ASSERT_EQ(set.WriteIni(&out), 0);
  std::string text = IniToText(&out);
  EXPECT_NE(text.find("[SHARP_PRESET_MID]\r\nSharpFactor=512\r\n"), std::string::npos);
  EXPECT_NE(text.find("[SHARP_PRESET_NONE]\r\n"), std::string::npos);
  // The writer must use the same section names as the reader, or a written file would lose these
  // presets when read again.
  EXPECT_EQ(text.find("[SHARP_MID]"), std::string::npos);
  EXPECT_EQ(text.find("[SHARP_PNONE]"), std::string::npos);
}

TEST(QonGDPSetSharp, HandsModeElevenWithTheTenComputedValues) {
  // The first value is SharpFactor * SharpDetail / 1024: 512 * 768 / 1024 = 384 in the first row
  // and 1024 in the second. NoiseLevel, NRFactor and AntiCromaFactor turn up unchanged as the
  // third, fifth and tenth values, so a change to one input can be followed along its row.
  struct Case {
    int32_t in[5];
    int32_t out[10];
  } cases[] = {
      {{512, 768, 8, 128, 0}, {384, 5, 8, 88, 128, 32, 100, 0, 192, 0}},
      {{1024, 1024, 0, 0, 256}, {1024, 5, 0, 80, 0, 64, 200, 0, 100, 256}},  // h limited to 100
  };
  for (const Case& c : cases) {
    QonGDPSetSharp set;
    set.SetMethod(2);
    QonGDPSharp* p = set.presets.GetAtForWrite(2);
    ASSERT_EQ(p->SetValues(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4]), 0);
    SharpOut o = HandedSharpness(set, nullptr);
    EXPECT_EQ(o.mode, 11);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(o.v[i], c.out[i]) << c.in[0] << " value " << i;
  }
}

TEST(QonGDPSetSharp, CameraMethodPicksThePresetByTheSharpnessCode) {
  QonGDPSetSharp set;
  // Each preset gets its own SharpFactor, 100 plus its number, and a SharpDetail of 1024. The
  // first value handed over is then the SharpFactor itself, so 111 means preset 11.
  for (int32_t i = 0; i < QonGDPSetSharp::kCount; ++i) set.presets.GetAtForWrite(i)->SetValues(100 + i, 1024, 0, 0, 0);
  set.SetMethod(3);
  QonERawInfo r;
  // The code counts as known while set is 1; the loop below changes just the value.
  r.pictureSetting2.set = 1;
  // The codes 0, 3 and 6 select the presets 5, 8 and 11, which is the code plus 5. Codes outside
  // that range, 7 and -1, fall back to preset 8. In the last row code 1 is in the record, but the
  // record is not passed, so preset 8 is used again.
  struct Case {
    int32_t code;
    bool record;
    int32_t preset;
  } cases[] = {{6, true, 11}, {3, true, 8}, {0, true, 5}, {7, true, 8}, {-1, true, 8}, {1, false, 8}};
  for (const Case& c : cases) {
    r.pictureSetting2.value = c.code;
    SharpOut o = HandedSharpness(set, c.record ? &r : nullptr);
    EXPECT_EQ(o.v[0], 100 + c.preset) << c.code;  // a = SF x 1024 / 1024
  }
  set.SetMethod(0);
  SharpOut off = HandedSharpness(set, nullptr);
  EXPECT_EQ(off.mode, 0);
  // The mode 11 hand-over gives 5 at this place, so 3 shows that method 0 did not hand its
  // preset's values.
  EXPECT_EQ(off.v[1], 3);  // the block's defaults
  set.method = static_cast<QonGDPSetSharp::MethodType>(12);
  QonBRawReadParam block;
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
}

TEST(QonGDPSetSharp, CameraPresetsFindFirstValidAndCopies) {
  QonERawInfo unknown;
  // When the record has no sharpness code, preset 3 loses its valid flag and the selected method
  // moves to preset 8 if that is valid, otherwise to 0. With a known code, the flag and the method
  // stay as they were.
  struct Case {
    bool known, midValid;
    int32_t methodAfter;
    uint8_t cameraValidAfter;
  } cases[] = {{false, true, 8, 0}, {false, false, 0, 0}, {true, false, 3, 1}};
  for (const Case& c : cases) {
    QonGDPSetSharp set;
    set.presets.GetAtForWrite(3)->valid = 1;
    set.presets.GetAtForWrite(8)->valid = c.midValid;
    set.SetMethod(3);
    // The same record serves all the cases, so its flag is set anew each time before the call.
    unknown.pictureSetting2.set = c.known;
    set.ResolveCameraPresets(unknown);
    EXPECT_EQ(set.GetMethod(), c.methodAfter);
    EXPECT_EQ(set.GetAt(3)->valid, c.cameraValidAfter);
  }

  QonGDPSetSharp set;
  int32_t found = -7;
  EXPECT_EQ(set.FindFirstValidPreset(&found), -1);
  EXPECT_EQ(found, -7);
  set.presets.GetAtForWrite(5)->valid = 1;
  set.presets.GetAtForWrite(10)->valid = 1;
  EXPECT_EQ(set.FindFirstValidPreset(&found), 0);
  // Counted from MID, which is 8, preset 10 is two steps away and 5 is three, so 10 is found
  // although 5 has the lower number.
  EXPECT_EQ(found, 10);

  // Copies skip "CAMERA" and store the five values only when all pass.
  QonGDPSetSharp src, dst;
  // Slots 0 and 3 are prepared alike in both sets, so a difference after the copy comes from the
  // slot's role and not from its flags or values.
  for (int32_t i : {0, 3}) {
    src.presets.GetAtForWrite(i)->valid = 1;
    src.presets.GetAtForWrite(i)->SetValues(1, 2, 3, 4, 5);
    dst.presets.GetAtForWrite(i)->valid = 1;
  }
  // The first flag selects SharpFactor, the third NoiseLevel and the last AntiCromaFactor. Here
  // the first and last are set, so preset 0 receives 1 and 5 and keeps its SharpDetail of 768.
  EXPECT_EQ(dst.CopyChosenValues(&src, true, false, false, false, true), 0);
  EXPECT_EQ(dst.GetAt(0)->SharpFactor, 1);
  EXPECT_EQ(dst.GetAt(0)->SharpDetail, 768);
  EXPECT_EQ(dst.GetAt(0)->AntiCromaFactor, 5);
  EXPECT_EQ(dst.GetAt(3)->SharpFactor, 512);
  // Written directly, because 51 is above the accepted range. The copy still reports 0, and the
  // target keeps its 8, so the result does not tell whether anything was stored.
  src.presets.GetAtForWrite(0)->NoiseLevel = 51;
  EXPECT_EQ(dst.CopyChosenValues(&src, false, false, true, false, false), 0);
  EXPECT_EQ(dst.GetAt(0)->NoiseLevel, 8);
}

TEST(QonGDPSetSat, ReaderEdgeCases) {
  // The three keys form a matrix that is stored transposed and reversed: its first row is the last
  // number of MatrixB, MatrixG and MatrixR, here 10, 6, 3. The last number is 10 because 1 to 9 in
  // order would have determinant 0 and be refused. A refused matrix gives the identity but does
  // not affect ManualSet, so 2.5 is kept beside a singular matrix. A missing ManualSet reads as
  // -1, and a negative or infinite one as 1.
  struct Case {
    const char* what;
    std::string keys;
    QonZMatrix3 m;
    double manual;
  } cases[] = {
      {"key order: transposed and reversed", "MatrixR=1,2,3\r\nMatrixG=4,5,6\r\nMatrixB=7,8,10\r\n",
       QonZMatrix3(10, 6, 3, 8, 5, 2, 7, 4, 1), -1.0},
      {"two numbers only", "MatrixR=1,0\r\nMatrixG=0,1,0\r\nMatrixB=0,0,1\r\nManualSet=-0.5\r\n",
       QonZMatrix3::Identity, 1.0},
      {"four numbers", "MatrixR=2,0,0,0\r\nMatrixG=0,2,0\r\nMatrixB=0,0,2\r\nManualSet=0\r\n", QonZMatrix3::Identity,
       0.0},
      {"determinant 0", "MatrixR=1,2,3\r\nMatrixG=2,4,6\r\nMatrixB=0,0,1\r\nManualSet=2.5\r\n",
       QonZMatrix3::Identity, 2.5},
      {"missing key", "MatrixR=2,0,0\r\nMatrixG=0,2,0\r\n", QonZMatrix3::Identity, -1.0},
      {"not finite", "MatrixR=nan,0,0\r\nMatrixG=0,inf,0\r\nMatrixB=0,0,1\r\nManualSet=inf\r\n",
       QonZMatrix3::Identity, 1.0},
      {"inverse not finite", "MatrixR=1e-300,0,0\r\nMatrixG=0,1e-300,0\r\nMatrixB=0,0,1e-300\r\n",
       QonZMatrix3::Identity, -1.0},
  };
  for (const Case& c : cases) {
    QonZIniFileIO ini;
    ASSERT_TRUE(IniFromText(&ini, "[SAT_SET_MATRIX]\r\n" + c.keys)) << c.what;
    QonGDPSat item;
    EXPECT_EQ(item.ReadIni(&ini, "SAT_SET_MATRIX"), 0) << c.what;
    EXPECT_EQ(item.valid, 1) << c.what;
    // Exact comparison is right here, since elements are moved or replaced but not computed.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(item.M.m[i], c.m.m[i]) << c.what << " element " << i;
    EXPECT_EQ(item.ManualSet, c.manual) << c.what;
  }

  // The key form writes back as it was read; an unset factor is not written.
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, "[SAT_SET_MATRIX]\r\nMatrixR=1,2,3\r\nMatrixG=4,5,6\r\nMatrixB=7,8,10\r\n"));
  QonGDPSat item;
  item.ReadIni(&ini, "SAT_SET_MATRIX");
  QonZIniFileIO out;
  ASSERT_EQ(item.WriteIni(&out, "SAT_SET_MATRIX"), 0);
  EXPECT_EQ(IniToText(&out), "[SAT_SET_MATRIX]\r\nMatrixR=1,2,3\r\nMatrixG=4,5,6\r\nMatrixB=7,8,10\r\n");
}

TEST(QonGDPSetSat, SetMatrixRefusesSingularMatricesAndNegativeFactors) {
  QonGDPSat item;
  // The second row of singular is twice the first, so its determinant is 0.
  const QonZMatrix3 singular(1, 2, 3, 2, 4, 6, 0, 0, 1), twice(2, 0, 0, 0, 2, 0, 0, 0, 2);
  EXPECT_EQ(item.SetMatrix(&singular, 1.0), -1);
  EXPECT_EQ(item.SetMatrix(&twice, -0.5), -1);
  // Both refusals left the identity in place. The second call came with a usable matrix, so the
  // factor must be checked before the matrix is stored.
  EXPECT_EQ(item.M.m[0], 1.0);
  // -1 is the one negative factor accepted in this test; it stands for an unset factor, as in the
  // reader's cases.
  EXPECT_EQ(item.SetMatrix(&twice, -1.0), 0);
  EXPECT_EQ(item.ManualSet, -1.0);
  // A null matrix resets the item: the identity comes back and ManualSet becomes 1, whatever
  // factor was passed.
  EXPECT_EQ(item.SetMatrix(nullptr, -1.0), 0);
  EXPECT_EQ(item.ManualSet, 1.0);
  EXPECT_EQ(item.M.m[0], 1.0);
}

TEST(QonGDPSetSat, HandsTheEffectiveMatrix) {
  QonGDPSetSat set;
  const QonZMatrix3 own(2, 0, 0, 0, 3, 0, 0, 0, 4);
  for (int32_t i = 1; i < QonGDPSetSat::kCount; ++i) {
    QonZMatrix3 m = own;
    // The marker sits above the diagonal of a triangular matrix, so the determinant stays 2 * 3 *
    // 4 = 24 and SetMatrix accepts each of them.
    m.m[1] = i;  // tells the presets apart
    ASSERT_EQ(set.presets.GetAtForWrite(i)->SetMatrix(&m, 1.0), 0);
  }
  // Set on preset 3 after its matrix was stored; the first case uses this factor and not the
  // matrix.
  set.presets.GetAtForWrite(3)->ManualSet = 2.0;
  QonERawInfo code2;
  code2.pictureSetting1.set = 1;
  code2.pictureSetting1.value = 2;
  // For factor f the manual matrix has (1 - f) / 3 in each place, plus f on the diagonal: f = 2
  // gives -1/3 and 5/3, and each row still adds up to 1. The camera cases are told apart by their
  // second element, which is 8 for code 2 and 9 without a record, so they name the preset that was
  // taken.
  struct Case {
    const char* what;
    int32_t method;
    const QonERawInfo* info;
    QonZMatrix3 expect;
  } cases[] = {
      {"manual 2.0", 3, nullptr,
       QonZMatrix3(5.0 / 3, -1.0 / 3, -1.0 / 3, -1.0 / 3, 5.0 / 3, -1.0 / 3, -1.0 / 3, -1.0 / 3, 5.0 / 3)},
      {"mono", 4, nullptr, QonZMatrix3(0.3, 0.3, 0.3, 0.6, 0.6, 0.6, 0.1, 0.1, 0.1)},
      {"camera code 2", 1, &code2, QonZMatrix3(2, 8, 0, 0, 3, 0, 0, 0, 4)},
      {"camera without record", 1, nullptr, QonZMatrix3(2, 9, 0, 0, 3, 0, 0, 0, 4)},
      {"own matrix", 5, nullptr, QonZMatrix3(2, 5, 0, 0, 3, 0, 0, 0, 4)},
  };
  for (const Case& c : cases) {
    set.SetMethod(c.method);
    QonBRawReadParam block;
    ASSERT_EQ(set.SetToRawReadParam(&block, c.info), 0) << c.what;
    int32_t level = 0;
    double m[9];
    EXPECT_EQ(block.GetSatParam(&level, m, nullptr), 3) << c.what;
    EXPECT_EQ(level, 100);
    // The thirds are rounded, so a small tolerance is needed here.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], c.expect.m[i], 1e-15) << c.what << " element " << i;
  }
  set.SetMethod(0);
  QonBRawReadParam block;
  // Puts another matrix and mode into the block first, so that mode 0 and the 1.0 read below must
  // come from method 0 and not from a new block.
  block.SetSatParam(3, 100, own.m, 0);
  ASSERT_EQ(set.SetToRawReadParam(&block, nullptr), 0);
  double m[9];
  EXPECT_EQ(block.GetSatParam(nullptr, m, nullptr), 0);
  EXPECT_EQ(m[0], 1.0);
  set.method = static_cast<QonGDPSetSat::MethodType>(13);
  QonZMatrix3 untouched = own;
  // An unknown method must leave the caller's matrix as it was, so the 2.0 is still there.
  EXPECT_EQ(set.GetEffectiveMatrix(&untouched, nullptr), -1);
  EXPECT_EQ(untouched.m[0], 2.0);
  EXPECT_EQ(set.SetToRawReadParam(&block, nullptr), -1);
}

TEST(QonGDPSetSat, CameraPresetsAndFindFirstValid) {
  QonGDPSetSat set;
  set.presets.GetAtForWrite(1)->valid = 1;
  set.SetMethod(1);
  QonERawInfo lacking;
  // The record has no picture setting marked as known, so the camera preset loses its valid flag.
  // Preset 9 is not valid in this set, which leaves method 0; the next set has it and moves to 9.
  set.ResolveCameraPresets(lacking);
  EXPECT_EQ(set.GetAt(1)->valid, 0);
  EXPECT_EQ(set.GetMethod(), 0);

  QonGDPSetSat set2;
  set2.presets.GetAtForWrite(1)->valid = 1;
  set2.presets.GetAtForWrite(9)->valid = 1;
  set2.SetMethod(1);
  set2.ResolveCameraPresets(lacking);
  EXPECT_EQ(set2.GetMethod(), 9);

  QonGDPSetSat set3;
  int32_t found = -1;
  EXPECT_EQ(set3.FindFirstValidPreset(&found), -1);
  set3.presets.GetAtForWrite(6)->valid = 1;
  set3.presets.GetAtForWrite(11)->valid = 1;
  EXPECT_EQ(set3.FindFirstValidPreset(&found), 0);
  // Counted from 9, the preset that the camera method falls back to, 11 is two steps away and 6 is
  // three.
  EXPECT_EQ(found, 11);
}

// The file's three keys, read by python as an ordinary RGB matrix (rows
// R, G, B out; columns R, G, B in), transform an RGB pixel as the engine's
// matrix transforms the same pixel in B, G, R order.
TEST(QonGDPSetSat, FileKeysAreTheRgbFormOfTheEngineMatrix) {
  QonGDPSetSat set;
  // The matrix is not symmetric, so a missing transposition or reversal changes the result. Its
  // elements are sums of powers of two and are written exactly.
  const QonZMatrix3 m(1.25, -0.5, 0.125, 0.0625, 0.875, -0.25, 0.5, 0.0, 1.5);
  QonGDPSat* p = set.presets.GetAtForWrite(0);
  ASSERT_EQ(p->SetMatrix(&m, -1.0), 0);
  QonZIniFileIO ini;
  ASSERT_EQ(set.WriteIni(&ini), 0);
  std::string text = IniToText(&ini);

  // The Python script below has the same three numbers in its px line; the two must be changed
  // together.
  const double rgb[3] = {0.2, 0.5, 0.9};
  double bgr[3] = {rgb[2], rgb[1], rgb[0]}, out[3];
  m.MultiplyVector(out, bgr);

  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  std::string path = tmp.File("sat.ini");
  // Binary mode keeps the line ends exactly as the writer produced them.
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  bool ok = false;
  // configparser turns key names into small letters unless optionxform is replaced, and the script
  // looks them up as MatrixR, MatrixG and MatrixB.
  std::string got = qon_test::RunPython(tmp,
                                        "import configparser\n"
                                        "c = configparser.ConfigParser(interpolation=None)\n"
                                        "c.optionxform = str\n"
                                        "c.read('" + path + "')\n"
                                        "s = c['SAT_NONE']\n"
                                        "px = (0.2, 0.5, 0.9)\n"
                                        "for k in ('MatrixR', 'MatrixG', 'MatrixB'):\n"
                                        "    row = [float(v) for v in s[k].split(',')]\n"
                                        "    print('%.12f' % sum(a * b for a, b in zip(row, px)))\n",
                                        &ok);
  if (!ok && got.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  char expect[128];
  // The engine's result is in B, G, R order, so it is printed from the last element to the first.
  // Twelve decimals hide differences in the last bits that come from adding the products in
  // another order.
  snprintf(expect, sizeof expect, "%.12f\n%.12f\n%.12f\n", out[2], out[1], out[0]);
  EXPECT_EQ(got, expect);
}
