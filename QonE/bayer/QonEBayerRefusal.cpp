// Texts of the Bayer inputs' refusals.
#include "QonE/bayer/QonEBayerRefusal.h"

// Maps each status of QonEBayerRefusal to a fixed sentence that a caller can show for a file it
// could not open. The texts are string literals, so the pointer stays valid for the whole run and
// must not be freed.
const char* QonEBayerRefusalText(int16_t status) {
  switch (status) {
    case kBayerRefusedFourColour:
      return "this camera's four-colour sensor is not supported";
    case kBayerRefusedNoRawImage:
      return "the DNG holds no raw image (no IFD of colour filter array or linear raw data)";
    case kBayerRefusedCompression:
      return "the DNG's compression is not supported (only uncompressed and lossless JPEG data are read)";
    case kBayerRefusedSampleLayout:
      return "the raw data's bit depth or sample count is not supported";
    case kBayerRefusedFilterPattern:
      return "the colour filter pattern is missing or not a 2 x 2 red, green and blue cell";
    // The text lists several causes because one status serves several checks: CheckFrameSize
    // returns it for an oversized frame or too few bytes, CheckSampleTags for a wrong count of bit
    // depths.
    case kBayerRefusedDamaged:
      return "the raw file is damaged: its tags contradict its data (frame size, strip or tile counts, byte counts or "
             "bit depth)";
    case kBayerDamagedData:
      return "the raw data is damaged or cut short";
    case kBayerRefusedBlackLevel:
      return "the DNG's black level pattern does not fit the 2 x 2 colour filter cell";
    case kBayerRefusedUncompressedTiles:
      return "the DNG's uncompressed tiles are not supported (uncompressed data are read in strips)";
    case kBayerDamagedFilterPattern:
      return "the raw file is damaged: its colour filter pattern is not a 2 x 2 red, green and blue cell";
    case kBayerDamagedTable:
      return "the raw file is damaged: a table's count runs past the file or past what its tag holds, or is not "
             "what the image's samples take (linearisation table, colour matrix, balance or levels)";
    case kBayerDamagedCrop:
      return "the raw file is damaged: its crop or active area lies outside the sensor";
    case kBayerDamagedDataOffset:
      return "the raw file is damaged: its raw data begin inside the file's header or another of its parts";
    case kBayerDamagedCameraName:
      return "the raw file is damaged: its camera name is not text";
    // Zero lands here, as does a status added to the enum without a case of its own, so callers
    // must test for null before they use the text.
    default:
      return nullptr;
  }
}
