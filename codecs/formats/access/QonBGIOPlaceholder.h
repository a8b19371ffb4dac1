// A reader and a writer that name a format without reading or writing it:
// each answers its class text, default extension and filter text, and fails
// to open (-1). The loader's test plug-ins are built on the reader.
#pragma once

#include <string>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/access/QonBGIOW.h"

// Defines a reader and a writer that only describe a format. The constructors copy three texts,
// which the class name and property calls hand out, while the calls that would open, size or
// transfer an image report failure. Code that lists formats can therefore treat them like real
// ones, but must expect opening to fail.
class QonBGIORPlaceholder : public QonBGIOR {
public:
  // The texts must not be null, since std::string cannot be built from a null pointer.
  QonBGIORPlaceholder(const char* classText, const char* extension, const char* filterText)
      : classText_(classText), extension_(extension), filterText_(filterText) {}

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t, int32_t) override { return -1; }
  int16_t GetOutputSize(int32_t*, int32_t*, int32_t) override { return -1; }
  // Zero bytes, as there is no bitmap header to fill.
  int32_t GetBitmapInfoSize() override { return 0; }
  int16_t FillBitmapInfo(plat::BitmapInfo*) override { return -1; }
  uint8_t* ReadLines(int32_t, int32_t*, uint8_t*) override { return nullptr; }
  // Succeeds even though Open fails, and only rewinds the line counter.
  int16_t StartRead() override {
    currentLine_ = 0;
    return 0;
  }
  // Must agree with the indices GetPropertyByIndex answers, 0 and 1.
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t Open(const QonBSplitPath*, const uint8_t*, int32_t) override { return -1; }

private:
  std::string classText_, extension_, filterText_;
};

// Follows the reader's scheme, with each way of opening an output refused: stream, new file and
// existing file.
class QonBGIOWPlaceholder : public QonBGIOW {
public:
  QonBGIOWPlaceholder(const char* classText, const char* extension, const char* filterText)
      : classText_(classText), extension_(extension), filterText_(filterText) {}

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t WriteLines(int32_t, int32_t* written, const uint8_t*) override {
    // Sets the count even on failure, so the caller does not read a stale number of lines; written
    // may be null.
    if (written) *written = 0;
    return -1;
  }
  int16_t SetBitmapInfo(const plat::BitmapInfo*, uint32_t) override { return -1; }
  int16_t OpenOnStream(QonBMWrite*) override { return -1; }
  int16_t Create(const QonBSplitPath*, const uint8_t*, int32_t) override { return -1; }
  int16_t OpenExisting(const QonBSplitPath*, const uint8_t*, int32_t) override { return -1; }

private:
  std::string classText_, extension_, filterText_;
};
