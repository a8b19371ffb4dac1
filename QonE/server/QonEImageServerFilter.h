// A node with exactly one upstream node, its source. Transparent by default:
// every query and line comes from the source, so a derived filter overrides
// only what it changes. A chain is owned from its end: each filter holds a
// counted reference to its source, so dropping the last node releases the
// chain up to its input, on whichever thread drops it.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEImageServer.h"

class QonEImageServerFilter : public QonEImageServer {
public:
  QonEImageServerFilter() = default;
  // Releases the source under its holder's lock.
  ~QonEImageServerFilter() override;

  // Without a source: an all-zero rectangle, format 0, -1 bits and bytes,
  // zero pixels, pattern 0, no image information.
  int16_t GetBounds(QonZRect* out) override;
  int16_t GetRect(QonZRect* out) override;
  int32_t GetPixelFormat() override;
  int32_t GetBitsPerPixel() override;
  int32_t GetBytesPerPixel() override;
  int16_t GetMinPixel(uint16_t out[4]) override;
  int16_t GetMaxPixel(uint16_t out[4]) override;
  int32_t GetBayerPattern() override;
  // A filter keeps no image information of its own: 0xFFFF.
  int16_t SetImageInfo(const QonEImageInfo* info) override;
  QonEImageInfo* GetImageInfo() override;

  // Stores the resolved rectangle (null: GetRect, no clipping) and opens the
  // source on it; the current line starts at its top.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The source's next line; the current line advances on success.
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;
  int16_t GetInfo(QonZScaleOffset* out) override;
  bool IsCostlySource() override;

  virtual int32_t GetCurrentLine() { return currentLine_; }
  virtual int16_t GetRequestedRect(QonZRect* out);
  // Stores the pointer without taking a reference; derived nodes react to a
  // new source here. 0.
  virtual int16_t SetSource(QonEImageServer* source);
  // SetSource, then holds a reference to the node (the previous source is
  // released). 0xFFFF when the held object is not a node; SetSource's
  // failure is returned with nothing changed.
  virtual int16_t Connect(QonZObjRef source);
  virtual QonEImageServer* GetSource() { return source_; }
  // Copies the source reference; 0xFFFF without a holder or a source.
  virtual int16_t GetSourceRef(QonZObjRef* out);

protected:
  QonZRect requestedRect_;
  QonZObjRef sourceRef_;
  int32_t currentLine_ = 0;
  QonEImageServer* source_ = nullptr;
};
