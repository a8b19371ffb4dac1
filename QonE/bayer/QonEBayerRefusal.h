// Refusals of the Bayer inputs that say what a file lacks: files the
// program reads but cannot develop (a sensor with other colours than red,
// green and blue in a 2 x 2 cell, a DNG without what the develop needs, a
// DNG whose tags contradict its data). Each is a 16-bit status of its own
// that the input's Open returns and the develop chain passes up unchanged,
// so the caller can name the cause instead of a bare failure.
#pragma once

#include <cstdint>

enum QonEBayerRefusal : int16_t {
  // A four-colour sensor (cyan, magenta, yellow and green; red, green, blue
  // and emerald): no develop stage turns it into colour.
  kBayerRefusedFourColour = -27101,
  // A DNG without an IFD of colour filter array or linear raw data.
  kBayerRefusedNoRawImage = -27102,
  // A DNG compression other than uncompressed or lossless JPEG.
  kBayerRefusedCompression = -27103,
  // A bit depth or sample count the input does not read.
  kBayerRefusedSampleLayout = -27104,
  // A colour filter pattern that is missing, not a 2 x 2 cell, or not laid
  // out as the develop reads it (CFALayout, CFAPlaneColor).
  kBayerRefusedFilterPattern = -27105,
  // Tags that contradict the data: strip or tile counts and byte counts
  // that do not cover the frame or run past the file's end, a stream whose
  // depth exceeds BitsPerSample, a frame larger than any sensor or than
  // its data can hold.
  kBayerRefusedDamaged = -27106,
  // A BlackLevel whose repeat pattern does not fit the 2 x 2 cell.
  kBayerRefusedBlackLevel = -27107,
  // Uncompressed data in tiles (only strips are read uncompressed).
  kBayerRefusedUncompressedTiles = -27108,
  // Compressed data that end before the frame does, run past their length,
  // end far short of it, or hold codes no table owns or undamaged data
  // cannot hold: the file is cut short or damaged.
  kBayerDamagedData = -27109,
  // A colour filter pattern that is there but damaged: CFARepeatPatternDim
  // without CFAPattern or the other way round, sides outside 1..16, fewer
  // pattern values than the sides give, a value no colour has, or (where
  // the format knows only a 2 x 2 Bayer cell) any other pattern.
  kBayerDamagedFilterPattern = -27121,
  // A table or matrix tag whose count runs past the file or past what the
  // tag holds, or is not what the image's samples take: a linearisation
  // table longer than the sample values, a colour matrix or calibration
  // without its nine values, a balance without three, white levels other
  // than one a sample, black levels other than one a sample of each cell of
  // their repeat pattern, black level deltas other than one a column or
  // row, an entry the read could not keep.
  kBayerDamagedTable = -27122,
  // A crop or active area that does not lie inside the sensor's frame.
  kBayerDamagedCrop = -27123,
  // Raw data that begin inside the file's header or run into its other
  // parts (a directory, another record or image).
  kBayerDamagedDataOffset = -27124,
  // A camera name (make, model, unique camera model) that is not text:
  // control characters or bytes that are no UTF-8 before its end, or an
  // empty maker where the format always names one.
  kBayerDamagedCameraName = -27125,
};

// The text of a refusal, e.g. "this camera's four-colour sensor is not
// supported"; null for any other status.
const char* QonEBayerRefusalText(int16_t status);
