// Text drawing with a derived font.
#include "QonBasicLibs/QonY/ui/QonYTextDraw.h"

#include <memory>
#include <string_view>

#include "ui/SystemColors.h"

namespace {

// Selects a derived font, colours and mode for the life of the scope and
// puts the context's own back when it ends.
class DerivedFontScope {
public:
  // Starts from the description of the context's current font, or of the default GUI font when
  // none is selected, so whatever is not overwritten below carries over to the new font.
  DerivedFontScope(plat::DeviceContext& dc, int32_t height, int32_t weight, const char* faceName, int32_t charSet)
      : dc_(dc) {
    std::shared_ptr<plat::Font> current = dc.CurrentFont();
    plat::FontDescription d = current ? current->Description() : plat::DefaultGuiFontDescription();
    d.height = height;
    d.weight = weight;
    d.width = 0;
    d.quality = plat::kProofQuality;
    // A std::string cannot be built from a null pointer, so a null face becomes an empty name.
    d.faceName = faceName ? faceName : "";
    // -1 keeps the character set of the font the description was copied from.
    if (charSet != -1) d.charSet = charSet;
    font_ = plat::Font::Create(d);
    // Nothing in the context has changed yet at this point. The destructor makes the same test, so
    // a failed scope leaves the context alone at both ends.
    if (!font_) return;
    oldFont_ = dc.SelectFont(font_);
    oldText_ = dc.GetTextColor();
    oldBk_ = dc.GetBkColor();
    oldMode_ = dc.GetBkMode();
  }
  // The previous font is selected back before the members are destroyed, so the derived font is
  // out of the context by the time font_ drops its reference.
  ~DerivedFontScope() {
    if (!font_) return;
    dc_.SelectFont(oldFont_);
    dc_.SetTextColor(oldText_);
    dc_.SetBkColor(oldBk_);
    dc_.SetBkMode(oldMode_);
  }
  DerivedFontScope(const DerivedFontScope&) = delete;
  DerivedFontScope& operator=(const DerivedFontScope&) = delete;

  bool Ok() const { return font_ != nullptr; }
  // Call only after Ok() is true: without a font the destructor returns early and these changes
  // would stay in the context.
  void SetColours(plat::ColorRef text, int32_t bkMode, plat::ColorRef bk) {
    dc_.SetTextColor(text);
    dc_.SetBkMode(bkMode);
    dc_.SetBkColor(plat::ResolveButtonFace(bk));
  }

private:
  plat::DeviceContext& dc_;
  std::shared_ptr<plat::Font> font_;
  std::shared_ptr<plat::Font> oldFont_;
  plat::ColorRef oldText_ = 0;
  plat::ColorRef oldBk_ = 0;
  int32_t oldMode_ = 0;
};

plat::DeviceContext& ContextOrScreen(plat::DeviceContext* dc) { return dc ? *dc : plat::DeviceContext::Screen(); }

int32_t DrawInRect(plat::DeviceContext& dc, QonZRect* rect, const char* text, plat::ColorRef textColour, int32_t height,
                   int32_t weight, int32_t bkMode, uint32_t format, const char* faceName, plat::ColorRef bkColour,
                   int32_t charSet) {
  // Tested before the scope is built, so a null rectangle costs no font and returns 0.
  if (!rect) return 0;
  DerivedFontScope scope(dc, height, weight, faceName, charSet);
  if (!scope.Ok()) return 0;
  scope.SetColours(textColour, bkMode, bkColour);
  // DrawText works on a platform rectangle, so the caller's is copied in and the result copied
  // back. That is how a size calculated with kDtCalcRect reaches the caller.
  plat::Rect r{rect->left, rect->top, rect->right, rect->bottom};
  const int32_t result = dc.DrawText(text ? std::string_view(text) : std::string_view(), &r, format);
  *rect = QonZRect(r.left, r.top, r.right, r.bottom);
  return result;
}

}  // namespace

bool DrawTextAt(plat::DeviceContext* dc, int32_t x, int32_t y, const char* text, plat::ColorRef textColour,
                int32_t height, int32_t weight, int32_t bkMode, const char* faceName, plat::ColorRef bkColour,
                int32_t charSet) {
  plat::DeviceContext& c = ContextOrScreen(dc);
  DerivedFontScope scope(c, height, weight, faceName, charSet);
  if (!scope.Ok()) return false;
  scope.SetColours(textColour, bkMode, bkColour);
  // The result is computed before the scope's destructor runs, so the text is drawn with the
  // derived font still selected.
  return c.TextOut(x, y, text ? std::string_view(text) : std::string_view());
}

int32_t DrawTextInRect(plat::DeviceContext* dc, QonZRect* rect, const char* text, plat::ColorRef textColour,
                       int32_t height, int32_t weight, int32_t bkMode, uint32_t format, const char* faceName,
                       plat::ColorRef bkColour, int32_t charSet) {
  return DrawInRect(ContextOrScreen(dc), rect, text, textColour, height, weight, bkMode, format, faceName, bkColour,
                    charSet);
}

int32_t DrawTextInFont(plat::DeviceContext* dc, QonZRect* rect, const char* text, plat::ColorRef textColour,
                       int32_t height, int32_t weight, uint32_t format, const char* faceName, plat::ColorRef bkColour,
                       int32_t charSet) {
  plat::DeviceContext& c = ContextOrScreen(dc);
  // The mode is read while the arguments are evaluated, before DrawInRect opens its scope, so the
  // scope sets the same mode the context already had.
  return DrawInRect(c, rect, text, textColour, height, weight, c.GetBkMode(), format, faceName, bkColour, charSet);
}

int32_t MeasureTextWidth(plat::DeviceContext* dc, const char* text, int32_t height, const char* faceName) {
  plat::DeviceContext& c = ContextOrScreen(dc);
  // No colours are set because a calculate-only DrawText paints nothing; the scope is needed just
  // for the font.
  DerivedFontScope scope(c, height, plat::kWeightNormal, faceName, -1);
  if (!scope.Ok()) return 0;
  plat::Rect r{0, 0, 4, height + 4};
  c.DrawText(text ? std::string_view(text) : std::string_view(), &r, plat::kDtCalcRect);
  return r.Width();
}
