// A 20-character Japanese line recorded into a path at em 960 and filled at
// 1/20 scale (isotropic mapping) into an 8-bit section, against FreeType's
// own outline rendering of the same glyphs at the same scale (the peer).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

#include "ui/DeviceContext.h"

namespace {

// Times the same twenty glyphs by two routes. One records text into a device-context path and
// fills it; the other loads each outline through FreeType, shrinks it, moves it to its pen
// position and renders it into an 8-bit buffer. LineFont serves both, so they read the same face,
// and both report 20 items per iteration.
const char* kLine = "吾輩は猫である。名前はまだ無い。どこで生";  // 20 characters
const char32_t* kLine32 = U"吾輩は猫である。名前はまだ無い。どこで生";
// An em of 960 at 1/20 scale is 48 pixels, so 20 full-width characters take 960 columns, and 16
// spare ones make 976.
constexpr int kW = 20 * 48 + 16, kH = 72;

std::shared_ptr<plat::Font> LineFont() {
  static const bool fonts = plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  (void)fonts;
  plat::FontDescription d;
  // Tenths of a point: 720 points are 960 pixels at 96 dpi.
  d.height = 7200;
  d.faceName = "Noto Sans CJK JP";
  return plat::Font::CreatePointFont(d);
}

void BM_PathRecordAndFillLine(benchmark::State& state) {
  auto font = LineFont();
  if (!font) {
    state.SkipWithError("no Japanese font");
    return;
  }
  auto dc = plat::DeviceContext::CreateMemory();
  auto bits = plat::Bitmap::CreateSection(kW, -kH, 8);
  dc->SelectBitmap(bits);
  dc->SelectFont(font);
  dc->SelectBrush(plat::WhiteBrush());
  dc->SetPolyFillMode(plat::kWinding);
  dc->SetMapMode(plat::kMmIsotropic);
  dc->SetWindowExt(20, 20);
  dc->SetViewportExt(1, 1);
  for (auto _ : state) {
    // As in GDI, filling uses up the path, so each iteration has to record it again.
    dc->BeginPath();
    dc->TextOut(0, 0, kLine);
    dc->EndPath();
    dc->FillPath();
    benchmark::DoNotOptimize(bits->Bits());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 20);
}
BENCHMARK(BM_PathRecordAndFillLine)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeOutlineBitmapLine(benchmark::State& state) {
  auto font = LineFont();
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (!font || FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, font->FilePath().c_str(), font->FaceIndex(), &face) != 0) {
    state.SkipWithError("no Japanese font");
    if (lib) FT_Done_FreeType(lib);
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 960);
  std::vector<uint8_t> pixels(size_t(kW) * kH);
  FT_Bitmap target{};
  target.rows = kH;
  target.width = kW;
  target.pitch = kW;
  target.buffer = pixels.data();
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  // 16.16 fixed point: 65536 / 20 truncates to 3276, just under 1/20.
  const FT_Matrix scale{0x10000 / 20, 0, 0, 0x10000 / 20};
  const int ascent = font->Metrics().ascent;
  for (auto _ : state) {
    FT_Pos pen = 0;
    for (const char32_t* c = kLine32; *c; ++c) {
      if (FT_Load_Glyph(face, FT_Get_Char_Index(face, *c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      FT_Outline* o = &face->glyph->outline;
      // Works in place on the glyph slot; the next load replaces the outline, so the scale does
      // not compound.
      FT_Outline_Transform(o, &scale);
      // The bitmap's rows run downward from its top: the baseline at
      // kH - ascent / 20 from the bottom.
      FT_Outline_Translate(o, pen / 20, (kH - ascent / 20) * 64);
      FT_Outline_Get_Bitmap(lib, o, &target);
      // The pen adds up unscaled 26.6 advances and is divided by 20 only where it is used: a
      // 960-pixel advance is 61440 units, which becomes 3072, or 48 pixels.
      pen += face->glyph->advance.x;
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 20);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeOutlineBitmapLine)->Unit(benchmark::kMicrosecond);

}  // namespace
