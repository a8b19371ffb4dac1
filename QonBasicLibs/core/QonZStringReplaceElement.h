// One macro of the macro table: name, value and the name's hash (the
// bucket it lives in).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZStringRef.h"

class QonZStringReplaceElement : public QonZListElement {
public:
  QonZStringReplaceElement() = default;
  ~QonZStringReplaceElement() override = default;

  int16_t Set(const char* name, uint8_t hash, const char* value) {
    name_.Assign(name);
    hash_ = hash;
    value_.Assign(value);
    return 0;
  }
  const QonZStringRef& GetName() const { return name_; }
  const QonZStringRef& GetValue() const { return value_; }
  void SetValue(const char* value) { value_.Assign(value); }
  uint8_t GetHash() const { return hash_; }

private:
  QonZStringRef name_;
  QonZStringRef value_;
  uint8_t hash_ = 0;
};
