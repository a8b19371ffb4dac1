// Shared by the metadata fuzz targets: the input read through the Canon
// metadata object (a CIFF heap first, then TIFF or JPEG), every Canon getter
// asked, both dumps run, a copy made and the result written and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"

namespace canon_fuzz {

inline void Sink(const char* text, void* context) {
  size_t* n = static_cast<size_t*>(context);
  for (const char* p = text; *p; ++p) *n += uint8_t(*p);
}

inline void Ask(QonZTiffExifCanon& c) {
  uint16_t u[80];
  int16_t s[46];
  uint32_t w[2];
  int32_t a, b;
  QonZBuffer<uint8_t> bytes;
  QonZBuffer<QonZCiffWBRecord> wb;
  QonZBuffer<QonZCanonCr2WBRecord> cr2;
  QonZBuffer<QonZCanonWBTableRecord> table;
  QonZBuffer<QonZCanonColorMatrixRecord> matrix;
  c.GetThumbnailJpegOffset();
  c.GetScreennailJpegOffset();
  c.GetRawDataOffset();
  c.GetSensorWidth();
  c.GetSensorHeight();
  c.GetDecoderTable(&bytes);
  c.GetLosslessJpegRawOffset();
  c.GetModelText();
  c.GetCensorProperty(u);
  c.GetCensorInfo(u);
  c.GetExposureInfo(u);
  c.GetShotInfo(s);
  c.GetFocalInfo(u);
  c.GetCr2WhiteBalanceTable(&cr2);
  c.GetWhiteBalanceTable(&table);
  c.GetWhiteBalance(&wb);
  c.GetCameraInfo(w);
  c.GetColorSpace(u);
  c.GetWhiteBalanceD30(u);
  c.GetWhiteBalanceG2(&wb);
  c.GetGainBase(u);
  c.GetColorMatrix(&matrix);
  c.GetImageSize(&a, &b);
}

inline void ReadAsCanon(const uint8_t* data, size_t size, bool detect20Da) {
  Canon20DaDetection.store(detect20Da ? 1 : 0, std::memory_order_relaxed);
  QonZStorageMemBrowse storage(data, static_cast<int32_t>(size));
  QonZTiffExifCanon canon;
  int16_t st = canon.ReadFrom(&storage);
  Ask(canon);
  if (st != 0) return;
  size_t sum = 0;
  if (size <= (1u << 16)) canon.Dump(&Sink, &sum);
  QonZTiffExifCanon copy(canon);
  if (copy.HasCiff() != canon.HasCiff()) __builtin_trap();
  Ask(copy);
  QonZBuffer<uint8_t> block;
  if (canon.WriteToMemory(&block) != 0) return;
  QonZStorageMemBrowse back(block.GetData(), block.GetCount());
  QonZTiffExifCanon again;
  if (again.ReadFrom(&back) == 0) Ask(again);
}

}  // namespace canon_fuzz
