// Start and stop of the engine's process-wide objects: the prototypes of
// the image information and the Exif object, up to three ICC profiles read
// from files, the develop core, and optionally the tile store with the
// general image layer's reader, writer and device choosers and the file
// reader and writer adapters the store's file loaders use. Beside them the
// 3D colour-map manager and the shared white-balance picker calculator.
//
// The adapters belong to a higher layer: it installs a factory for them
// (SetEngineFileAdapterFactory) before the start; without one a start that
// sets up the store and choosers fails with 0xFFFF.
//
// Start and stop run on the main thread while no engine thread runs; the
// holders (develop core, picker calculator, colour-map manager) may be read
// from any thread afterwards.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"

class QonBGIORAccess;
class QonBGIOWAccess;
class QonBMDeviceAccess;
class QonEImageInfo;
class QonZImageFileIORead;
class QonZImageFileIOWrite;
class QonYPathSpecA;
class QonZTiffExif;

// Makers of the file reader and writer adapters (device chooser, reader or
// writer chooser, option 1); null when none can be made. The engine deletes
// what they return.
struct QonEFileAdapterFactory {
  QonZImageFileIORead* (*makeReader)(QonBMDeviceAccess* device, QonBGIORAccess* reader, int32_t option);
  QonZImageFileIOWrite* (*makeWriter)(QonBMDeviceAccess* device, QonBGIOWAccess* writer, int32_t option);
};
// The factory is copied; null removes it.
void SetEngineFileAdapterFactory(const QonEFileAdapterFactory* factory);

// 0, 0xFFFF (no file adapter), or the failing status of the tile store or
// of the develop-core load. iccPaths holds iccCount entries (null entries
// free theirs); at most the first three are used. writerKind 1 chooses the
// second writer chooser.
int16_t InitImageServerEngine(const QonEImageInfo* imageInfoPrototype, const QonZTiffExif* exifPrototype,
                              uint8_t initStoreAndAccess, const char* const* iccPaths, int32_t iccCount,
                              const QonYPathSpecA* developCorePath, uint8_t writerKind);
// The tile store's termination status.
int16_t TermImageServerEngine();

// The file adapters of the running engine (null when none).
QonZImageFileIORead* GetEngineFileReader();
QonZImageFileIOWrite* GetEngineFileWriter();

// Takes a reference to the holder's manager (an empty holder or null: none)
// and releases the previous one. 0.
int16_t SetEngine3DColorMapManager(const QonZObjRef* holder);
// The held manager's map with the id into the holder; -1 without a holder,
// a manager or such a map.
int16_t GetEngine3DColorMap(QonZObjRef* holder, int32_t tableId);

// The shared picker calculator, made on first use, into the holder; 0xFFFF
// when none exists and none can be made.
int16_t GetWBTargetCalc(QonZObjRef* holder);
