// Tests of QonYOwnImageFile: the program's own container and tiled-image file
// extensions.
#include "QonBasicLibs/QonY/QonYOwnImageFile.h"

#include <gtest/gtest.h>

TEST(QonYOwnImageFile, OwnExtensionsWithOrWithoutDotInAnyCase) {
  struct Case {
    const char* text;
    bool own;
  } cases[] = {{".QIF", true}, {"qif", true},   {"qifx", false}, {".qhf", true}, {"BaF", true},
               {"..qif", false}, {"jpg", false}, {"", false},     {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(IsOwnImageFileExtension(c.text), c.own) << (c.text ? c.text : "null");
}
