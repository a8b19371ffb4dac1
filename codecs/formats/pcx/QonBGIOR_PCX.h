// The PCX reader, also the DCX reader in DCX mode (a page table of up to
// 1,024 offsets, each the start of a complete PCX image). A page is read
// into memory in one piece and decoded at once into a bitmap of 1, 4, 8 or
// 24 bits whose rows are then handed out.
//
// Last-step codes: 10000 no page loaded, 10001 page already loaded, 10002 a
// seek failed, 10003 reading the DCX table failed, 10004 decoding the page
// failed, 10005 copying a row failed, 10007 no stream, 10008 bitmap
// information unavailable, 10009 not a DCX table, 1004 bad argument.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/pcx/QonBPcxCodec.h"

class QonBGIOR_PCX : public QonBGIOR {
public:
  QonBGIOR_PCX() = default;
  ~QonBGIOR_PCX() override = default;

  void SetDcxMode(uint8_t on) { dcx_ = on != 0; }

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t, int32_t) override { return 0; }
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t index) override;
  int32_t GetBitmapInfoSize() override;
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override;
  int32_t GetPropertyCount() override { return 3; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t Close() override;
  int32_t GetLineOrder() override { return lineOrder_; }
  int16_t SetLineOrder(int32_t order) override;
  int32_t GetImageCount() override;
  int32_t GetHeight() override { return loaded_ ? page_.GetHeight() : 0; }
  int32_t GetWidth() override { return loaded_ ? page_.GetWidth() : 0; }
  int32_t GetBytesPerLine() override { return loaded_ ? page_.GetRowBytes() : 0; }
  int32_t GetImageByteSize() override;
  int16_t LoadImage(int32_t index) override;
  bool IsImageLoaded(int32_t) override { return loaded_; }
  int16_t UnloadImage() override {
    loaded_ = false;
    return 0;
  }

private:
  bool DecodePage(int64_t pageSize);

  bool dcx_ = false;
  int32_t pageCount_ = 0;
  int32_t currentPage_ = -1;
  bool tableRead_ = false;
  uint32_t table_[1 + QON_DCX_MAX_PAGES] = {};  // magic, then the page offsets
  QonBPcxHeader header_;
  QonZDIB page_;
};
