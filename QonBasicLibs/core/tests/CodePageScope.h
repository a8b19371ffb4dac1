// Test helper: runs a scope in another process code page and restores the
// previous one afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/CodePage.h"

class CodePageScope {
public:
  explicit CodePageScope(int codePage) : saved_(plat::SystemCodePage()) {
    EXPECT_TRUE(plat::SetSystemCodePage(codePage));
  }
  ~CodePageScope() { plat::SetSystemCodePage(saved_); }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

private:
  int saved_;
};
