// The optional PhotoCD library: a table of its fifteen calls, bound from
// the trusted program folder when the library is present there (none is
// shipped), and QonBPcdFile, one open PhotoCD file over that table.
#pragma once

#include <cstdint>

struct QonBPcdRect16 {
  int16_t top, left, bottom, right;
};

using QonBPcdProgressFn = int32_t (*)(int16_t done, int16_t total, void* data);
using QonBPcdAbortFn = int32_t (*)(void* data);

struct QonBPcdFunctions {
  int16_t (*open)(const char* path, uint32_t* handle) = nullptr;
  int16_t (*close)(uint32_t handle) = nullptr;
  int16_t (*getRotation)(uint32_t handle, uint32_t* code) = nullptr;
  int16_t (*setResolution)(uint32_t handle, int32_t level) = nullptr;
  int16_t (*setTransform)(uint32_t handle, int32_t code) = nullptr;
  int16_t (*getBytesPerRow)(uint32_t handle, int32_t width, int32_t* rowBytes) = nullptr;
  int16_t (*getBlock)(uint32_t handle, const QonBPcdRect16* rect, uint8_t* destination, int32_t rowBytes) = nullptr;
  void* loadImage = nullptr;  // looked up, never called
  int16_t (*setProgress)(uint32_t handle, QonBPcdProgressFn fn, void* data) = nullptr;
  int16_t (*setAbort)(uint32_t handle, QonBPcdAbortFn fn, void* data) = nullptr;
  int16_t (*readImageInfo)(uint32_t handle, uint8_t* block360) = nullptr;
  void* getSize = nullptr;    // looked up, never called
  void* setFormat = nullptr;  // looked up, never called
  int16_t (*getCount)(uint32_t handle, uint32_t* mask, int16_t* count) = nullptr;
  void* readInfoFile = nullptr;  // looked up, never called; the reader needs it

  // All the names the decoder needs (the first fourteen).
  bool HasDecoderCalls() const;
  bool HasReaderCalls() const { return HasDecoderCalls() && readInfoFile != nullptr; }
};

// The bound table; binds once from the program folder (usually nothing).
const QonBPcdFunctions& QonBPcdLibrary();
// Tests only: the table the classes see (null: the real binding again).
void QonBPcdSetFunctionsForTesting(const QonBPcdFunctions* functions);

constexpr int32_t QON_PCD_LEVELS = 7;
extern const int32_t kQonPcdLevelWidth[QON_PCD_LEVELS];
extern const int32_t kQonPcdLevelHeight[QON_PCD_LEVELS];
constexpr int32_t QON_PCD_INFO_BYTES = 360;

// One open PhotoCD file. Answers 1 for success, 0 for failure unless said.
class QonBPcdFile {
public:
  QonBPcdFile() = default;
  ~QonBPcdFile();
  QonBPcdFile(const QonBPcdFile&) = delete;
  QonBPcdFile& operator=(const QonBPcdFile&) = delete;

  int32_t Open(const char* path);
  int32_t Close();
  uint32_t Rotation();
  int32_t SetResolution(int32_t level);
  int32_t SetTransform(int32_t code);
  int32_t Levels(uint32_t* mask, int16_t* count);
  int32_t ReadInformation(uint8_t* block);
  int32_t SetProgress(QonBPcdProgressFn fn, void* data);
  int32_t SetAbort(QonBPcdAbortFn fn, void* data);
  // The reader's block: 0, -4 cancelled, -1 failure. rowBytesCap bounds the
  // row byte count the library may ask for.
  int32_t GetBlockForReader(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t* destination,
                            int32_t rowBytesCap);
  // The decoder's block: 0 or -10001.
  int32_t GetBlockForDecoder(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t* destination,
                             int32_t rowBytesCap);
  bool IsOpen() const { return handle_ != 0; }

private:
  static int32_t ProgressRelay(int16_t done, int16_t total, void* self);
  static int32_t AbortRelay(void* self);
  int32_t Block(const QonBPcdRect16& r, uint8_t* destination, int32_t rowBytesCap, int32_t* abortAnswer);

  uint32_t handle_ = 0;
  uint32_t reserved_ = 0;
  QonBPcdProgressFn progress_ = nullptr;
  void* progressData_ = nullptr;
  QonBPcdAbortFn abort_ = nullptr;
  void* abortData_ = nullptr;
  int32_t abortAnswer_ = 0;
};
