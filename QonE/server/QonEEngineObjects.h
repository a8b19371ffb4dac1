// The process-wide objects and settings of the image server: the banner that
// becomes the Software text of written images, the prototypes of the image
// information and Exif object that every new node clones, the ICC profile
// table, the develop-core holder, tile images in the engine's section, the
// throttle of long computations, the storage access mode, the output ICC
// profile mode and the develop threads' priority code.
//
// Prototypes, the ICC table and the settings are written at start-up and
// shut-down (or from the user-interface thread) and read without locks; the
// banner and the develop-core holder carry their own one-byte locks and may
// be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

class QonEImageInfo;
class QonYPathSpecA;
class QonZStorage;
class QonZTccb;
class QonZTiffExif;

// ---- banner -----------------------------------------------------------------
// Replaces the banner; null empties it. 0.
int16_t SetEngineBanner(const char* text);
// A copy of the banner taken under its lock (empty when there is none), so
// that a banner replaced meanwhile on another thread never goes away under
// the caller.
QonZStringEx2 GetEngineBanner();

// ---- ICC profile table ----------------------------------------------------------
// Entry 0..2 when it holds data, else null (also for any other index).
const QonZBuffer<uint8_t>* GetIccProfileBuffer(int32_t index);
// Start-up: copies length bytes into entry 0..2 (null or 0 empties it); -1
// for another index or when memory runs out.
int16_t SetIccProfileBuffer(int32_t index, const uint8_t* bytes, int32_t length);

// ---- prototypes -------------------------------------------------------------------
// Start-up and shut-down: the engine takes the object over (null: none) and
// deletes the one it held.
void SetImageInfoPrototype(QonEImageInfo* info);
void SetTiffExifPrototype(QonZTiffExif* exif);
// Clones of the prototypes, null without one (or when memory runs out).
QonEImageInfo* CloneImageInfoPrototype();
QonZTiffExif* CloneTiffExifPrototype();

// ---- tile images -----------------------------------------------------------------
// A new empty tile image of the given bytes per pixel in the tile store's
// default section; null when the store does not run or refuses.
QonZTccb* CreateEngineTccb(int32_t bytesPerPixel);
// The same with a name; the store's images grow with what is written, so the
// size and the last argument are not needed to make one.
QonZTccb* CreateEngineTccbSized(int32_t bytesPerPixel, int32_t width, int32_t height, const char* name,
                                int32_t last);

// ---- develop core --------------------------------------------------------------------
// Copies the develop-core reference into the caller's holder; -1 without a
// holder or when the engine holds none.
int16_t GetEngineDevelopCore(QonZObjRef* holder);
// Start-up and shut-down: the object the engine holds (null: none). 0.
int16_t SetEngineDevelopCore(QonZObjContents* core);

// ---- throttle ------------------------------------------------------------------------
// Run share in percent and period in microseconds (100 and 50000 at first). 0.
int16_t SetThrottleSettings(int32_t share, int32_t period);
void GetThrottleSettings(int32_t* share, int32_t* period);
// A new QonYActiveSleep set to the throttle settings into the holder; -1 when
// the share lies outside 10..100 (nothing handed out) or memory runs out.
int16_t CreateActiveSleep(QonZObjRef* holder);

// ---- storages --------------------------------------------------------------------------
// How image files are opened: 1..3 through the system file storage (3 memory
// mapped, 2 with overlapped reads, 1 plain); other values the generic file
// storage. 3 at first.
enum : int32_t { STREAM = 0, NORMAL = 1, ASYNC = 2, MEMORYMAPPED = 3 };
extern std::atomic<int32_t> ImageServerFileAccessMethod;
// An unopened storage for the path: the system file storage when asked for
// and the access mode is 1..3, else the generic one. Null on failure; the
// caller owns it.
QonZStorage* OpenFileStorage(const char* path, bool useFileStorage);
// OpenFileStorage on the path's full text, put into the holder; 0xFFFF when
// none is made.
int16_t OpenImageStorage(QonZObjRef* holder, const QonYPathSpecA& path, bool useFileStorage);

// ---- output and thread settings ---------------------------------------------------
// The ICC profile mode every output receives (1 at first). 0.
int16_t SetOutputIccProfileMode(int32_t mode);
int32_t GetOutputIccProfileMode();
// The priority code of the develop threads: 0 leave alone, 10 idle, 11 lowest,
// 13 normal (0 at first). 0.
int16_t SetDevelopThreadPriority(int32_t code);
int32_t GetDevelopThreadPriority();
