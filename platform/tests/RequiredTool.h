// A test that needs an outside tool (an independent decoder, a reference
// converter, the X server, an interpreter with numpy ...) and does not find
// it skips, naming the tool and the Debian package that brings it. Under
// QON_REQUIRE_TOOLS=1 (the CI run, where scripts/install-deps installed
// every such package) the same test fails instead: an install step that
// broke must not turn the oracle comparisons into silent skips.
//
//   if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
//
// Several tools behind one condition are named together:
//   QON_SKIP_WITHOUT_TOOL("cjpeg or exiftool", "libjpeg-turbo-progs libimage-exiftool-perl");
//
// The interpreter of the python oracles is QON_TEST_PYTHON (set by the build
// to the python3 that scripts/install-deps provides, with Debian's numpy).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifndef QON_TEST_PYTHON
#define QON_TEST_PYTHON "/usr/bin/python3"
#endif

namespace qon_test_tools {

// True when the environment asks missing tools to fail the tests.
inline bool ToolsRequired() {
  const char* v = std::getenv("QON_REQUIRE_TOOLS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// "exiftool missing (package libimage-exiftool-perl)".
inline std::string ToolMissing(const std::string& tool, const std::string& packages) {
  const bool several = packages.find(' ') != std::string::npos;
  return tool + " missing (" + (several ? "packages " : "package ") + packages + ")";
}

// For a comparison a test makes only where its tool is there: answers
// whether it is, and under QON_REQUIRE_TOOLS=1 records a failure when it is
// not (the test goes on with the rest).
//   if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) { ... }
inline bool ToolPresent(bool present, const std::string& tool, const std::string& packages) {
  if (!present && ToolsRequired()) ADD_FAILURE() << ToolMissing(tool, packages);
  return present;
}

}  // namespace qon_test_tools

// Skips the running test (or fails it under QON_REQUIRE_TOOLS=1) and
// returns from the calling function, which must return void (a test body,
// SetUp, or a helper called from them).
#define QON_SKIP_WITHOUT_TOOL(tool, packages)                        \
  do {                                                               \
    if (::qon_test_tools::ToolsRequired()) {                         \
      GTEST_FAIL() << ::qon_test_tools::ToolMissing(tool, packages); \
    } else {                                                         \
      GTEST_SKIP() << ::qon_test_tools::ToolMissing(tool, packages); \
    }                                                                \
  } while (0)
