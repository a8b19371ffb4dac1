// Developing a frame into a JPEG or TIFF file: the output kind of the
// settings, colour space, orientation of the trimming, target size, and the
// hand-over to the engine's develop-and-write.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonE/bayer/QonEISInputBayerBase.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGImageInfo.h"
#include "QonG/QonGLibraryFront.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/QonBHJpegAppReplace.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "platform/File.h"

namespace {

constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);
constexpr int32_t kExifVersion = 0x0221;
constexpr int32_t kMaxParamTextBytes = 0xA000;

QonGFileData::DevelopWriteFunction g_developWrite = DevelopAndWriteImage;

int32_t RoundToInt32(double v) {
  const double r = std::floor(v + 0.5);
  if (!(r >= static_cast<double>(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (r > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

QonZRect ScaledRect(const QonZRect& r, double s) {
  return QonZRect(RoundToInt32(r.left * s), RoundToInt32(r.top * s), RoundToInt32(r.right * s),
                  RoundToInt32(r.bottom * s));
}

// The folder of the output path is an existing folder.
bool OutputFolderExists(const QonYPathSpecA& out) {
  QonYPathSpecDirA folder;
  QonYPathSpecA(out).GetFolder(folder);
  QonZStringEx2 text;
  folder.GetText(text);
  plat::FileAttributes a;
  return text.GetLength() > 0 && plat::GetFileAttributes(text.GetString(), &a) && a.isDirectory;
}

bool IsQuarterTurn(int32_t orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

QonGFileData::OutputKind QonGFileData::GetOutputKind(int32_t fileType, bool exifForTiff, bool exifForJfif) {
  OutputKind k;
  bool exif = false;
  switch (fileType) {
    case QonGEnvironment::EXIF_TIFFRGB: k.family = kImageOutputTiff, k.code = kOutputFormatTiffRgb8, exif = true; break;
    case QonGEnvironment::TIFFRGB8: k.family = kImageOutputTiff, k.code = kOutputFormatTiffRgb8, exif = false; break;
    case QonGEnvironment::TIFFRGB16:
      k.family = kImageOutputTiff, k.code = kOutputFormatTiffRgb16, exif = exifForTiff;
      break;
    case QonGEnvironment::EXIF_JPEG422: k.family = kImageOutputJpeg, k.code = kOutputFormatJpeg422, exif = true; break;
    case QonGEnvironment::EXIF_JPEG420:
      k.family = kImageOutputJpeg, k.code = kOutputFormatJpeg420, exif = true, k.sampling = 1;
      break;
    case QonGEnvironment::JFIF444:
      k.family = kImageOutputJpeg, k.code = kOutputFormatJpeg444, exif = exifForJfif;
      break;
    default: break;
  }
  if (exif) {
    k.exifKind = kExifKindSource;
    k.thumbnailMode = 2;
  }
  return k;
}

QonYPathSpecFileKind QonGFileData::MakeOutputPathForFileType(const QonGEnvironment& settings) {
  const bool jpeg = settings.FileType == QonGEnvironment::EXIF_JPEG422 ||
                    settings.FileType == QonGEnvironment::EXIF_JPEG420 || settings.FileType == QonGEnvironment::JFIF444;
  return QonYPathSpecFileKind(jpeg ? ".jpg" : ".tif");
}

int16_t QonGFileData::FitTargetSize(const QonZRect* trim, const QonZRect& validRect, int32_t tw, int32_t th,
                                    double* scale, QonZRect* outputRect) {
  if (tw < 1 || th < 1) return kFail;
  const QonZRect r = trim ? *trim : validRect;
  if (r.IsEmpty()) return kFail;
  const double w = static_cast<double>(r.right) - r.left;
  const double h = static_cast<double>(r.bottom) - r.top;
  double s;
  if (trim) {
    s = std::max(tw / w, th / h);
  } else {
    const double longSide = std::max(w, h), shortSide = std::min(w, h);
    const double longTarget = std::max(tw, th), shortTarget = std::min(tw, th);
    s = std::max(longTarget / longSide, shortTarget / shortSide);
    // The sides pair by length for the rectangle too, so that it lies on
    // the picture the scale was chosen for.
    if ((w >= h) != (tw >= th)) std::swap(tw, th);
  }
  s = std::min(s, 1.0);
  const int32_t L = RoundToInt32(r.left * s), T = RoundToInt32(r.top * s);
  const QonZRect placed(L, T, RoundToInt32(static_cast<double>(L) + tw), RoundToInt32(static_cast<double>(T) + th));
  // A target larger than what is scaled keeps the scale at 1: the
  // rectangle must not reach past the scaled picture.
  const QonZRect clipped = placed & ScaledRect(r, s);
  if (clipped.IsEmpty()) return kFail;
  if (scale) *scale = s;
  if (outputRect) *outputRect = clipped;
  return 0;
}

QonGFileData::DevelopWriteFunction QonGFileData::SetDevelopWriteFunction(DevelopWriteFunction fn) {
  DevelopWriteFunction previous = g_developWrite;
  g_developWrite = fn ? fn : DevelopAndWriteImage;
  return previous;
}

int16_t QonGFileData::PlanDevelopWrite(const QonGDevelopParam& set, int32_t orientation, const QonZRect& imageRect,
                                       const QonZRect& validRect, const QonGEnvironment& settings,
                                       const int32_t* target, QonGDevelopParam* colourSet, DevelopWriteCall* call,
                                       double* scale) {
  if (!call) return kFail;
  bool hasTrim = !set.outputRect.IsEmpty();
  QonZRect trim = set.outputRect;

  if (colourSet) {
    *colourSet = set;
    if (settings.SaveColorSpace == QonGEnvironment::ColorSpacesRGB ||
        settings.SaveColorSpace == QonGEnvironment::ColorSpaceAdobeRGB) {
      const int32_t space = settings.SaveColorSpace == QonGEnvironment::ColorSpacesRGB ? 0 : 1;
      const int32_t m = QonGDPSetCM::GetMethodForColorSpace(static_cast<int32_t>(colourSet->cm.GetMethod()), space);
      if (m >= 0 && m < 45) colourSet->cm.SetMethod(m);
    }
  }

  // The engine does not turn the picture: the trimming, given in the shown
  // picture, is turned back into the stored one.
  const bool turnedBack = !settings.RotateOnDevelop && orientation != 1;
  if (turnedBack && hasTrim) {
    int32_t angle = 0;
    bool mirror = false;
    if (ExifOrientationToRotation(orientation, &angle, &mirror) == 0) {
      const int32_t inverse = ((360 - angle) % 360 + 360) % 360;
      const int32_t back = RotationToExifOrientation(inverse, mirror);
      trim = RotateRect(trim, imageRect, back);
      // A trimming that cannot be placed is not dropped silently.
      if (trim.IsEmpty()) return kFail;
    }
  }

  const OutputKind kind = GetOutputKind(settings.FileType, settings.EXIFIFD4TIFF, settings.EXIFIFD4JFIF);
  call->applyOrientation = settings.RotateOnDevelop;
  call->orientation = orientation;
  call->kind = kind.family;
  call->outputFormat = kind.code;
  call->exifKind = kind.exifKind;
  call->thumbnailMode = kind.thumbnailMode;
  call->jpegForced = 1;
  call->jpegQuality = settings.JpegQuality;
  call->jpegMode = kind.sampling;
  call->previewMode = 0;
  call->exifVersion = kExifVersion;
  call->hasRect = hasTrim;
  call->rect = hasTrim ? trim : QonZRect();
  call->reduction = 0;
  call->sourceOutputOption = settings.ExifDpi;
  call->dngInfo = nullptr;
  call->writeOrientation = settings.WriteOrientation;
  if (scale) *scale = 1.0;

  if (target) {
    int32_t tw = target[0], th = target[1];
    // The target is the size of the picture as shown. When the stored
    // picture stays unturned and is shown after a quarter turn, its width
    // is the shown height: the target is exchanged, so the output shows at
    // the size asked.
    if (turnedBack && IsQuarterTurn(orientation)) std::swap(tw, th);
    double s = 1.0;
    QonZRect out;
    const int16_t st = FitTargetSize(hasTrim ? &trim : nullptr, validRect, tw, th, &s, &out);
    if (st != 0) return st;
    call->hasRect = true;
    call->rect = out;
    if (scale) *scale = s;
  }
  return 0;
}

int16_t QonGFileData::WriteDevelopedImage(const QonYPathSpecA& out, const QonGEnvironment& settings,
                                          QonZObjRef* managerHolder, QonZProgress* progress, const int32_t* target) {
  QonYPathSpecA mainPath;
  GetMainPathA(&mainPath);
  if (!IsRaw) return -1;
  static QonYPerformanceProfiler section("QonGFileData::WriteDevelopedImage() 現像・書き込み時間");
  qonfd::TraceScope trace("QonGFileData::WriteDevelopedImage() Write Image", __FILE__, __LINE__);
  section.Start();
  const bool hadISMan = ISMan.object != nullptr;

  int16_t result = -1;
  [&] {
    QonGDevelopParam* p = GetDevelopParam();
    if (p && p->NeedsAutoScan()) ResolveAutoDevelopParam(1, 0, 8, 160);
    // A stop asked during the automatic scan ends the write before the
    // develop's own stages begin.
    if (progress && progress->IsCancelled()) {
      result = 1;
      return;
    }
    // The parameter file is brought up to date where it can be; one that
    // cannot be written (a read-only or full folder) keeps no frame from
    // its output: the set in memory is developed, and the caller tells
    // of the parameter file.
    WriteDevelopParam();
    p = GetDevelopParam();
    if (!p) return;
    // A raw frame whose set is not a raw one found no default parameters
    // (the set was reset): the library's reason, not a bare failure.
    if (!p->isRaw) {
      QonGDevelopParam probe;
      const int16_t why = GetDefaultDevelopParam(&probe, GetRawAppendix(false), nullptr);
      result = why != 0 ? why : kFail;
      return;
    }

    QonZRect imageRect, validRect;
    GetMainImageRect(&imageRect, false);
    GetMainImageValidRect(&validRect, false);
    QonGDevelopParam colourSet;
    DevelopWriteCall call;
    double scale = 1.0;
    result = PlanDevelopWrite(*p, GetUserOrientation(), imageRect, validRect, settings, target, &colourSet, &call,
                              &scale);
    if (result != 0) return;

    QonZObjRef block(new (std::nothrow) QonBRawReadParam());
    QonBRawReadParam* b = static_cast<QonBRawReadParam*>(block.object);
    if (!b) {
      result = kFail;
      return;
    }
    // A set that cannot fill the block would develop with an empty one.
    result = colourSet.SetToRawReadParam(b, GetMainRawReadParam(false));
    if (result != 0) return;
    call.iccProfileMode = settings.EnbeddingICC ? kIccProfileOfSource : kIccProfileNone;
    // The process's last chosen mode, which the extraction of an embedded
    // image writes with.
    SetOutputIccProfileMode(call.iccProfileMode);

    if (!OutputFolderExists(out)) {
      result = kFail;
      return;
    }
    if (target) {
      result = b->SetOutputScale(scale);
      if (result != 0) return;
    }
    call.sourcePath = mainPath;
    call.outputPath = out;
    call.rawParam = b;
    call.progress = progress;
    call.useManager = GetFileDataUseNewEngine() != 0;
    call.managerHolder = managerHolder;
    call.callback = [](void* context, QonZObjRef* server) -> int16_t {
      return WriteDevelopedImageISModifier(static_cast<QonGFileData*>(context), server);
    };
    call.callbackContext = this;
    // The raw data one of the record's managers has decoded (the automatic
    // analysis's, as a rule) are taken over by the develop instead of
    // being decoded again.
    QonEDevelopISManager* donor = nullptr;
    for (QonZObjRef* held : {&AnalysisISMan, &ISMan, &ThumbnailISMan}) {
      auto* m = qonfd::Held<QonEDevelopISManager>(*held);
      if (m && m->IsDataAtHand()) {
        donor = m;
        break;
      }
    }
    const QonEDecodedRawDonorScope donorScope(donor);
    result = g_developWrite(call);
  }();

  if (!hadISMan) ClearImages();
  section.Stop();
  return result;
}

int16_t QonGFileData::WriteDevelopedImageISModifier(QonGFileData* record, QonZObjRef* outputServer) {
  qonfd::TraceScope trace("WriteDevelopedImageISModifier()", __FILE__, __LINE__);
  if (!record || !outputServer || !outputServer->object) return -1;
  QonEImageInfo* info = static_cast<QonEImageServer*>(outputServer->object)->GetImageInfo();
  if (!info || info->GetKind() != QonGImageInfo::kKind) return -1;
  QonGDevelopParam* set = record->GetDevelopParam();
  if (!set) return -1;
  QonZBuffer<uint8_t> text;
  if (set->WriteMemory(&text, true) != 0) return -1;
  // Larger parameter texts do not travel in the output's maker note.
  return static_cast<QonGImageInfo*>(info)->SetDevelopParam(text.GetCount() <= kMaxParamTextBytes ? set : nullptr);
}

namespace {

// The embedded JPEG with the frame's Exif block in its APP1, in memory: 0,
// -1 without Exif data or a readable JPEG size, or a callee's status.
int16_t EmbedExif(QonZTiffExif* exif, const QonZBuffer<uint8_t>& jpeg, QonZStorageMemoryWrite* out) {
  if (!exif) return -1;
  QonZStorageMemBrowse source(jpeg.GetData(), jpeg.GetCount());
  QonZPoint size;
  {
    qonfd::TraceScope trace("QonGFileData::WriteExtractedSubImage() GetImageSize", __FILE__, __LINE__);
    size = GetJpegImageSize(&source);
  }
  if (size.x <= 0 || size.y <= 0) return -1;
  std::unique_ptr<QonZTiffExif> copy(
      exif->CreateJpegOutputExif(size.x, size.y, -1, -1, 0, 0, nullptr, true, true, false, 2, kExifVersion));
  if (!copy) return -1;
  // No thumbnail IFD in the output.
  for (int32_t i = copy->GetIfdCount() - 1; i >= 1; --i) copy->DeleteIfd(i);
  JpegAppSegments table;
  int16_t st = table.SetExifAppSegment(copy.get());
  if (st != 0) return st;
  qonfd::TraceScope trace("QonGFileData::WriteExtractedSubImage() ReplaceApp1", __FILE__, __LINE__);
  QonBHJpegAppReplace replace;
  return static_cast<int16_t>(replace.ReplaceApp1(&source, out, &table));
}

}  // namespace

int16_t QonGFileData::WriteExtractedSubImage(const QonYPathSpecA& out, int32_t reserved, uint32_t selector) {
  (void)reserved;
  QonYPathSpecA mainPath;
  GetMainPathA(&mainPath);
  if (!IsRaw) return -1;
  static QonYPerformanceProfiler section("QonGFileData::WriteExtractedSubImage() 抽出・書き込み時間");
  qonfd::TraceScope trace("QonGFileData::WriteExtractedSubImage() Write Image", __FILE__, __LINE__);
  section.Start();
  const bool hadISMan = ISMan.object != nullptr;

  int16_t result = [&]() -> int16_t {
    QonZObjRef manager;
    int16_t st = GetISMan(&manager, false, true);
    if (st != 0) return st;
    auto* m = static_cast<QonEDevelopISManager*>(manager.object);
    QonZObjRef source;
    st = m ? m->GetSourceImageServer(&source) : -1;
    if (st != 0) return st;
    auto* input = dynamic_cast<QonEISInputBayerBase*>(static_cast<QonEImageServer*>(source.object));
    QonZBuffer<uint8_t> jpeg;
    st = input ? input->LocatePreview(&jpeg, static_cast<int32_t>(selector)) : -1;
    if (st == 0) {
      QonZStorageMemoryWrite file;
      st = EmbedExif(GetMainTiffExif(false, false), jpeg, &file);
      if (st != 0) return st;
      // A failed copy leaves nothing behind, and an older file stays.
      return plat::ReplaceFileContents(out.GetFullPathText(), file.GetData(), file.GetSize()) ? 0 : -1;
    }
    // No embedded JPEG: the image the raw input opens for the selector.
    QonZObjRef image;
    st = m->OpenRawStorage(&image, mainPath, nullptr, selector, -1, false, 1);
    if (st != 0) return st;
    auto* server = static_cast<QonEImageServer*>(image.object);
    if (!server) return -1;
    if (QonEImageInfo* info = server->GetImageInfo()) {
      info->SetOutputOrientation(info->GetOrientation());
      if (QonZTiffExif* exif = info->GetTiffExif()) {
        exif->SetReadOption(false);
        for (int32_t i = exif->GetIfdCount() - 1; i >= 1; --i) exif->DeleteIfd(i);
      }
    }
    // The output writer replaces its file only when the write completes.
    return CreateImageOutput({.outputPath = out, .kind = kImageOutputJpeg, .outputFormat = kOutputFormatJpeg422,
                              .exifKind = kExifKindSource, .thumbnailMode = 2, .jpegForced = 0, .jpegQuality = 93,
                              .jpegMode = 2, .previewMode = 0, .exifVersion = kExifVersion,
                              .iccProfileMode = GetOutputIccProfileMode()},
                             server);
  }();

  if (!hadISMan) ClearImages();
  section.Stop();
  return result;
}

int16_t QonGFileData::GetDevelopedImage(QonZObjRef* out, const QonGDevelopParam* set, QonZObjRef* managerHolder,
                                        QonZProgress* progress, const QonZRect* rect) {
  QonYPathSpecA mainPath;
  GetMainPathA(&mainPath);
  if (!IsRaw) return -1;
  QonZObjRef block(new (std::nothrow) QonBRawReadParam());
  auto* b = static_cast<QonBRawReadParam*>(block.object);
  if (!b) return -1;
  if (set) {
    const int16_t st = set->SetToRawReadParam(b, GetMainRawReadParam(false));
    if (st != 0) return st;
  }
  return OpenImageServerForFile(out, mainPath, b, 0, true, -2, 1, progress, rect, GetUserOrientation(), 0,
                                GetFileDataUseNewEngine() != 0, -1, managerHolder);
}
