// The pen-tablet library holder: no library on this platform, planted
// libraries outside the program folder never loaded (the process's own
// mappings checked), and the ready path over a stand-in library.
#include "Brelmonte/QonXWintab.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "platform/DynamicLibrary.h"

namespace {

using Wintab = ::QonXWintab;

// A real shared object to plant under the tablet library's names.
std::string PlantableLibrary() {
  for (const char* p : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                        "/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib/libz.so.1"})
    if (std::filesystem::exists(p)) return std::filesystem::canonical(p).string();
  return {};
}

// True when a mapping of the process lies below folder.
bool MapsSomethingBelow(const std::string& folder) {
  std::ifstream maps("/proc/self/maps");
  const std::string root = std::filesystem::canonical(folder).string() + "/";
  for (std::string line; std::getline(maps, line);)
    if (line.find(root) != std::string::npos) return true;
  return false;
}

void Plant(const std::string& folder, const std::string& library) {
  for (const char* name : {"wintab32.dll", "wintab32.so"})
    std::filesystem::copy_file(library, folder + "/" + name, std::filesystem::copy_options::overwrite_existing);
}

class QonXWintab : public TestTempFolder {
protected:
  void TearDown() override {
    plat::SetProgramFolderForTesting(nullptr);
    Wintab::SetLoaderForTesting(nullptr);
    TestTempFolder::TearDown();
  }
  static void ExpectNothingHeld(const Wintab& w) {
    EXPECT_FALSE(w.IsLoaded());
    EXPECT_EQ(w.GetState(), Wintab::kStateNotReady);
    EXPECT_FALSE(w.HoldsLibrary());
    EXPECT_FALSE(w.HoldsPacketBuffer());
  }
};

TEST_F(QonXWintab, NoLibraryLoadsNothingAndCloseAndUnloadDoNothing) {
  Wintab w;
  ExpectNothingHeld(w);
  EXPECT_FALSE(w.Load(nullptr));
  ExpectNothingHeld(w);
  EXPECT_FALSE(w.IsContextOpen());
  EXPECT_EQ(w.Close(), 0);
  EXPECT_EQ(w.Unload(), 0);
  ExpectNothingHeld(w);
  // The one path tried is a full path in the program folder.
  const std::string tried = Wintab::GetLibraryPath();
  EXPECT_EQ(tried, plat::ProgramFolder() + "wintab32.so");
  EXPECT_EQ(tried.front(), '/');
}

// The planted copies sit in the working folder, in a folder below it that
// is named relatively, and on the library search path of a child process
// started for it (the loader reads that path when
// a process starts); the child reports through its exit code.
TEST_F(QonXWintab, PlantedLibraryOnTheSearchPathAndInTheWorkingFolderIsNotLoaded) {
  const char* child = std::getenv("QON_WINTAB_CHILD_FOLDER");
  if (child) {
    // Child side: load, then look at the mappings.
    if (chdir(child) != 0) std::_Exit(3);
    Wintab w;
    bool loaded = w.Load(nullptr);
    // A program folder given as a relative name, and relative library
    // names, which the loader would look up from the working folder.
    plat::SetProgramFolderForTesting("plugins");
    loaded = w.Load(nullptr) || loaded;
    for (const char* name : {"plugins/wintab32.so", "./wintab32.so", "wintab32.so", "wintab32.dll"}) {
      void* h = plat::LoadLibraryFromProgramFolder(name);
      loaded = h != nullptr || loaded;
      if (h) plat::FreeDynamicLibrary(h);
    }
    plat::SetProgramFolderForTesting(nullptr);
    const bool mapped = MapsSomethingBelow(child);
    // The planting itself works: a load by bare name would have found it.
    void* bare = dlopen("wintab32.dll", RTLD_NOW | RTLD_LOCAL);
    const bool found = bare != nullptr && MapsSomethingBelow(child);
    if (bare) dlclose(bare);
    std::_Exit(loaded ? 4 : mapped ? 5 : found ? 0 : 6);
  }
  const std::string library = PlantableLibrary();
  if (library.empty()) GTEST_SKIP() << "no shared library to plant";
  Plant(dir, library);
  std::filesystem::create_directory(dir + "/plugins");
  Plant(dir + "/plugins", library);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("QON_WINTAB_CHILD_FOLDER", dir.c_str(), 1);
    setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
    execl("/proc/self/exe", "child",
          "--gtest_filter=QonXWintab.PlantedLibraryOnTheSearchPathAndInTheWorkingFolderIsNotLoaded",
          static_cast<char*>(nullptr));
    std::_Exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4 loaded, 5 mapped, 6 the planted library was not findable by name";
}

// Counts the platform loader's calls.
struct Counting {
  static void* Load(const char* path) {
    paths.push_back(path);
    void* h = plat::LoadLibraryFromProgramFolder(path);
    mappedWhileHeld = h != nullptr;
    return h;
  }
  static void* Find(void* l, const char* n) { return plat::FindLibrarySymbol(l, n); }
  static void Free(void* l) {
    ++frees;
    plat::FreeDynamicLibrary(l);
  }
  static inline std::vector<std::string> paths;
  static inline bool mappedWhileHeld = false;
  static inline int frees = 0;
};

// A library in the program folder is loaded by its full path; one that is
// no tablet library (no entry points) is given back at once.
TEST_F(QonXWintab, ProgramFolderLibraryWithoutEntryPointsIsFreedAgain) {
  const std::string library = PlantableLibrary();
  if (library.empty()) GTEST_SKIP() << "no shared library to plant";
  Plant(dir, library);
  plat::SetProgramFolderForTesting(dir.c_str());
  static const Wintab::Loader loader = {Counting::Load, Counting::Find, Counting::Free};
  Wintab::SetLoaderForTesting(&loader);
  Wintab w;
  EXPECT_FALSE(w.Load(nullptr));
  ExpectNothingHeld(w);
  ASSERT_EQ(Counting::paths.size(), 1u);
  EXPECT_EQ(Counting::paths[0], dir + "/wintab32.so");
  EXPECT_TRUE(Counting::mappedWhileHeld);
  EXPECT_EQ(Counting::frees, 1);
}

// A stand-in library: every entry point present, the information call
// answering a chosen size; frees are counted.
struct FakeLibrary {
  static inline uint32_t infoAnswer = 0;
  static inline const char* missing = nullptr;
  static inline int loads = 0, frees = 0, closes = 0;
  static inline int token = 0;
  static uint32_t Info(uint32_t, uint32_t, void*) { return infoAnswer; }
  static uint32_t Open(void*, void*, int32_t) { return 0; }
  static int32_t CloseCtx(uint32_t) {
    ++closes;
    return 1;
  }
  static int32_t Queue(uint32_t, int32_t) { return 0; }
  static int32_t Packets(uint32_t, int32_t, void*) { return 0; }
  static int32_t GetCtx(uint32_t, void*) { return 0; }
  static int32_t Overlap(uint32_t, int32_t) { return 0; }
  static void* Load(const char*) {
    ++loads;
    return &token;
  }
  static void* Find(void*, const char* name) {
    const std::string n = name;
    if (missing && n == missing) return nullptr;
    if (n == "WTInfoA") return reinterpret_cast<void*>(&Info);
    if (n == "WTOpenA") return reinterpret_cast<void*>(&Open);
    if (n == "WTClose") return reinterpret_cast<void*>(&CloseCtx);
    if (n == "WTQueueSizeSet") return reinterpret_cast<void*>(&Queue);
    if (n == "WTPacketsGet") return reinterpret_cast<void*>(&Packets);
    if (n == "WTGetA") return reinterpret_cast<void*>(&GetCtx);
    if (n == "WTOverlap") return reinterpret_cast<void*>(&Overlap);
    return nullptr;
  }
  static void Free(void*) { ++frees; }
};

TEST_F(QonXWintab, StandInLibraryOutcomes) {
  static const Wintab::Loader loader = {FakeLibrary::Load, FakeLibrary::Find, FakeLibrary::Free};
  Wintab::SetLoaderForTesting(&loader);
  struct Case {
    uint32_t info;
    const char* missing;
    bool ready;
  } cases[] = {
      {0x200, nullptr, true},      // a tablet service answers
      {0, nullptr, false},         // no service behind the library
      {0x200, "WTOverlap", false}, // an entry point is missing: never called through null
      {0x200, "WTInfoA", false},
  };
  for (const Case& c : cases) {
    FakeLibrary::infoAnswer = c.info;
    FakeLibrary::missing = c.missing;
    FakeLibrary::loads = FakeLibrary::frees = 0;
    Wintab w;
    EXPECT_EQ(w.Load(nullptr), c.ready) << c.info << " " << (c.missing ? c.missing : "");
    EXPECT_EQ(FakeLibrary::loads, 1);
    EXPECT_EQ(w.IsLoaded(), c.ready);
    EXPECT_EQ(w.GetState(), c.ready ? Wintab::kStateReady : Wintab::kStateNotReady);
    EXPECT_EQ(w.HoldsLibrary(), c.ready);
    EXPECT_EQ(w.HoldsPacketBuffer(), c.ready);
    EXPECT_EQ(FakeLibrary::frees, c.ready ? 0 : 1);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(FakeLibrary::closes, 0);  // no context was ever opened
    EXPECT_EQ(w.Unload(), 0);
    EXPECT_EQ(FakeLibrary::frees, 1);
    ExpectNothingHeld(w);
    EXPECT_EQ(w.Unload(), 0);  // once only
    EXPECT_EQ(FakeLibrary::frees, 1);
  }
}

// The tile-store host loads through the installed hooks at its start and
// unloads at its end.
TEST_F(QonXWintab, HostStartLoadsAndEndUnloads) {
  static const Wintab::Loader loader = {FakeLibrary::Load, FakeLibrary::Find, FakeLibrary::Free};
  Wintab::SetLoaderForTesting(&loader);
  FakeLibrary::infoAnswer = 0x200;
  FakeLibrary::missing = nullptr;
  FakeLibrary::loads = FakeLibrary::frees = 0;
  const bool wasRunning = QonXTccbHost::IsInitialised();
  if (wasRunning) GTEST_SKIP() << "the store runs already";
  QonXWintabInstallHostHooks();
  ASSERT_EQ(QonXTccbHost::Init(16 * QonXTccbHost::kMB, 16 * QonXTccbHost::kMB, dir.c_str(), false, true,
                               256 * QonXTccbHost::kMB, 65536),
            0);
  EXPECT_TRUE(Wintab::Get().IsLoaded());
  EXPECT_EQ(Wintab::Get().GetState(), Wintab::kStateReady);
  QonXTccbHost::Term();
  EXPECT_FALSE(Wintab::Get().IsLoaded());
  EXPECT_FALSE(Wintab::Get().HoldsLibrary());
  EXPECT_EQ(FakeLibrary::loads, 1);
  EXPECT_EQ(FakeLibrary::frees, 1);
  QonXTccbHost::SetTabletHooks(nullptr);
}

}  // namespace
