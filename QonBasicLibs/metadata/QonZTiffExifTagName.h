// Tag-name tables of the metadata dumps: entries {tag id, name} ended by an
// entry whose id is 0, and the default table of the TIFF, Exif, DNG and
// interoperability tags.
#pragma once

#include <cstdint>

struct QonZTiffExifTagName {
  uint16_t id;
  const char* name;
};

// The default table: 151 named entries, then the ending entry (0, "").
extern const QonZTiffExifTagName g_QonZTiffExifDefaultTagNames[];
