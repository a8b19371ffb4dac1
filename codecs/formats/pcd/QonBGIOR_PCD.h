// The PhotoCD reader of the general layer: lists the file's resolution
// levels (by default 3072 x 2048), and hands out 24-bit rows that the
// PhotoCD library delivers in blocks of up to 512 rows, bottom block first,
// with the library's rotation applied. Without the library (none is
// shipped) Open gives step 8006 and -1.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/pcd/QonBPcdLibrary.h"

// The reader property of the rotation code.
constexpr uint32_t QON_PROP_PCD_ROTATION = 0x73000009;

class QonBGIOR_PCD : public QonBGIOR {
public:
  static constexpr int32_t kBlockRows = 512;

  QonBGIOR_PCD();
  ~QonBGIOR_PCD() override;

  uint32_t GetVersion() override { return 0x301; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t mode) override;
  int32_t GetBitmapInfoSize() override { return 40; }
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override {
    currentLine_ = 0;
    return 0;
  }
  int32_t GetPropertyCount() override { return 3; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t SetProperty(uint32_t code, const QonBTypedValue* value) override;
  int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t Close() override;
  int16_t BeginRead() override;
  int16_t EndRead() override;
  int16_t LoadImage(int32_t index) override;
  int16_t UnloadImage() override;

private:
  static int32_t ProgressRelay(int16_t done, int16_t total, void* self);
  static int32_t AbortRelay(void* self);
  void FreeBlock();

  bool libraryLoaded_ = false;
  bool hasBitmap_ = false;
  plat::BitmapInfoHeader bitmap_{};
  int32_t currentLevel_ = 0;
  int32_t levelWidth_[QON_PCD_LEVELS] = {};
  int32_t levelHeight_[QON_PCD_LEVELS] = {};
  int32_t levelNumber_[QON_PCD_LEVELS] = {};
  int32_t lineCapacity_ = 0;
  uint8_t* lineBuffer_ = nullptr;
  int32_t blockLines_ = 0;
  int32_t abortFlag_ = 0;
  uint32_t rotation_ = 0;
  uint8_t* information_ = nullptr;
  QonBPcdFile* file_ = nullptr;
  uint8_t* block_ = nullptr;
  int64_t blockRowBytes_ = 0;
  int32_t blockCursor_ = 0, blockLineCount_ = 0;
};
