// The tone parameters a read gives the develop-state record: gamma 2.2 and
// the white value of the file (ImageMagick and exiftool make the
// files).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

TEST(QonZTiffExif, ReadGivesTheDevelopStateGammaAndWhiteValue) {
  if (!qon_test::HaveTool("convert") || !qon_test::HaveTool("exiftool"))
    QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* name;
    const char* make;  // shell command with %s for the path
    double white;
  } cases[] = {
      {"a.jpg", "convert -size 8x6 xc:gray %s", 255.0},
      {"b.tif", "convert -size 8x6 xc:gray -depth 8 %s", 255.0},
      {"c.tif", "convert -size 8x6 xc:gray -depth 16 %s", 65535.0},
      {"d.tif", "convert -size 8x6 xc:gray -depth 8 %s && exiftool -q -overwrite_original -IFD0:MaxSampleValue=1000 %s", 1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path() + "/" + c.name;
    std::string command = c.make;
    for (size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, path);
    ASSERT_EQ(std::system(command.c_str()), 0);
    QonZTiffExif exif;
    exif.GetDevelopState()->SetGamma(1.0);
    ASSERT_EQ(exif.ReadFromFile(path.c_str()), 0);
    EXPECT_EQ(exif.GetDevelopState()->gamma, 2.2);
    EXPECT_EQ(exif.GetDevelopState()->valueLimit, c.white);
    EXPECT_EQ(exif.GetDevelopState()->baseCurve.GetCount(), 0);
  }
}

}  // namespace
