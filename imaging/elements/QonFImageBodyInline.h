// The image body whose picture is embedded as a data block in the container
// file that stores its element (type 2), so that the element keeps its
// picture when the file it came from is gone. Until it is first written it
// may take its picture from an external file (data length -1). It also
// remembers the file the picture came from first, with its size and time.
//
// Inline record (little-endian, offsets from the record's first byte):
// form of the data block (2 written; 1 and 2 read); base-record offset
// (32); data-block offset (0: none); offset of the data block's end;
// data length (0: end minus data offset); source-descriptor offset (0:
// none); source size; source-time offset (0: none); then the base record,
// the data block, the descriptor record and the time record.
//
// Data block forms: 1 a tiled-image stream, read when the picture is asked
// for; 2 a source-element record, read at load time with its pixels left
// in the container until first use.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/elements/QonFImageBody.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"

class QonFImageBodyLink;

class QonFImageBodyInline : public QonFImageBody {
public:
  static constexpr int32_t kInlineHeadSize = 32;
  static constexpr int32_t kFormTccbStream = 1;
  static constexpr int32_t kFormElementRecord = 2;

  // A new body of its own: both descriptors name the path (kept absolute);
  // the tick makes it distinct; time stamp and source time are the time.
  QonFImageBodyInline(const QonZTime& time, const char* path, int32_t tick);
  // A body over the picture of a link body, its data still in that file.
  explicit QonFImageBodyInline(const QonFImageBodyLink& link);
  QonFImageBodyInline(const QonFImageBodyInline& other);
  ~QonFImageBodyInline() override;

  QonFImageBody* Clone() const override;
  int32_t GetBodyType() const override { return kBodyInline; }
  QonZTccb* MakeUpTccb(bool filtered, bool transformed, int32_t mode, bool keep, QonZProgress* progress) override;
  bool IsImageReady(int32_t what, bool filtered, bool transformed, int32_t mode) override;
  // 0, 1 cancelled, -10708 another form, -10707 a part or data block
  // outside the record's data or a data length below 1 (nothing changed),
  // or the status of a part's reader.
  int16_t ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table) override;
  int16_t WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool share, int32_t encoding,
                  QonZImageFileIOLayerInfo* options, QonZPairArray* table, bool relocate) override;
  int32_t GetWriteUnitCount() const override;
  int16_t ResetWriteState() override;
  int16_t GetSourceDescriptor(QonFImageLinkDescriptor* out) const override;

  // Brings the picture into memory (the body becomes dirty): the status of
  // the source's read, 0xFFFF without a picture, -1 without a source.
  virtual int16_t ReadImageOnMemory(int32_t unused);
  // An empty image to read a data block into; none here.
  virtual QonZTccb* CreateTccb(int32_t a, int32_t b);
  // The picture of the external file; none here.
  virtual QonZTccb* LoadSourceTccb(const QonFImageLinkDescriptor* link, QonZProgress* progress);
  // The file to open for a descriptor: its resolved path here.
  virtual void ResolveSourcePath(std::string* out, const QonFImageLinkDescriptor* link);
  // No inline body here keeps file data in memory.
  virtual void ReleaseFileData() {}
  // Writing must encode the picture (it is not a copy of stored data).
  virtual bool NeedsEncoding();

  const QonFImageLinkDescriptor& GetDataLink() const { return m_DataLink; }
  QonFImageLinkDescriptor GetDataLinkCopy() const { return m_DataLink; }
  const QonFImageLinkDescriptor& GetSourceLink() const { return m_SourceLink; }
  int64_t GetDataOffset() const { return m_DataOffset; }
  int64_t GetDataLength() const { return m_DataLength; }
  int32_t GetDataForm() const { return m_DataForm; }
  int32_t GetSourceSize() const { return m_SourceSize; }
  const QonZTime& GetSourceTime() const { return m_SourceTime; }

protected:
  QonFImageLinkDescriptor m_DataLink;
  int64_t m_DataOffset = 0;
  // -1: the data is the whole external file of m_DataLink; 0: no data.
  int64_t m_DataLength = 0;
  QonFImageLinkDescriptor m_SourceLink;
  int32_t m_SourceSize = 0;
  QonZTime m_SourceTime;
  int32_t m_DataForm = 0;
};
