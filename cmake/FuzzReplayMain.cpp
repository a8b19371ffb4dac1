// Stand-alone driver for fuzz targets in builds without libFuzzer. It replays
// every file named on the command line (folders are walked), then feeds a
// bounded number of deterministic mutations of each one, so the targets keep
// building and run under the sanitizers as ordinary tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

uint32_t g_seed = 12345;
uint32_t NextRandom() {
  g_seed = g_seed * 214013u + 2531011u;
  return (g_seed >> 16) & 0x7FFF;
}

void RunWithMutations(const std::vector<uint8_t>& input, int mutations) {
  LLVMFuzzerTestOneInput(input.data(), input.size());
  for (int i = 0; i < mutations; ++i) {
    std::vector<uint8_t> m = input;
    switch (NextRandom() % 4) {
      case 0:  // truncate
        m.resize(m.empty() ? 0 : NextRandom() % m.size());
        break;
      case 1:  // flip a few bytes
        for (int k = 0; k < 4 && !m.empty(); ++k) m[NextRandom() % m.size()] ^= static_cast<uint8_t>(1u << (NextRandom() % 8));
        break;
      case 2:  // overwrite with extreme values
        for (int k = 0; k < 2 && !m.empty(); ++k) m[NextRandom() % m.size()] = (NextRandom() & 1) ? 0xFF : 0x00;
        break;
      default:  // append garbage
        for (int k = 0; k < 16; ++k) m.push_back(static_cast<uint8_t>(NextRandom()));
        break;
    }
    LLVMFuzzerTestOneInput(m.data(), m.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int mutations = 500;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-runs=", 0) == 0) { mutations = std::stoi(a.substr(6)); continue; }
    if (!a.empty() && a[0] == '-') continue;
    std::filesystem::path p(a);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (std::filesystem::exists(p, ec)) {
      files.push_back(p);
    }
  }
  RunWithMutations({}, 0);
  for (auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RunWithMutations(data, mutations);
  }
  std::printf("replayed %zu inputs with %d mutations each\n", files.size(), mutations);
  return 0;
}
