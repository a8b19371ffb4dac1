// JPEG data at any position of a storage as a pipeline source in pixel
// format 32 (8-bit blue, green, red, alpha 255), decoded row by row in file
// order by the program's own decoder. Used directly for JPEG data embedded
// in other files and, through the TIFF input, for JPEG data inside TIFF.
//
// Reductions 1, 2, 4 and 8 come from the decoder's scaled decoding. When
// the decoder refuses a reduction that a target size chose, the input falls
// back to full size and its reduction becomes 1; a reduction set by hand
// that the decoder refuses fails the open.
//
// Only YCbCr data opens unless SetAcceptAllColourTypes(1) was called (grey,
// RGB-labelled and four-component data). Rows are served in increasing
// order only: a row above the decoder's position answers -2 until a new
// rectangle begins, and every rectangle decodes again from the first row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QonE/inputs/QonEImageServerInputStorage.h"

class QonBHJpegReadStorage;
class QonBHJDIBWriter;
struct QonBHJImageInfo;

class QonEImageServerInputJpegBase : public QonEImageServerInputStorage {
public:
  static constexpr int32_t kClassId = 212;

  QonEImageServerInputJpegBase();
  // Detaches while the decoder can still be reached, then releases it.
  ~QonEImageServerInputJpegBase() override;

  int32_t GetClassId() override { return kClassId; }
  // The storage input's BeginRect, then a fresh decoder from the start of
  // the JPEG data.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The storage input's EndRect; the decoder is ended and released.
  int16_t EndRect() override;
  // 1, 2, 4, 8.
  const int32_t* GetReductionList() override;
  QonEImageServerInput* CreateNew() override;
  // Format -2 or 32, else -1. A target size chooses the reduction from the
  // JPEG's size first. Fills the record's JPEG parameter block with the
  // file's quantisation tables (kind 2).
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  // -1 before the header; -2 for a row above the decoder's position or at
  // or past the height; -1 when a skipped row fails, -3 when the row itself
  // fails.
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  // 0 when a header had been read (the decoder, if running, is ended),
  // else -1; everything is released.
  int16_t CloseFormat() override;
  virtual int16_t SetAcceptAllColourTypes(uint8_t on);
  // Lets one-component (grey) data open as well, without the other colour
  // types: the inputs made for picture files set it, so that a greyscale
  // JPEG shows.
  void SetAcceptGrey(uint8_t on) { acceptGrey_ = on; }

  // The decoder's header record of the open data, null when none.
  const QonBHJImageInfo* GetHeaderRecord() const { return header_.get(); }
  // The next row the decoder delivers, -1 while no decoder runs.
  int32_t GetNextDecoderRow() const { return nextDecoderRow_; }

protected:
  // A decoder attached at the start position with the node's reduction,
  // its header read, its row sink and line buffer made. 0 or -1.
  int16_t SetupDecoder(QonZStorage* storage);
  // Ends a running decoder and frees the decoder, header, sink and buffer.
  void ReleaseDecoder();
  // The decoder's next row into the line buffer.
  bool DecodeRow();

  std::unique_ptr<QonBHJpegReadStorage> decoder_;
  std::unique_ptr<QonBHJDIBWriter> sink_;
  std::unique_ptr<QonBHJImageInfo> header_;
  std::vector<uint8_t> lineBuffer_;
  uint8_t headerRead_ = 0;
  int32_t nextDecoderRow_ = -1;
  uint8_t acceptAll_ = 0;
  uint8_t acceptGrey_ = 0;
  uint8_t decoderReady_ = 0;
  uint32_t startPosition_ = 0;
};
