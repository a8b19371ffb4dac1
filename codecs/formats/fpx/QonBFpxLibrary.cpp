// The FlashPix library lock, wrappers and initialisation.
#include "codecs/formats/fpx/QonBFpxLibrary.h"

#include <cstdlib>
#include <mutex>

#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {

// Serialises access to the FlashPix back end: each wrapper made with QON_FPX_CALL takes this one
// lock, forwards its arguments to g_back and returns the result unchanged. FpxStartUp runs
// FpxLibraryInit once per process and registers FpxLibraryTerm for exit. Init and Term hold no
// lock themselves but go through the wrappers, which lock for each step. g_initialised records
// whether the current back end has been set up.
uint8_t g_lock = 0;
bool g_initialised = false;
QonBFpxBackEnd g_unavailable;
// Never null: it starts at the base class object, and FpxSetBackEndForTesting returns it there
// when given null.
QonBFpxBackEnd* g_back = &g_unavailable;
std::once_flag g_startUp;

}  // namespace

// The guard lives until the wrapper returns, so the back end call is finished before the lock is
// released.
#define QON_FPX_CALL(expr)          \
  QonZSpinLockGuard guard(&g_lock); \
  return g_back->expr

// Counts the halvings, rounded up, until both sides are at most 64. For 300 x 200 the sizes are
// 150 x 100, 75 x 50 and 38 x 25, which makes 4 levels with the full size.
int32_t QonBFpxBackEnd::GetLevelCount(int32_t width, int32_t height, int32_t* count) {
  if (width < 1 || height < 1) return 13;
  int32_t n = 1;
  while (width > 64 || height > 64) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
    ++n;
  }
  if (count) *count = n;
  return 0;
}

void FillFpx32Descriptor(QonBFpxDescriptor* d, uint8_t* data, int32_t width, int32_t height, int32_t components) {
  d->data = data;
  d->width = width;
  d->height = height;
  d->components = components;
  // Pixels are 4 bytes apart whatever the component count: with 3 components and width 100 a line
  // still takes 400 bytes.
  d->columnStride = 4;
  d->lineStride = width * 4;
}

void FillFpxLineDescriptor(QonBFpxDescriptor* d, uint8_t* line, int32_t width, int32_t components) {
  d->data = line;
  d->width = width;
  d->height = 1;
  d->components = components;
  // Here pixels are packed: width 100 with 3 components gives a line of 300 bytes.
  d->columnStride = components;
  d->lineStride = width * components;
}

void FpxSetBackEndForTesting(QonBFpxBackEnd* back) {
  g_back = back ? back : &g_unavailable;
  // The new back end has not been set up, so the next FpxLibraryInit must run its steps again.
  g_initialised = false;
}

// Only a snapshot of the lock byte; a back end can use it during a call to see that its wrapper
// holds the lock.
bool FpxLockIsHeld() { return qon::LockByte(&g_lock).load(std::memory_order_acquire) == 1; }

void FpxStartUp() {
  // Later calls do nothing, even after the flag was cleared, and the exit handler is registered
  // just once.
  std::call_once(g_startUp, [] {
    FpxLibraryInit(8000000);
    std::atexit([] { FpxLibraryTerm(); });
  });
}

int32_t FpxLibraryInit(uint32_t memoryLimit) {
  try {
    if (g_initialised) return 0;
    if (FpxInitSystem() != 0) return 1012;
    if (FpxSetToolkitMemoryLimit(&memoryLimit) != 0) return 1012;
    if (FpxSetUnit(3) != 0) return 1012;
    if (FpxSetToolkitValue(0) != 0) return 1012;
    // Set only after the four steps succeeded, so a failure leaves it false and the next call
    // starts from the first step. A failed step gives 1012, an exception 1001.
    g_initialised = true;
    return 0;
  } catch (...) {
    return 1001;
  }
}

int32_t FpxLibraryTerm() {
  try {
    // The system is cleared only if it was set up, so a repeated call is harmless and still
    // answers 0.
    if (g_initialised) FpxClearSystem();
    g_initialised = false;
    return 0;
  } catch (...) {
    return 1001;
  }
}

int32_t FpxInitSystem() { QON_FPX_CALL(InitSystem()); }
// The macro's return also works in void functions, because C++ allows returning a void expression
// there.
void FpxClearSystem() { QON_FPX_CALL(ClearSystem()); }
int32_t FpxSetToolkitMemoryLimit(const uint32_t* limit) { QON_FPX_CALL(SetToolkitMemoryLimit(limit)); }
int32_t FpxSetUnit(int32_t unit) { QON_FPX_CALL(SetUnit(unit)); }
int32_t FpxSetToolkitValue(int32_t value) { QON_FPX_CALL(SetToolkitValue(value)); }
int32_t FpxCreateImageByFilename(const char* path, int32_t width, int32_t height, int32_t tileWidth,
                                 int32_t tileHeight, QonBFpxColourSpace space, QonBFpxBackground bg,
                                 int32_t compression, QonBFpxImage* image) {
  QON_FPX_CALL(CreateImageByFilename(path, width, height, tileWidth, tileHeight, space, bg, compression, image));
}
int32_t FpxOpenImageByFilename(const char* path, const char* storage, int32_t* width, int32_t* height,
                               int32_t* tileWidth, int32_t* tileHeight, QonBFpxColourSpace* space,
                               QonBFpxImage* image) {
  QON_FPX_CALL(OpenImageByFilename(path, storage, width, height, tileWidth, tileHeight, space, image));
}
int32_t FpxCloseImage(QonBFpxImage image) { QON_FPX_CALL(CloseImage(image)); }
int32_t FpxSetJPEGCompression(QonBFpxImage image, int32_t quality) { QON_FPX_CALL(SetJPEGCompression(image, quality)); }
int32_t FpxWriteImageLine(QonBFpxImage image, const QonBFpxDescriptor* d) { QON_FPX_CALL(WriteImageLine(image, d)); }
int32_t FpxReadImageRectangle(QonBFpxImage image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level,
                              const QonBFpxDescriptor* d) {
  // The lock is kept for the whole rectangle, so other threads' wrapper calls wait until it has
  // been read.
  QON_FPX_CALL(ReadImageRectangle(image, x0, y0, x1, y1, level, d));
}
int32_t FpxGetResolutionInfo(QonBFpxImage image, int16_t* levels) { QON_FPX_CALL(GetResolutionInfo(image, levels)); }
int32_t FpxSetImageFlag(QonBFpxImage image, int32_t on) { QON_FPX_CALL(SetImageFlag(image, on)); }
int32_t FpxGetImageRegion(QonBFpxImage image, QonBFpxRegion* region) { QON_FPX_CALL(GetImageRegion(image, region)); }
int32_t FpxGetLevelCount(int32_t width, int32_t height, int32_t* count) {
  QON_FPX_CALL(GetLevelCount(width, height, count));
}
int32_t FpxIsFlashPixFile(const char* path) { QON_FPX_CALL(IsFlashPixFile(path)); }
int32_t FpxGetThumbnail(QonBFpxImage image, QonBFpxThumbnail* record, int32_t which) {
  QON_FPX_CALL(GetThumbnail(image, record, which));
}
int32_t FpxCreateWorld(QonBFpxWorld* world, float width, float height, QonBFpxColourSpace space,
                       QonBFpxBackground bg) {
  QON_FPX_CALL(CreateWorld(world, width, height, space, bg));
}
void FpxDeleteWorld(QonBFpxWorld world) { QON_FPX_CALL(DeleteWorld(world)); }
int32_t FpxAddImage(QonBFpxWorld world, void** inWorld, QonBFpxImage image) {
  QON_FPX_CALL(AddImage(world, inWorld, image));
}
// Returns a window handle instead of a status code, so the result must not be tested as an error
// number.
QonBFpxWindow FpxCreateWindow(QonBFpxWorld world, QonBFpxWindow* window, float left, float top, float width,
                              float height, int32_t outWidth, int32_t outHeight) {
  QON_FPX_CALL(CreateWindow(world, window, left, top, width, height, outWidth, outHeight));
}
void FpxSetViewBackgroundColor(QonBFpxColourSpace space, QonBFpxBackground bg) {
  QON_FPX_CALL(SetViewBackgroundColor(space, bg));
}
void FpxRefreshWindow(QonBFpxWindow window, const QonBFpxDescriptor* d) { QON_FPX_CALL(RefreshWindow(window, d)); }
void FpxDeleteWindow(QonBFpxWindow window) { QON_FPX_CALL(DeleteWindow(window)); }
