// The parameter library's kind of image information: the engine's record
// plus the develop-parameter set an output was made with, which goes into
// the output's own maker note. Its output metadata also loses the tags that
// describe the camera's own rendering (white balance, gain control,
// contrast, saturation, sharpness), is marked custom-rendered, and gets its
// Make text altered (a single space with the setting StripMakeTag, else the
// camera's text with one space appended).
//
// The engine keeps a clone of one such record as the prototype of every
// node's record, so records of developed images are of this kind (10).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/server/QonEImageInfo.h"

class QonGDevelopParam;
class QonZTiffExif;

class QonGImageInfo : public QonEImageInfo {
public:
  static constexpr int32_t kKind = 10;
  // Version written as maker-note tag 1.
  static constexpr int32_t kMakerNoteVersion = 1;
  // Largest TIFF block one JPEG APP1 segment carries (65535 less the length
  // word and "Exif\0\0").
  static constexpr int32_t kMaxApp1Block = 65527;

  QonGImageInfo() = default;
  // The base part copied; the attached set shared (one more reference).
  QonGImageInfo(const QonGImageInfo& other);
  QonGImageInfo& operator=(const QonGImageInfo& other) {
    Assign(other);
    return *this;
  }
  // Releases the attached set before the base goes.
  ~QonGImageInfo() override;

  // The base's copy; from another record of this kind the attached set is
  // taken as well (shared), from a plain record it is dropped.
  int16_t Assign(const QonEImageInfo& other) override;
  // A new QonGImageInfo sharing the attached set; null without memory.
  QonEImageInfo* Clone() const override;
  int32_t GetKind() const override { return kKind; }

  // The base's filling; then the Exif tags 0xA403, 0xA407, 0xA408, 0xA409
  // and 0xA40A are removed, CustomRendered (0xA401) becomes 1 and Make is
  // altered (a failure there is ignored). The base's status.
  int16_t WriteToTiffExif(QonZTiffExif* target) override;
  // A copy of the record's metadata as an object with the own maker note:
  // version "0001" (tag 1), the attached set as compressed text (tag 256),
  // then WriteToTiffExif. When the record goes to a JPEG file and the block
  // with tag 256 (and room for a writer's thumbnail) would not fit one APP1
  // segment, tag 256 is left out. 0xFFFF
  // without metadata or memory; the holder receives the object on success.
  int16_t MakeOutputTiffExif(QonZObjRef& result) override;

  // With a set: a copy of it is attached (0, or -1 and nothing attached
  // when no copy can be made). Null detaches. Taken under the holder's lock.
  int16_t SetDevelopParam(const QonGDevelopParam* set);
  // The attached set into the holder (a reference, empty when none).
  void GetDevelopParam(QonZObjRef* holder) const;

  QonZObjRef AttachedParam;
};
