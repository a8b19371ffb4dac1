// The encoder front end of the codec layer and its process-wide registry:
// picks the encoder by id (or, for the encoders that allow it, by the
// path's extension), creates its output, passes the two output options and
// forwards the encoder interface.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/formats/codec/QonBGCodecBase.h"

// Makes the encoder of one factory row; stream output encoders take the
// stream, path output encoders the path.
using QonBGEncoderMaker = QonBGEncodeBase* (*)(const char* path, QonBGFioBase* stream);

struct QonBGEncoderFactoryRow {
  uint32_t id;
  QonBGEncoderMaker make;  // null while the format has not been built
  bool streamOutput;
};

struct QonBGEncoderEntry {
  uint32_t id = 0;
  std::string extension;
  std::string filterText;
  bool usesStream = false;
  bool capability27 = false;
  bool foundByExtension = false;
};

constexpr int32_t QON_ENCODER_REGISTRY_CAPACITY = 50;
// Option ids of the front end.
constexpr uint32_t QON_BG_OPTION_14 = 14;
constexpr uint32_t QON_BG_OPTION_16 = 16;

void BuildEncoderRegistry();
bool IsEncoderRegistryBuilt();
bool RegisterEncoder(QonBGEncodeBase* encoder, uint32_t id);
void FreeEncoderRegistry();
int32_t GetEncoderRegistryCount();
const QonBGEncoderEntry* GetEncoderRegistryEntry(int32_t index);
// As the decoders' search, among the entries that allow it; -1.
int32_t FindEncoderIndexByExtension(const char* path);
int32_t FindEncoderIndex(uint32_t id);
// Null when the id makes nothing or its output (stream or path) is missing.
QonBGEncodeBase* CreateEncoder(uint32_t id, const char* path, QonBGFioBase* stream);

// Tests only: replaces the factory table (null restores the built-in one)
// and builds the registry again from it.
void SetEncoderFactoryForTesting(const QonBGEncoderFactoryRow* rows, int32_t count);

class QonBGEncodeNoExifDLL : public QonBGCodecBase {
public:
  explicit QonBGEncodeNoExifDLL(bool buildNow = false);
  ~QonBGEncodeNoExifDLL() override;

  virtual int32_t OpenStream(QonBGFioBase* stream, int32_t mode, uint32_t id);
  virtual int32_t OpenFile(const char* path, int32_t mode, uint32_t id);
  virtual int32_t Close();
  virtual int32_t SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image);
  virtual int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                               int32_t* compression, int32_t image, int32_t resolution);
  // Options 14 (items 5 and 13) and 16 (item 7) are kept for the next
  // open; other ids go to the open encoder.
  virtual int32_t SetProperty(uint32_t id, const void* value, int32_t item, int32_t image, int32_t resolution);
  virtual int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution);
  virtual int32_t WriteLine(const uint8_t* line);
  // Writes count lines stored GetLineBytes apart; -1 at the first line past
  // the image height (written then holds the lines written).
  virtual int32_t WriteLines(const uint8_t* lines, int32_t count, int32_t* written);
  virtual int32_t GetLineBytes();
  virtual int32_t BeginEncode(int32_t reserved);
  virtual int32_t EndEncode();
  virtual bool IsOpen();
  virtual int32_t GetLinePosition();
  virtual int32_t SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image);
  virtual int32_t Reserved15(uint32_t value);
  virtual int32_t SetOption11(uint8_t value);

  QonBGEncodeBase* GetEncoder() { return encoder_; }

private:
  void Release();
  int32_t OpenEncoder(uint32_t id, const char* path, int32_t mode);

  QonBGEncodeBase* encoder_ = nullptr;
  QonBGFio* file_ = nullptr;
  QonBGFioBase* target_ = nullptr;
  int32_t option14_ = 5;
  int32_t option16_ = 7;
};
