// Canon white balance and colour matrices into the RAW information record,
// for the load shared by the CRW, raw TIFF and CR2 inputs.
//
// Canon cameras keep their white-balance levels in five layouts by model
// generation: the CIFF table of a CRW heap, the compact tables of the early
// compact cameras, the 48-byte table of raw TIFF files and the colour-data
// record of CR2 files; the colour-matrix table is read last for every file.
// FillCanonWhiteBalance tries them in that order and writes the as-shot
// brightness and balance, the camera presets, the black levels and camera
// matrices 0, 7 and 8. An entry that cannot be converted writes no preset.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"

class QonERawInfo;
class QonZTiffExifCanon;

// One converted level entry: brightness and the red and blue gains.
struct QonECanonLevels {
  double brightness = 1.0;
  double redGain = 1.0;
  double blueGain = 1.0;
};

// Four levels R, G1, G2, B; false (out untouched) when any is zero. The
// normal form: brightness sampleMaximum / G (at least 1.0), gains R / G and
// B / G with G the mean green. The compact form of model 0x1140000:
// brightness 1.403, gains G / R and G / B.
bool ConvertCanonFourLevels(const uint16_t v[4], double sampleMaximum, bool compact, QonECanonLevels* out);
// A colour-data entry R, G1, G2, B (kelvin in word 4): false when a green is
// zero. Brightness (G1 + G2) / 2048 x k, k 1.047 for the models 0x80000174
// and 0x80000188 below ISO 100, else 1.587; gains R / G1 and B / G2.
bool ConvertCanonColorData(const uint16_t v[5], uint32_t model, int32_t iso, QonECanonLevels* out);
// Three levels R, G, B: false when G is zero; brightness 1.5, gains R / G
// and B / G.
bool ConvertCanonThreeLevels(const int16_t v[3], QonECanonLevels* out);
// Nine signed words stored column by column, each of 4096 or more less 8192,
// over 512.
QonZMatrix3 DecodeCanonMatrix(const int16_t w[9]);

// The record indexes of the presets in the order of the record.
enum QonECanonPreset : int32_t {
  kCanonFine = 0,
  kCanonCloudy,
  kCanonShady,
  kCanonFluorescentDaylight,
  kCanonFluorescentWhite,
  kCanonFluorescentDaytimeWhite,
  kCanonTungsten,
  kCanonFlash,
  kCanonAuto,
  kCanonGray,
  kCanonAbsolute,
};

// Fills the record from the maker note. whiteBalanceSetting is the camera's
// setting (shot-information word 6); *sampleMaximum may be changed (1024 for
// some compact models). Never fails: the worst case is an as-shot
// brightness and gains of 1.0.
void FillCanonWhiteBalance(QonZTiffExifCanon* exif, uint32_t model, int32_t whiteBalanceSetting, int32_t iso,
                           double* sampleMaximum, QonERawInfo* record);
