// Access to the FlashPix library: one back end answers the library's calls,
// and every call goes through a wrapper that holds the process-wide library
// lock for exactly that call. No FlashPix library is shipped: the default
// back end answers every call with a failure, so FlashPix files cannot be
// opened or saved. Tests install a scripted back end.
#pragma once

#include <cstdint>

using QonBFpxImage = void*;
using QonBFpxWorld = void*;
using QonBFpxWindow = void*;

enum class QonBFpxColourSpace : int32_t { Rgb = 0, Argb = 1 };

struct QonBFpxBackground {
  uint32_t value[4];
};

// A pixel buffer as the library sees it: components at byte positions of
// each pixel (blue 0, green 1, red 2, alpha 3).
struct QonBFpxDescriptor {
  uint8_t* data = nullptr;
  int32_t width = 0, height = 0, components = 0;
  int32_t columnStride = 0, lineStride = 0;
};

void FillFpx32Descriptor(QonBFpxDescriptor* d, uint8_t* data, int32_t width, int32_t height, int32_t components);
void FillFpxLineDescriptor(QonBFpxDescriptor* d, uint8_t* line, int32_t width, int32_t components);

struct QonBFpxRegion {
  float left, top, width, height;
};

// The thumbnail record: room for 36,864 bytes of pixels.
constexpr int32_t QON_FPX_THUMBNAIL_CAPACITY = 36864;
struct QonBFpxThumbnail {
  int32_t width, height, bitsPerPixel, rowStride;
  uint8_t pixels[QON_FPX_THUMBNAIL_CAPACITY];
};

// The library's calls. The default body of each answers failure (1) or
// nothing, as an absent library would.
class QonBFpxBackEnd {
public:
  virtual ~QonBFpxBackEnd() = default;
  virtual int32_t InitSystem() { return 1; }
  virtual void ClearSystem() {}
  virtual int32_t SetToolkitMemoryLimit(const uint32_t*) { return 1; }
  virtual int32_t SetUnit(int32_t) { return 1; }
  virtual int32_t SetToolkitValue(int32_t) { return 1; }
  virtual int32_t CreateImageByFilename(const char*, int32_t, int32_t, int32_t, int32_t, QonBFpxColourSpace,
                                        QonBFpxBackground, int32_t, QonBFpxImage*) { return 1; }
  virtual int32_t OpenImageByFilename(const char*, const char*, int32_t*, int32_t*, int32_t*, int32_t*,
                                      QonBFpxColourSpace*, QonBFpxImage*) { return 1; }
  virtual int32_t CloseImage(QonBFpxImage) { return 1; }
  virtual int32_t SetJPEGCompression(QonBFpxImage, int32_t) { return 1; }
  virtual int32_t WriteImageLine(QonBFpxImage, const QonBFpxDescriptor*) { return 1; }
  virtual int32_t ReadImageRectangle(QonBFpxImage, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     const QonBFpxDescriptor*) { return 1; }
  virtual int32_t GetResolutionInfo(QonBFpxImage, int16_t* levels) { (void)levels; return 1; }
  virtual int32_t SetImageFlag(QonBFpxImage, int32_t) { return 1; }
  virtual int32_t GetImageRegion(QonBFpxImage, QonBFpxRegion*) { return 1; }
  virtual int32_t GetLevelCount(int32_t width, int32_t height, int32_t* count);
  virtual int32_t IsFlashPixFile(const char*) { return 1; }
  virtual int32_t GetThumbnail(QonBFpxImage, QonBFpxThumbnail*, int32_t) { return 1; }
  virtual int32_t CreateWorld(QonBFpxWorld*, float, float, QonBFpxColourSpace, QonBFpxBackground) { return 1; }
  virtual void DeleteWorld(QonBFpxWorld) {}
  virtual int32_t AddImage(QonBFpxWorld, void**, QonBFpxImage) { return 1; }
  virtual QonBFpxWindow CreateWindow(QonBFpxWorld, QonBFpxWindow*, float, float, float, float, int32_t,
                                     int32_t) { return nullptr; }
  virtual void SetViewBackgroundColor(QonBFpxColourSpace, QonBFpxBackground) {}
  virtual void RefreshWindow(QonBFpxWindow, const QonBFpxDescriptor*) {}
  virtual void DeleteWindow(QonBFpxWindow) {}
};

// Tests only: makes back answer the library's calls (null: the shipped,
// unavailable one) and clears the initialised flag.
void FpxSetBackEndForTesting(QonBFpxBackEnd* back);
// True while a wrapper holds the library lock.
bool FpxLockIsHeld();

// The start-up initialisation: once per process, FpxLibraryInit(8,000,000)
// with FpxLibraryTerm registered for exit.
void FpxStartUp();
int32_t FpxLibraryInit(uint32_t memoryLimit);
int32_t FpxLibraryTerm();

// The wrappers: one locked library call each.
int32_t FpxInitSystem();
void FpxClearSystem();
int32_t FpxSetToolkitMemoryLimit(const uint32_t* limit);
int32_t FpxSetUnit(int32_t unit);
int32_t FpxSetToolkitValue(int32_t value);
int32_t FpxCreateImageByFilename(const char* path, int32_t width, int32_t height, int32_t tileWidth,
                                 int32_t tileHeight, QonBFpxColourSpace space, QonBFpxBackground bg,
                                 int32_t compression, QonBFpxImage* image);
int32_t FpxOpenImageByFilename(const char* path, const char* storage, int32_t* width, int32_t* height,
                               int32_t* tileWidth, int32_t* tileHeight, QonBFpxColourSpace* space,
                               QonBFpxImage* image);
int32_t FpxCloseImage(QonBFpxImage image);
int32_t FpxSetJPEGCompression(QonBFpxImage image, int32_t quality);
int32_t FpxWriteImageLine(QonBFpxImage image, const QonBFpxDescriptor* d);
int32_t FpxReadImageRectangle(QonBFpxImage image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level,
                              const QonBFpxDescriptor* d);
int32_t FpxGetResolutionInfo(QonBFpxImage image, int16_t* levels);
int32_t FpxSetImageFlag(QonBFpxImage image, int32_t on);
int32_t FpxGetImageRegion(QonBFpxImage image, QonBFpxRegion* region);
int32_t FpxGetLevelCount(int32_t width, int32_t height, int32_t* count);
int32_t FpxIsFlashPixFile(const char* path);
int32_t FpxGetThumbnail(QonBFpxImage image, QonBFpxThumbnail* record, int32_t which);
int32_t FpxCreateWorld(QonBFpxWorld* world, float width, float height, QonBFpxColourSpace space,
                       QonBFpxBackground bg);
void FpxDeleteWorld(QonBFpxWorld world);
int32_t FpxAddImage(QonBFpxWorld world, void** inWorld, QonBFpxImage image);
QonBFpxWindow FpxCreateWindow(QonBFpxWorld world, QonBFpxWindow* window, float left, float top, float width,
                              float height, int32_t outWidth, int32_t outHeight);
void FpxSetViewBackgroundColor(QonBFpxColourSpace space, QonBFpxBackground bg);
void FpxRefreshWindow(QonBFpxWindow window, const QonBFpxDescriptor* d);
void FpxDeleteWindow(QonBFpxWindow window);
