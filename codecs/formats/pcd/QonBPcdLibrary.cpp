// The PhotoCD library binding and the open-file object.
#include "codecs/formats/pcd/QonBPcdLibrary.h"

#include <mutex>
#include <utility>
#include <string>

#include "platform/DynamicLibrary.h"

// Binds an optional PhotoCD library into one process-wide function table at first use and wraps a
// single open file handle over it. The file object's methods fetch the table again on each call
// and test the pointer they need, so an absent library shows up as a failure answer or a zero
// code, not a crash. Callbacks reach the caller through two static relays that get the object as
// their data pointer. Block reads share one helper, and the two public variants differ in how they
// report its result.
const int32_t kQonPcdLevelWidth[QON_PCD_LEVELS] = {96, 192, 384, 768, 1536, 3072, 6144};
// Indexed by the level number given to SetResolution: level 3 is 768 x 512. Sizes double from one
// level to the next, and the largest, 6144, still fits the 16-bit rectangle fields.
const int32_t kQonPcdLevelHeight[QON_PCD_LEVELS] = {64, 128, 256, 512, 1024, 2048, 4096};

namespace {

// Stays all null when binding fails, which is how callers learn that there is no library.
QonBPcdFunctions g_bound;
// Only the pointer is kept, so a test's table must outlive its use here.
const QonBPcdFunctions* g_testing = nullptr;
std::once_flag g_bindOnce;

constexpr const char* kLibraryName = "PcdLib32.so";

template <typename T>
void Look(void* module, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(plat::FindLibrarySymbol(module, name));
}

// Fills a local table first and publishes it only when complete, so g_bound is either empty or has
// all the decoder's calls.
void Bind() {
  const std::string folder = plat::ProgramFolder();
  if (folder.empty()) return;
  // The name is appended directly, so the folder string has to end with its own separator.
  void* module = plat::LoadLibraryFromProgramFolder((folder + kLibraryName).c_str());
  if (module == nullptr) return;
  QonBPcdFunctions f;
  Look(module, "PCDopen", &f.open);
  Look(module, "PCDclose", &f.close);
  Look(module, "PCDgetRotation", &f.getRotation);
  Look(module, "PCDsetResolution", &f.setResolution);
  Look(module, "PCDsetTransform", &f.setTransform);
  Look(module, "PCDgetBytesPerRow", &f.getBytesPerRow);
  Look(module, "PCDgetBlock", &f.getBlock);
  Look(module, "PCDloadImage", &f.loadImage);
  Look(module, "PCDsetProgress", &f.setProgress);
  Look(module, "PCDsetAbort", &f.setAbort);
  Look(module, "PCDreadImageInfo", &f.readImageInfo);
  Look(module, "PCDgetSize", &f.getSize);
  Look(module, "PCDsetFormat", &f.setFormat);
  Look(module, "PCDgetCount", &f.getCount);
  Look(module, "PCDreadInfoFile", &f.readInfoFile);
  // readInfoFile is not part of this test; a library without it still binds and serves the
  // decoder, while HasReaderCalls answers false.
  if (!f.HasDecoderCalls()) {
    plat::FreeDynamicLibrary(module);
    return;
  }
  g_bound = f;  // kept loaded until the process ends
}

}  // namespace

bool QonBPcdFunctions::HasDecoderCalls() const {
  return open && close && getRotation && setResolution && setTransform && getBytesPerRow && getBlock && loadImage &&
         setProgress && setAbort && readImageInfo && getSize && setFormat && getCount;
}

const QonBPcdFunctions& QonBPcdLibrary() {
  if (g_testing) return *g_testing;
  // Bind returns normally even when it finds nothing, so a failed binding counts as done and is
  // not tried again in this process.
  std::call_once(g_bindOnce, Bind);
  return g_bound;
}

void QonBPcdSetFunctionsForTesting(const QonBPcdFunctions* functions) { g_testing = functions; }

QonBPcdFile::~QonBPcdFile() { Close(); }

// Refuses while a file is open, since overwriting handle_ would lose the handle that Close needs.
int32_t QonBPcdFile::Open(const char* path) {
  const QonBPcdFunctions& f = QonBPcdLibrary();
  if (handle_ != 0 || !f.open || path == nullptr) return 0;
  uint32_t h = 0;
  if (f.open(path, &h) != 0) return 0;
  handle_ = h;
  // Zero marks the closed state, so a library that reports success with handle 0 counts as a
  // failure.
  return handle_ != 0 ? 1 : 0;
}

int32_t QonBPcdFile::Close() {
  if (handle_ == 0) return 0;
  const QonBPcdFunctions& f = QonBPcdLibrary();
  if (f.close) f.close(handle_);
  // Clearing the handle lets the destructor run after an explicit Close without closing twice. The
  // library's own answer is ignored.
  handle_ = 0;
  return 1;
}

// Answers 0 as well when the call is missing, so 0 does not prove that the library was asked.
uint32_t QonBPcdFile::Rotation() {
  const QonBPcdFunctions& f = QonBPcdLibrary();
  uint32_t code = 0;
  if (f.getRotation) f.getRotation(handle_, &code);
  return code;
}

int32_t QonBPcdFile::SetResolution(int32_t level) {
  const QonBPcdFunctions& f = QonBPcdLibrary();
  // The null test and the comparison bind tighter than the conditional: a missing call and a
  // nonzero library answer both give 0.
  return f.setResolution && f.setResolution(handle_, level) == 0 ? 1 : 0;
}

int32_t QonBPcdFile::SetTransform(int32_t code) {
  const QonBPcdFunctions& f = QonBPcdLibrary();
  return f.setTransform && f.setTransform(handle_, code) == 0 ? 1 : 0;
}

int32_t QonBPcdFile::Levels(uint32_t* mask, int16_t* count) {
  const QonBPcdFunctions& f = QonBPcdLibrary();
  return f.getCount && f.getCount(handle_, mask, count) == 0 ? 1 : 0;
}

int32_t QonBPcdFile::ReadInformation(uint8_t* block) {
  const QonBPcdFunctions& f = QonBPcdLibrary();
  if (block == nullptr || !f.readImageInfo) return 0;
  return f.readImageInfo(handle_, block) == 0 ? 1 : 0;
}

int32_t QonBPcdFile::ProgressRelay(int16_t done, int16_t total, void* self) {
  auto* file = static_cast<QonBPcdFile*>(self);
  return file->progress_ ? file->progress_(done, total, file->progressData_) : 0;
}

int32_t QonBPcdFile::AbortRelay(void* self) {
  auto* file = static_cast<QonBPcdFile*>(self);
  // The answer is kept as well as returned, because Block has to know it even when the library
  // reports success.
  file->abortAnswer_ = file->abort_ ? file->abort_(file->abortData_) : 0;
  return file->abortAnswer_;
}

int32_t QonBPcdFile::SetProgress(QonBPcdProgressFn fn, void* data) {
  progress_ = fn;
  progressData_ = data;
  const QonBPcdFunctions& f = QonBPcdLibrary();
  // The library gets this object's address, so the object must stay in place while the library can
  // call back; copying is deleted. A null fn may be set, and the relay then answers 0.
  if (f.setProgress) f.setProgress(handle_, &QonBPcdFile::ProgressRelay, this);
  return 1;
}

int32_t QonBPcdFile::SetAbort(QonBPcdAbortFn fn, void* data) {
  abort_ = fn;
  abortData_ = data;
  const QonBPcdFunctions& f = QonBPcdLibrary();
  if (f.setAbort) f.setAbort(handle_, &QonBPcdFile::AbortRelay, this);
  return 1;
}

// The library's answer (-1 when it cannot be asked or its row byte count
// does not fit); *abortAnswer the abort relay's answer during the call.
int32_t QonBPcdFile::Block(const QonBPcdRect16& r, uint8_t* destination, int32_t rowBytesCap, int32_t* abortAnswer) {
  const QonBPcdFunctions& f = QonBPcdLibrary();
  if (!f.getBytesPerRow || !f.getBlock) return -1;
  int32_t rowBytes = 0;
  // The width asked for is the right edge, which equals the block's width when left is 0.
  f.getBytesPerRow(handle_, r.right, &rowBytes);
  // The library's row byte count must fit the caller's buffer rows.
  if (rowBytes <= 0 || rowBytes > rowBytesCap) return -1;
  // Reset before each block, because the library may not ask the abort question at all and an old
  // answer would then look like a new cancel.
  abortAnswer_ = 0;
  const int32_t answer = f.getBlock(handle_, &r, destination, rowBytes);
  *abortAnswer = abortAnswer_;
  return answer;
}

int32_t QonBPcdFile::GetBlockForReader(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       uint8_t* destination, int32_t rowBytesCap) {
  // Edges may come in either order here; GetBlockForDecoder takes them as given.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const QonBPcdRect16 r{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
                        static_cast<int16_t>(right)};
  int32_t abortAnswer = 0;
  const int32_t answer = Block(r, destination, rowBytesCap, &abortAnswer);
  // A cancel can arrive in two ways: the relay answered 1 although the library reported success,
  // or the library itself answered 3003. Both become -4.
  if (answer == 0) return abortAnswer == 1 ? -4 : 0;
  if (answer == 3003) return -4;
  return -1;
}

int32_t QonBPcdFile::GetBlockForDecoder(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        uint8_t* destination, int32_t rowBytesCap) {
  const QonBPcdRect16 r{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
                        static_cast<int16_t>(right)};
  int32_t abortAnswer = 0;
  const int32_t answer = Block(r, destination, rowBytesCap, &abortAnswer);
  // The decoder gets no separate cancel code: a cancel, a library error and a row count that does
  // not fit all give -10001.
  return answer == 0 && abortAnswer != 1 ? 0 : -10001;
}
