// One image of a TIFF structure (a TIFF file's first IFD, or a thumbnail or
// preview IFD inside another file) as a pipeline source. Uncompressed
// strips are read straight from the storage, one seek and one read a row,
// and converted to pixel format 32 (8-bit blue, green, red, alpha) or 64
// (16-bit); JPEG data inside the structure goes to the JPEG machinery this
// class inherits.
//
// The class parses no TIFF itself: it is configured from an IFD object
// (ConfigureFromIfd) or with a strip layout (SetStripLayout), then attached
// to the storage. Stored sample layouts: 1 bilevel, 8 grey, 25 RGB 8 bits,
// 49 RGB 16 bits, 54 the YCbCr data of compression 65000.
//
// Checks made on what the file states: a strip layout needs rows per strip
// of at least 1 and at least one strip offset; offsets plus their base, row
// positions and row sizes are computed in 64 bits and refused (-1) when
// they pass the storage's end or 32-bit positions; a row beyond the strip
// table is refused (-1); separate colour planes (PlanarConfiguration 2) are
// refused at configuration.
//
// Reductions 2..16 (every f-th stored pixel and row) for RGB served as
// format 32; 1, 2, 4, 8 for JPEG data; 1 otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/inputs/QonEImageServerInputJpegBase.h"

class QonZDecompressorKodak;
class QonZTiffExifIFD;

class QonEImageServerInputTiffBase : public QonEImageServerInputJpegBase {
public:
  static constexpr int32_t kClassId = 211;

  // Stored sample layouts.
  enum : int32_t {
    kLayoutBilevel = 1,
    kLayoutGrey8 = 8,
    kLayoutRgb8 = 25,
    kLayoutRgb16 = 49,
    kLayoutKodakYCbCr = 54,
  };

  QonEImageServerInputTiffBase();
  // Detaches while this class's CloseFormat can still be reached.
  ~QonEImageServerInputTiffBase() override;

  int32_t GetClassId() override { return kClassId; }
  // JPEG data: the JPEG base's. Else a reduction other than 1 needs RGB
  // served as format 32 (-1 otherwise), then the storage input's.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t EndRect() override;
  const int32_t* GetReductionList() override;
  QonEImageServerInput* CreateNew() override;
  // JPEG data: the JPEG base's header read at the JPEG offset. Else format
  // -2 (the configured one), the configured one, or 32 for 16-bit RGB (the
  // high bytes, limits as well); a target size chooses the reduction.
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override;

  // JPEG data at the storage position offset. -1 for a negative offset.
  virtual int16_t SetJpegOffset(int64_t offset);
  // From the tags of the IFD; offsets in it count from baseOffset. -1 for
  // a layout the class does not know (after ConfigureOtherLayout) and for
  // the refusals above.
  virtual int16_t ConfigureFromIfd(QonZTiffExifIFD* ifd, int64_t baseOffset, bool bigEndian);
  // A layout given directly: strip offsets are absolute storage positions.
  // Without byte counts compression 65000 is refused. -1 as well for rows
  // per strip below 1, no strip offsets or an empty rectangle.
  virtual int16_t SetStripLayout(int32_t format, int32_t layout, const QonZRect& rect, const uint16_t minima[4],
                                 const uint16_t maxima[4], int32_t rowsPerStrip, const std::vector<uint32_t>& offsets,
                                 int32_t compression, int32_t photometric, bool bigEndian,
                                 const std::vector<uint32_t>* byteCounts);
  // Hooks for layouts outside the table; -1 here.
  virtual int16_t ConfigureOtherLayout(QonZTiffExifIFD* ifd, int32_t bits, int32_t samples, int32_t photometric,
                                       int32_t compression);
  virtual int16_t ReadOtherLayoutLine(int32_t layout, QonZStorage* storage, void* buffer, int32_t pixelFormat,
                                      const QonZRect* currentRect, int32_t row);

  int32_t GetLayout() const { return layout_; }
  int32_t GetConfiguredFormat() const { return format_; }
  int32_t GetPhotometric() const { return photometric_; }
  int32_t GetRowsPerStrip() const { return rowsPerStrip_; }
  int64_t GetJpegOffset() const { return jpegOffset_; }
  const QonZRect& GetConfiguredRect() const { return configuredRect_; }

protected:
  // Bytes of one stored row of the layout, 0 for a layout without plain rows.
  int64_t StoredRowBytes() const;
  // Seeks to the row's byte start + skip and reads length bytes into the
  // line buffer, after checking the strip table and the storage's end.
  int16_t ReadStoredBytes(QonZStorage* storage, int32_t sourceRow, int64_t skip, int64_t length);
  // Starts (again) the compression 65000 decoder at the first strip.
  int16_t BeginKodak(QonZStorage* storage);

  QonZRect configuredRect_;
  QonZRect servedRect_;
  int32_t format_ = -1;
  int32_t layout_ = -1;
  uint16_t limitsMin_[4] = {0, 0, 0, 0};
  uint16_t limitsMax_[4] = {0, 0, 0, 0};
  int32_t rowsPerStrip_ = 0;
  std::vector<uint32_t> stripOffsets_;
  std::vector<uint32_t> stripByteCounts_;
  int32_t compression_ = -1;
  int32_t photometric_ = -1;
  std::vector<uint8_t> tiffLine_;
  uint8_t bigEndian_ = 0;
  int64_t jpegOffset_ = -1;
  QonZObjRef decompressor_;

  // The format the attached input serves (the configured one, or 32 for
  // 16-bit RGB asked as 32), -1 while not attached.
  int32_t servedFormat_ = -1;
  // The storage's size at the header read.
  int64_t storageSize_ = 0;
  // The next row the compression 65000 decoder delivers.
  int32_t kodakRow_ = 0;
};
