// Painting a 1600 x 400 rectangle of text through the outline maker at
// supersampling factors 1 and 4, against FreeType rendering the same glyphs
// at the same pixel size straight into an 8-bit buffer.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "platform/PrivateWorkFolder.h"

namespace {

// Times the outline text maker against plain FreeType on the same lines of text. A kCases entry
// gives the em, the number of lines and the expected factor; Lines builds the strings, Text joins
// them for the maker, and the FreeType run walks them one by one. The maker paints into the tiled
// image of a shared Store, FreeType into a byte buffer, and both count pixels as items so that
// their rates compare.
constexpr int32_t kBlock = 65536;
constexpr int32_t kW = 1600, kH = 400;
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
constexpr const char* kLine = "Ag\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E Quick Ag\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

// Factor 1: 3 lines at an em of 120 pixels; factor 4: 18 lines of the line
// five times at an em of 20 pixels.
struct Case {
  int32_t em;
  int32_t lines;
  int32_t repeat;
  double factor;
};
constexpr Case kCases[] = {{120, 3, 1, 1}, {20, 18, 5, 4}};

std::vector<std::string> Lines(const Case& c) {
  std::string line;
  for (int32_t i = 0; i < c.repeat; ++i) line += (i ? " " : "") + std::string(kLine);
  return std::vector<std::string>(size_t(c.lines), line);
}

std::string Text(const Case& c) {
  std::string t;
  for (const std::string& l : Lines(c)) t += (t.empty() ? "" : "\r\n") + l;
  return t;
}

struct Store {
  std::string dir;
  QonYTccbFileIO io;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
  QonZTccb* image = nullptr;
  Store() {
    dir = plat::PrivateWorkFolder() + "/text-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const int64_t bytes = int64_t{kW} * kH * 4 * 4;
    mgr.InitRealMemory(bytes, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 64, "bench", dir.c_str(), &io, bytes);
    image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  }
  ~Store() {
    // Term comes before the folder is removed, because the section was created in that folder.
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Store& TheStore() {
  static Store s;
  return s;
}

void BM_TextMaker2Render(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::string text = Text(c);
  QonYTextMaker2 m;
  m.SetFaceName("IPAPGothic");
  if (m.MakeOutline(nullptr, text.c_str(), 1) != 1) {
    state.SkipWithError("no outline");
    return;
  }
  // The em of the design height is 48 output units.
  const double em = m.designHeight * 96.0 / 720.0 / 20.0;
  // With the 48-unit em the scale is 120 / 48 = 2.5 for the first case and 20 / 48, about 0.417,
  // for the second.
  const QonZScaleOffset placement(c.em / em, QonZPoint(0, 0));
  // A factor other than the one the case expects would time a different workload under the same
  // label, so the run stops.
  if (m.ChooseOversampling(placement.TransformRect(m.GetTextRect()), text.c_str()) != c.factor) {
    state.SkipWithError("unexpected supersampling factor");
    return;
  }
  Store& st = TheStore();
  for (auto _ : state)
    if (m.Render(text.c_str(), st.image, QonZRect(0, 0, kW, kH), placement) != 1) state.SkipWithError("render");
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
  state.counters["factor"] = c.factor;
}
BENCHMARK(BM_TextMaker2Render)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Decodes one UTF-8 character.
char32_t Next(const std::string& s, size_t* i) {
  const unsigned char b = static_cast<unsigned char>(s[*i]);
  // The lead byte gives the length: 0xE6 is below 0xF0, so n is 3 and 4 payload bits remain, to
  // which each following byte adds 6. *i must stand on a lead byte; the bound on k keeps a cut-off
  // sequence from reading past the end.
  const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t u = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
  for (int k = 1; k < n && *i + k < s.size(); ++k) u = (u << 6) | (static_cast<unsigned char>(s[*i + k]) & 0x3F);
  *i += size_t(n);
  return u;
}

void BM_FreeTypeRender(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kFontFile, 0, &face) != 0) {
    state.SkipWithError("no FreeType face");
    if (lib) FT_Done_FreeType(lib);
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(c.em));
  const std::vector<std::string> lines = Lines(c);
  std::vector<uint8_t> buf(size_t(kW) * kH);
  // FreeType gives these metrics in 1/64 pixel, so the shift leaves whole pixels.
  const int32_t lineStep = int32_t(face->size->metrics.height >> 6);
  const int32_t ascent = int32_t(face->size->metrics.ascender >> 6);
  for (auto _ : state) {
    // The max below can only raise a byte, so without clearing, each pass would start from the
    // finished picture of the last.
    std::fill(buf.begin(), buf.end(), 0);
    for (size_t l = 0; l < lines.size(); ++l) {
      int32_t penX = 0;
      const int32_t baseY = ascent + int32_t(l) * lineStep;
      for (size_t i = 0; i < lines[l].size();) {
        const char32_t u = Next(lines[l], &i);
        // Next has already moved i, so a character that fails to load is skipped without an
        // advance and the loop still ends.
        if (FT_Load_Char(face, u, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        for (uint32_t y = 0; y < g->bitmap.rows; ++y) {
          // bitmap_top counts upwards from the baseline while rows count downwards: baseline 105
          // and top 90 put row 0 at 15.
          const int32_t py = baseY - g->bitmap_top + int32_t(y);
          if (py < 0 || py >= kH) continue;
          for (uint32_t x = 0; x < g->bitmap.width; ++x) {
            const int32_t px = penX + g->bitmap_left + int32_t(x);
            if (px < 0 || px >= kW) continue;
            uint8_t& d = buf[size_t(py) * kW + size_t(px)];
            // Where glyph boxes overlap, the stronger coverage stays. The cast keeps the product
            // signed, as a FreeType pitch can be negative.
            d = std::max(d, g->bitmap.buffer[int64_t(y) * g->bitmap.pitch + x]);
          }
        }
        penX += int32_t(g->advance.x >> 6);
      }
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
  // The face goes first, as closing the library would take it along.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
