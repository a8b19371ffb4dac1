// Reads the input (a TIFF structure, a JPEG stream, an MRW block chain or a
// RAF file) through the Mamiya, Nikon, Minolta, Fujifilm, Kodak and Epson
// metadata classes, asks every getter, runs the dumps and layout maps, and
// writes each note back and reads it again. Every other input runs Nikon's
// encoded white balance with made-up tables.
// Seeds: the fixture files that the maker-note tests write (each class's
// files in both byte orders, an MRW, a RAF, DCR files with the Kodak IFD
// at byte 12, a small MEF without tone curves).
// fuzz-max-len: 16384
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"
#include "QonBasicLibs/metadata/QonZTiffExifEpson.h"
#include "QonBasicLibs/metadata/QonZTiffExifFuji.h"
#include "QonBasicLibs/metadata/QonZTiffExifKodak.h"
#include "QonBasicLibs/metadata/QonZTiffExifMamiya.h"
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"

namespace {

void Discard(const char* text, void* context) {
  size_t* n = static_cast<size_t*>(context);
  for (const char* p = text; *p; ++p) *n += uint8_t(*p);
}

// Dump, layout map, and the object written and read back.
template <class T>
void Common(T& x) {
  size_t sum = 0;
  x.SetMakerNoteTagNames(nullptr);
  x.Dump(&Discard, &sum);
  QonZMapAnalizeList map;
  x.AddLayoutRegions(&map);
  QonZBuffer<uint8_t> block;
  if (x.WriteToMemory(&block) != 0) return;
  QonZStorageMemBrowse back(block.GetData(), block.GetCount());
  T again;
  again.ReadFrom(&back);
}

void Mamiya(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifMamiya x;
  if (x.ReadFrom(&s) != 0) return;
  double a[9], b[9], c[9], r, bl, g;
  for (int32_t i = 0; i < 5; ++i) x.GetColorSpaceMatrices(a, b, i);
  x.GetExtColorSet(a, b, c);
  QonZBuffer<uint16_t> curves[9];
  x.GetExtToneSet(curves);
  QonZBuffer<uint8_t> buf;
  x.GetLenzData(&buf);
  x.GetOmissionPixel(&buf);
  uint16_t u, w, h, levels[4];
  int32_t v, kelvin = -1;
  int16_t fine = 0;
  x.GetWTLevelLinear(&u);
  x.GetWhiteBalanceSet(&v);
  x.GetWhiteBalanceKelvin(&kelvin);
  x.GetWhiteBalanceFine(&fine);
  double scale[4];
  x.GetWBCalcScale(scale);
  MamiyaWBCalcTable table;
  if (x.GetWBCalcTable(&table) == 0) CalcWhiteBalanceFromTable(table, kelvin, fine, &r, &bl, &g);
  x.GetMakerNoteTag180Value(&v);
  x.GetMakerNoteTag181Value(&u);
  x.GetRawImageSize(&w, &h);
  x.GetBlackLevels(levels);
  QonZTiffExifTag t;
  for (int32_t i = 0; i < x.GetProfileTagCount(); ++i) x.GetProfileTagAt(&t, i);
  x.GetProfileIntegerTag(&v, 0, 129);
  Common(x);
}

void Nikon(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifNikon x;
  if (x.ReadFrom(&s) != 0) return;
  double r, b, g, m[9];
  int32_t v;
  int64_t base;
  x.GetMakerNoteVersionNumber();
  x.GetNikonModelCode();
  x.GetWhiteBalance(&r, &b, &g);
  x.GetColorMatrix(m);
  NikonLinearizationTable lin;
  x.GetLinearizationTable(&lin);
  x.GetSerialNumberValue();
  x.GetShotCount();
  x.GetSubImageIfd(&base, 0);
  x.GetSubImageIntegerTag(&v, 0, 513);
  Common(x);
}

void Minolta(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifMinolta x;
  x.ReadFrom(&s);
  uint32_t settings[QonZTiffExifMinolta::kCameraSettingsBytes / 4];
  x.GetCameraSettings(settings);
  x.GetMinoltaModelCode();
  x.GetRawImageWidth();
  x.GetRawImageOffset();
  QonZBuffer<uint8_t> nail, scales;
  QonZBuffer<uint16_t> words;
  QonZBuffer<uint32_t> longs;
  x.ReadJpegScreenNail(&nail, &s);
  x.GetMakerNoteVersion(&nail);
  x.GetWBGScales(&scales);
  x.GetWBGCoefficients(&words);
  x.GetSettingsWords8(&words);
  int32_t v, n, d;
  int8_t sb;
  uint8_t b;
  x.GetSettingsByte4(&v, &sb);
  x.GetSettingsByte7(&v, &b);
  x.GetTag257Values(&longs);
  x.GetTag257Mode(&v, &b);
  x.GetTag260Value(&n, &d);
  x.GetTag273Value(&v);
  const uint8_t preview[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  x.SetEmbeddedImage(preview, 4, 2, 2, nullptr, bytes.size() & 1);
  Common(x);
}

void Fuji(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifFuji x;
  if (x.ReadFrom(&s) != 0) return;
  x.GetJpegImageOffset();
  x.GetRawOffset();
  Common(x);
}

void Kodak(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifKodak x;
  x.ReadFrom(&s);
  x.GetKodakModelCode();
  x.GetRawImageWidth();
  x.GetRawImageLength();
  Common(x);
}

void Epson(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifEpson x;
  if (x.ReadFrom(&s) != 0) return;
  x.GetMainImageXDimension();
  x.GetMainImageYDimension();
  QonZBuffer<uint8_t> vga;
  x.GetVGAImage(&vga);
  uint16_t black[4];
  x.GetReferenceBlack(black);
  Common(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  static uint16_t table[256];
  static const NikonWhiteBalanceTables tables = {table, table, table, table};
  if (table[1] == 0)
    for (int i = 0; i < 256; ++i) table[i] = uint16_t(i * 7 % 2048);
  SetNikonWhiteBalanceTables(data[size - 1] & 1 ? &tables : nullptr);
  std::vector<uint8_t> copy(data, data + size);
  Mamiya(copy);
  Nikon(copy);
  Minolta(copy);
  Fuji(copy);
  Kodak(copy);
  Epson(copy);
  return 0;
}
