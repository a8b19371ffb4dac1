// A fresh folder under $QON_TEST_TMP (or /tmp) for one test, removed with its
// contents afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include <cstdint>
#include <filesystem>
#include <string>

class TestTempFolder : public ::testing::Test {
protected:
  void SetUp() override {
    const char* root = std::getenv("QON_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/qonXXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr) << "no folder under " << base << ": " << std::strerror(errno);
    dir = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  uint64_t FileSize(const std::string& p) {
    return std::filesystem::exists(p) ? std::filesystem::file_size(p) : 0;
  }
  std::string dir;
};
