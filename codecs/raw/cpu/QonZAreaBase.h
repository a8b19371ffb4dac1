// Owner of a zoom work area. The area filters (zoom and rotation) inherit
// QonZAreaBase and fill the buffers of its QonZRealZoom; the vertical 2x
// resize stage keeps one as a local.
#pragma once

#include <cstdint>
#include <memory>

class QonZRealZoom {
public:
  QonZRealZoom() = default;
  QonZRealZoom(const QonZRealZoom&) = delete;
  QonZRealZoom& operator=(const QonZRealZoom&) = delete;
  virtual ~QonZRealZoom() = default;

  // The two work buffers, freed with the object.
  std::unique_ptr<uint8_t[]> buffer0;
  std::unique_ptr<uint8_t[]> buffer1;
  int32_t count = 0;
  int32_t words[3] = {0, 0, 0};
  uint8_t flag = 0;
};

class QonZAreaBase {
public:
  QonZAreaBase() = default;
  virtual ~QonZAreaBase() = default;

  QonZRealZoom zoom;
};
