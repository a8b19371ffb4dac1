// Fuzz target: a JPEG or TIFF file (by the first byte) shown in the Exif
// information table: every item's text, the rebuilt rows of both flag
// settings and every cell of every mode. Seeds: tagged JPEG and TIFF files.
// fuzz-max-len: 65536
#include <cstdint>
#include <cstdio>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGTiffExifData.h"
#include "QonG/fuzz/FuzzScratchFile.h"

namespace {

const std::string& ScratchFile(bool tiff) {
  static const std::string jpeg = qonfuzz::MakeScratchFile("qon-fuzz-exifinfo-", "shown.jpg");
  static const std::string tif = qonfuzz::MakeScratchFile("qon-fuzz-exifinfo-", "shown.tif");
  return tiff ? tif : jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string& path = ScratchFile(data[0] & 1);
  if (path.empty()) return 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
  if (std::fclose(f) != 0 || !written) return 0;

  QonYPathSpecA spec;
  if (spec.SetPath(path.c_str()) != 0) return 0;
  QonGFileData record;
  if (record.SelectFile(spec) != 0) return 0;
  // A file whose metadata do not read is read again on every ask (the
  // record keeps no failure); the metadata reader has fuzz targets of its
  // own, so only files that read go on.
  if (record.GetMainTiffExif(false, false) == nullptr) return 0;
  QonGTiffExifData table;
  QonZBuffer<int32_t> columns(6, true);
  for (int32_t i = 0; i < 6; ++i) *columns.At(i) = i;
  table.SetColumns(&columns);
  table.SetFileData(&record);
  QonZStringEx2 text;
  for (int32_t r = 0; r < QonGTiffExifData::kRowCount; ++r) {
    const QonGTiffExifData::RowDefinition* def = QonGTiffExifData::GetRowDefinition(r);
    table.GetInformationText(def->key, &text);
    table.GetTagTypeName(def->key, &text);
  }
  for (uint8_t flags = 0; flags < 4; ++flags) {
    table.SetShowAllRows(flags & 1);
    table.SetShowGroupHeadings(flags >> 1);
    for (int32_t mode = 0; mode < QonGTiffExifData::kModeCount; ++mode) {
      table.SetMode(mode);
      int32_t kind = 0;
      for (int32_t row = 0; row < table.GetRowCount(); ++row)
        for (int32_t c = 0; c < table.GetColumnCount(); ++c) table.GetCellText(c, row, &text, &kind);
    }
  }
  return 0;
}
