// Glyph outlines of the drawing layer.
#include "ui/GlyphOutline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>

#include "ui/Font.h"

namespace plat {

namespace {

// Collects a FreeType outline as parallel lists of points and point types, in whole pixels with y
// pointing down. GetGlyphOutline loads the glyph into the face's slot, thickens or slants it there
// if needed, and has FreeType walk it through these callbacks. The last end point is kept
// unrounded, since a conic curve needs its start to become a cubic.
struct Builder {
  GlyphOutline* out;
  FT_Vector last{};
  bool open = false;

  static int32_t Round26(double v) {
    // Input is in 64ths of a pixel and halves round up: 96 gives 2, -96 gives -1. Clamping keeps
    // the cast defined.
    const double r = std::floor(v / 64.0 + 0.5);
    return static_cast<int32_t>(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
  }
  void Put(double x, double y, uint8_t type) {
    out->points.push_back(Point{Round26(x), Round26(-y)});
    out->types.push_back(type);
  }
  void Close() {
    // FreeType does not announce a contour's end, so the next MoveTo closes it, and
    // GetGlyphOutline closes the last.
    if (open && !out->types.empty()) out->types.back() |= kPtCloseFigure;
    open = false;
  }
  static int MoveTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->Close();
    b->Put(double(to->x), double(to->y), kPtMoveTo);
    b->last = *to;
    b->open = true;
    ++b->out->contours;
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->Put(double(to->x), double(to->y), kPtLineTo);
    b->last = *to;
    return 0;
  }
  static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    // The cubic with the same curve: controls two thirds of the way from
    // the ends to the quadratic's control.
    const double x0 = double(b->last.x), y0 = double(b->last.y);
    const double cx = double(c->x), cy = double(c->y), x3 = double(to->x), y3 = double(to->y);
    // From (0, 0) through control (96, 192) to (192, 0), the controls are (64, 128) and (128,
    // 128).
    b->Put(x0 + (cx - x0) * 2.0 / 3.0, y0 + (cy - y0) * 2.0 / 3.0, kPtBezierTo);
    b->Put(x3 + (cx - x3) * 2.0 / 3.0, y3 + (cy - y3) * 2.0 / 3.0, kPtBezierTo);
    b->Put(x3, y3, kPtBezierTo);
    b->last = *to;
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->Put(double(c1->x), double(c1->y), kPtBezierTo);
    b->Put(double(c2->x), double(c2->y), kPtBezierTo);
    b->Put(double(to->x), double(to->y), kPtBezierTo);
    b->last = *to;
    return 0;
  }
};

}  // namespace

bool Font::GetGlyphOutline(char32_t c, GlyphOutline* out) const {
  // Emptied, keeping the room of an outline used before.
  out->points.clear();
  out->types.clear();
  out->advance = 0;
  out->contours = 0;
  // Asked for before locking: mutex_ is not recursive.
  const int32_t advance = Advance(c);
  // Held to the end, because every load overwrites the face's one glyph slot.
  std::lock_guard<std::mutex> lock(mutex_);
  FT_Face face = static_cast<FT_Face>(face_);
  // A character the face lacks gives glyph 0, the face's .notdef.
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline* outline = &slot->outline;
  // Strength is 1/24 em in 64ths: 48 pixels per em gives 128, or 2 pixels.
  if (syntheticBold_) FT_Outline_Embolden(outline, static_cast<FT_Pos>(int64_t{ppem_} * 64 / 24));
  if (syntheticOblique_) {
    // Moves a point right by about 0.21 of its height above the baseline.
    FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
    FT_Outline_Transform(outline, &shear);
  }
  // Sizes from the outline are counted in 64 bits before reserving.
  const int64_t room = int64_t{outline->n_points} * 3 + int64_t{outline->n_contours};
  out->points.reserve(static_cast<size_t>(room));
  out->types.reserve(static_cast<size_t>(room));
  Builder builder{out};
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Builder::MoveTo;
  funcs.line_to = &Builder::LineTo;
  funcs.conic_to = &Builder::ConicTo;
  funcs.cubic_to = &Builder::CubicTo;
  if (FT_Outline_Decompose(outline, &funcs, &builder) != 0) {
    // A walk that stops midway leaves part of a shape, so it is dropped.
    out->points.clear();
    out->types.clear();
    out->contours = 0;
    return false;
  }
  builder.Close();
  out->advance = advance;
  return true;
}

}  // namespace plat
