// Fuzz target: a hand-over block from another start decoded into names;
// what decodes is encoded again and must decode to the same names.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Brelmonte/CBrelmonteAppInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  if (CBrelmonteAppInstance::DecodeBlock(data, size, &names) != CBrelmonteAppInstance::kDecoded) return 0;
  const std::string again = CBrelmonteAppInstance::EncodeBlock(names);
  std::vector<std::string> back;
  if (CBrelmonteAppInstance::DecodeBlock(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &back) !=
          CBrelmonteAppInstance::kDecoded ||
      back != names)
    std::abort();
  return 0;
}
