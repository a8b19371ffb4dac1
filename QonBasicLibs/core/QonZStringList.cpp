// List of 8-bit texts.
#include "QonBasicLibs/core/QonZStringList.h"

QonZStringList::~QonZStringList() { DeleteAll(); }

QonZStringListElement* QonZStringList::CreateElement(const char* text) { return new QonZStringListElement(text); }

bool QonZStringList::Add(const char* text) {
  AddTail(CreateElement(text));
  return true;
}

QonZStringEx2 QonZStringList::GetAt(int32_t index) {
  auto* e = static_cast<QonZStringListElement*>(QonZList::GetAtSeq(index));
  return e ? QonZStringEx2(e->text) : QonZStringEx2();
}
