// The FIF and PDD decoders of the codec layer: registered placeholders that
// answer their extension and filter text and share the DIB decoder's
// operations, so every open or decode answers 1001 and probing never picks
// them. They read nothing of a file. QonBGDpdd also keeps the last step it
// took.
#pragma once

#include <cstdint>

#include "codecs/formats/bmp/QonBGDbmp.h"

class QonBGDfif : public QonBGDdib {
public:
  explicit QonBGDfif(QonBGFioBase* stream);
  ~QonBGDfif() override;

  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t GetLinePosition() override { return 0; }
  int32_t SetLinePosition(int32_t) override { return 0; }
  bool UsesStream() override { return true; }

private:
  [[maybe_unused]] QonBGFioBase* stream_;  // the factory's stream, not owned
};

// Last step of QonBGDpdd, set on entry to an operation and changed on its
// way out.
enum QonBGDpddStep : int32_t {
  QON_PDD_CLOSED = 0,
  QON_PDD_OPEN_ENTERED = 1,
  QON_PDD_NOT_OPEN = 2,
  QON_PDD_OPEN_WHILE_OPEN = 3,
  QON_PDD_CLOSE_ENTERED = 4,
  QON_PDD_NOT_DECODING = 5,
  QON_PDD_BEGIN_WHILE_DECODING = 6,
  QON_PDD_BEGIN_ENTERED = 7,
  QON_PDD_READ_ENTERED = 8,
  QON_PDD_END_ENTERED = 9,
  QON_PDD_BAD_ARGUMENT = 10,
};

class QonBGDpdd : public QonBGDdib {
public:
  explicit QonBGDpdd(QonBGFioBase* stream);
  ~QonBGDpdd() override;

  int32_t Open() override;
  int32_t Close() override;
  int32_t GetImageInfo(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return 0; }
  int32_t SetLinePosition(int32_t) override { return 0; }
  bool UsesStream() override { return true; }

  int32_t GetLastStep() const { return lastStep_; }

private:
  [[maybe_unused]] QonBGFioBase* stream_;  // the factory's stream, not owned
  int32_t lastStep_ = QON_PDD_CLOSED;
};
