// Fonts of the drawing layer: a description (face, height, weight,
// character set, quality) resolved through fontconfig to a font file and
// rendered with FreeType into grey-level glyphs.
//
// Heights follow the classic rule: a positive height is the cell height
// (ascent + descent from the font's OS/2 "Windows" metrics), a negative one
// the em height; 0 takes the default of 12 pixels em. The faces the program
// names are mapped to installed fonts by our own fontconfig file (fonts.conf
// beside the program, see SetFontConfigFile); the system's fontconfig setup
// is read, never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/GlyphOutline.h"

namespace plat {

enum : int32_t {
  kAnsiCharset = 0,
  kDefaultCharset = 1,
  kShiftJisCharset = 128,
};

enum : int32_t {
  kDefaultQuality = 0,
  kDraftQuality = 1,
  kProofQuality = 2,
  kNonAntialiasedQuality = 3,  // glyphs drawn with full coverage only
  kAntialiasedQuality = 4,
};

enum : int32_t {
  kWeightNormal = 400,
  kWeightBold = 700,
};

struct FontDescription {
  int32_t height = 0;
  int32_t width = 0;  // remembered only
  int32_t weight = kWeightNormal;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int32_t charSet = kDefaultCharset;
  int32_t quality = kDefaultQuality;
  std::string faceName;  // UTF-8
};

struct TextMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;  // height - em
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 0;
  int32_t charSet = 0;
};

// A rendered glyph: coverage rows (0 none .. 255 full), placed with its
// top-left corner at (pen x + left, baseline - top).
struct Glyph {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t rows = 0;
  int32_t advance = 0;
  std::vector<uint8_t> coverage;  // width * rows bytes
};

// Largest |height| a font may be made with, in pixels.
constexpr int32_t kMaxFontHeight = 4096;
// Coverage bytes a font keeps of its rendered glyphs.
constexpr size_t kGlyphCacheBytes = size_t{32} << 20;

class Font {
public:
  // Null when no font file matches, FreeType cannot open it or the height
  // is beyond kMaxFontHeight. Fonts of the same description made lately
  // (and the font files chosen for a face) are kept and shared between
  // callers and threads.
  static std::shared_ptr<Font> Create(const FontDescription& description);
  // A point-size font: the description's height is in tenths of a point
  // and becomes an em of PointSizeToPixels(|height|) pixels at 96 dpi.
  static std::shared_ptr<Font> CreatePointFont(const FontDescription& description);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontDescription& Description() const { return description_; }
  const TextMetrics& Metrics() const { return metrics_; }
  // The file and face index fontconfig chose, the family name and the em
  // size in pixels the glyphs are rendered at.
  const std::string& FilePath() const { return file_; }
  int32_t FaceIndex() const { return faceIndex_; }
  const std::string& FamilyName() const { return family_; }
  int32_t PixelsPerEm() const { return ppem_; }
  // The face name a device context reports: the asked name when our
  // fonts.conf aliases it (the program's face names count as present),
  // else the family fontconfig chose.
  const std::string& TextFace() const { return textFace_; }
  // Whether outlines are widened or slanted in place of a missing bold or
  // italic face (see GlyphOutline.h).
  bool SyntheticBold() const { return syntheticBold_; }
  bool SyntheticOblique() const { return syntheticOblique_; }

  bool HasGlyph(char32_t c) const;
  // The glyph of a character (the font's missing-glyph shape when it has
  // none); rendered once and kept while the font's glyphs stay within
  // kGlyphCacheBytes (beyond that the kept ones are let go).
  std::shared_ptr<const Glyph> GetGlyph(char32_t c) const;
  int32_t Advance(char32_t c) const { return GetGlyph(c)->advance; }
  // The unhinted outline of a character at the em size (GlyphOutline.h);
  // the face's .notdef for a character it lacks. False when FreeType
  // cannot load it.
  bool GetGlyphOutline(char32_t c, GlyphOutline* out) const;

private:
  Font() = default;
  // The font of a description, made anew; its metrics from its face.
  static std::shared_ptr<Font> Make(const FontDescription& description);
  static std::shared_ptr<Font> Measure(std::shared_ptr<Font> font);

  FontDescription description_;
  TextMetrics metrics_;
  std::string file_;
  std::string family_;
  int32_t faceIndex_ = 0;
  int32_t ppem_ = 0;
  std::string textFace_;
  bool syntheticBold_ = false;
  bool syntheticOblique_ = false;
  void* face_ = nullptr;  // FT_Face
  mutable std::mutex mutex_;
  mutable std::unordered_map<char32_t, std::shared_ptr<const Glyph>> glyphs_;
  mutable size_t glyphBytes_ = 0;
};

// The fontconfig file of our own with the aliases of the program's face
// names; by default fonts.conf in the program folder. A relative path is
// taken from the program folder. Takes effect for fonts made afterwards; ""
// loads none. False (and the setting unchanged) for a file that is missing
// or that fontconfig cannot load.
bool SetFontConfigFile(const std::string& path);

// The em in pixels of a font of tenths of a point at 96 dpi:
// tenths x 96 / 720 rounded half away from zero (320 gives 43).
int32_t PointSizeToPixels(int32_t tenths);

// UTF-8 text as code points; every byte that does not begin a well-formed
// sequence (overlong forms, surrogates and values above U+10FFFF included)
// becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// The default GUI font's description.
FontDescription DefaultGuiFontDescription();

}  // namespace plat
