// Base of every develop-parameter preset item: the valid flag and the
// display title, on a counted object so that items can live in shared
// preset arrays. Item classes of the groups add their values behind it and
// keep the two virtual operations of the counted base.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGDPTypeDefine.h"

class QonGDPBase : public QonZObjContents, public QonGDPBasicFunctions, public QonGDPTypeDefine, public QonGDPStringTable {
public:
  QonGDPBase() = default;
  // A fresh counted part; valid and a copy of the title (taken under the
  // source title's lock).
  QonGDPBase(const QonGDPBase& other) : QonZObjContents(), valid(other.valid), title(other.title) {}
  // valid and the title (both titles locked as a pair).
  QonGDPBase& operator=(const QonGDPBase& other) {
    valid = other.valid;
    title = other.title;
    return *this;
  }
  ~QonGDPBase() override = default;

  // What a preset valid in both sets takes from the other set when sets
  // merge: its title. Groups that take more hide this with their own.
  void MergeFrom(const QonGDPBase& other) { title = other.title; }

  // The key "Title" of sub-section P becomes the title; a missing section or
  // key leaves it as it is. Always 0.
  static int16_t ReadTitle(QonGDPBase* item, QonZIniFileIO* ini, const char* subSection);

  // First steps of every preset reader: valid := 0, the title, then the
  // preset's section. Null and -25002 when the section is missing (the
  // preset keeps its values and stays not valid).
  QonZIniFileIOSection* BeginReadPreset(QonZIniFileIO* ini, const char* subSection, int16_t* result);

  uint8_t valid = 0;
  QonZStringEx2 title;
};
