// Reads the input (a JPEG stream or a TIFF structure) through the Pentax,
// Panasonic/LEICA and Olympus maker-note classes and walks every getter:
// white balance, matrices, tables, defect lists, sub-IFDs, the
// white-balance calculator, the dumps; a Pentax note is written with a
// preview and read back. The input is also parsed as a Pentax defect table.
// Seeds: the fixture files that the maker-note tests write (Pentax, Olympus
// and Panasonic TIFF structures in both byte orders, Exif JPEGs, a LEICA
// note).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "QonBasicLibs/metadata/QonZTiffExifPanasonic.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"

namespace {

void Discard(const char* text, void* context) {
  size_t* n = static_cast<size_t*>(context);
  for (const char* p = text; *p; ++p) *n += uint8_t(*p);
}

// Every row of the list, as a raw row reader asks.
void WalkRows(const PixelPointList& list) {
  std::vector<int32_t> xs(size_t(list.GetLargestX()) + 1);
  int64_t total = 0;
  for (int32_t y = 0; y <= list.GetLargestY(); ++y) {
    const int32_t n = list.GetRowXs(y, nullptr);
    if (n < 0) return;
    if (n > int32_t(xs.size())) xs.resize(size_t(n));
    list.GetRowXs(y, xs.data());
    total += n;
  }
  if (total > list.GetCount()) __builtin_trap();
}

void Pentax(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifPentax x;
  if (x.ReadFrom(&s) != 0) return;
  int32_t a, b, c;
  double r, bl, g, k, sh;
  uint16_t w[4];
  uint32_t id;
  x.GetEmbeddedImageOffset();
  x.GetEmbeddedImageSize();
  x.GetSaturation(&a);
  x.GetTag51Bytes(&a, &b, &c);
  x.GetDevelopGain();
  x.GetRawValidTopLeft(&w[0], &w[1]);
  x.GetRawImageSize(&w[0], &w[1]);
  x.GetOBCorrect(w);
  x.GetModelId(&id);
  x.GetCompletionPortrait(&a);
  x.GetColorSpace();
  QonZMatrix3 m1, m2;
  x.GetSRGBToAdobeRGBMatrix(&m1);
  x.GetSensorToSRGBMatrix(&m1);
  x.GetColorMatrices(&m1, &m2);
  x.GetColorMatrixForColorSpace(&m1);
  x.GetWBGain(&r, &bl, &g);
  x.GetAnalogWBGains(&r, &bl, &g);
  for (int p = 0; p < QonZTiffExifPentax::kPresetCount; ++p)
    x.GetWBPreset(QonZTiffExifPentax::Preset(p), &r, &bl, &g, &k, &sh);
  int32_t n;
  std::vector<QonZMatrix3> matrices;
  x.GetColorMatrixList(&n, &matrices);
  std::vector<QonZBuffer<uint8_t>> tables;
  x.GetVividToneTables(&n, &tables);
  std::vector<PentaxModeParameterRecord> modes;
  x.GetModeParameters(&modes);
  PixelPointList defects;
  x.GetPixelDefects(&defects);
  WalkRows(defects);
  QonZWBCalc calc;
  if (x.SetupWBCalc(&calc) == 0) calc.GainsToKelvin(&k, 1.5, 1.5, &sh);
  size_t sum = 0;
  x.Dump(&Discard, &sum);

  const uint8_t preview[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  x.SetEmbeddedImage(preview, 4, 2, 2, nullptr);
  // A note whose tags cannot be laid out is written as it was read.
  QonZTiffExifTag built;
  QonZBuffer<uint8_t> block;
  if (x.BuildMakerNoteTag(&built, 0) != 0 || x.WriteToMemory(&block) != 0) return;
  QonZStorageMemBrowse back(block.GetData(), block.GetCount());
  QonZTiffExifPentax again;
  if (again.ReadFrom(&back) == 0 && again.GetMakerNoteTagCount() > 0 && again.GetEmbeddedImageSize() != 4)
    __builtin_trap();
}

void Panasonic(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifPanasonic x;
  x.ReadFrom(&s);
  double r, b;
  int32_t cfa;
  QonZRect rect;
  x.GetSensorWidth();
  x.GetSensorHeight();
  x.GetWBGains(&r, &b);
  x.GetSensorRect(&rect);
  x.GetCFAPattern(&cfa);
  x.GetRawDataOffset();
  x.GetRawDataSize();
  PixelPointList defects;
  x.GetPixelDefects(&defects);
  WalkRows(defects);
  PixelPointList copy(defects);
  WalkRows(copy);
}

void Olympus(std::vector<uint8_t>& bytes) {
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  QonZTiffExifOlympus x;
  if (x.ReadFrom(&s) != 0) return;
  QonZBuffer<uint8_t> thumb;
  QonZStringEx2 text;
  int32_t a, b, c;
  uint16_t v[4];
  uint32_t n, d;
  double r, bl;
  x.GetThumbnailFile(&thumb);
  x.GetSpecialFunction(&a, &b, &c);
  x.GetMacroMode(&v[0]);
  x.GetAngleOfView(&n, &d);
  x.GetCameraID(&text);
  x.GetCameraType(&text);
  x.GetFocusMode(&v[0]);
  x.GetWBGains(&r, &bl);
  QonZMatrix3 m;
  x.GetColorMatrix(&m);
  x.GetOBCorrect(v);
  QonZSplineCurve curve;
  x.GetDistortionCurve(&curve);
  x.GetMakerToneCurve(&curve);
  x.GetOutputImageWidth();
  x.GetValidBitsPerPixel();
  x.GetScreennailJpegOffset();
  x.GetStartOffsetX();
  x.GetGainBase(&r);
  size_t sum = 0;
  x.Dump(&Discard, &sum);
  QonZBuffer<uint8_t> block;
  if (x.WriteToMemory(&block) == 0) {
    QonZStorageMemBrowse back(block.GetData(), block.GetCount());
    QonZTiffExifOlympus again;
    again.ReadFrom(&back);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  std::vector<uint8_t> copy(data, data + size);
  Pentax(copy);
  Panasonic(copy);
  Olympus(copy);
  PixelPointList list;
  const int32_t w = 1 + data[0] * 16, h = 1 + data[1] * 16;
  if (list.Init(w - 1, h - 1, 4096) == 0) {
    ParsePentaxPixelDefects(data, int32_t(size), data[0] & 1, w, h, &list);
    list.SortAndIndex();
    WalkRows(list);
  }
  return 0;
}
