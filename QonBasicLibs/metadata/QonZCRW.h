// Canon CRW (CIFF) files: a 14-byte header and a tree of heaps, each heap a
// table of records pointing at data inside it or at further heaps. QonZCRW
// reads the tree, keeps every record's word, size and offset, loads the small
// records, and answers the raw side's questions of a CRW file.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElementTemplate.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExifBasicFunctions.h"

class QonZCiffIFD;

// One record in memory.
class QonZCiffTag : public QonZTiffExifBasicFunctions {
public:
  QonZCiffTag() = default;
  QonZCiffTag(const QonZCiffTag& other) { *this = other; }
  ~QonZCiffTag();
  // Copies word, size, offset and data; the sub-heap deeply.
  virtual QonZCiffTag& operator=(const QonZCiffTag& other);

  uint16_t tagWord = 0;
  uint32_t size = 0;
  uint32_t offset = 0;  // from the start of the heap holding the record
  QonZBuffer<uint8_t> data;
  QonZCiffIFD* subHeap = nullptr;  // owned
};

// One heap in memory; tags sorted by word, equal words in table order.
class QonZCiffIFD {
public:
  QonZCiffIFD() = default;
  ~QonZCiffIFD() { DeleteAll(); }
  QonZCiffIFD(const QonZCiffIFD&) = delete;
  QonZCiffIFD& operator=(const QonZCiffIFD&) = delete;

  // Reads the heap at heapStart (absolute) of heapLength bytes and its
  // sub-heaps. depth counts the enclosing heaps; budget the heaps that may
  // still be read in this file.
  int16_t Read(QonZStorage* storage, bool bigEndian, uint32_t heapStart, uint32_t heapLength, int32_t depth = 0,
               int32_t* budget = nullptr);
  // Own tags only, exact word; 0 and the copy and index, or 0xFFFF.
  int16_t FindTag(QonZCiffTag* out, uint16_t word, int32_t* index) const;
  // Own tags, then each sub-heap depth first.
  int16_t FindTagRecursive(QonZCiffTag* out, uint16_t word) const;
  // index -2: before the first greater word; -1: at the end; 0..count.
  int16_t InsertTag(const QonZCiffTag& tag, int32_t index);
  void CopyFrom(const QonZCiffIFD& other);
  void DeleteAll();
  QonZCiffTag* TagAt(int32_t index);
  const QonZCiffTag* Find(uint16_t word) const;

  using Node = QonZListElementTemplate<QonZCiffTag>;
  uint16_t tagCount = 0;
  QonZList tags;
  uint32_t heapStart = 0;
};

// Dump output: (text, context) -> status; 0 goes on.
using QonZCRWOutputFn = int16_t (*)(const char* text, void* context);

// One white-balance record of four 16-bit values.
struct QonZCiffWBRecord {
  uint16_t v[4];
};

class QonZCRW : public QonZObjContents, public QonZTiffExifBasicFunctions {
public:
  // Nesting limit of sub-heaps and the most heaps one file may hold.
  static constexpr int32_t kMaxDepth = 8;
  static constexpr int32_t kMaxHeaps = 512;

  QonZCRW() = default;
  ~QonZCRW() override = default;

  virtual int16_t Output(const char* text, QonZCRWOutputFn fn, void* context);
  virtual void CopyFrom(const QonZCRW& other);
  virtual QonZCRW* Clone();
  virtual int16_t ReadFrom(QonZStorage* storage);
  virtual int16_t ReadFromFile(const char* path);
  virtual uint8_t IsBigEndian() { return byteOrder; }
  virtual uint16_t GetTagCount() { return root.tagCount; }
  virtual int16_t GetTagAt(QonZCiffTag* out, int32_t index);
  virtual int16_t Dump(QonZCRWOutputFn fn, void* context);
  virtual int32_t GetScreennailOffset();
  virtual int32_t GetThumbnailOffset();
  virtual int32_t GetRawDataOffset();
  // Whether the raw data record's bytes run into another record of the
  // root heap without holding it or lying in it (its offset moved into the
  // data before it or after it).
  bool RawDataOverlapsOtherRecords() const;
  virtual int32_t GetSensorWidth();
  virtual int32_t GetSensorHeight();
  virtual int16_t GetDecoderTable(QonZBuffer<uint8_t>* out);
  // The raw data record's length in bytes, up to the first record of the
  // root heap that begins inside it; -1 without the record.
  int64_t GetRawDataLength();
  virtual QonZStringEx2 GetMaker();
  virtual QonZStringEx2 GetModel();

  int16_t GetCensorProperty(uint16_t out[16]);
  int16_t GetCensorInfo(uint16_t out[74]);
  int16_t GetExposureInfo(uint16_t out[32]);
  int16_t GetShotInfo(uint16_t out[46]);
  int16_t GetFocalInfo(uint16_t out[4]);
  int16_t GetDateTime(uint32_t* out);
  int16_t GetWhiteBalanceTable(QonZBuffer<QonZCiffWBRecord>* out);
  int16_t GetCameraInfo(uint32_t out[2]);
  int16_t GetColorSpace(uint16_t* out);
  int16_t GetWBD30Table(uint16_t out[40]);
  int16_t GetWBLevels(QonZBuffer<QonZCiffWBRecord>* out);
  int16_t GetGainBase(uint16_t* out);
  int16_t GetImageSpec(uint32_t out[7]);
  int16_t GetImageSize(uint32_t out[2]);

  // The tag anywhere in the tree (root first, then each sub-heap depth
  // first); 0 with its copy, or 0xFFFF.
  int16_t FindAnyTag(QonZCiffTag* out, uint16_t word) const;
  // The dump name of a tag word; null when the table has none.
  static const char* TagName(uint16_t word, bool exact);

  uint8_t byteOrder = 0;  // 1: "MM"
  QonZCiffIFD root;
  uint32_t cameraCode = 0;

private:
  bool Big() const { return byteOrder != 0; }
  int32_t RootOffset(uint16_t word);
  bool EnsureCameraCode();
  // Values from byte 2 of the tag into out (zeroed), when size - 2 >= minimum.
  int16_t ValuesFrom2(uint16_t word, int32_t minimum, uint16_t* out, int32_t capacity);
  int16_t DumpTag(const QonZCiffTag& tag, int32_t indent, QonZStringEx2* text);
};
