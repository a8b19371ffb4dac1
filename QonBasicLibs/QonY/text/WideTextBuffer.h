// An owned UTF-16 copy of an 8-bit text, for interfaces that take wide
// texts: made on the stack, its pointer passed on, freed by the destructor.
// The bytes are read as the text makers read them (QonYTextBytes.h).
#pragma once

class WideTextBuffer {
public:
  // The copy of the zero-terminated text, terminator included; text stays
  // null when there is none (a null text) or it cannot be made.
  explicit WideTextBuffer(const char* source);
  ~WideTextBuffer();
  WideTextBuffer(const WideTextBuffer&) = delete;
  WideTextBuffer& operator=(const WideTextBuffer&) = delete;

  // Read directly by the owner.
  char16_t* text = nullptr;
};
