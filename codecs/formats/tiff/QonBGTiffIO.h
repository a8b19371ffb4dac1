// libtiff over a codec-layer stream: the client procedures shared by the
// TIFF decoder and encoder. The stream is libtiff's client data; offsets
// beyond 2^31 - 1 fail, since the streams are 32-bit. libtiff's warnings
// and errors go to the trace log.
#pragma once

#include <tiffio.h>

class QonBGFioBase;

// TIFFClientOpen over the stream; the read-only form passes a write
// procedure that writes nothing. Null when libtiff refuses.
TIFF* QonBGTiffClientOpen(const char* name, const char* mode, QonBGFioBase* stream, bool writable);

// Sends libtiff's warning and error texts to the trace log (once per
// process; every open calls it).
void QonBGTiffInstallHandlers();
