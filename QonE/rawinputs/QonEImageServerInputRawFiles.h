// The whole-file RAW inputs: one RAW develop input per format, each with a
// metadata object of its camera maker (so the metadata read with the file
// holds that maker's note), and where the format needs it the visible area
// from the maker note (PEF, ORF, MEF), the shading hand-over of ORF files
// and a preview found in the file (raw TIFF and NEF IFD0, the CRW and CR2
// JPEGs, the RAF container's JPEG).
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "QonBasicLibs/metadata/QonZTiffExifFuji.h"
#include "QonBasicLibs/metadata/QonZTiffExifMamiya.h"
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "QonBasicLibs/metadata/QonZTiffExifPanasonic.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonE/front/QonEImageServerInputRawDevelop.h"

// The RAW develop input of one format, its maker's metadata object set at
// construction.
template <int32_t ClassId, bool Costly, class Maker>
class QonEImageServerInputRawFile : public QonEImageServerInputRawDevelop {
public:
  static constexpr int32_t kClassId = ClassId;

  QonEImageServerInputRawFile() {
    Maker fresh;
    SetTiffExif(&fresh);
  }
  int32_t GetClassId() override { return ClassId; }
  bool IsCostlySource() override { return Costly; }
};

// The preview kinds that the small previews and the large JPEGs answer.
inline constexpr uint32_t kRawPreviewSmallFlags = 0xF00F1;
inline constexpr uint32_t kRawPreviewLargeFlags = 0xF00700;

// The visible area a member reads from its maker note after the base's
// header: the rectangle, scaled by 1 / shrink when shrink is above 1, when
// its corner and last photosite lie inside raw; else none (false).
bool ScaleVisibleArea(QonZRect area, int32_t shrink, const QonZRect& raw, QonZRect* out);

// ORF: the centred area of the Olympus note's image size; with a shading
// method in the parameters, the camera's shading curves are handed over
// (cleared, flag 1 set) when it opens.
class QonEImageServerInputORF : public QonEImageServerInputRawFile<261, false, QonZTiffExifOlympus> {
public:
  QonEImageServerInput* CreateNew() override;
  int16_t Attach(QonZStorage* storage, int32_t pixelFormat) override;
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
};

// PEF: the area of the Pentax note's tags 56 and 57.
class QonEImageServerInputPEF : public QonEImageServerInputRawFile<262, false, QonZTiffExifPentax> {
public:
  QonEImageServerInput* CreateNew() override;
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
};

// NEF: the storage input's preview, else IFD0's image.
class QonEImageServerInputNEF : public QonEImageServerInputRawFile<263, true, QonZTiffExifNikon> {
public:
  QonEImageServerInput* CreateNew() override;
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;
};

class QonEImageServerInputMRW : public QonEImageServerInputRawFile<264, true, QonZTiffExifMinolta> {
public:
  QonEImageServerInput* CreateNew() override;
};

// RAF: the storage input's preview, else the container's JPEG.
class QonEImageServerInputRAF : public QonEImageServerInputRawFile<265, true, QonZTiffExifFuji> {
public:
  QonEImageServerInput* CreateNew() override;
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;
};

// CRW: the storage input's preview, else the CIFF heap's JPEGs.
class QonEImageServerInputCRW : public QonEImageServerInputRawFile<266, true, QonZTiffExifCanon> {
public:
  QonEImageServerInput* CreateNew() override;
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;
};

// MEF: the area of the Mamiya note's image size.
class QonEImageServerInputMEF : public QonEImageServerInputRawFile<267, false, QonZTiffExifMamiya> {
public:
  QonEImageServerInput* CreateNew() override;
  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
};

// Canon raw TIFF: only IFD0's image as the preview.
class QonEImageServerInputCanonRawTiff : public QonEImageServerInputRawFile<271, true, QonZTiffExifCanon> {
public:
  QonEImageServerInput* CreateNew() override;
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;
};

class QonEImageServerInputPanaRAW : public QonEImageServerInputRawFile<272, true, QonZTiffExifPanasonic> {
public:
  QonEImageServerInput* CreateNew() override;
};

// CR2: as CRW.
class QonEImageServerInputCR2 : public QonEImageServerInputRawFile<273, true, QonZTiffExifCanon> {
public:
  QonEImageServerInput* CreateNew() override;
  int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                            int32_t targetSize) override;
};
