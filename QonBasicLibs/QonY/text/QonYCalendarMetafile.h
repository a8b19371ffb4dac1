// The enhanced-metafile handles the calendar page maker holds: pictures
// opened from files, copied and deleted (the drawing layer's metafiles). A
// handle belongs to whoever it was handed to, who deletes it.
#pragma once

#include <cstdint>

#include "ui/EnhMetafile.h"

using QonYCalendarMetafile = plat::EnhMetafile*;

// The metafile of a file: regular files only, of at most maxBytes, read
// whole and checked as an enhanced metafile; null otherwise.
QonYCalendarMetafile QonYCalendarOpenMetafile(const char* path, uint64_t maxBytes);
// An in-memory copy; null for null.
QonYCalendarMetafile QonYCalendarCopyMetafile(QonYCalendarMetafile metafile);
// Null is ignored.
void QonYCalendarDeleteMetafile(QonYCalendarMetafile metafile);
// The metafile's bytes (the same as an ".emf" file): with a null buffer the
// size, else the bytes when size holds them all; 0 otherwise.
uint32_t QonYCalendarMetafileBits(QonYCalendarMetafile metafile, uint32_t size, uint8_t* buffer);
