// The metallic drawing of a made text: a white glyph image of the outline,
// grown by the disc's side on every side, turned into relief by the
// metallic renderer and zoomed (supersampled) or copied into the request.
#include <algorithm>
#include <memory>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYBSText4.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "imaging/filters/ZoomedRendering.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

namespace {

constexpr int32_t kCopyTransfer = 17;
constexpr int32_t kZoomMode = 2;

int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The mask's pixels in the glyph image: white with the text's opacity where
// the outline covers, transparent elsewhere.
bool WriteGlyph(QonZTccb* glyph, const plat::Bitmap& mask, uint8_t a) {
  const int32_t w = mask.Width(), h = mask.Height();
  QonZTccbSequential* out = glyph->OpenSequential(QonZRect(0, 0, w, h), true, 1, 0, kCopyTransfer, nullptr, nullptr);
  if (!out) return false;
  std::vector<uint8_t> row(size_t(w) * 4);
  bool ok = true;
  for (int32_t y = 0; y < h && ok; ++y) {
    const uint8_t* m = mask.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* px = &row[size_t(x) * 4];
      if (m[x]) {
        px[0] = px[1] = px[2] = 255;
        px[3] = a;
      } else {
        px[0] = px[1] = px[2] = px[3] = 0;
      }
    }
    ok = out->WriteLine(row.data()) == 0;
  }
  QonZTccb::CloseSequential(out);
  return ok;
}

}  // namespace

QonYMetalPlacements& QonYBSText4MetalPlacements() {
  static QonYMetalPlacements placements;
  return placements;
}

int32_t QonYBSText4DrawMetal(QonYTextMakerS& m, const char* text, QonZTccb* dest, const QonZRect& rect,
                             const QonZScaleOffset& q, QonZTccb* background) {
  if (!dest || rect.IsEmpty()) return 1;
  QonZRect textRect, drawRect, layoutRect;
  m.GetTextRect(&textRect);
  m.GetDrawRect(&drawRect);
  m.GetLayoutRect(&layoutRect);
  const QonZRect t = q.TransformRect(textRect);
  double s = 1.0;
  QonZRect work, mapped;
  const bool supersampled = m.PrepareSupersampling(text, q, t, rect, &s, &work, &mapped);
  const QonZRect r = supersampled ? QonZScaleOffset(s, QonZVector2(0, 0)).TransformRect(t) : t;
  const int32_t k = m.KernelSize(text, r);
  const QonZRect grown(mapped.left - k, mapped.top - k, mapped.right + k, mapped.bottom + k);
  if (grown.IsEmpty() || m.refWidth <= 0 || m.refHeight <= 0) {
    QonYMadeTextClear(dest, rect);
    return 1;
  }

  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory(nullptr);
  if (!dc) return 0;
  dc->SetMapMode(plat::kMmIsotropic);
  dc->SetWindowExt(m.refWidth, m.refHeight);
  dc->SetViewportExt(r.Width() - 2 * k - 1, r.Height() - 2 * k - 1);
  const QonZPoint o = q.MapPoint(QonZPoint(layoutRect.left, layoutRect.top));
  int32_t dx = o.x - rect.left, dy = o.y - rect.top;
  if (supersampled) {
    dx = Trunc(dx * s);
    dy = Trunc(dy * s);
  }
  dc->SetViewportOrg(dx + k + k / 2, dy + k + k / 2);
  std::shared_ptr<plat::Bitmap> mask = QonYMadeTextMask(grown.Width(), grown.Height());
  if (!mask) return 0;
  dc->SelectBitmap(mask);
  QonYMadeText view;
  view.points = m.GetPoints();
  view.types = m.GetTypes();
  view.count = m.GetCount();
  view.lineHeight = m.lineHeight;
  QonYMadeTextFillOutline(view, dc.get());

  m.FillSolid(dest, rect, m.textColour[0], m.textColour[1], m.textColour[2]);
  // The glyph image, in the destination's section: every pixel of the
  // mask's area is written below, so nothing of the destination is needed.
  QonZTccb* glyph = nullptr;
  {
    QonZRecursiveLockGuard guard(dest->GetLock());
    glyph = dest->GetSection()->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  }
  if (!glyph) return 1;
  if (WriteGlyph(glyph, *mask, m.textColour[3])) {
    mask.reset();
    const int32_t style = m.GetStyle();
    const bool textured = style >= 4 && style <= 7 && background;
    // Where the drawing lies in the window: the drawing rectangle's left
    // and the requested top less the disc's side.
    const QonZPoint windowOffset(q.TransformRect(drawRect).left, rect.top - k);
    m.RenderMetal(text, glyph, r, windowOffset, &q, supersampled, textured ? background : nullptr,
                  textured ? s : 0.0, textured ? QonZPoint(k - k / 2, k - k / 2) : QonZPoint(0, 0));
    const QonZRect source(k - k / 2, k - k / 2, grown.Width() - k - k / 2, grown.Height() - k - k / 2);
    if (!source.IsEmpty()) {
      if (supersampled) {
        int16_t st = 0;
        ZoomTccbRect(glyph, &source, dest, &rect, kZoomMode, nullptr, nullptr, &st);
        ++QonYBSText4MetalPlacements().zoomed;
      } else {
        TccbCopyRect(glyph, source, dest, QonZPoint(rect.left, rect.top));
        ++QonYBSText4MetalPlacements().copied;
      }
    }
  }
  glyph->DeleteSelf();
  return 1;
}
