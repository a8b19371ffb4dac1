// One file into one drawing object: a bitmap object from an image file or a
// bitmap-object file (".qbf"), a text object from a text file (".txt") or a
// text-object file (".qtf"), a GDI object from a metafile (".wmf", ".emf").
// The extension after the last '.' chooses, without regard to ASCII case.
// Every path that returns no object deletes what it made.
#pragma once

#include <cstdint>

class QonFBSBitmap;
class QonZBSBase;
class QonZProgress;

// The text shown when the text object refuses a text file's text.
extern const char* const kTextTooLongMessage;

// ".qbf": the first bitmap chunk (type 2) of the container; any other name
// through LoadImageFileAsTccb, the object then transparent, render mode 3
// and named after the file part of the name.
QonFBSBitmap* LoadBitmapObjectFile(const char* name, uint8_t optimizeMode, uint8_t alpha, int32_t bytesPerPixel,
                                   const void* pattern, int32_t patternLength, uint32_t id, const char* tccbName,
                                   int32_t maxWidth, int32_t maxHeight, QonZProgress* progress, bool loadToMemory);
// ".qtf": the first text chunk (type 3) as stored. ".txt": the file's bytes
// up to the end or the first 0x1A, the object then transparent, render mode
// 2 and named after the file; a refused text shows kTextTooLongMessage once.
QonZBSBase* LoadTextObjectFile(const char* name, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                               uint32_t id, const char* tccbName);
// A GDI object with the metafile loaded, transparent; option goes to the
// ".wmf" load.
QonZBSBase* LoadMetafileObject(const char* name, int32_t bytesPerPixel, const void* pattern, int32_t patternLength,
                               uint32_t id, const char* tccbName, int32_t option);

// The extension after the last '.' of name equals ext (with its dot),
// without regard to ASCII case.
bool HasExtension(const char* name, const char* ext);
