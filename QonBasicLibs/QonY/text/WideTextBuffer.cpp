// An owned UTF-16 copy of an 8-bit text, for interfaces that take wide texts.
#include "QonBasicLibs/QonY/text/WideTextBuffer.h"

#include <cstring>
#include <new>
#include <string>

#include "QonBasicLibs/QonY/text/QonYTextBytes.h"

WideTextBuffer::WideTextBuffer(const char* source) {
  if (!source) return;
  std::u16string wide;
  if (!QonYTextToUtf16(std::string_view(source, std::strlen(source)), &wide)) return;
  // n units with the terminator; room for one more, all zero.
  const size_t n = wide.size() + 1;
  char16_t* copy = new (std::nothrow) char16_t[n + 1]();
  if (!copy) return;
  std::memcpy(copy, wide.data(), wide.size() * sizeof(char16_t));
  text = copy;
}

WideTextBuffer::~WideTextBuffer() {
  delete[] text;
  text = nullptr;
}
