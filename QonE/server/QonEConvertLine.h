// Line conversions between the engine's pixel formats: 24 (three 8-bit
// channels), 32 (three 8-bit channels and alpha), 48 (three 16-bit channels)
// and 64 (three 16-bit channels and alpha), each channel scaled from the
// source's maximum to the target's. The front end brings source lines into
// the working formats 48 or 64 with them, the back end the working lines
// into 32 or 64, the TIFF output widens 32-bit lines to 48 in reversed order.
//
// A maximum pixel is one 64-bit value of four 16-bit maxima: bits 0-15
// channel 0, 16-31 channel 1, 32-47 channel 2, 48-63 alpha. Channel k of the
// source becomes channel k of the target (except the swapped form). A count
// below 1 does nothing; source and target must not overlap.
//
// Scaling, per channel with sample s, source maximum S and target maximum T:
// min(s, T) when S equals T, else min(s * T / S, T) in 64-bit integers (the
// remainder dropped); a channel with S = 0 gives 0. Alpha is set to the
// target's alpha maximum, converted like a colour channel, or dropped, as
// each routine says. Two routines have their own forms:
// - ConvertLine48To32: equal maxima on channels 0-2 copy the low byte of the
//   sample (no limit); otherwise the sample, limited to S, is scaled with
//   rounding, (s * T + (S - 1) / 2) / S, through a 31-bit reciprocal for
//   maxima of 4096 and more or a process-wide table for smaller ones.
// - ConvertLine32To48: 8-bit maxima 255 to 4087 go through a 256-entry table
//   (4087 * i / 255) built once; other maxima follow the general rule.
#pragma once

#include <cstdint>

class QonZColorConversionBlock;
class QonZTccb;

// A maximum pixel from four words (channels 0, 1, 2, alpha).
inline uint64_t PackMaxPixel(const uint16_t m[4]) {
  return uint64_t(m[0]) | uint64_t(m[1]) << 16 | uint64_t(m[2]) << 32 | uint64_t(m[3]) << 48;
}

// Target alpha: the low byte of the target's alpha maximum.
void ConvertLine48To32(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);
// Alpha converted like a colour channel with the two alpha maxima.
void ConvertLine64To32(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);
// Target alpha: the target's alpha maximum.
void ConvertLine48To64(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);
// Alpha converted like a colour channel.
void ConvertLine64To64(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);
// Source alpha dropped.
void ConvertLine32To48(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);
// Source channel 0 (with the channel-0 maxima) to target channel 2, 1 to 1,
// 2 to 0; source alpha dropped.
void ConvertLine32To48Swapped(const void* source, void* target, int32_t count, uint64_t sourceMax,
                              uint64_t targetMax);
// Alpha converted like a colour channel.
void ConvertLine32To64(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);
// Source alpha dropped.
void ConvertLine64To48(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);
void ConvertLine24To48(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);
// Target alpha: the target's alpha maximum.
void ConvertLine24To64(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax);

// The front end's colour step on a working line in place: each colour value
// through the block's input table, then with matrixFlag its input matrix,
// then with curveFlag its curve set 1 tables (the block's ConvertPixels16).
// The 64 variant leaves the alpha word alone. The block's status: 0, or
// -10003 when its tables cannot be built.
int16_t ApplyColorConversionLine48(QonZColorConversionBlock* block, uint16_t* line, int32_t count,
                                   uint8_t matrixFlag, uint8_t curveFlag);
int16_t ApplyColorConversionLine64(QonZColorConversionBlock* block, uint16_t* line, int32_t count,
                                   uint8_t matrixFlag, uint8_t curveFlag);

template <class T>
class QonZBuffer;
struct QonZPoint;

// A JPEG of the image fitted into box (null: 200 x 150, or 150 x 200 for a
// portrait image) into buffer, at 72 dpi. With a byte limit above 0 the
// largest quality from 61 to 90 whose result fits is taken, else the largest
// from 1 to 60; without a limit the image is encoded once at quality. The
// encoder's status: 0, or non-zero when nothing fits or encoding failed.
int16_t EncodeTccbToJpegBuffer(QonZTccb* image, QonZBuffer<uint8_t>* buffer, const QonZPoint* box,
                               int32_t byteLimit, int32_t quality);

class QonFBSBitmap;

// A bitmap drawing object over the 4-byte tile image, which it takes over;
// null (the caller keeps the image) when it cannot be made.
QonFBSBitmap* WrapTccbAsBitmap(QonZTccb* tccb);
