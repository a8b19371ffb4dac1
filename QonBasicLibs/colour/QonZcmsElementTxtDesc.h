// The ICC "desc" tag element (textDescriptionType): the description view
// over the content that starts 8 bytes into the tag.
#pragma once

#include "QonBasicLibs/colour/QonZcmsElement.h"
#include "QonBasicLibs/colour/QonZcmsValueTextDescription.h"

class QonZcmsElementTxtDesc : public QonZcmsElement, public QonZcmsValueTextDescription {
public:
  // Adopted when at least 16 bytes long and the ASCII count with its text
  // fits in the tag; else empty. The Unicode and ScriptCode parts are read
  // only as far as the tag's bytes reach (real profiles do cut them short).
  QonZcmsElementTxtDesc(uint8_t* data, uint32_t size);
  bool Dump(QonZStringEx2* out) override;

protected:
  void DataReleased() override { FreeContent(); }
};
