// A codec plug-in for the loader's tests. One source builds every variant;
// QON_TEST_PLUGIN_VARIANT picks the row of the behaviour table, and
// QON_TEST_PLUGIN_NO_HINSTANCE leaves the optional entry point out. The
// plug-in records the calls it receives so the tests can check their order.
#include <cstdint>
#include <cstring>
#include <string>

#include "codecs/formats/access/QonBGIOPlaceholder.h"

namespace {

struct ClassRow {
  const char* name;  // null ends the list
  uint32_t version;
  const char* extension;
};

struct Behaviour {
  uint32_t interfaceVersion;
  int32_t classCount;  // what ProcNum answers
  ClassRow classes[3];
};

const std::string kLongName(300, 'L');

const Behaviour kBehaviours[] = {
    /* 0 ok      */ {0x5FF, 1, {{"QonBGIOR_TestA", 0x301, "tsa"}, {nullptr, 0, nullptr}}},
    /* 1 nohinst */ {0x500, 1, {{"QonBGIOR_TestB", 0x301, "tsb"}, {nullptr, 0, nullptr}}},
    /* 2 ver600  */ {0x600, 1, {{"QonBGIOR_TestC", 0x301, "tsc"}, {nullptr, 0, nullptr}}},
    /* 3 ver4ff  */ {0x4FF, 1, {{"QonBGIOR_TestD", 0x301, "tsd"}, {nullptr, 0, nullptr}}},
    /* 4 num0    */ {0x5FF, 0, {{nullptr, 0, nullptr}}},
    /* 5 dup1    */ {0x5FF, 2, {{"QonBGIOR_Dup", 0x301, "dup"}, {"QonBGIOR_Other", 0x301, "oth"}, {nullptr, 0, nullptr}}},
    /* 6 dup2    */ {0x5FF, 1, {{"QonBGIOR_Dup", 0x302, "dup"}, {nullptr, 0, nullptr}}},
    /* 7 dup3    */ {0x5FF, 1, {{"QonBGIOR_Dup", 0x301, "dup"}, {nullptr, 0, nullptr}}},
    /* 8 long    */ {0x5FF, 1, {{"", 0x301, "lng"}, {nullptr, 0, nullptr}}},
};

const Behaviour& Me() { return kBehaviours[QON_TEST_PLUGIN_VARIANT]; }

std::string g_log;
void* g_module = nullptr;
int g_live = 0;

class TestReader : public QonBGIORPlaceholder {
public:
  TestReader(const char* name, const char* ext, uint32_t version)
      : QonBGIORPlaceholder(name, ext, "Test[*.tst]"), version_(version), name_(name) {}
  uint32_t GetVersion() override { return version_; }
  int16_t GetClassName(char* out) override {
    // The long variant writes a text longer than a class text may be.
    std::strcpy(out, name_[0] ? name_ : kLongName.c_str());
    return 0;
  }

private:
  uint32_t version_;
  const char* name_;
};

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int16_t QonBDLLAccess_ProcOpen() {
  g_log += 'O';
  return 0;
}
EXPORT int16_t QonBDLLAccess_ProcClose() {
  g_log += 'C';
  return 0;
}
EXPORT int32_t QonBDLLAccess_ProcNum() { return Me().classCount; }
EXPORT QonBDLL* QonBDLLAccess_ProcNew(int32_t index) {
  if (index < 0 || index >= Me().classCount || Me().classes[index].name == nullptr) return nullptr;
  g_log += 'N';
  ++g_live;
  const ClassRow& row = Me().classes[index];
  return new TestReader(row.name, row.extension, row.version);
}
EXPORT int16_t QonBDLLAccess_ProcDel(int32_t, QonBDLL* object) {
  g_log += 'D';
  --g_live;
  delete object;
  return 0;
}
#ifndef QON_TEST_PLUGIN_NO_HINSTANCE
EXPORT void QonBDLLAccess_ProcSetHinstance(void* module) {
  g_log += 'H';
  g_module = module;
}
#endif
EXPORT uint32_t QonBDLLAccess_ProcVer() {
  g_log += 'V';
  return Me().interfaceVersion;
}

// Test hooks.
EXPORT const char* QonTestPlugin_Log() { return g_log.c_str(); }
EXPORT void* QonTestPlugin_Module() { return g_module; }
EXPORT int QonTestPlugin_LiveObjects() { return g_live; }
