// The image body whose picture lives in an image file that a link
// descriptor names (type 1). It loads the file when a picture is asked for,
// keeps the file's rectangle, size and time, writes a changed picture back
// and stores the link relative to the container file's folder. The file
// operations are slots that this class leaves empty; the application's link
// body fills them.
//
// Link record (little-endian, offsets from the record's first byte):
// version 1; base-record offset (36); descriptor-record offset; link flag 1;
// link flag 2; file size; 12 zero bytes; then the base record and the
// descriptor record.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/elements/QonFImageBody.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"

class QonFImageBodyLink : public QonFImageBody {
public:
  static constexpr int32_t kLinkHeadSize = 36;
  static constexpr int16_t kNoPath = -31000;
  // WriteBack refused: the target is no existing regular image file of a
  // kind it may be written as.
  static constexpr int16_t kRefusedTarget = -31001;

  QonFImageBodyLink() = default;
  QonFImageBodyLink(const QonFImageBodyLink& other);
  ~QonFImageBodyLink() override;

  QonFImageBody* Clone() const override;
  int32_t GetBodyType() const override { return kBodyLink; }
  QonZTccb* MakeUpTccb(bool filtered, bool transformed, int32_t mode, bool keep, QonZProgress* progress) override;
  bool IsImageReady(int32_t what, bool filtered, bool transformed, int32_t mode) override;
  int16_t GetImageRect(QonZRect* out, bool transformed, int32_t unused) override;
  int16_t SetTimeStamp(const QonZTime* time) override;
  int16_t ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table) override;
  int16_t WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool share, int32_t encoding,
                  QonZImageFileIOLayerInfo* options, QonZPairArray* table, bool relocate) override;
  int32_t GetWriteUnitCount() const override { return 2; }
  int16_t GetSourceDescriptor(QonFImageLinkDescriptor* out) const override;

  // File access; this class has none.
  virtual bool IsLinkAccessible(const QonFImageLinkDescriptor& link);
  virtual int16_t GetLinkFileTime(QonZTime* out, const QonFImageLinkDescriptor& link);
  virtual int32_t GetLinkFileSize(const QonFImageLinkDescriptor& link);
  virtual QonZTccb* LoadLinkTccb(const QonFImageLinkDescriptor& link, QonZProgress* progress);
  virtual int16_t GetLinkImageSize(QonZRect* out, const QonFImageLinkDescriptor& link);
  virtual int16_t WriteLinkTccb(QonZTccb* image, const QonFImageLinkDescriptor& link);
  virtual QonZTccb* CreateTccb(int32_t a, int32_t b);

  virtual int16_t SetLink(const QonFImageLinkDescriptor* link, bool refreshInfo, bool refreshTime);
  virtual int16_t UpdateImageInfo(bool force);
  // 1 nothing to write; -31000 no path; -31001 a target that is no
  // existing regular ".jpg", ".jpeg" or ".qif" file; -1 no pixels; else the
  // status of WriteLinkTccb.
  virtual int16_t WriteBack();
  virtual int32_t GetLinkFlag1() const { return m_LinkFlag1; }
  virtual int16_t SetLinkFlag1(int32_t value) {
    m_LinkFlag1 = value;
    return 0;
  }
  virtual int32_t GetLinkFlag2() const { return m_LinkFlag2; }
  virtual int16_t SetLinkFlag2(int32_t value) {
    m_LinkFlag2 = value;
    return 0;
  }
  virtual bool IsLinkOnDisc() const;

  const QonFImageLinkDescriptor& GetLink() const { return m_Link; }
  int32_t GetFileSize() const { return m_FileSize; }
  // The folder of the container's file (through its last separator); ""
  // when the container has no path.
  static std::string ContainerFolder(const QonZFileFormat* stream);
  // WriteBack's test of a target path.
  static bool IsWritableTarget(const char* path);

protected:
  QonFImageLinkDescriptor m_Link;
  int32_t m_FileSize = 0;
  int32_t m_LinkFlag1 = -1;
  int32_t m_LinkFlag2 = -1;
};
