// A JPEG decoder of the codec layer that decodes through an optional outside
// JPEG library, reached through a table of its three calls. The shipped
// table is empty, so every call answers -2: CheckSignature is false (probing
// moves on) and Open answers 1012. Rows are 24-bit blue-green-red, decoded
// in strips of 32 rows.
#pragma once

#include <cstdint>

#include "codecs/formats/codec/QonBGCodecBase.h"

// The library's core properties: the fields this decoder writes or reads,
// and one pointer the library may use for its own state.
struct QonBIjlProperties {
  uint8_t* DIBBytes = nullptr;
  int32_t DIBWidth = 0;
  int32_t DIBHeight = 0;
  int32_t DIBPadBytes = 0;
  int32_t DIBChannels = 0;
  int32_t DIBColor = 0;  // 2: blue-green-red
  const char* JPGFile = nullptr;
  const uint8_t* JPGBytes = nullptr;
  int32_t JPGSizeBytes = 0;
  int32_t JPGWidth = 0;
  int32_t JPGHeight = 0;
  int32_t roiLeft = 0, roiTop = 0, roiRight = 0, roiBottom = 0;
  void* libraryState = nullptr;
};

// Read modes of the library.
constexpr int32_t QON_IJL_HEADER_FILE = 0;
constexpr int32_t QON_IJL_HEADER_MEMORY = 1;
constexpr int32_t QON_IJL_ROWS_FILE = 6;
constexpr int32_t QON_IJL_ROWS_MEMORY = 7;

struct QonBIjlFunctions {
  int32_t (*init)(QonBIjlProperties*) = nullptr;
  int32_t (*free)(QonBIjlProperties*) = nullptr;
  int32_t (*read)(QonBIjlProperties*, int32_t mode) = nullptr;
};

// Binds the library from the trusted program folder once it is present
// there; no library is shipped, so this normally binds nothing.
void QonBIjlBind();
// Tests only: makes the table answer these calls (null: unbound again).
void QonBIjlSetFunctionsForTesting(const QonBIjlFunctions* functions);

// The three wrappers: -2 when the call is not bound.
int32_t QonBIjlInit(QonBIjlProperties* p);
int32_t QonBIjlFree(QonBIjlProperties* p);
int32_t QonBIjlRead(QonBIjlProperties* p, int32_t mode);

class QonBGDjpgIntel : public QonBGDecodeBase {
public:
  static constexpr int32_t kStripRows = 32;

  QonBGDjpgIntel(const uint8_t* data, int32_t size, const char* path);
  ~QonBGDjpgIntel() override;

  int32_t Open() override;
  int32_t Close() override;
  bool CheckSignature() override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return open_ && decoding_ ? line_ : 0; }
  int32_t SetLinePosition(int32_t line) override;
  int32_t DoOpen() override;
  void DoClose() override;
  int32_t ResetDecode() override;
  bool UsesStream() override { return false; }
  bool UsesMemoryImage() override { return true; }

private:
  void SetSource();
  bool FromMemory() const { return memoryData_ != nullptr; }

  QonBIjlProperties properties_;
  char* path_ = nullptr;
  bool initialised_ = false;
  int32_t width_ = 0, height_ = 0, rowBytes_ = 0;
  uint8_t* strip_ = nullptr;
  int32_t stripCursor_ = kStripRows;
  const uint8_t* memoryData_ = nullptr;
  int32_t memorySize_ = 0;
};
