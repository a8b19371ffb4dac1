// Fonts of the drawing layer.
#include "ui/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <tuple>

#include "platform/DynamicLibrary.h"
#include "ui/MapMode.h"

namespace plat {

namespace {

// Also covers g_matches, g_aliases and the opening and closing of faces. SetFontConfigFile takes
// g_keptMutex while holding this one, so the two must not be nested the other way round.
std::mutex g_libraryMutex;  // the FreeType library, the fontconfig setup
FT_Library g_library = nullptr;
FcConfig* g_config = nullptr;
std::string g_configFile;
bool g_configFileSet = false;

// Called under g_libraryMutex. A failed start leaves g_library null, so the next call tries again.
FT_Library Library() {
  if (!g_library && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  return g_library;
}

void ReadAliases(const std::string& file);

// What fontconfig chose for a face name, weight, slant and character set
// (under g_libraryMutex; forgotten with the setup).
struct MatchResult {
  std::string file;
  std::string family;
  int index = 0;
};
using MatchKey = std::tuple<std::string, int32_t, bool, bool>;  // face, weight, italic, Japanese
// A lookup that found no file is remembered as well, with an empty file name.
std::map<MatchKey, MatchResult> g_matches;
MatchResult Match(FcConfig* config, const FontDescription& description, int32_t weight);

// Fonts made lately, by their whole description. A font is immutable but
// for its own locked glyph cache, so its users share one; the oldest beyond
// kKeptFonts are let go. Fonts are destroyed outside g_keptMutex (their
// destructor takes g_libraryMutex).
constexpr size_t kKeptFonts = 64;
using FontKey = std::tuple<int32_t, int32_t, int32_t, bool, bool, bool, int32_t, int32_t, std::string>;
using KeptList = std::list<std::pair<FontKey, std::shared_ptr<Font>>>;  // newest first
// Two descriptions with equal keys share one Font, so a field that changes how a font looks or
// measures has to be part of the key.
FontKey KeyOf(const FontDescription& d) {
  return {d.height, d.width, d.weight, d.italic, d.underline, d.strikeOut, d.charSet, d.quality, d.faceName};
}
std::mutex g_keptMutex;
KeptList g_kept;
std::map<FontKey, KeptList::iterator> g_keptByKey;

std::shared_ptr<Font> FindKept(const FontKey& key) {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  auto it = g_keptByKey.find(key);
  if (it == g_keptByKey.end()) return nullptr;
  // Moving the node to the front makes the list run by last use, not by creation. splice keeps
  // list iterators valid, so the one stored in g_keptByKey still points at the node.
  g_kept.splice(g_kept.begin(), g_kept, it->second);
  return it->second->second;
}

// Keeps a font; returns the one kept first when another thread made the
// same font meanwhile. Let-go fonts are destroyed with *released.
std::shared_ptr<Font> Keep(const FontKey& key, std::shared_ptr<Font> font, KeptList* released) {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  auto it = g_keptByKey.find(key);
  // The caller's duplicate goes away with the parameter, which outlives the local lock, so its
  // destructor does not run under g_keptMutex.
  if (it != g_keptByKey.end()) return it->second->second;
  g_kept.emplace_front(key, std::move(font));
  g_keptByKey.emplace(key, g_kept.begin());
  while (g_kept.size() > kKeptFonts) {
    // The map entry goes first because its key is read from the list node. With 64 fonts kept, a
    // 65th pushes out the last node; the new one sits at the front and stays.
    g_keptByKey.erase(g_kept.back().first);
    released->splice(released->begin(), g_kept, std::prev(g_kept.end()));
  }
  return g_kept.front().second;
}

// Fonts that callers still hold live on through their shared_ptr; they are just no longer handed
// out by FindKept.
void ForgetKept(KeptList* released) {
  std::lock_guard<std::mutex> lock(g_keptMutex);
  g_keptByKey.clear();
  released->splice(released->begin(), g_kept);
}

// The system's setup plus our aliases, built once (again after
// SetFontConfigFile).
FcConfig* Config() {
  // Called under g_libraryMutex. A failure below leaves g_config null, so a later call builds the
  // setup afresh.
  if (g_config) return g_config;
  FcConfig* c = FcInitLoadConfig();
  if (!c) return nullptr;
  // An empty name given to SetFontConfigFile means the system's setup alone. A file that is absent
  // is no error either.
  const std::string file = g_configFileSet ? g_configFile : ProgramFolder() + "fonts.conf";
  struct stat st;
  if (!file.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(file.c_str()), FcFalse);
  // Comes after our file is loaded, so that font folders named there are scanned too.
  if (!FcConfigBuildFonts(c)) {
    FcConfigDestroy(c);
    return nullptr;
  }
  g_config = c;
  ReadAliases(file);
  return c;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// The first family of every <alias> of our fonts.conf (the names the
// program asks for), read once per configuration.
std::vector<std::string> g_aliases;
bool g_aliasesRead = false;

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". Anything but the five named
// entities, numeric references included, is copied as it stands.
std::string XmlText(std::string_view s) {
  std::string out;
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& [name, c] : kEntities)
      if (s.substr(i, name.size()) == name) {
        out.push_back(c);
        i += name.size();
        done = true;
        break;
      }
    if (!done) out.push_back(s[i++]);
  }
  return out;
}

// Finds the names by plain text search, apart from fontconfig's own parsing. A file that is
// unnamed or cannot be opened leaves the list empty.
void ReadAliases(const std::string& file) {
  g_aliases.clear();
  g_aliasesRead = true;
  std::FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
  if (!f) return;
  // Reading stops once 1 MiB is held; aliases beyond that are not seen.
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (size_t{1} << 20)) text.append(buf, n);
  std::fclose(f);
  // The tag is searched without its closing bracket so that an alias with attributes is found too.
  for (size_t at = text.find("<alias"); at != std::string::npos; at = text.find("<alias", at + 1)) {
    const size_t end = text.find("</alias>", at);
    const size_t open = text.find("<family>", at);
    // A <family> past the end tag belongs to a later alias and must not be credited to this one.
    if (end == std::string::npos || open == std::string::npos || open > end) continue;
    const size_t close = text.find("</family>", open);
    if (close == std::string::npos || close > end) continue;
    // 8 is the length of "<family>".
    g_aliases.push_back(XmlText(std::string_view(text).substr(open + 8, close - open - 8)));
  }
}

// Folds A to Z only; the bytes of non-ASCII UTF-8 names must match exactly.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// A relative path is taken from the program's folder. On false the setup in use is untouched,
// since the checks come before any shared state changes.
bool SetFontConfigFile(const std::string& given) {
  std::string path = given;
  if (!path.empty() && path[0] != '/') path = ProgramFolder() + path;
  if (!path.empty()) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A trial load in a scratch configuration tells whether the file parses.
    FcConfig* trial = FcConfigCreate();
    bool ok = trial && FcConfigParseAndLoad(trial, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue);
    if (trial) FcConfigDestroy(trial);
    if (!ok) return false;
  }
  // Locals are destroyed in reverse order, so this list must be declared before the lock: ~Font
  // takes g_libraryMutex, which is not recursive, and would deadlock.
  KeptList released;  // destroyed last, outside both locks
  std::lock_guard<std::mutex> lock(g_libraryMutex);
  // The comparison is by path, so setting the same file again does not reread its contents.
  if (g_configFileSet && g_configFile == path) return true;
  g_configFile = path;
  g_configFileSet = true;
  // Fonts in use are not affected, as they hold their own face and copies of the names. The next
  // Config() call builds the new setup.
  if (g_config) FcConfigDestroy(g_config);
  g_config = nullptr;
  g_matches.clear();
  ForgetKept(&released);
  return true;
}

FontDescription DefaultGuiFontDescription() {
  FontDescription d;
  // Negative means the em size in pixels: 12 pixels are 9 points at 96 dpi.
  d.height = -12;
  d.weight = kWeightNormal;
  d.charSet = kDefaultCharset;
  d.faceName = "Noto Sans CJK JP";
  return d;
}

std::shared_ptr<Font> Font::Create(const FontDescription& description) {
  // The limit also keeps out INT32_MIN, which Measure could not negate.
  if (description.height > kMaxFontHeight || description.height < -kMaxFontHeight) return nullptr;
  const FontKey key = KeyOf(description);
  if (std::shared_ptr<Font> kept = FindKept(key)) return kept;
  // Made without holding g_keptMutex, so two threads may build the same font at once; Keep settles
  // which one is shared.
  std::shared_ptr<Font> font = Make(description);
  if (!font) return nullptr;
  KeptList released;
  return Keep(key, std::move(font), &released);
}

// Works in two steps: matching and opening the face under g_libraryMutex, then Measure without it,
// since that touches just this font's face.
std::shared_ptr<Font> Font::Make(const FontDescription& description) {
  std::shared_ptr<Font> font(new Font());
  font->description_ = description;
  {
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    FcConfig* config = Config();
    FT_Library library = Library();
    if (!config || !library) return nullptr;
    const int32_t weight = description.weight <= 0 ? kWeightNormal : description.weight > 1000 ? 1000 : description.weight;
    // Holds the adjusted weight, so 0 and kWeightNormal share a match, as do all character sets
    // other than Shift-JIS.
    const MatchKey matchKey{description.faceName, weight, description.italic, description.charSet == kShiftJisCharset};
    auto known = g_matches.find(matchKey);
    if (known == g_matches.end()) known = g_matches.emplace(matchKey, Match(config, description, weight)).first;
    font->file_ = known->second.file;
    font->family_ = known->second.family;
    const int index = known->second.index;
    font->faceIndex_ = index;
    // The family fontconfig chose, unless the caller asked for one of our aliases; then the name
    // as the caller spelled it.
    font->textFace_ = font->family_;
    for (const std::string& alias : g_aliases)
      if (!description.faceName.empty() && SameAscii(alias, description.faceName)) font->textFace_ = description.faceName;
    // On this and the next failure face_ is still null, so ~Font does not try to take the lock
    // again.
    if (font->file_.empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, font->file_.c_str(), index, &face) != 0) return nullptr;
    font->face_ = face;
  }
  return Measure(std::move(font));
}

namespace {

// Asks fontconfig for the nearest font, so a face that is not installed normally yields a
// substitute, and family may differ from the name asked for.
MatchResult Match(FcConfig* config, const FontDescription& description, int32_t weight) {
  MatchResult out;
  FcPattern* pattern = FcPatternCreate();
  if (!description.faceName.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(description.faceName.c_str()));
  // fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, description.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (description.charSet == kShiftJisCharset) {
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
  }
  // Measure refuses faces that are not scalable.
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must precede FcFontMatch: the first applies the configuration's rules,
  // aliases among them, the second fills in what is still unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return out;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  // The strings belong to the match pattern, so they are copied before it is destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) out.file = reinterpret_cast<char*>(file);
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
    out.family = reinterpret_cast<char*>(family);
  FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
  FcPatternDestroy(match);
  return out;
}

}  // namespace

// Fills the metrics and sets the face's pixel size; null when the face cannot be scaled or has no
// usable height.
std::shared_ptr<Font> Font::Measure(std::shared_ptr<Font> font) {
  const FontDescription& description = font->description_;
  FT_Face face = static_cast<FT_Face>(font->face_);
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
  const double upem = face->units_per_EM;
  // FreeType's descender is negative below the baseline, while winDescent counts downwards as
  // positive.
  double winAscent = face->ascender, winDescent = -face->descender;
  double aveWidth = 0;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Synthetic styles where the file chosen lacks them: its own weight class
  // (else its bold flag) and its italic flag decide.
  const int32_t fileWeight = os2 && os2->version != 0xFFFF && os2->usWeightClass > 0
                                 ? int32_t{os2->usWeightClass}
                                 : (face->style_flags & FT_STYLE_FLAG_BOLD) ? int32_t{kWeightBold} : int32_t{kWeightNormal};
  // Asked 700 with a file of 400, the bold is synthetic; with a file of 600 it is not.
  font->syntheticBold_ = description.weight >= 600 && fileWeight < 600;
  font->syntheticOblique_ = description.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  // Version 0xFFFF marks a missing OS/2 table; the face's own ascender and descender then stand.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
    aveWidth = os2->xAvgCharWidth;
  }
  const double cell = winAscent + winDescent;
  if (cell <= 0) return nullptr;
  TextMetrics& m = font->metrics_;
  // A positive height is the whole cell, a negative one the em size, and 0 counts as -12.
  const int32_t h = description.height == 0 ? -12 : description.height;
  if (h > 0) {
    // Cell height: ascent rounded, descent the rest.
    font->ppem_ = Round(h * upem / cell);
    // With 1000 units per em, ascent 1160 and descent 288, a height of 20 gives 14 pixels per em,
    // ascent 16 and descent 4.
    m.height = h;
    m.ascent = Round(winAscent * h / cell);
    m.descent = h - m.ascent;
  } else {
    // The same font at -12 gives 12 pixels per em, ascent 14, descent 3 and so a height of 17.
    font->ppem_ = -h;
    m.ascent = Round(winAscent * -h / upem);
    m.descent = Round(winDescent * -h / upem);
    m.height = m.ascent + m.descent;
  }
  // A small cell height can round to 0 pixels per em, which would zero the scale below.
  if (font->ppem_ < 1) font->ppem_ = 1;
  const double scale = font->ppem_ / upem;
  m.internalLeading = m.height - font->ppem_;
  // The line gap the cell does not already hold.
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (hhea) {
    // With a line gap of 200, ascender 900, descender -200 and a cell of 1200, the cell already
    // holds 100 of the gap; the other 100 units are the external leading.
    const double gap = hhea->Line_Gap - (cell - (hhea->Ascender - hhea->Descender));
    m.externalLeading = gap > 0 ? Round(gap * scale) : 0;
  }
  m.maxCharWidth = Round(face->max_advance_width * scale);
  m.weight = description.weight <= 0 ? kWeightNormal : description.weight;
  m.charSet = description.charSet;
  // The size stays set on the face, and GetGlyph renders at it, so this must come before any glyph
  // is loaded.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->ppem_)) != 0) return nullptr;
  m.aveCharWidth = aveWidth > 0 ? Round(aveWidth * scale) : font->Advance(U'x');
  return font;
}

// An inch has 720 tenths of a point and 96 pixels, so 90 gives 12 and 105 gives 14.
int32_t PointSizeToPixels(int32_t tenths) { return MulDiv(tenths, 96, 720); }

std::shared_ptr<Font> Font::CreatePointFont(const FontDescription& description) {
  FontDescription d = description;
  // The sign of the height is ignored. INT32_MIN has no positive counterpart and becomes
  // INT32_MAX.
  const int32_t tenths = d.height < 0 ? (d.height == INT32_MIN ? INT32_MAX : -d.height) : d.height;
  d.height = -PointSizeToPixels(tenths);
  return Create(d);
}

Font::~Font() {
  if (face_) {
    // FreeType lists open faces in the library object, so closing one needs the library's lock.
    // The last reference to a font must therefore not be dropped while g_libraryMutex is held.
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    FT_Done_Face(static_cast<FT_Face>(face_));
  }
}

bool Font::HasGlyph(char32_t c) const {
  // Loading a glyph changes the face, so lookups and loads on one font take turns.
  std::lock_guard<std::mutex> lock(mutex_);
  // Index 0 is the font's missing glyph.
  return FT_Get_Char_Index(static_cast<FT_Face>(face_), c) != 0;
}

// Callers share ownership of the glyph, so it stays valid when the cache is emptied.
std::shared_ptr<const Glyph> Font::GetGlyph(char32_t c) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = glyphs_.find(c);
  if (it != glyphs_.end()) return it->second;
  // If loading or rendering fails, this glyph is cached without coverage, and the character is not
  // tried again while it stays there.
  auto g = std::make_shared<Glyph>();
  FT_Face face = static_cast<FT_Face>(face_);
  const bool mono = description_.quality == kNonAntialiasedQuality;
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& b = slot->bitmap;
    // Advances are in 1/64 pixel: 480 is 7.5 pixels and becomes 8, 479 becomes 7.
    g->advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->width = static_cast<int32_t>(b.width);
    g->rows = static_cast<int32_t>(b.rows);
    g->coverage.assign(static_cast<size_t>(g->width) * g->rows, 0);
    for (int32_t y = 0; y < g->rows; ++y) {
      // Rows are pitch bytes apart, which need not equal the width.
      const uint8_t* src = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
      uint8_t* dst = g->coverage.data() + static_cast<size_t>(y) * g->width;
      for (int32_t x = 0; x < g->width; ++x) {
        // Monochrome rows hold eight pixels a byte, leftmost in the top bit: x = 10 is bit 5 of
        // byte 1. Both modes end as one byte a pixel; other modes stay 0.
        if (b.pixel_mode == FT_PIXEL_MODE_MONO)
          dst[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
        else if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
          dst[x] = src[x];
      }
    }
  }
  const size_t bytes = g->coverage.size() + sizeof(Glyph);
  // The whole cache is dropped, not single glyphs. A glyph larger than the limit is still stored.
  if (glyphBytes_ + bytes > kGlyphCacheBytes) {
    glyphs_.clear();
    glyphBytes_ = 0;
  }
  glyphBytes_ += bytes;
  glyphs_.emplace(c, g);
  return g;
}

// Never fails: a byte that starts no well-formed sequence becomes U+FFFD. E3 81 82 decodes to
// U+3042.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    int32_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // min is the smallest code point that needs this length; C0 and C1 are left out because they
      // could only start overlong forms.
      len = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, c = b & 0x07, min = 0x10000;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    bool ok = len > 0 && i + len <= n;
    for (int32_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      c = c << 6 | (p[i + k] & 0x3F);
    }
    // Refuses overlong forms (E0 80 80), surrogates (ED A0 80) and values past U+10FFFF (F4 90 80
    // 80).
    if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (ok) {
      out.push_back(c);
      i += len;
    } else {
      out.push_back(0xFFFD);
      // Moves on by one byte only, so a valid character after a broken sequence is kept: E3 81 41
      // gives U+FFFD twice, then "A".
      ++i;
    }
  }
  return out;
}

}  // namespace plat
