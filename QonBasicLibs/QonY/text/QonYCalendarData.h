// The picture section of stored calendar data: after the calendar data of a
// page maker (layout block, count, day elements), a 32-bit count M, M
// entries of 268 bytes (32-bit size, 32-bit offset of the bits from the
// section's start, 260-byte NUL-terminated picture name) and the pictures'
// enhanced-metafile bits, one after the other.
//
// Pictures are collected from the page picture, the default day's picture
// and each day element's picture, in that order; an empty path, or one
// whose size (the file's, else the inside copy's) is 0, is skipped. Picture
// files are read as regular files only, up to the maker's size cap.
#pragma once

#include <cstddef>
#include <cstdint>

class QonYCalendarMaker;

constexpr size_t kCalendarPictureEntryBytes = 268;

// The calendar data with the picture section; with a buffer both are
// written. The size in both cases.
uint32_t QonYGetCalendarDataWithPictures(const QonYCalendarMaker& maker, uint8_t* buffer);
// The size of the picture section alone, written at out when given (bits of
// a picture that can be had neither from its file nor from the inside copy,
// or whose size changed, are zeros).
uint32_t QonYWriteCalendarPictureSection(const QonYCalendarMaker& maker, uint8_t* out);
// Reads the calendar data (the maker's own reader, given the block's
// length) and then replaces the inside pictures from the picture section
// that follows it: a picture whose file exists with the same size keeps no
// inside copy. A section whose count, offsets or sizes reach beyond the
// block is refused whole (false; the inside pictures are then empty).
bool QonYSetCalendarDataWithPictures(QonYCalendarMaker* maker, const uint8_t* data, size_t size);
bool QonYReadCalendarPictureSection(QonYCalendarMaker* maker, const uint8_t* section, size_t size);
