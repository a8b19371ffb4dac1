// The composite image of a Photoshop file as a pipeline source: 8-bit files
// in pixel format 32, 16-bit files in format 64, read one row of each
// channel at a time through the Photoshop file reader. RGB rows come as
// blue, green, red; CMYK as ink added to black; files with fewer than three
// channels (grey, grey with an extra channel) as grey from channel 0.
//
// A file without image resources does not open; Exif data kept in its
// resources (block 1058) become the node's Exif data. Format 64 serves only
// plain RGB files of three channels (other rows fail with -2); format 32 is
// for 8-bit files only.
#pragma once

#include <cstdint>
#include <memory>

#include "QonE/inputs/QonEImageServerInputStorage.h"

class QonZPSFile;

class QonEImageServerInputPSD : public QonEImageServerInputStorage {
public:
  static constexpr int32_t kClassId = 231;

  QonEImageServerInputPSD();
  // Detaches while this class's CloseFormat can still be reached.
  ~QonEImageServerInputPSD() override;

  int32_t GetClassId() override { return kClassId; }
  QonEImageServerInput* CreateNew() override;
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  // Deletes the reader, so a reopened input reads the file from scratch. 0.
  int16_t CloseFormat() override;

private:
  std::unique_ptr<QonZPSFile> reader_;
};
