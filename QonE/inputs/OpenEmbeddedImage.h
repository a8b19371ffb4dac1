// Openers of images embedded in a file: a TIFF base input over an IFD (a
// thumbnail IFD, a maker note's preview IFD) and a JPEG base input over
// JPEG data at a storage position. Both accept every JPEG colour type and
// put the orientation into the new node's information record. The node
// reads from the storage, which must stay open while it is used.
//
// The storage input's embedded-image operations (OpenEmbeddedFromPath,
// OpenEmbeddedFromStorage, OpenEmbeddedImage) are defined beside these.
#pragma once

#include <cstdint>

class QonEImageServer;
class QonEImageServerTccb;
class QonZStorage;
class QonZTiffExif;
class QonZTiffExifIFD;

// Selector bits of the embedded-image operations.
enum : uint32_t {
  kEmbeddedThumbnail = 0x0001,    // Exif thumbnail, IFD1
  kEmbeddedMakerSmall = 0x00F0,   // the maker note's own thumbnail
  kEmbeddedMakerPreview = 0x0700, // the maker note's preview image
  kEmbeddedThirdIfd = 0x1000,     // IFD2 of the main chain
};

// A new TIFF base input configured from the IFD and attached, or null.
QonEImageServer* OpenEmbeddedTiff(QonZStorage* storage, int32_t orientation, QonZTiffExifIFD* ifd, int64_t baseOffset,
                                  bool bigEndian, int32_t targetSize, int32_t pixelFormat);
// A new JPEG base input over the data at offset from the storage's
// beginning, or null.
QonEImageServer* OpenEmbeddedJpeg(QonZStorage* storage, int64_t offset, int32_t orientation, int32_t targetSize);
// A new JPEG base input over the first JPEG that a directory of the file
// names by JPEGInterchangeFormat and its length (the main chain's IFDs in
// order, then the SubIFDs), lying wholly inside the storage; or null.
QonEImageServer* OpenFirstInterchangeJpeg(QonZStorage* storage, QonZTiffExif* exif, int32_t orientation,
                                          int32_t targetSize);
// A new tile node holding the whole image of the node, or null.
QonEImageServerTccb* CopyToTileNode(QonEImageServer* node);
