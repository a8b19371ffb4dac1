// The recorder behind a recording device context: each drawing-state and
// drawing call of the context becomes an enhanced-metafile record, and the
// drawing calls' device pixels (under the context's mapping at the call)
// widen the bounds. Paths count when filled or stroked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/DeviceContext.h"
#include "ui/EnhMetafile.h"

namespace plat {

class EnhMetaRecorder {
public:
  EnhMetaRecorder(Size devicePixels, const Rect* frame);

  void SelectPen(const Pen& pen, const MapState& m);
  void SelectBrush(const Brush& brush);
  void SelectFont(const Font* font, const MapState& m);
  void Value(uint32_t type, uint32_t v);
  void Pair(uint32_t type, int32_t a, int32_t b);
  void Plain(uint32_t type);
  void SaveDC();
  // Level as the context got it (the recorder's saves follow the
  // context's).
  void RestoreDC(int32_t level);

  void LineTo(const MapState& m, Point from, Point to, int32_t penWidth, bool inPath);
  void Box(uint32_t type, const MapState& m, const Rect& r, bool inPath);
  void Pixel(const MapState& m, int32_t x, int32_t y, ColorRef c);
  void Poly(uint32_t type, const MapState& m, const Point* p, int32_t n, int32_t penWidth, bool inPath);
  void DrawPath(uint32_t type, const DevicePath& path, int32_t penWidth);
  void Text(const MapState& m, int32_t x, int32_t y, uint32_t options, const Rect* rect, std::string_view text,
            const Font* font, Size extent, bool inPath);
  void StretchDib(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  const void* bits, size_t bitsBytes, const BitmapInfo* info, size_t infoBytes);
  void Clip(const Region* region, int32_t mode);
  void IntersectClip(const Rect& logical);

  // The finished metafile (null when memory ran out); the recorder records
  // nothing more.
  EnhMetafile* Close();

private:
  struct Selection {
    uint32_t pen = 0, brush = 0, font = 0;  // 0: a stock object
  };
  size_t Begin(uint32_t type);
  void End(size_t at);
  void PutRect(const Rect& r);
  void Widen(int64_t l, int64_t t, int64_t r, int64_t b);
  void WidenPoint(const MapState& m, Point p, int32_t penWidth);
  uint32_t NewIndex();
  void Release(uint32_t index);
  void Select(uint32_t* slot, uint32_t index);

  std::vector<uint8_t> out_;
  uint32_t records_ = 0;
  bool any_ = false;
  int64_t l_ = 0, t_ = 0, r_ = 0, b_ = 0;
  Size device_;
  std::optional<Rect> frame_;
  std::vector<bool> used_;  // object indices in use, [0] reserved
  uint32_t maxIndex_ = 0;
  Selection cur_;
  std::vector<Selection> saved_;
  bool closed_ = false;
  bool failed_ = false;
};

}  // namespace plat
