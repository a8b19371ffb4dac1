// The user interface's start: dialog base units from the template font,
// the locale and the font alias file.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ui/DialogUnits.h"
#include "platform/DynamicLibrary.h"
#include "ui/Font.h"
#include "platform/Locale.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace plat;

// Each face that can be created is measured, and a machine without one of them just passes over
// it. The screen limits are 1366 x 768 pixels.
TEST(DialogUnits, MainWindowTemplateFitsAPhotographersScreen) {
  ASSERT_TRUE(SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf"));
  int tried = 0;
  for (const char* face : {"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"}) {
    SCOPED_TRACE(face);
    FontDescription d;
    d.height = -12;  // 9 point at 96 dots per inch
    d.faceName = face;
    auto font = Font::Create(d);
    if (!font) continue;
    ++tried;
    DialogBaseUnits u = DialogBaseUnitsOf(*font);
    // The vertical unit is capped at one pixel more than the em, so a face with tall line spacing
    // can't stretch the dialog. With a 12 pixel em that gives at most 13.
    EXPECT_EQ(u.y, std::min(font->Metrics().height, font->PixelsPerEm() + 1));
    EXPECT_LE(u.y, 13);
    // Template 130: 594 x 432 units, a caption and a frame around it.
    Rect r = MapDialogRect(Rect{0, 0, 594, 432}, u);
    // 432 is a multiple of 8, so this is exact: 702 pixels at 13. With 24 for the caption and 8
    // for the frame that makes 734 of the 768.
    EXPECT_EQ(r.bottom, 432 * u.y / 8);
    EXPECT_LE(r.right + 2 * 4, 1366);
    EXPECT_LE(r.bottom + 24 + 2 * 4, 768);
  }
  if (tried == 0)
    QON_SKIP_WITHOUT_TOOL("a Japanese font (IPA Gothic or Noto CJK)", "fonts-ipafont-gothic fonts-noto-cjk");
  // Rounding of the edges: halves away from zero.
  Rect r = MapDialogRect(Rect{-3, 1, 594, 3}, DialogBaseUnits{7, 13});
  EXPECT_EQ(r.left, -5);   // -5.25
  EXPECT_EQ(r.top, 2);     // 1.625
  EXPECT_EQ(r.right, 1040);  // 1039.5
  EXPECT_EQ(r.bottom, 5);  // 4.875
}

// Puts an environment variable back at the end.
class EnvScope {
public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
  // keeps an unset variable apart from one set to nothing.
  EnvScope(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~EnvScope() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the scope; a string literal does.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(Locale, CharacterTypeFromTheEnvironmentElseUtf8NumbersInC) {
  // The locale belongs to the whole process, so both categories are saved as copies here and put
  // back at the end.
  std::string ctype = std::setlocale(LC_CTYPE, nullptr), numeric = std::setlocale(LC_NUMERIC, nullptr);
  struct Case {
    const char* lcAll;
    const char* expect;  // null: the environment's own
  } cases[] = {{"xx_YY.bogus", "C.UTF-8"}, {"C", "C.UTF-8"}, {"C.UTF-8", "C.UTF-8"}, {"de_DE.UTF-8", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcAll);
    EnvScope env("LC_ALL", c.lcAll);
    // Besides probing for the locale, this switches the number format to German, with its decimal
    // comma. The checks below then show that SetUpLocale really sets it back to "C".
    if (!c.expect && !std::setlocale(LC_NUMERIC, c.lcAll)) continue;  // not installed here
    std::string got = SetUpLocale();
    EXPECT_EQ(got, c.expect ? c.expect : c.lcAll);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  }
  std::setlocale(LC_CTYPE, ctype.c_str());
  std::setlocale(LC_NUMERIC, numeric.c_str());
}

TEST(FontConfigFile, RelativePathsFromTheProgramFolderAndLoadErrors) {
  qon_test::TempFolder dir;
  std::string good = dir.Path() + "/aliases.conf", bad = dir.Path() + "/broken.conf";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(good) << "<?xml version=\"1.0\"?>\n<fontconfig>\n</fontconfig>\n";
  std::ofstream(bad) << "<?xml version=\"1.0\"?>\n<fontconfig><alias>\n";
  // From here a relative name is looked up in the temporary folder.
  SetProgramFolderForTesting(dir.Path().c_str());
  EXPECT_TRUE(SetFontConfigFile("aliases.conf"));
  EXPECT_FALSE(SetFontConfigFile("missing.conf"));
  EXPECT_FALSE(SetFontConfigFile("broken.conf"));
  EXPECT_FALSE(SetFontConfigFile(dir.Path()));  // a folder
  EXPECT_TRUE(SetFontConfigFile(""));
  // Ends the folder override, then the program's own alias file is loaded again for the tests that
  // follow in this process.
  SetProgramFolderForTesting(nullptr);
  EXPECT_TRUE(SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf"));
}

}  // namespace
