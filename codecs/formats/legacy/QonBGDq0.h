// The Q0 codecs (decoder format id 21, encoder id 10): a ".q0" pixel file
// of raw 24-bit rows and a ".fal" side file of three text lines, the first
// a word and the second width, height, 0 and 0. A closed Q0 decoder has
// released its file names and cannot be opened again.
#pragma once

#include "codecs/formats/legacy/QonBGSideFilePair.h"

extern const QonBGSideFileKind kQonBGQ0Kind;

class QonBGDq0 : public QonBGDsideFile {
public:
  explicit QonBGDq0(const char* name) : QonBGDsideFile(kQonBGQ0Kind, name) {}
};

class QonBGEq0 : public QonBGEsideFile {
public:
  explicit QonBGEq0(const char* name, const char* sideName = nullptr)
      : QonBGEsideFile(kQonBGQ0Kind, name, sideName) {}
};
