// Two nodes at the very end of the develop chain.
// QonEISFilterCmsTransform converts 8-bit lines (blue, green, red and a
// fourth byte, which carries the warning marks and passes unchanged) through
// a system colour transform, into the output or the monitor profile. The
// transform may be replaced from another thread at any time; each line
// holds its own reference while it converts.
// QonEISFilterFullSize serves its source's whole bounds instead of the
// source's (cropped) rectangle.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/server/QonEImageServerFilter.h"

class QonZcmsTransform;

class QonEISFilterCmsTransform : public QonEImageServerFilter {
public:
  ~QonEISFilterCmsTransform() override;

  // Holds a reference to the transform (or none: lines pass unchanged) from
  // the next line on, releasing the previous. 0.
  virtual int16_t SetTransform(QonZcmsTransform* transform);

  // None changes nothing; a source of another format than 32: -1.
  int16_t SetSource(QonEImageServer* source) override;
  // Another format than 32, or no line buffer: 0xFFFF.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // -1 when the transform fails on the line.
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;
  int32_t GetClassId() override { return 381; }

private:
  QonZObjRef transform_;
  QonZBuffer<uint8_t> lineBuffer_;
  bool haveBuffer_ = false;
};

class QonEISFilterFullSize : public QonEImageServerFilter {
public:
  int16_t GetRect(QonZRect* out) override { return GetBounds(out); }
  int32_t GetClassId() override { return 341; }
};
