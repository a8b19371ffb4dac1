// Develop image servers (a RAW develop input, the develop-chain manager or a
// plain input), output creation and develop-and-write.
#include <sched.h>

#include <atomic>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/inputs/QonEImageServerFilterRotateMirror.h"
#include "QonE/inputs/QonEImageServerInput.h"
#include "QonE/inputs/QonEImageServerInputStorage.h"
#include "QonE/outputs/QonEImageOutput.h"
#include "QonE/outputs/QonEImageOutputJpeg.h"
#include "QonE/outputs/QonEImageOutputTiff.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerFilter.h"
#include "QonE/server/QonEImageTypeDefine.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
constexpr int16_t kFail = -1;

QonEDevelopISManager* PlainManager() { return new (std::nothrow) QonEDevelopISManager(); }
// Never holds null: the setter swaps a null maker for PlainManager, so MakeDevelopISManager can
// call the loaded pointer without a test. It is atomic because one thread may install a maker
// while another makes a manager.
std::atomic<QonEDevelopISManagerMaker> gManagerMaker{PlainManager};

// Null both for an empty holder and for an object that is not an image server, so callers test the
// result. The pointer is borrowed and takes no reference: h must outlive its use.
QonEImageServer* Node(const QonZObjRef& h) { return dynamic_cast<QonEImageServer*>(h.object); }

// A default block: white balance, exposure, dark level and colour matrix
// at method 0.
QonBRawReadParam DefaultRawReadParam() {
  QonBRawReadParam p;
  p.SetWBParam(0, nullptr, nullptr, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  p.SetDCParam(0);
  p.SetCMParam(0, nullptr, nullptr, nullptr);
  return p;
}

// The calling thread lowered for a develop run and given back what it had
// when the run ends. A raised nice value or SCHED_IDLE cannot be undone by
// an unprivileged thread, so "lower" means SCHED_BATCH here, which the
// thread may leave again; normal (13) and unknown codes change nothing.
class CallerPriority {
public:
  // Each early return leaves lowered_ false, and the destructor then touches nothing. The pid 0 in
  // these calls means the calling thread, so the object has to be destroyed on the thread that
  // made it.
  explicit CallerPriority(int32_t code) {
    if (code != kQonYPriorityIdle && code != kQonYPriorityLowest) return;
    policy_ = sched_getscheduler(0);
    // A thread already under another policy, real-time or batch, keeps it. The -1 of a failed
    // query also differs from SCHED_OTHER and ends here.
    if (policy_ != SCHED_OTHER || sched_getparam(0, &param_) != 0) return;
    // SCHED_BATCH accepts only static priority 0, which the zeroed structure gives.
    sched_param batch{};
    lowered_ = sched_setscheduler(0, SCHED_BATCH, &batch) == 0;
  }
  ~CallerPriority() {
    if (lowered_) sched_setscheduler(0, policy_, &param_);
  }
  // A copy would restore the policy a second time, possibly while the first object still counts on
  // the lowered one.
  CallerPriority(const CallerPriority&) = delete;
  CallerPriority& operator=(const CallerPriority&) = delete;

private:
  int policy_ = SCHED_OTHER;
  sched_param param_{};
  bool lowered_ = false;
};

// The developed node as an output reads it, with an image record of its
// own: what a develop-and-write callback adds to the record (the settings
// for the maker note) stays out of the chain's record, and the pixels pass
// through as the chain delivers them, with no copy of the whole image.
class OwnRecordNode final : public QonEImageServerFilter {
public:
  static constexpr int32_t kClassId = 0x7F01;
  int32_t GetClassId() override { return kClassId; }
  // The qualified call passes over the filter class's own handling and goes to the base node, as
  // does the getter below. The two must stay a pair, or a record would be set in one place and
  // read from another.
  int16_t SetImageInfo(const QonEImageInfo* info) override { return QonEImageServer::SetImageInfo(info); }
  QonEImageInfo* GetImageInfo() override { return QonEImageServer::GetImageInfo(); }
};

// The node an output of the develop reads: node behind a pipelining node, so
// that the chain's last stages and its back-end conversion compute the next
// rows on a thread of their own while the writer codes the last ones. The
// node itself when no pipelining node can be made.
QonZObjRef ComputedAhead(const QonZObjRef& node) {
  // Failure is not reported: the caller gets a usable node in every case and loses only the
  // parallel work.
  auto* ahead = new (std::nothrow) QonEISThread();
  if (!ahead) return node;
  // Held from here on, so the early return below lets go of the half-prepared node.
  QonZObjRef ref(ahead);
  if (ahead->Connect(node) != 0 || ahead->SetQuitThreadAtEnd(true) != 0) return node;
  return ref;
}

// out = node turned by code (already composed): the node itself for 1, a
// new rotation node for 2..8, -1 for any other code.
int16_t TurnUpright(QonZObjRef* out, const QonZObjRef& node, int32_t code) {
  // Checked before anything is made. The code can come from file metadata by way of
  // ComposeExifOrientation, so a value outside 1..8 ends as a failure here and not as a wrong
  // turn.
  if (code < 1 || code > 8) return kFail;
  if (code == 1) {
    out->Assign(node);
    return 0;
  }
  auto* turn = new (std::nothrow) QonEImageServerFilterRotateMirror();
  if (!turn) return kFail;
  QonZObjRef ref(turn);
  int16_t st = turn->SetOrientationCode(code);
  if (st == 0) st = turn->Connect(node);
  // out is written only when both steps succeeded; on failure it keeps what it held.
  if (st == 0) out->Assign(ref);
  return st;
}
}  // namespace

QonEDevelopISManagerMaker SetDevelopISManagerMaker(QonEDevelopISManagerMaker maker) {
  // exchange installs the new maker and returns the old one in a single step, so a test can hand
  // the returned pointer back later to restore the earlier state.
  return gManagerMaker.exchange(maker ? maker : PlainManager);
}

QonEDevelopISManager* MakeDevelopISManager() { return gManagerMaker.load()(); }

namespace {
// One pointer per thread: a manager opened on a different thread sees no donor, even while a scope
// lives here. The pointer holds no reference; the scope's donor_ does.
thread_local QonEDevelopISManager* tDonor = nullptr;
}  // namespace

// outer_ takes the old value in the initializer list, before the body overwrites it. With a scope
// for manager A and inside it one for null, Current gives A, then null, then A again once the
// inner scope ends.
QonEDecodedRawDonorScope::QonEDecodedRawDonorScope(QonEDevelopISManager* donor) : donor_(donor), outer_(tDonor) {
  tDonor = donor;
}

// Scopes must end in reverse order on the thread that opened them, as local variables do. The body
// runs before donor_ is released, so the thread's pointer has already moved away from this manager
// by then.
QonEDecodedRawDonorScope::~QonEDecodedRawDonorScope() { tDonor = outer_; }

QonEDevelopISManager* QonEDecodedRawDonorScope::Current() { return tDonor; }

namespace {
// CreateManagedDevelopImageServer of a file of a detected RAW kind (below
// 0: detected here).
int16_t ManagedDevelopServerOfKind(int32_t kind, QonZObjRef* holder, QonYPathSpecA& path,
                                   const QonBRawReadParam* rawParam, int32_t reduction, int32_t pixelFormat,
                                   bool applyOrientation, int32_t orientation, QonZStorage* storage,
                                   QonZObjRef* sourceHolder, QonZObjRef* managerHolder) {
  QonEDevelopISManager* manager = MakeDevelopISManager();
  if (!manager) return kFail;
  QonZObjRef managerRef(manager);
  manager->SetCacheModes(0, 0, 0);
  // Works on a copy, since the caller's block is const and its shrink factor is replaced by
  // reduction. With shrinkFactor 4 in the block and reduction 2, the manager gets 2.
  QonBRawReadParam block = rawParam ? *rawParam : DefaultRawReadParam();
  block.SetShrinkFactor(reduction);
  int16_t st = manager->SetDevelopParam(&block, pixelFormat, applyOrientation, orientation);
  // A kind below 0 comes from CreateManagedDevelopImageServer and leaves detection to the manager.
  // DevelopServerOfKind passes the code it already has, which spares a second detection.
  if (st == 0)
    st = kind < 0 ? manager->OpenSource(path, storage, 0) : manager->OpenSourceOfKind(path, kind, storage, 0);
  // Raw data another manager of the file decoded are taken over where
  // they fit; otherwise this manager decodes as usual.
  if (st == 0) {
    // Placed after the open and before the first request for an image server. The call's outcome
    // does not enter st, so a donor that does not fit cannot fail the open.
    if (QonEDevelopISManager* donor = QonEDecodedRawDonorScope::Current()) manager->TakeOverDecodedRaw(donor);
  }
  // Both servers are collected in locals first. If the second request fails, none of the caller's
  // holders has been changed.
  QonZObjRef developed;
  if (st == 0 && holder) st = manager->GetDevelopedImageServer(&developed, false);
  QonZObjRef source;
  if (st == 0 && sourceHolder) st = manager->GetSourceImageServer(&source);
  if (st != 0) return st;
  if (holder) holder->Assign(developed);
  if (sourceHolder) sourceHolder->Assign(source);
  if (managerHolder) managerHolder->Assign(managerRef);
  return 0;
}

// CreateDevelopImageServer of a file whose kind DetectAndSetRawKind gave.
int16_t DevelopServerOfKind(int32_t kind, QonZObjRef* holder, QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                            int32_t reduction, int32_t pixelFormat, bool applyOrientation, int32_t orientation,
                            QonZStorage* storage, QonZObjRef* sourceHolder, bool useManager, int32_t targetSize,
                            QonZObjRef* managerHolder) {
  // Needs a non-null holder on the road without the manager, where it is assigned untested.
  // CreateDevelopImageServer checks it and DevelopAndWriteImage passes a local.
  QonZObjRef inputRef;
  int16_t st = 0;
  if (IsRawKindEnabled(kind)) {
    // targetSize is not handed on here; on this road only reduction governs the size.
    if (useManager)
      return ManagedDevelopServerOfKind(kind, holder, path, rawParam, reduction, pixelFormat, applyOrientation,
                                        orientation, storage, sourceHolder, managerHolder);
    QonBRawReadParam block = rawParam ? *rawParam : QonBRawReadParam();
    block.SetShrinkFactor(reduction);
    st = CreateFileInputForKind(&inputRef, kind, &block);
  } else {
    // Other kinds have no parameter block to carry the reduction, so it is set on the input node
    // itself, and before the input is opened. A negative targetSize means none is set.
    st = CreateFileInputForKind(&inputRef, kind, nullptr);
    if (st == 0 && inputRef.object) {
      st = Node(inputRef)->SetReduction(reduction);
      if (st == 0 && targetSize >= 0) st = Node(inputRef)->SetTargetSize(targetSize);
    }
  }
  if (st != 0) return st;
  auto* input = dynamic_cast<QonEImageServerInput*>(inputRef.object);
  // Also catches a creation that reported 0 but left the holder empty.
  if (!input) return kFail;
  if (storage) {
    // The storage may stand anywhere after earlier reads, so it is rewound before the input
    // attaches to it.
    st = QonZStorageSeek(storage, 0, QON_SEEK_BEGIN);
    if (st == 0) st = input->Attach(storage, pixelFormat);
  } else {
    st = input->Open(path.GetFullPathText(), pixelFormat, 1);
  }
  if (st != 0) return st;
  // 1 means upright. The file's own orientation counts only with applyOrientation, while the
  // caller's orientation is composed in either way: file 6 and caller 1 give 6 with the flag and 1
  // without it.
  int32_t r = 1;
  if (applyOrientation) {
    if (const QonEImageInfo* info = input->GetImageInfo()) r = info->GetOrientation();
  }
  r = ComposeExifOrientation(r, orientation);
  QonZObjRef result;
  st = TurnUpright(&result, inputRef, r);
  if (st != 0) return st;
  // Receives the input before any rotation. When r is 1, both holders end up with the same node.
  // managerHolder is left untouched on this road.
  if (sourceHolder) sourceHolder->Assign(inputRef);
  holder->Assign(result);
  return 0;
}
}  // namespace

int16_t CreateManagedDevelopImageServer(QonZObjRef* holder, QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                                        int32_t reduction, int32_t pixelFormat, bool applyOrientation,
                                        int32_t orientation, QonZStorage* storage, QonZObjRef* sourceHolder,
                                        int32_t, QonZObjRef* managerHolder) {
  // The target size parameter is unnamed because it is not used. holder may be null here, in which
  // case no developed server is requested.
  return ManagedDevelopServerOfKind(-1, holder, path, rawParam, reduction, pixelFormat, applyOrientation,
                                    orientation, storage, sourceHolder, managerHolder);
}

int16_t CreateDevelopImageServer(QonZObjRef* holder, QonYPathSpecA& path, const QonBRawReadParam* rawParam,
                                 int32_t reduction, int32_t pixelFormat, bool applyOrientation, int32_t orientation,
                                 QonZStorage* storage, QonZObjRef* sourceHolder, bool useManager, int32_t targetSize,
                                 QonZObjRef* managerHolder) {
  if (!holder) return kFail;
  // Passing false lets a code already stored in the path be reused. The code found also stays in
  // the caller's path object, which is why path is not const.
  return DevelopServerOfKind(DetectAndSetRawKind(path, false), holder, path, rawParam, reduction, pixelFormat,
                             applyOrientation, orientation, storage, sourceHolder, useManager, targetSize,
                             managerHolder);
}

int16_t OpenPreviewWithManager(QonZObjRef* holder, QonYPathSpecA& path, QonZStorage* storage, uint32_t selector,
                               int32_t targetSize, const QonBRawReadParam* rawParam, QonZObjRef* managerHolder,
                               bool applyOrientation, int32_t orientation) {
  if (!holder) return kFail;
  const int32_t kind = DetectAndSetRawKind(path, false);
  if (IsRawKindEnabled(kind)) {
    QonEDevelopISManager* manager = MakeDevelopISManager();
    if (!manager) return kFail;
    QonZObjRef managerRef(manager);
    manager->SetCacheModes(0, 0, 0);
    manager->SetDevelopParam(rawParam, -2, true, 1);
    const int16_t st =
        manager->OpenRawStorage(holder, path, storage, selector, targetSize, applyOrientation, orientation);
    // Assigned only on the RAW road and only on success; for other kinds the caller's manager
    // holder stays as it was.
    if (st == 0 && managerHolder) managerHolder->Assign(managerRef);
    return st;
  }
  QonZObjRef inputRef;
  int16_t st = CreateFileInputForKind(&inputRef, kind, nullptr);
  if (st != 0) return st;
  QonZObjRef tmp;
  if (storage) {
    auto* input = dynamic_cast<QonEImageServerInputStorage*>(inputRef.object);
    // Only storage-based inputs can read from an open storage. Both the cast and the class id must
    // agree before the storage is moved.
    if (!input || !QonEImageServerInputStorage::IsStorageInputClass(input->GetClassId())) return kFail;
    st = QonZStorageSeek(storage, 0, QON_SEEK_BEGIN);
    if (st == 0)
      st = input->OpenEmbeddedFromStorageOriented(&tmp, storage, selector, targetSize, applyOrientation, orientation);
  } else {
    auto* input = dynamic_cast<QonEImageServerInput*>(inputRef.object);
    if (!input) return kFail;
    st = input->OpenEmbeddedFromPathOriented(&tmp, path.GetFullPathText(), selector, targetSize, applyOrientation,
                                             orientation);
  }
  if (st != 0) return st;
  // A status of 0 with nothing opened counts as failure, so success always means that holder has
  // an object.
  if (!tmp.object) return kFail;
  holder->Assign(tmp);
  return 0;
}

bool IsDngOutputKind(int32_t kind) {
  return kind == kImageOutputDngReduced || kind == kImageOutputDngSource || kind == kImageOutputDngReducedAlt ||
         kind == kImageOutputDngSourceAlt;
}

int16_t CreateImageOutput(const QonEImageOutputRequest& request, QonEImageServer* source) {
  const int32_t kind = request.kind;
  QonEImageOutput* output = nullptr;
  if (kind == kImageOutputTiff) {
    output = new (std::nothrow) QonEImageOutputTiff();
  } else if (kind == kImageOutputJpeg) {
    auto* jpeg = new (std::nothrow) QonEImageOutputJpeg();
    // The settings below need the object, so null is tested here too; a failed allocation then
    // falls through to the common check after the branches. The DNG branch does the same.
    if (jpeg) {
      jpeg->SetYCbCrPositioning(request.jpegMode);
      jpeg->SetQuality(request.jpegQuality, request.jpegForced);
    }
    output = jpeg;
  } else if (IsDngOutputKind(kind)) {
    auto* dng = new (std::nothrow) QonEImageOutputDNG();
    if (dng) {
      dng->SetDNGKind(kind);
      if (request.dngInfo) dng->SetDNGWriteInfo(request.dngInfo);
    }
    output = dng;
  } else {
    // An unknown kind, such as the request's default of -1, leaves before the output path is
    // opened, so no file is touched.
    return kFail;
  }
  if (!output) return kFail;
  QonZObjRef keep(output);
  // All settings are made before OpenPath, and the output reads source during Write, so source
  // must live until this function returns.
  output->SetSource(source);
  output->SetOutputFormat(request.outputFormat);
  output->SetExifKind(request.exifKind);
  output->SetThumbnail(request.thumbnailMode, 160, 120);
  output->SetPreview(request.previewMode, 640, 480);
  output->SetIccProfile(request.iccProfileMode, nullptr, 0);
  output->SetExifVersion(request.exifVersion);
  if (output->OpenPath(request.outputPath.GetFullPathText()) != 0) return kFail;
  const int16_t st = output->Write(request.hasRect ? &request.rect : nullptr, request.progress);
  // The close syncs and renames the file into place: its failure is the write's.
  const int16_t closed = output->Close();
  // Close runs even after a failed write, and the write's status wins: write -1 and close 0 give
  // -1, write 0 and close -1 also give -1.
  return st != 0 ? st : closed;
}

int16_t DevelopAndWriteImage(const QonEDevelopRequest& request) {
  QonZObjRef* const managerHolder = request.managerHolder;
  const QonEDevelopWriteCallback callback = request.callback;
  // Declared before the nodes and holders below, hence destroyed after them: the whole run,
  // including the write and the release of the chain, happens at the lowered policy.
  const CallerPriority priority(GetDevelopThreadPriority());
  // A copy, because detection stores the code in the path object and the request is const.
  QonYPathSpecA sourcePath(request.sourcePath);
  // Detected once; every step of the develop is handed the kind.
  const int32_t code = DetectAndSetRawKind(sourcePath, false);
  if (!IsRawKindEnabled(code)) return kFail;
  const int32_t kind = request.kind;
  // JPEG and DNG keep this format. Only TIFF chooses by output format, and an unsupported one is
  // refused before the source is opened.
  int32_t format = QonEImageTypeDefine::kFormatRGBA32;
  if (kind == kImageOutputTiff) {
    if (request.outputFormat == kOutputFormatTiffRgb8) {
      format = QonEImageTypeDefine::kFormatRGBA32;
    } else if (request.outputFormat == kOutputFormatTiffRgb16) {
      format = QonEImageTypeDefine::kFormatRGBA64;
    } else {
      return kFail;
    }
  }
  const QonBRawReadParam* rawParam = request.rawParam;
  int32_t reduction = request.reduction;
  // Reduction 0 with a shrinkFactor of 2 gives 2; without parameters it gives 1. The value then
  // overrides the factor in the block's copy.
  if (reduction < 1) reduction = rawParam ? rawParam->shrinkFactor : 1;
  const bool applyOrientation = request.applyOrientation;
  // Without applyOrientation the pixels must stay unturned, so 1 is passed. The requested
  // orientation can then still reach the file as a tag, further down.
  const int32_t passedOrientation = applyOrientation ? request.orientation : 1;
  QonZObjRef result, source;
  int16_t st = 0;
  if (IsDngOutputKind(kind)) {
    // Kept in a local because the manager is needed here even if the caller wants none. Without
    // useManager it stays empty and the DNG request fails.
    QonZObjRef managerRef;
    st = DevelopServerOfKind(code, &result, sourcePath, rawParam, reduction, format, applyOrientation,
                             passedOrientation, nullptr, &source, request.useManager, -1, &managerRef);
    auto* manager = dynamic_cast<QonEDevelopISManager*>(managerRef.object);
    if (st == 0 && !manager) st = kFail;
    if (st == 0) {
      // Replaces the developed server in result by the manager's reduced or source image, as the
      // DNG kind demands.
      st = kind == kImageOutputDngReduced || kind == kImageOutputDngReducedAlt ? manager->GetReducedImageServer(&result)
                                                                               : manager->GetSourceImageServer(&result);
    }
    if (st != 0) return st;
    if (managerHolder) managerHolder->Assign(managerRef);
  } else {
    st = DevelopServerOfKind(code, &result, sourcePath, rawParam, reduction, format, applyOrientation,
                             passedOrientation, nullptr, &source, request.useManager, -1, managerHolder);
    if (st != 0) return st;
  }
  QonEImageServer* node = Node(result);
  if (!node) return kFail;
  if (QonEImageInfo* info = node->GetImageInfo()) {
    // Turned pixels are tagged 1, otherwise a viewer would turn them a second time. Unturned
    // pixels get the composed code only if writeOrientation asks for it: file 6 with request 1
    // writes 6.
    int32_t out = 1;
    if (!applyOrientation && request.writeOrientation)
      out = ComposeExifOrientation(info->GetOrientation(), request.orientation);
    info->SetOutputOrientation(out);
  }
  // source can be empty, in which case the option is skipped without failing the write.
  if (QonEImageServer* src = Node(source)) {
    if (QonEImageInfo* info = src->GetImageInfo()) info->SetOutputOption(request.sourceOutputOption);
  }
  if (!callback) {
    // The holder must stay alive through the call, since CreateImageOutput gets only a bare
    // pointer. The same holds for the one at the end.
    const QonZObjRef ahead = ComputedAhead(result);
    return CreateImageOutput(request, Node(ahead));
  }
  auto* own = new (std::nothrow) OwnRecordNode();
  if (!own) return kFail;
  QonZObjRef ownRef(own);
  st = own->Connect(result);
  // Done after the output orientation was set above, so the record handed over already has it, and
  // before the callback, which adds to this node's record.
  if (st == 0) st = own->SetImageInfo(node->GetImageInfo());
  // Runs before any output is created: a non-zero answer leaves the output path untouched.
  if (st == 0) st = callback(request.callbackContext, &ownRef);
  if (st != 0) return st;
  // Built from ownRef and not from result, so that the writer reads the record the callback has
  // filled in.
  const QonZObjRef ahead = ComputedAhead(ownRef);
  return CreateImageOutput(request, Node(ahead));
}
