// Fuzz target: any bytes as the help redirect file's first line. The page
// taken is the default one or a relative path without "..", a leading "/",
// a scheme or a control character.
// fuzz-max-len: 4096
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Brelmonte/CDlgMainHelp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page =
      CDlgMainHelp::PageOfRedirectLine(std::string_view(reinterpret_cast<const char*>(data), size));
  if (page.empty() || page[0] == '/' || page.find(':') != std::string::npos || page.find('\\') != std::string::npos)
    std::abort();
  if (page == ".." || page.compare(0, 3, "../") == 0 || page.find("/../") != std::string::npos ||
      (page.size() >= 3 && page.compare(page.size() - 3, 3, "/..") == 0))
    std::abort();
  for (char c : page)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  CDlgMainHelp::FileAddress(page);
  return 0;
}
