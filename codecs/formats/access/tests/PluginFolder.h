// A temporary program folder holding copies of chosen test plug-ins, set as
// the platform's program folder while it lives. It keeps its own handle of
// each copy it loads for inspection, so a plug-in's call log outlives the
// loader's unloading.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/tests/TempFolder.h"

namespace qon_test {

class PluginFolder {
public:
  PluginFolder() {
    chmod(tmp_.Path().c_str(), 0755);
    plat::SetProgramFolderForTesting(tmp_.Path().c_str());
  }
  ~PluginFolder() {
    plat::SetProgramFolderForTesting(nullptr);
    for (void* h : handles_) dlclose(h);
  }
  // Copies build/.../QonBRTest<variant>.so in as name (default: same name).
  std::string Add(const std::string& variant, std::string name = "") {
    if (name.empty()) name = "QonBRTest" + variant + ".so";
    std::string to = tmp_.File(name);
    std::filesystem::copy_file(std::string(QON_TEST_PLUGIN_DIR) + "/QonBRTest" + variant + ".so", to,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(to.c_str(), 0755);
    return to;
  }
  // The plug-in's call log (the test's own handle keeps it loaded).
  std::string Log(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return "<not loadable>";
    handles_.push_back(h);
    auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "QonTestPlugin_Log"));
    return fn ? fn() : "<no log>";
  }
  // Loads the copy at once, so the log starts empty before the loader's calls.
  void Hold(const std::string& path) { Log(path); }
  void* Module(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    handles_.push_back(h);
    auto fn = reinterpret_cast<void* (*)()>(dlsym(h, "QonTestPlugin_Module"));
    return fn ? fn() : nullptr;
  }
  const std::string& Path() const { return tmp_.Path(); }
  std::string File(const std::string& n) const { return tmp_.File(n); }

private:
  TempFolder tmp_;
  std::vector<void*> handles_;
};

}  // namespace qon_test
