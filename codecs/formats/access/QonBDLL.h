// The base of every object a chooser hands out (image readers, writers and
// media devices): a version, a class text and the flat class index under
// which its chooser made it.
#pragma once

#include <cstdint>

// Class texts are written into buffers of this many bytes; a class text must
// be shorter.
constexpr int32_t QON_BDLL_CLASS_NAME_CAPACITY = 260;
// Version of the built-in classes.
constexpr uint32_t QON_BDLL_BUILTIN_VERSION = 0x301;

class QonBDLL {
public:
  QonBDLL() = default;
  virtual ~QonBDLL() = default;

  virtual uint32_t GetVersion() = 0;
  // Copies the class text into out (QON_BDLL_CLASS_NAME_CAPACITY bytes); 0.
  virtual int16_t GetClassName(char* out) = 0;
  virtual int16_t SetClassIndex(uint32_t index) {
    classIndex_ = index;
    return 0;
  }
  virtual uint32_t GetClassIndex() { return classIndex_; }

private:
  uint32_t classIndex_ = 0;
};

// The entry points a codec plug-in library exports as plain C functions.
extern "C" {
typedef int16_t (*QonBDLLProcOpen)();
typedef int16_t (*QonBDLLProcClose)();
typedef int32_t (*QonBDLLProcNum)();
typedef QonBDLL* (*QonBDLLProcNew)(int32_t index);
typedef int16_t (*QonBDLLProcDel)(int32_t index, QonBDLL* object);
typedef void (*QonBDLLProcSetHinstance)(void* module);
typedef uint32_t (*QonBDLLProcVer)();
}
