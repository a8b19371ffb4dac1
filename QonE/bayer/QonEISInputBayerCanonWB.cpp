// Canon white balance and colour matrices.
#include "QonE/bayer/QonEISInputBayerCanonWB.h"

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "QonE/chain/QonERawInfo.h"

namespace {

// FillCanonWhiteBalance treats this and kNoIndex alike: a step that returns either lets it try the
// next table. Presets that FromCiffTable wrote before giving up stay in the record.
constexpr int16_t kStepFailed = -1;
constexpr int16_t kNoIndex = -3;

// The preset number indexes both arrays unchecked, so callers pass QonECanonPreset values. Kelvin
// and tint are left alone here; FromColorData adds them afterwards.
void WritePreset(QonERawInfo* r, int32_t preset, const QonECanonLevels& l) {
  r->presetWB[preset].set = 1;
  r->presetWB[preset].redGain = l.redGain;
  r->presetWB[preset].blueGain = l.blueGain;
  r->presetBrightness[preset].set = 1;
  r->presetBrightness[preset].value = l.brightness;
}

// Passing a default QonECanonLevels marks brightness and balance as set with neutral values of
// 1.0, which is how the steps record an entry they could not use.
void WriteAsShot(QonERawInfo* r, const QonECanonLevels& l) {
  r->asShotBrightness.set = 1;
  r->asShotBrightness.value = l.brightness;
  r->asShotWB.set = 1;
  r->asShotWB.redGain = l.redGain;
  r->asShotWB.blueGain = l.blueGain;
}

void WriteBlackLevels(QonERawInfo* r, const uint16_t v[4]) {
  r->blackLevelSet = 1;
  for (int i = 0; i < 4; ++i) r->blackLevels[i] = v[i];
}

void WriteBlackLevels(QonERawInfo* r, uint16_t level) {
  const uint16_t v[4] = {level, level, level, level};
  WriteBlackLevels(r, v);
}

// The CIFF table of a CRW heap (record 0x10A9): presets, the as-shot entry
// of the camera's setting and the black levels in the last entry.
int16_t FromCiffTable(QonZTiffExifCanon* exif, int32_t setting, double sampleMaximum, QonERawInfo* r) {
  QonZBuffer<QonZCiffWBRecord> table;
  if (exif->GetWhiteBalance(&table) != 0) return kStepFailed;
  const int32_t n = table.GetCount();
  static const int32_t kTen[9] = {kCanonAuto,     kCanonFine,  kCanonShady, kCanonCloudy,  kCanonTungsten,
                                  kCanonFluorescentWhite, kCanonFlash, kCanonGray, kCanonAbsolute};
  static const int32_t kEight[7] = {kCanonAuto,  kCanonFine,  kCanonCloudy, kCanonTungsten,
                                    kCanonFluorescentWhite, kCanonFlash, kCanonGray};
  const int32_t* presets;
  uint32_t mapModel;
  // The record count alone picks the layout: nine balance records plus one of black levels, or
  // seven plus one, without shady and absolute. The setting is then looked up with a fixed model
  // id for that layout, not with the camera's own.
  if (n == 10) {
    presets = kTen;
    mapModel = 0x80000168;
  } else if (n == 8) {
    presets = kEight;
    mapModel = 0x1668000;
  } else {
    return kNoIndex;
  }
  for (int32_t i = 0; i < n - 1; ++i) {
    QonECanonLevels l;
    if (ConvertCanonFourLevels(table.At(i)->v, sampleMaximum, false, &l)) WritePreset(r, presets[i], l);
  }
  const int32_t index = CanonWhiteBalanceRecordIndex(setting, mapModel);
  if (index < 0 || index >= n) return kNoIndex;
  QonECanonLevels l;
  if (ConvertCanonFourLevels(table.At(index)->v, sampleMaximum, false, &l)) WriteAsShot(r, l);
  WriteBlackLevels(r, table.At(n - 1)->v);
  return 0;
}

// The compact tables of the early compact cameras.
int16_t FromCompactTable(QonZTiffExifCanon* exif, uint32_t model, int32_t setting, double* sampleMaximum,
                         QonERawInfo* r) {
  const int32_t index = CanonWhiteBalanceRecordIndex(setting, model);
  switch (model) {
    case 0x1140000: {
      uint16_t words[40];
      if (exif->GetWhiteBalanceD30(words) != 0) return kStepFailed;
      static const int32_t kPresets[5] = {kCanonFine, kCanonCloudy, kCanonTungsten, kCanonFluorescentWhite,
                                          kCanonFlash};
      // Words 2 to 29 hold seven entries of four levels and words 36 to 39 the custom one. The
      // first five entries become presets; the last two can only serve as the as-shot balance.
      QonECanonLevels entries[7];
      bool ok[7] = {};
      for (int32_t k = 0; k < 7; ++k) ok[k] = ConvertCanonFourLevels(words + 2 + 4 * k, *sampleMaximum, true, &entries[k]);
      QonECanonLevels custom;
      const bool customOk = ConvertCanonFourLevels(words + 36, *sampleMaximum, true, &custom);
      for (int32_t k = 0; k < 5; ++k)
        if (ok[k]) WritePreset(r, kPresets[k], entries[k]);
      if (customOk) WritePreset(r, kCanonGray, custom);
      const int32_t shot = index < 0 ? 0 : index;
      // Setting 6 takes the custom entry instead of the mapped one. An entry that did not convert,
      // or an index past 6, gives 1.0 for brightness and both gains.
      if (setting == 6)
        WriteAsShot(r, customOk ? custom : QonECanonLevels());
      else
        WriteAsShot(r, shot < 7 && ok[shot] ? entries[shot] : QonECanonLevels());
      uint16_t colour[74];
      // The black levels are the last four of the 74 words. When they cannot be read, the record's
      // black levels stay as they were and the step still succeeds.
      if (exif->GetCensorInfo(colour) == 0) WriteBlackLevels(r, colour + 70);
      return 0;
    }
    case 0x1100000:
    case 0x1110000:
    case 0x1120000:
    case 0x1190000:
    case 0x1210000:
    case 0x1290000:
    case 0x1310000: {
      *sampleMaximum = 1024.0;
      QonZBuffer<QonZCiffWBRecord> table;
      QonECanonLevels l;
      if (exif->GetWhiteBalanceG2(&table) == 0 && table.GetCount() > 0) {
        int32_t i = index;
        if (i < 0) i = (model == 0x1110000 || model == 0x1120000) ? 8 : 0;
        // A G2 frame shot with the automatic balance (setting 0) finds the
        // camera's balance of that frame in the ninth record, the one the
        // table takes from tag 0x102C, as its siblings of the same table
        // layout do; the first record is the first custom balance.
        if (model == 0x1100000 && setting == 0) i = 8;
        if (i >= table.GetCount()) i = 0;
        // The scale of 1024 set above enters the brightness: a mean green of 512 gives 1024 / 512
        // = 2.0. A zero level leaves l at its values of 1.0.
        ConvertCanonFourLevels(table.At(i)->v, *sampleMaximum, false, &l);
      }
      WriteAsShot(r, l);
      WriteBlackLevels(r, model == 0x1100000 ? 124 : 127);
      return 0;
    }
    case 0x1370000:
    case 0x1380000:
    case 0x1390000:
    case 0x1400000: {
      QonZBuffer<QonZCiffWBRecord> table;
      if (exif->GetWhiteBalanceG2(&table) == 0 && table.GetCount() > 0) {
        const int32_t i = index < 0 || index >= table.GetCount() ? 0 : index;
        // An entry with a zero level keeps the gains of 1.0.
        QonECanonLevels l;
        ConvertCanonFourLevels(table.At(i)->v, *sampleMaximum, false, &l);
        r->asShotWB.set = 1;
        r->asShotWB.redGain = l.redGain;
        r->asShotWB.blueGain = l.blueGain;
      }
      // These models get a brightness of 1.0 whatever the table says, so only the gains of the
      // entry are used. The step returns 0 even without a table, which keeps the caller from
      // trying the 48-byte one.
      r->asShotBrightness.set = 1;
      r->asShotBrightness.value = 1.0;
      WriteBlackLevels(r, 127);
      return 0;
    }
    default:
      return kStepFailed;
  }
}

// The 48-byte table of raw TIFF files (maker-note tag 0xA4).
int16_t FromTable48(QonZTiffExifCanon* exif, int32_t setting, QonERawInfo* r) {
  QonZBuffer<QonZCanonWBTableRecord> table;
  if (exif->GetWhiteBalanceTable(&table) != 0 || table.GetCount() < 1) return kStepFailed;
  const int32_t n = table.GetCount();
  // The index map of model 0x80000001 serves every model that comes here; a setting it cannot
  // place in the table uses record 0.
  int32_t shot = CanonWhiteBalanceRecordIndex(setting, 0x80000001);
  if (shot < 0 || shot >= n) shot = 0;
  const QonZCanonWBTableRecord& asShot = *table.At(shot);
  QonECanonLevels l;
  if (!ConvertCanonThreeLevels(asShot.v, &l)) l = QonECanonLevels();
  WriteAsShot(r, l);
  // Record numbers paired by position with kPresets: record 8, for example, fills shady. Record 6
  // fills no preset, and records past the end of a short table are skipped.
  static const int32_t kEntries[9] = {0, 1, 8, 2, 3, 4, 5, 7, 9};
  static const int32_t kPresets[9] = {kCanonAuto,     kCanonFine,           kCanonShady,
                                      kCanonCloudy,   kCanonTungsten,       kCanonFluorescentWhite,
                                      kCanonFlash,    kCanonGray,           kCanonAbsolute};
  for (int32_t k = 0; k < 9; ++k) {
    if (kEntries[k] >= n) continue;
    QonECanonLevels p;
    if (ConvertCanonThreeLevels(table.At(kEntries[k])->v, &p)) WritePreset(r, kPresets[k], p);
  }
  r->cameraMatrix[0].set = 1;
  // Words 15 to 23 come from the as-shot record itself, so the matrix follows the camera's
  // setting, even where the levels did not convert.
  r->cameraMatrix[0].matrix = DecodeCanonMatrix(asShot.v + 15);
  return 0;
}

// The colour-data record of CR2 files (maker-note tag 0x4001).
int16_t FromColorData(QonZTiffExifCanon* exif, uint32_t model, int32_t setting, int32_t iso, QonERawInfo* r) {
  QonZBuffer<QonZCanonCr2WBRecord> table;
  if (exif->GetCr2WhiteBalanceTable(&table) != 0) return kStepFailed;
  const int32_t n = table.GetCount();
  int32_t shot = CanonWhiteBalanceRecordIndex(setting, model);
  if (shot < 0) shot = 0;
  QonECanonLevels l;
  if (shot < n && ConvertCanonColorData(table.At(shot)->v, model, iso, &l)) {
    WriteAsShot(r, l);
  } else {
    WriteAsShot(r, QonECanonLevels());
  }
  struct Entry {
    int32_t setting, preset;
    bool kelvin;
    double tint;
  };
  static const Entry kList[7] = {{0, kCanonAuto, false, 0.0},    {1, kCanonFine, true, 0.003},
                                 {8, kCanonShady, true, -10.0},  {2, kCanonCloudy, true, -10.0},
                                 {3, kCanonTungsten, true, 0.0}, {4, kCanonFluorescentWhite, false, 0.0},
                                 {5, kCanonFlash, false, 0.0}};
  // Settings are mapped to record numbers by model, so the position in kList says nothing about
  // the table. Word 4 is copied as the kelvin value just for the entries flagged for it, after
  // WritePreset has marked the preset as set.
  for (const Entry& e : kList) {
    const int32_t i = CanonWhiteBalanceRecordIndex(e.setting, model);
    if (i < 0 || i > n - 1) continue;
    QonECanonLevels p;
    if (!ConvertCanonColorData(table.At(i)->v, model, iso, &p)) continue;
    WritePreset(r, e.preset, p);
    if (e.kelvin) {
      r->presetWB[e.preset].kelvin = table.At(i)->v[4];
      r->presetWB[e.preset].tint = e.tint;
    }
  }
  WriteBlackLevels(r, model == 0x80000189 ? 256 : 128);
  return 0;
}

// The colour-matrix table (maker-note tag 0xA6): records 2 and 4.
void FromColorMatrix(QonZTiffExifCanon* exif, QonERawInfo* r) {
  QonZBuffer<QonZCanonColorMatrixRecord> table;
  // Record 4 is the highest one read, hence the minimum of five; a shorter table leaves matrices 7
  // and 8 untouched.
  if (exif->GetColorMatrix(&table) != 0 || table.GetCount() < 5) return;
  r->cameraMatrix[7].set = 1;
  r->cameraMatrix[7].matrix = DecodeCanonMatrix(table.At(2)->v + 9);
  r->cameraMatrix[8].set = 1;
  r->cameraMatrix[8].matrix = DecodeCanonMatrix(table.At(4)->v + 9);
}

}  // namespace

bool ConvertCanonFourLevels(const uint16_t v[4], double sampleMaximum, bool compact, QonECanonLevels* out) {
  if (v[0] == 0 || v[1] == 0 || v[2] == 0 || v[3] == 0) return false;
  const double g = (double(v[1]) + double(v[2])) / 2.0;
  // The compact form inverts the ratios: levels 2000, 1000, 1000, 1500 give a red gain of 1000 /
  // 2000 = 0.5 here, but 2000 / 1000 = 2.0 in the normal form.
  if (compact) {
    out->brightness = 1.403;
    out->redGain = g / v[0];
    out->blueGain = g / v[3];
  } else {
    const double b = sampleMaximum / g;
    out->brightness = b < 1.0 ? 1.0 : b;
    out->redGain = v[0] / g;
    out->blueGain = v[3] / g;
  }
  return true;
}

bool ConvertCanonColorData(const uint16_t v[5], uint32_t model, int32_t iso, QonECanonLevels* out) {
  if (v[1] == 0 || v[2] == 0) return false;
  const bool low = (model == 0x80000174 || model == 0x80000188) && iso < 100;
  out->brightness = (double(v[1]) + double(v[2])) / 2048.0 * (low ? 1.047 : 1.587);
  out->redGain = double(v[0]) / v[1];
  out->blueGain = double(v[3]) / v[2];
  return true;
}

bool ConvertCanonThreeLevels(const int16_t v[3], QonECanonLevels* out) {
  if (v[1] == 0) return false;
  out->brightness = 1.5;
  out->redGain = double(v[0]) / v[1];
  out->blueGain = double(v[2]) / v[1];
  return true;
}

QonZMatrix3 DecodeCanonMatrix(const int16_t w[9]) {
  double e[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // The stored words run down the columns, so w[1] becomes row 1, column 0. The subtraction
      // restores the sign of a 13-bit value: 7680 becomes -512, which is -1.0 after the division
      // by 512.
      int32_t word = w[3 * c + r];
      if (word >= 4096) word -= 8192;
      e[3 * r + c] = word / 512.0;
    }
  return QonZMatrix3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}

void FillCanonWhiteBalance(QonZTiffExifCanon* exif, uint32_t model, int32_t setting, int32_t iso,
                           double* sampleMaximum, QonERawInfo* record) {
  if (exif == nullptr || record == nullptr || sampleMaximum == nullptr) return;
  if (FromCiffTable(exif, setting, *sampleMaximum, record) != 0) {
    // These four models go straight to the colour-data record and never to the tables below. For
    // the rest, the 48-byte table is read only when the compact step failed, and the default
    // levels are written only when both did.
    if (model == 0x80000174 || model == 0x80000175 || model == 0x80000188 || model == 0x80000189) {
      FromColorData(exif, model, setting, iso, record);
    } else if (FromCompactTable(exif, model, setting, sampleMaximum, record) != 0 &&
               FromTable48(exif, setting, record) != 0) {
      WriteAsShot(record, QonECanonLevels());
    }
  }
  FromColorMatrix(exif, record);
}
