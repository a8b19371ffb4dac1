// The RGB codecs (decoder format id 22, encoder id 9): a ".rgb" pixel file
// of raw 24-bit rows and a ".qpr" side file holding width, height, 0 and 0
// on one line. A closed RGB decoder keeps its names and can be opened
// again.
#pragma once

#include "codecs/formats/legacy/QonBGSideFilePair.h"

extern const QonBGSideFileKind kQonBGRgbKind;

class QonBGDrgb : public QonBGDsideFile {
public:
  explicit QonBGDrgb(const char* name) : QonBGDsideFile(kQonBGRgbKind, name) {}
};

class QonBGErgb : public QonBGEsideFile {
public:
  explicit QonBGErgb(const char* name, const char* sideName = nullptr)
      : QonBGEsideFile(kQonBGRgbKind, name, sideName) {}
};
