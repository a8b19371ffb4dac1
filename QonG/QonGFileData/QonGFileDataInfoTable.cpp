// The rows of the tab-separated information table over many files: two
// header lines, then one row of figures per file.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/engine/QonEAutoExposureCalc0.h"
#include "QonE/engine/QonEISScan.h"
#include "QonE/engine/QonEISScanAuto.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"

using qonfd::AppendFormat;

// Turns a file's figures into text, as rows of a tab-separated table and as the cells of a
// three-line caption. GetInfoTableRow writes the two header lines or a row of figures, and hands
// the white balance and exposure groups to two helpers that run the automatic analysis. The
// headers and the helpers share one column order, so a column added in one place has to be added
// in the others. Most figures that can't be had are replaced by dashes to hold their columns. All
// formatted pieces pass through AppendFormat, which adds to the text and cuts a piece at 1023
// bytes.
void qonfd::AppendFormat(QonZStringEx2* text, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n >= 0) text->Append(line);
}

// The mean position on a scale where bin n - 1 is 1.0, or -1.0 for no bins, a single bin or no
// counts. Bins count at their centre, so the result can pass 1.0: with 4 bins and all counts in
// the last it is 3.5 / 3 = 1.167. The test for n < 2 also keeps the divisor from being zero.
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

// Replaces the text. Rows 0 and 1 are the headers, and any other number gives the same row of
// figures for this record's file.
void QonGFileData::GetInfoTableRow(QonZStringEx2* text, int32_t row) {
  if (!text) return;
  text->Empty();
  GetMainPathA(nullptr);
  const bool raw = IsRaw != 0;
  if (row == 0) {
    text->Append("PathName                       \tFileKind               \tCameraName             \tRAWSize\t \t");
    // The raw headings depend on this record's own file, just as the figures below stop after the
    // image size for a file that isn't raw.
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
  // The padding matches the heading's width. A longer path widens its cell, but the tab still ends
  // it.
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
  // Four edges, not a position and a size.
  AppendFormat(text, "%3d\t%3d\t%4d\t%4d\t", valid.left, valid.top, valid.right, valid.bottom);
  // The camera record carries no default gain.
  text->Append("-----\t------\t");
  // holder owns the scan result, so hist is good as long as holder lives.
  QonZObjRef holder;
  const auto* hist = GetISScanHistResult(&holder, nullptr, 0) == 0
                         ? qonfd::Held<QonEISScanHistResult>(holder)
                         : nullptr;
  if (hist) {
    double means[3];
    // Scaled to percent. A channel without counts shows as -100.0, since HistogramMean returns
    // -1.0 for it.
    for (int c = 0; c < 3; ++c)
      means[c] = HistogramMean(hist->channels[c].bins.GetData(), hist->channels[c].bins.GetCount()) * 100.0;
    AppendFormat(text, "%6.1f\t%6.1f\t%6.1f\t%4d\t%4d\t%4d\t%4d\t%4d\t%4d\t%4d\t%4d\t", means[0], means[1], means[2],
                 int(hist->minimum.c[0]), int(hist->minimum.c[1]), int(hist->minimum.c[2]), int(hist->minimum.c[3]),
                 int(hist->maximum.c[0]), int(hist->maximum.c[1]), int(hist->maximum.c[2]), int(hist->maximum.c[3]));
  } else {
    // Eleven dash columns stand for the three means, four minima and four maxima.
    text->Append("------\t------\t------\t----\t----\t----\t----\t----\t----\t----\t----\t");
  }
  AppendWhiteBalanceColumns(text);
  AppendExposureColumns(text);
  // DNG white levels: those of the first IFD, else of the raw image's IFD.
  const int32_t kind = MainPath.GetKindCode();
  // Null for other kinds, which skips the white levels.
  exif = (kind == kRawKindDng || kind == kRawKindLinearDng) ? GetMainTiffExif(false, false) : nullptr;
  if (exif) {
    QonZTiffExifTag tag;
    if (exif->GetIfdTag(&tag, 0, 50717, nullptr) == 0 || exif->GetSubIfdTag(&tag, 0, 50717, nullptr) == 0) {
      // The count comes from the file: stop at the first value not held.
      for (uint32_t i = 0; i < tag.GetCount(); ++i) {
        int32_t v = 0;
        if (tag.GetIntegerAt(&v, i) != 0) break;
        AppendFormat(text, "%4d\t", v);
      }
    }
  }
}

void QonGFileData::AppendWhiteBalanceColumns(QonZStringEx2* text) {
  // WB_SET, WB_CAM and WB_AUTO; the automatic preset is resolved first.
  for (int32_t preset : {2, 1, 3}) {
    if (preset == 3) ResolveAutoDevelopParam(1, 1, 5, 160);
    // Fetched anew for each preset, because resolving the automatic one may have replaced the set.
    const QonGDevelopParam* set = GetDevelopParam();
    if (!set) continue;
    const QonGDPWB* wb = set->wb.GetAt(preset);
    // NaN fails the range test.
    if (!wb || !wb->valid || !(wb->WBR >= 0.0 && wb->WBR <= 9.9) || !(wb->WBB >= 0.0 && wb->WBB <= 9.9)) {
      // A preset fills four columns: two gains, the temperature and the deviation.
      text->Append("-------\t-------\t-------\t-------\t");
      continue;
    }
    AppendFormat(text, "%7.5f\t%7.5f\t", wb->WBR, wb->WBB);
    double kelvin = 0.0, deviation = 0.0;
    // The gains stay in the row even when they have no temperature; dashes then fill just the last
    // two columns.
    if (set->cm.WBToKelvin(&kelvin, wb->WBR, wb->WBB, &deviation) == 0)
      AppendFormat(text, "%7.0f\t%+6.4f\t", kelvin, deviation);
    else
      text->Append("-------\t-------\t");
  }
}

void QonGFileData::AppendExposureColumns(QonZStringEx2* text) {
  QonEAutoExposureDetail detail;
  double result = 0.0;
  // Starts as a failure, so any analysis step that is missing or fails ends in the dash columns
  // below.
  int16_t r = QON_FD_FAIL;
  {
    // Held from the set-up to the end of the calculation, because AnalysisISMan is shared. scan
    // and calc are released before the lock is, as they live in the inner scope.
    QonZContentsLock guard;
    if (SetUpAnalysisWB(&guard, false, 8, 160) == 0) {
      auto* m = qonfd::Held<QonEDevelopISManager>(AnalysisISMan);
      QonZObjRef scan, calc;
      if (m && m->RunAnalysisScan(&scan) == 0 && scan.object && m->GetAutoExposureCalc(&calc) == 0 && calc.object)
        r = static_cast<QonEAutoExposureCalc0*>(calc.object)
                ->CalcAE(&result, *static_cast<const QonEISScanAutoResult*>(scan.object), &detail, -1.0, 5.0);
    }
  }
  // Eight dash columns, one per column of the group, so that the table
  // stays aligned.
  if (r != 0) {
    text->Append("-----\t-----\t-----\t-----\t-----\t-----\t-----\t-----\t");
    return;
  }
  AppendFormat(text, "%+5.3f\t%+5.3f\t%+5.3f\t", detail.averageEV[0], detail.averageEV[1], detail.averageEV[2]);
  AppendFormat(text, "%+5.3f\t%+5.3f\t%+5.3f\t", detail.highlightEV[0], detail.highlightEV[1], detail.highlightEV[2]);
  AppendFormat(text, "%+5.3f\t", result);
  const QonGDevelopParam* set = GetDevelopParam();
  // The camera's own brightness preset; without it the eighth column gets dashes.
  const QonGDPBrightness* camera = set ? set->brightness.GetAt(1) : nullptr;
  if (camera)
    AppendFormat(text, "%+7.2f\t", camera->GetBias());
  else
    text->Append("-------\t");
}

// The status is 0 on every path, so it doesn't tell whether the caption was filled. An invalid
// main path leaves the caption untouched. Without Exif data the cells that depend on it keep what
// they held, so pass in an empty caption.
int16_t QonGFileData::GetCaptionText(QonGFileDataCaption* caption) {
  if (!caption) return 0;
  GetMainPathA(nullptr);
  if (!IsMainPathValid()) return 0;
  auto& g = caption->lines;
  g[0][0] = MainPath.GetFileName();
  g[1][0].Empty();
  AppendFormat(&g[1][0], "(%s)", GetFileKindDisplayName(MainPath.GetKindCode()).GetString());
  g[1][1].Empty();
  g[2][0].Empty();
  AppendFormat(&g[2][0], "[%s]", IsRaw ? "RAW" : "NOT RAW");
  g[2][1].Empty();
  g[2][2].Empty();
  QonZTiffExif* exif = GetMainTiffExif(false, false);
  if (!exif) return 0;
  auto bracket = [](QonZStringEx2* out, const char* format, const QonZStringEx2& value) {
    // AppendFormat only adds, so a cell is emptied first. An empty value still shows its brackets,
    // as "()".
    out->Empty();
    AppendFormat(out, format, value.GetString());
  };
  g[0][1] = GetSummaryCameraText(exif);
  g[0][2] = GetShootingDateTimeText(exif);
  g[0][3] = GetSummaryApertureShutterText(exif);
  g[0][4] = GetIsoSpeedRatingsText(exif);
  bracket(&g[1][2], "(%s)", GetFlashText(exif));
  bracket(&g[1][3], "(%s)", GetExposureProgramText(exif));
  g[1][4] = GetMeteringModeText(exif);
  bracket(&g[2][3], "[%s]", GetFocalLengthText(exif));
  g[2][4] = GetSubjectDistanceText(exif);
  return 0;
}
