// Opening a file as a finished image: the develop or decode road, embedded
// previews, the ".THM" companion, the thumbnail threads' entry and the
// opening by extension alone.
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifPanasonic.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/front/QonEImageServerInputRawDevelop.h"
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"
#include "QonE/inputs/QonEImageServerInputPSD.h"
#include "QonE/inputs/QonEImageServerInputTiff.h"
#include "QonE/inputs/QonEImageServerInputX.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
constexpr int16_t kFail = -1;
// Asks for the companion file instead of a preview inside the file. OpenPreviewTccb compares for
// it before any other road.
constexpr uint32_t kThmSelector = 0x40000000;
// The order is the order of trial: the companion first, embedded previews next, and last 0, which
// develops or decodes the whole image. The 0 is a real entry and not an end mark, so the length
// has to be given separately.
const uint32_t kDefaultSelectors[5] = {0x40000000, 0x000F00F1, 0x00F00700, 0x00001000, 0};

// A new tile-image node loaded from source; null (node deleted) on failure.
QonEImageServerTccb* LoadNew(QonEImageServer* source, const QonZRect* rect, uint8_t readPixels,
                             QonZProgress* progress, uint8_t compose, int32_t orientation, uint8_t toOrigin) {
  // A null source is allowed, so callers can pass the result of Node without testing it.
  if (!source) return nullptr;
  auto* node = new (std::nothrow) QonEImageServerTccb();
  if (!node) return nullptr;
  QonZObjRef keep(node);
  if (node->LoadFromServer(source, rect, readPixels, progress, compose, orientation, toOrigin) != 0) return nullptr;
  // The caller takes the node over from the local holder.
  keep.Detach(nullptr);
  return node;
}

// Gives null for an empty holder as well as for an object of another type. The pointer is borrowed
// and is valid only while a holder keeps the object.
QonEImageServer* Node(const QonZObjRef& h) { return dynamic_cast<QonEImageServer*>(h.object); }
}  // namespace

// ---- opening -------------------------------------------------------------------

int16_t OpenImageServerForFile(QonZObjRef* holder, QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                               uint32_t selector, bool applyOrientation, int32_t pixelFormat, uint8_t loadFlag,
                               QonZProgress* progress, const QonZRect* rect, int32_t orientation, int32_t reduction,
                               bool useManager, int32_t targetSize, QonZObjRef* managerHolder) {
  if (!holder) return kFail;
  QonZObjRef tmp;
  int16_t st = 0;
  // One of three roads fills tmp: selector 0 develops or decodes the whole image, a manager opens
  // the preview, or the input for the kind opens it directly. The common end then loads tmp into a
  // tile node.
  if (selector == 0) {
    // A reduction below 1 means "take it from the parameters": 0 with a shrinkFactor of 4 gives 4,
    // and 0 without parameters gives 1. The other two roads do not use reduction.
    if (reduction < 1) reduction = rawParam ? rawParam->shrinkFactor : 1;
    st = CreateDevelopImageServer(&tmp, path, rawParam, reduction, pixelFormat, applyOrientation, orientation,
                                  nullptr, nullptr, useManager, targetSize, managerHolder);
  } else if (useManager) {
    st = OpenPreviewWithManager(&tmp, path, nullptr, selector, targetSize, rawParam, managerHolder,
                                applyOrientation, orientation);
  } else {
    const int32_t code = DetectAndSetRawKind(path, false);
    QonZObjRef input;
    // No develop parameters are passed, since only an embedded preview is wanted from this input.
    st = CreateFileInputForKind(&input, code, nullptr);
    if (st == 0) {
      auto* in = dynamic_cast<QonEImageServerInput*>(input.object);
      if (!in || in->OpenEmbeddedFromPathOriented(&tmp, path.GetFullPathText(), selector, targetSize,
                                                  applyOrientation, orientation) != 0)
        st = kFail;
    }
  }
  if (st != 0) return st;
  QonEImageServer* source = Node(tmp);
  if (!source) return kFail;
  auto* node = new (std::nothrow) QonEImageServerTccb();
  if (!node) return kFail;
  QonZObjRef local(node);
  // The opening calls above already received applyOrientation and orientation, so the load gets
  // the fixed values 0 and 1 in their place.
  st = node->LoadFromServer(source, rect, loadFlag, progress, 0, 1, 0);
  // The caller's holder changes only when the whole chain has succeeded.
  if (st == 0) holder->Assign(local);
  return st;
}

QonEImageServerTccb* OpenThmFileTccb(QonYPathSpecA& path, bool applyOrientation, int32_t pixelFormat,
                                     uint8_t loadFlag, QonZProgress* progress, int32_t orientation,
                                     int32_t reduction, bool useManager, int32_t targetSize) {
  // The companion shares the base name in any letter case.
  QonYPathSpecA thm = MakeThumbnailCompanionPath(path);
  // DetectRawKind returns a stored code without looking at the file, so a code left over from the
  // main file would stand for the companion too. With -1 the companion is examined itself.
  thm.SetKindCode(-1);
  QonZObjRef result;
  // Selector 0 opens the companion as a whole image of its own, and the raw parameters of the main
  // file do not apply to it.
  if (OpenImageServerForFile(&result, thm, nullptr, 0, applyOrientation, pixelFormat, loadFlag, progress, nullptr,
                             orientation, reduction, useManager, targetSize, nullptr) != 0)
    return nullptr;
  // Loads the opened image once more into a fresh node, because result releases its own object on
  // return. The caller owns the returned node.
  return LoadNew(Node(result), nullptr, 1, nullptr, 0, 1, 0);
}

QonEImageServerTccb* OpenPreviewTccb(QonYPathSpecA& path, const QonBRawReadParam* rawParam, uint32_t selector,
                                     bool applyOrientation, int32_t pixelFormat, uint8_t loadFlag,
                                     QonZProgress* progress, int32_t orientation, int32_t reduction,
                                     bool useManager, int32_t targetSize) {
  // The caller's reduction, manager and target size are dropped for the companion. The reduction
  // of 0 becomes 1 in OpenImageServerForFile, so it is opened unreduced even when the caller asked
  // for 8.
  if (selector == kThmSelector)
    return OpenThmFileTccb(path, applyOrientation, pixelFormat, loadFlag, progress, orientation, 0, false, -1);
  QonZObjRef tmp;
  if (OpenImageServerForFile(&tmp, path, rawParam, selector, applyOrientation, pixelFormat, loadFlag, progress,
                             nullptr, orientation, reduction, useManager, targetSize, nullptr) != 0)
    return nullptr;
  return LoadNew(Node(tmp), nullptr, 1, nullptr, 0, 1, 0);
}

QonEImageServerTccb* OpenFirstPreviewTccb(QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                                          const uint32_t* selectors, int32_t count, uint32_t* usedSelector,
                                          bool applyOrientation, int32_t pixelFormat, uint8_t loadFlag,
                                          QonZProgress* progress, int32_t orientation, int32_t reduction,
                                          bool useManager, int32_t targetSize) {
  // A null list brings in the defaults whatever count says, and so does a count of 0. A negative
  // count with a list of its own is refused below.
  if (!selectors || count == 0) {
    selectors = kDefaultSelectors;
    count = 5;
  }
  if (count < 0) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    QonEImageServerTccb* r = OpenPreviewTccb(path, rawParam, selectors[i], applyOrientation, pixelFormat, loadFlag,
                                             progress, orientation, reduction, useManager, targetSize);
    if (r) {
      // Written only on success, so after a null result the caller's variable still has its old
      // value.
      if (usedSelector) *usedSelector = selectors[i];
      return r;
    }
  }
  return nullptr;
}

QonEImageServerTccb* OpenThumbnailTccb(QonYPathSpecA& path, bool detectOnly, uint32_t* usedSelector,
                                       bool applyOrientation, int32_t pixelFormat, QonZProgress* progress,
                                       int32_t orientation, bool useManager, int32_t targetSize) {
  const int32_t code = DetectAndSetRawKind(path, false);
  // The detection above runs in either case. With detectOnly the null result is the normal end and
  // not a failure.
  if (detectOnly) return nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    // Raw kinds that are enabled get only the first pass, so they are never opened at reduction 1
    // from here. Other files get up to two rounds of five selectors.
    if (pass == 1 && IsRawKindEnabled(code)) return nullptr;
    // Reduction matters only for selector 0, so the second pass differs from the first in its last
    // step: the whole image is opened at 1 instead of 8. The preview selectors are simply tried
    // again.
    const int32_t reduction = pass == 0 ? 8 : 1;
    for (uint32_t s : kDefaultSelectors) {
      QonEImageServerTccb* r = OpenPreviewTccb(path, nullptr, s, applyOrientation, pixelFormat, 1, progress,
                                               orientation, reduction, useManager, targetSize);
      if (r) {
        if (usedSelector) *usedSelector = s;
        return r;
      }
    }
  }
  return nullptr;
}

namespace {
// Whether a storage opened on the text reads as the metadata class.
template <class Exif>
bool ReadsAs(const char* text) {
  std::unique_ptr<QonZStorage> storage(OpenFileStorage(text, true));
  // The cast also gives null when no storage could be made, so one test covers both cases.
  auto* file = dynamic_cast<QonZStorageFile*>(storage.get());
  if (!file || file->Open(QON_FILE_READ) != 0) return false;
  Exif exif;
  // The result is kept in a variable because the file must stay open during the read and be closed
  // before returning.
  const bool ok = exif.ReadFrom(file) == 0;
  file->Close();
  return ok;
}

}  // namespace

QonEImageServerInput* CreateInputByExtension(const char* text, const QonBRawReadParam* rawParam) {
  if (!text) return nullptr;
  // The last dot counts, so "shot.old.NEF" gives NEF. The compares below ignore letter case.
  const char* dot = std::strrchr(text, '.');
  const QonZStringEx2 ext(dot ? dot + 1 : "");
  struct Row {
    const char* ext;
    int32_t kind;
    QonEImageServerInputRawDevelop* (*make)();
  };
  // The argument is a typed null pointer that only tells the compiler which T to use and is never
  // followed. The plus sign turns the inner lambda, which captures nothing, into an ordinary
  // function pointer that fits the make field.
  auto makeOf = []<class T>(T*) { return +[]() -> QonEImageServerInputRawDevelop* { return new (std::nothrow) T(); }; };
  static const Row kRows[] = {
      {"ORF", 222, makeOf(static_cast<QonEImageServerInputORF*>(nullptr))},
      {"PEF", 242, makeOf(static_cast<QonEImageServerInputPEF*>(nullptr))},
      {"NEF", 212, makeOf(static_cast<QonEImageServerInputNEF*>(nullptr))},
      {"MRW", 232, makeOf(static_cast<QonEImageServerInputMRW*>(nullptr))},
      {"RAF", 252, makeOf(static_cast<QonEImageServerInputRAF*>(nullptr))},
      {"CRW", 202, makeOf(static_cast<QonEImageServerInputCRW*>(nullptr))},
      {"MEF", 282, makeOf(static_cast<QonEImageServerInputMEF*>(nullptr))},
  };
  QonEImageServerInputRawDevelop* raw = nullptr;
  // The loop does not stop at a match. This holds because the extensions in the table differ, so
  // at most one row makes an object; a second row for the same extension would overwrite the first
  // pointer and leak its object.
  for (const Row& r : kRows)
    if (ext.CompareNoCase(r.ext) == 0 && IsRawKindEnabled(r.kind)) raw = r.make();
  // A Panasonic raw gets the Panasonic input.
  if (!raw && ext.CompareNoCase("RAW") == 0 && IsRawKindEnabled(312) && ReadsAs<QonZTiffExifPanasonic>(text))
    raw = new (std::nothrow) QonEImageServerInputPanaRAW();
  if (raw) {
    // Without parameters the setter is not called and the input keeps what its constructor gave
    // it.
    if (rawParam) raw->SetRawReadParam(rawParam);
    return raw;
  }
  if (ext.CompareNoCase("TIF") == 0 || ext.CompareNoCase("TIFF") == 0) {
    // Any TIFF reads as Canon metadata; only a Canon raw TIFF (the kind
    // detection's test) gets the raw TIFF input, the others the TIFF input.
    QonYPathSpecA path;
    // The switch is tested first, so the metadata is read only when kind 203 is enabled. If the
    // path cannot be set or another kind is found, the plain TIFF input is used.
    if (IsRawKindEnabled(203) && path.SetPath(text) == 0 && DetectRawKind(path, true) == 203)
      return new (std::nothrow) QonEImageServerInputCanonRawTiff();
    return new (std::nothrow) QonEImageServerInputTiff();
  }
  if (ext.CompareNoCase("JPG") == 0 || ext.CompareNoCase("JPEG") == 0 || ext.CompareNoCase("JPE") == 0 ||
      ext.CompareNoCase("JFIF") == 0) {
    auto* jpeg = new (std::nothrow) QonEImageServerInputJpeg();
    if (jpeg) jpeg->SetAcceptGrey(1);
    return jpeg;
  }
  if (ext.CompareNoCase("PSD") == 0) return new (std::nothrow) QonEImageServerInputPSD();
  // A raw extension whose kind is switched off also ends here, for example ORF with 222 disabled.
  // CreateImageServerForFile then turns to its general reader.
  return nullptr;
}

QonEImageServerTccb* CreateImageServerForFile(const char* pathText, const QonBRawReadParam* rawParam,
                                              uint32_t embeddedSelector, bool applyOrientation, int32_t pixelFormat,
                                              uint8_t loadFlag, QonZProgress* progress, const QonZRect* rect,
                                              int32_t readerOption) {
  if (!pathText) return nullptr;
  QonEImageServerTccb* result = nullptr;
  if (QonEImageServerInput* input = CreateInputByExtension(pathText, rawParam)) {
    // Releases the input at the end of this block. The result is a separate node and is returned
    // after the input is gone.
    QonZObjRef keep(input);
    result = LoadInputIntoTccb(pathText, input, embeddedSelector, applyOrientation, pixelFormat, loadFlag, progress,
                               0, rect, 1);
  }
  // A cancelled load gives no result either. Without this test the reader below would start the
  // same file over again.
  if (progress && progress->IsCancelled()) return result;
  // A request for an embedded preview ends here even when it failed, because the reader below
  // opens the image itself and would return something else than was asked for.
  if (result || embeddedSelector != 0) return result;
  auto* reader = new (std::nothrow) QonEImageServerInputX();
  if (!reader) return nullptr;
  QonZObjRef readerRef(reader);
  if (reader->Open(pathText, pixelFormat, readerOption) != 0) return nullptr;
  QonZObjRef source(readerRef);
  if (applyOrientation) {
    const QonEImageInfo* info = reader->GetImageInfo();
    QonZTiffExif* exif = info ? info->GetTiffExif() : nullptr;
    int32_t angle = 0;
    bool mirror = false;
    // The filter is put in only when there is something to turn. Missing image info, missing
    // metadata or an angle of 0 without mirroring leaves the reader as the source.
    if (exif && exif->GetOrientationRotation(&angle, &mirror, 0) == 0 && (angle != 0 || mirror)) {
      auto* turn = new (std::nothrow) QonEImageServerFilterRotateMirror();
      if (!turn) return nullptr;
      QonZObjRef turnRef(turn);
      turn->SetAutomaticOrientation(1);
      if (turn->Connect(readerRef) != 0) return nullptr;
      // From here on the load pulls from the filter, which pulls from the reader, so rect is
      // applied to the filter's output. Both holders last until the function returns, which keeps
      // the chain alive during the load.
      source = turnRef;
    }
  }
  // The filter has done any turning, so the load gets no orientation of its own.
  return LoadNew(Node(source), rect, loadFlag, progress, 0, 1, 0);
}

QonEImageServerTccb* LoadInputIntoTccb(const char* pathText, QonEImageServer* input, uint32_t embeddedSelector,
                                       bool applyOrientation, int32_t pixelFormat, uint8_t loadFlag,
                                       QonZProgress* progress, uint8_t lastFlag, const QonZRect* rect,
                                       int32_t orientation) {
  // The parameter has the wider type, but opening needs a QonEImageServerInput. Any other server
  // gives null.
  auto* in = dynamic_cast<QonEImageServerInput*>(input);
  if (!pathText || !in) return nullptr;
  if (embeddedSelector != 0) {
    QonZObjRef tmp;
    // The status is not needed: if nothing was put into tmp, Node gives null and LoadNew passes
    // that on as the failure.
    in->OpenEmbeddedFromPath(&tmp, pathText, embeddedSelector, -1);
    return LoadNew(Node(tmp), rect, loadFlag, progress, applyOrientation ? 1 : 0, orientation, 0);
  }
  if (in->Open(pathText, pixelFormat, 1) != 0) return nullptr;
  // Here the load itself receives applyOrientation and the orientation, unlike in
  // OpenImageServerForFile, where the opening calls take them.
  QonEImageServerTccb* r = LoadNew(in, rect, loadFlag, progress, applyOrientation ? 1 : 0, orientation, lastFlag);
  // The load reads from the open input, so closing has to come after it. It also runs when the
  // load returned null.
  in->Close();
  return r;
}
