// Error objects: what a handler of the base class receives.
#include <gtest/gtest.h>

#include "codecs/jpeg/QonBHError.h"

TEST(QonBHError, HandlerSeesKindCodeAndMarker) {
  struct Case {
    // Held by value as the base type, so only the base part of each initialiser reaches the throw.
    QonBHError thrown;
    int32_t kind, code, marker;
  } cases[] = {
      {QonBHJXERR(0x1002), 0, 0x1002, -1},
      {QonBHJXPROBLEM(0xD0), 1, 0xD0, -1},
      {QonBHJXMARKER(0xD0), 2, 0xD0, 0xD0},
      {QonBHJXMARKER(0), 2, 0, 0},
  };
  for (const Case& c : cases) {
    try {
      ThrowJpegError(c.thrown);
      FAIL() << "nothing thrown";
    } catch (const QonBHError& e) {
      EXPECT_EQ(typeid(e), typeid(QonBHError));
      EXPECT_EQ(e.kind, c.kind);
      EXPECT_EQ(e.code, c.code);
      // Code 0xD0 gives marker 0xD0 under kind 2 but -1 under kind 1; marker 0 stays distinct from
      // -1.
      EXPECT_EQ(e.GetMarker(), c.marker);
    }
  }
}
