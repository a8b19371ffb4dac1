// Base of the per-camera raw line readers: the operations through which the
// raw-kind dispatcher (QonBRawReadHost) opens a reader on a byte storage,
// asks it for its sizes and camera develop defaults, and pulls the lines of
// 16-bit sensor samples, one sample per photosite, top to bottom.
//
// The base answers every operation with a failure (or nothing); each reader
// overrides what it serves. SkipLines is the one operation with a working
// base body. The storage helpers keep the storage a reader works on (not
// owned) and the position it had when attached, from which offsets count.
#pragma once

#include <cstdint>

class QonZStorage;
class QonBRawReadParam;
struct QonFDevelopParam;

class QonBRawReadBase {
public:
  QonBRawReadBase() = default;
  // Detaches the storage (its position goes back to the start position).
  virtual ~QonBRawReadBase();
  QonBRawReadBase(const QonBRawReadBase&) = delete;
  QonBRawReadBase& operator=(const QonBRawReadBase&) = delete;

  // Opens the reader on the storage (not owned). area is (left, top, right,
  // bottom) in full-size sensor coordinates and may reach past the image, or
  // null; a reader that cannot crop refuses any area with -1. On success
  // width and height are those of the lines ReadNextLine delivers and left
  // and top (each optional) the place of the first sample. Base: -1.
  virtual int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
                       int32_t* top);
  // Base: -1.
  virtual int16_t Close();
  // The next line (valid until the next call, Close or destruction), or
  // null when none is left or reading fails. Base: null.
  virtual uint16_t* ReadNextLine();
  // Calls ReadNextLine count times: -1 as soon as one yields null, else 0.
  virtual int16_t SkipLines(int32_t count);
  // Each output optional. Base: -1.
  virtual int16_t GetSize(int32_t* width, int32_t* height);
  // The full sensor size of a reader that crops. Base: -1.
  virtual int16_t GetFullSize(int32_t* width, int32_t* height);
  // The variant code of the reader (70 from the Kyocera readers). Base: -1.
  virtual int32_t GetRawKind();
  // Fills the develop record with the camera's defaults and then the
  // parameters (QonBRawReadParam::SetToDevelopRecord on the reader's own
  // copy) and reports a colour-space index through flag; 0 when the reader
  // has done so. Base: -1, which makes the dispatcher apply its per-kind
  // defaults instead.
  virtual int16_t PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag);

  // True while a storage is attached.
  bool IsOpen() const { return storage_ != nullptr; }
  // Detaches the current storage, then (when one is given) attaches the
  // storage and takes its position as the start position.
  void AttachStorage(QonZStorage* storage);
  // Seeks the storage back to the start position and forgets it; the
  // storage is neither closed nor released.
  void DetachStorage();
  // The common start of Open for a reader that cannot crop: refuses an area,
  // sets the origin outputs to 0, closes what is open and attaches the
  // storage. 0, or -1 for an area or a missing storage.
  int16_t BeginUncroppedOpen(QonZStorage* storage, const int32_t* area, int32_t* left, int32_t* top);
  // Origin QON_SEEK_BEGIN counts from the start position; the others pass
  // the offset as it is. The storage's status; -10001 without a storage.
  int16_t SeekData(int32_t offset, int32_t origin);
  // Reads length bytes; the count that came goes to *count when given. The
  // storage's status (-10605 at the end); -10001 without a storage.
  int16_t ReadData(void* buffer, int32_t length, int32_t* count);

  QonZStorage* GetStorage() const { return storage_; }
  int32_t GetStartPosition() const { return startPosition_; }

private:
  QonZStorage* storage_ = nullptr;
  int32_t startPosition_ = 0;
};
