// The built-in readers and writers the choosers make, by their place in the
// chooser lists.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/access/QonBGIOW.h"

// Entries of the reader list over all formats: 22 without the GIF reader,
// 23 with it.
constexpr int32_t QON_BUILTIN_READER_COUNT = 23;
// Entries of the writer list: 8 without the GIF writer, 9 with it.
constexpr int32_t QON_BUILTIN_WRITER_COUNT = 9;

// The GIF-reader and GIF-writer switches (on in every build); tests may
// turn them off.
int32_t QonBGifReaderSwitch();
int32_t QonBGifWriterSwitch();
void SetGifSwitchesForTesting(int32_t reader, int32_t writer);

// Reader list entry 0 .. 22 (null past the list or for the GIF entry with
// its switch off, or when memory runs out).
QonBGIOR* QonBNewBuiltinReader(int32_t index);
// Writer list entry 0 .. 8.
QonBGIOW* QonBNewBuiltinWriter(int32_t index);
// The JPEG reader of variant 0 "jpg", 1 "jpeg", 2 "jfif", 3 "jpe".
QonBGIOR* QonBNewJpegReader(int32_t variant);
// The JPEG writer of the same variants.
QonBGIOW* QonBNewJpegWriter(int32_t variant);
