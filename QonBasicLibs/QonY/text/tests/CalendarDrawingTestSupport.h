// Helpers of the calendar drawing tests: metafiles rendered by our player
// into white 32-bit bitmaps, and what the renders show.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/CalendarDrawing.h"
#include "QonBasicLibs/QonY/text/tests/QonYCalendarMakerTestSupport.h"
#include "ui/Bitmap.h"
#include "ui/EnhMetafile.h"

namespace calendar_drawing_test {

// A python3 that has numpy (the one on the path, else the system's); empty
// when there is none.
inline std::string NumpyPython() {
  static const std::string py = [] {
    for (const char* c : {QON_TEST_PYTHON})
      if (system((std::string(c) + " -I -c 'import numpy' >/dev/null 2>&1").c_str()) == 0) return std::string(c);
    return std::string();
  }();
  return py;
}

struct Render {
  int32_t width = 0, height = 0;
  std::vector<plat::ColorRef> pixels;
  plat::ColorRef At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // The colours other than white.
  std::set<plat::ColorRef> Inks() const {
    std::set<plat::ColorRef> s;
    for (plat::ColorRef c : pixels)
      if (c != 0xFFFFFF) s.insert(c);
    return s;
  }
  bool Has(plat::ColorRef c) const {
    for (plat::ColorRef p : pixels)
      if (p == c) return true;
    return false;
  }
  // Columns (or rows) that hold the colour, as [first, last] runs.
  std::vector<std::pair<int32_t, int32_t>> Runs(plat::ColorRef c, bool columns, int32_t from, int32_t to,
                                                int32_t across) const {
    std::vector<std::pair<int32_t, int32_t>> runs;
    bool in = false;
    for (int32_t i = from; i < to; ++i) {
      const bool hit = columns ? At(i, across) == c : At(across, i) == c;
      if (hit && !in) runs.push_back({i, i});
      if (hit) runs.back().second = i;
      in = hit;
    }
    return runs;
  }
  // The bounding box of every pixel that is not white; empty when none.
  QonZRect InkBox() const {
    QonZRect r(width, height, -1, -1);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (At(x, y) != 0xFFFFFF)
          r.left = std::min(r.left, x), r.top = std::min(r.top, y), r.right = std::max(r.right, x),
          r.bottom = std::max(r.bottom, y);
    return r.right < 0 ? QonZRect() : r;
  }
};

// The metafile played onto dest of a white canvas.
inline Render RenderMetafile(const plat::EnhMetafile* mf, int32_t width, int32_t height, const plat::Rect& dest) {
  Render out;
  out.width = width, out.height = height;
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
  std::shared_ptr<plat::Bitmap> bmp = plat::Bitmap::CreateSection(width, height, 32);
  dc->SelectBitmap(bmp);
  dc->FillSolidRect(plat::Rect{0, 0, width, height}, 0xFFFFFF);
  if (mf) plat::PlayEnhMetaFile(dc.get(), mf, dest);
  out.pixels.resize(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) out.pixels[size_t(y) * size_t(width) + size_t(x)] = bmp->GetPixel(x, y);
  return out;
}

// A label metafile rendered at its own size (bounds onto the same pixels).
inline Render RenderAtOwnSize(const plat::EnhMetafile* mf) {
  plat::EnhMetaHeader h;
  if (!mf || !plat::GetEnhMetaFileHeader(mf, &h)) return Render();
  const int32_t w = h.bounds.right - h.bounds.left + 1, ht = h.bounds.bottom - h.bounds.top + 1;
  return RenderMetafile(mf, w, ht, plat::Rect{0, 0, w - 1, ht - 1});
}

inline plat::Rect Bounds(const plat::EnhMetafile* mf) {
  plat::EnhMetaHeader h;
  if (!mf || !plat::GetEnhMetaFileHeader(mf, &h)) return plat::Rect{};
  return h.bounds;
}

// A metafile of one filled square of the colour, 100 x 100 pixels.
inline plat::EnhMetafile* SquarePicture(plat::ColorRef c, int32_t size = 100) {
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateEnhMetafile();
  dc->SelectPen(plat::SolidPen(c));
  dc->SelectBrush(plat::SolidBrush(c));
  dc->Rectangle(0, 0, size, size);
  return dc->CloseEnhMetafile();
}

inline void WriteMetafile(const std::string& path, const plat::EnhMetafile* mf) {
  const uint32_t n = plat::GetEnhMetaFileBits(mf, 0, nullptr);
  std::string b(n, '\0');
  plat::GetEnhMetaFileBits(mf, n, b.data());
  calendar_test::WriteBytes(path, b);
}

}  // namespace calendar_drawing_test
