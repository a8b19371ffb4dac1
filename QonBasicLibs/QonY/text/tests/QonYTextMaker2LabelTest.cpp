// The painted outline of a line of Latin and Japanese text compared with the
// same line drawn by ImageMagick's label: coder from the same font file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/QonY/text/tests/QonYTextMaker2TestSupport.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_text_test;

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
// "Ag" and three Japanese characters (nihongo) in UTF-8.
constexpr const char* kText = "Ag\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

struct AlphaImage {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> a;
  uint8_t At(int32_t x, int32_t y) const {
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : a[size_t(y) * size_t(w) + size_t(x)];
  }
};

struct Box {
  int32_t l = 0, t = 0, r = 0, b = 0;  // right and bottom one past
};

// The box of the pixels of opacity kInk or more.
constexpr uint8_t kInk = 128;
Box InkBox(const AlphaImage& img) {
  Box box{img.w, img.h, 0, 0};
  for (int32_t y = 0; y < img.h; ++y)
    for (int32_t x = 0; x < img.w; ++x)
      if (img.At(x, y) >= kInk) {
        box.l = std::min(box.l, x), box.t = std::min(box.t, y);
        box.r = std::max(box.r, x + 1), box.b = std::max(box.b, y + 1);
      }
  return box;
}

// Runs the program with the arguments as they stand (no shell); its status.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a binary 8-bit PGM file.
bool ReadPgm(const std::string& path, AlphaImage* img) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> img->w >> img->h >> maxval;
  f.get();
  if (!f || magic != "P5" || maxval != 255 || img->w <= 0 || img->h <= 0 || img->w > 8192 || img->h > 8192)
    return false;
  img->a.resize(size_t(img->w) * size_t(img->h));
  f.read(reinterpret_cast<char*>(img->a.data()), std::streamsize(img->a.size()));
  return bool(f);
}

bool HaveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

class QonYTextMaker2Label : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(65536, 64, 4096);
    UseProgramFonts();
  }
};

}  // namespace

TEST_F(QonYTextMaker2Label, MatchesImageMagickAtFactorsOneAndTwo) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  if (access(kFontFile, R_OK) != 0) QON_SKIP_WITHOUT_TOOL(kFontFile, "fonts-ipafont-gothic");
  QonYTextMaker2 m;
  m.SetFaceName("IPAPGothic");
  m.textColour[0] = m.textColour[1] = m.textColour[2] = 0, m.textColour[3] = 255;
  ASSERT_EQ(m.MakeOutline(nullptr, kText, 1), 1);
  // The placed text rectangle is whole output units and the outline maps
  // into it isotropically by its height: the placement that makes the em
  // (fittedHeight tenths of a point at 96 dpi, in outline units) a given
  // pixel count goes through the outline's own height.
  const double emUnits = m.fittedHeight * 96.0 / 720.0;
  const double pixelsPerUnit = double(m.pathHeight) / emUnits / m.GetTextRect().Height();
  const struct {
    int32_t pixels;  // em in pixels, as ImageMagick's point size at 72 dpi
    double factor;
  } cases[] = {{110, 1}, {60, 2}};
  for (const auto& c : cases) {
    const QonZScaleOffset placement(c.pixels * pixelsPerUnit, QonZPoint(8, 8));
    const QonZRect placed = placement.TransformRect(m.GetTextRect());
    ASSERT_EQ(m.ChooseOversampling(placed, kText), c.factor) << c.pixels;
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    const QonZRect all(0, 0, placed.right + 8, placed.bottom + 8);
    ASSERT_EQ(m.Render(kText, t, all, placement), 1);
    AlphaImage ours;
    ours.w = all.right, ours.h = all.bottom;
    for (int32_t y = 0; y < ours.h; ++y)
      for (int32_t x = 0; x < ours.w; ++x) {
        uint32_t v = 0;
        ASSERT_EQ(t->GetPixel(x, y, &v), 0);
        ours.a.push_back(uint8_t(v >> 24));
      }

    const std::string out = dir + "/label.pgm";
    ASSERT_EQ(RunProgram({"convert", "-background", "none", "-fill", "black", "-font", kFontFile, "-pointsize",
                   std::to_string(c.pixels), std::string("label:") + kText + "\n", "-alpha", "extract", "-depth", "8", out}),
              0);
    // The label's canvas is as tall as the font's ascent and descent, which
    // cuts the descender of g; the empty second line keeps it inside.
    AlphaImage theirs;
    ASSERT_TRUE(ReadPgm(out, &theirs));

    const Box a = InkBox(ours), b = InkBox(theirs);
    ASSERT_GT(a.r, a.l);
    ASSERT_GT(b.r, b.l);
    EXPECT_NEAR(a.r - a.l, b.r - b.l, 2) << c.pixels;
    EXPECT_NEAR(a.b - a.t, b.b - b.t, 2) << c.pixels;
    // Mean opacity difference over the union of the boxes, aligned at
    // their top-left corners.
    const int32_t w = std::max(a.r - a.l, b.r - b.l), h = std::max(a.b - a.t, b.b - b.t);
    double sum = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) sum += std::abs(int(ours.At(a.l + x, a.t + y)) - int(theirs.At(b.l + x, b.t + y)));
    const double mean = sum / (double(w) * h);
    EXPECT_LE(mean, 24.0) << c.pixels;
    RecordProperty("mean_alpha_difference_" + std::to_string(c.pixels), std::to_string(mean));
    std::printf("em %d px, factor %g: ours %dx%d, ImageMagick %dx%d, mean alpha difference %.2f\n", c.pixels,
                c.factor, a.r - a.l, a.b - a.t, b.r - b.l, b.b - b.t, mean);
    t->DeleteSelf();
  }
}
