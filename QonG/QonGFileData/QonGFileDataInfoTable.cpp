// The rows of the tab-separated information table over many files: two
// header lines, then one row of figures per file.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/engine/QonEISScan.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"

namespace {

void AppendFormat(QonZStringEx2* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(QonZStringEx2* text, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n >= 0) text->Append(line);
}

}  // namespace

double HistogramMean(const uint32_t* counts, int32_t n) {
  if (!counts || n < 2) return -1.0;
  // 64-bit total: the counts of a large frame pass 32 bits.
  uint64_t total = 0;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    total += counts[i];
    sum += (double(i) + 0.5) * double(counts[i]) / double(n - 1);
  }
  if (total < 1) return -1.0;
  return sum / double(total);
}

void QonGFileData::GetInfoTableRow(QonZStringEx2* text, int32_t row) {
  if (!text) return;
  text->Empty();
  GetMainPathA(nullptr);
  const bool raw = IsRaw != 0;
  if (row == 0) {
    text->Append("PathName                       \tFileKind               \tCameraName             \tRAWSize\t \t");
    if (raw)
      text->Append(
          "Valid\t \t \t \tDefGain\t    \tAvg   \t      \t      \tMin \t     \t     \t    \tMax \t     \t     \t    \t"
          "WB_SET\t   \t      \t   \tWB_CAM\t   \t      \t   \tWB_AUTO\t   \t      \t   \t"
          "EVAvg\t   \t   \tEVJust\t   \t   \tResult\tRelativ\tDNGW\t    \t    \t");
    return;
  }
  if (row == 1) {
    text->Append("                               \t                       \t                       \t       \t \t");
    if (raw)
      text->Append(
          " Rect\t \t \t \t       \t(EV)\t(R)   \t(G)   \t(B)   \t(R) \t(Gr) \t(Gb) \t(B) \t(R) \t(Gr) \t(Gb) \t(B) \t"
          "WBR   \tWBB\tKelvin\tDBB\tWBR   \tWBB\tKelvin\tDBB\tWBR    \tWBB\tKelvin\tDBB\t"
          "(B)  \t(G)\t(R)\t(B)   \t(G)\t(R)\t      \tCamera \t(R) \t(G) \t(B) \t");
    return;
  }
  QonZStringEx2 path;
  MainPath.GetPathText(path);
  AppendFormat(text, "%-31s\t", path.GetString());
  AppendFormat(text, "%-23s\t", GetFileKindDisplayName(MainPath.GetKindCode()).GetString());
  QonZStringEx2 model;
  QonZTiffExif* exif = GetMainTiffExif(false, false);
  if (exif && exif->GetModelText(&model, 0) == 0)
    AppendFormat(text, "%-23s\t", model.GetString());
  else
    text->Append("-----------------------\t");
  // The image information is read on first use.
  GetMainImageInfo(false);
  QonZRect image;
  GetMainImageRect(&image, false);
  AppendFormat(text, "%4d\t%4d\t", image.Width(), image.Height());
  if (!raw) return;
  QonZRect valid;
  GetMainImageValidRect(&valid, false);
  AppendFormat(text, "%3d\t%3d\t%4d\t%4d\t", valid.left, valid.top, valid.right, valid.bottom);
  // The camera record carries no default gain.
  text->Append("-----\t------\t");
  QonZObjRef holder;
  const auto* hist = GetISScanHistResult(&holder, nullptr, 0) == 0
                         ? qonfd::Held<QonEISScanHistResult>(holder)
                         : nullptr;
  if (hist) {
    double means[3];
    for (int c = 0; c < 3; ++c)
      means[c] = HistogramMean(hist->channels[c].bins.GetData(), hist->channels[c].bins.GetCount()) * 100.0;
    AppendFormat(text, "%6.1f\t%6.1f\t%6.1f\t%4d\t%4d\t%4d\t%4d\t%4d\t%4d\t%4d\t%4d\t", means[0], means[1], means[2],
                 int(hist->minimum.c[0]), int(hist->minimum.c[1]), int(hist->minimum.c[2]), int(hist->minimum.c[3]),
                 int(hist->maximum.c[0]), int(hist->maximum.c[1]), int(hist->maximum.c[2]), int(hist->maximum.c[3]));
  } else {
    text->Append("------\t------\t------\t----\t----\t----\t----\t----\t----\t----\t----\t");
  }
}
