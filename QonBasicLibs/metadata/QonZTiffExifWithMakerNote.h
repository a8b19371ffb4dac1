// The TIFF/Exif object with one more IFD: the camera maker's note kept in
// the value of Exif tag 37500 (MakerNote, UNDEFINED). This class finds the
// note, reads its IFD against the maker's offset base, rebuilds and writes
// it, lists it in dumps and layout maps, and gives every maker class the
// operations on its tags.
//
// A maker class (one per camera maker) derives from this class and
// supplies only what differs between makers:
//  - TestMakerNoteHeader: whether the MakerNote bytes are this maker's,
//    and where its IFD starts inside them (the header length);
//  - GetMakerNoteHeaderSize / WriteMakerNoteHeader: the header written in
//    front of the IFD;
//  - GetMakerNoteOffsetBase: the storage position the IFD's offsets count
//    from (default: the TIFF header, as in the Exif IFDs);
//  - GetMakerNoteByteOrder: for makers whose notes have a fixed order;
//  - GetMakerCode, Clone, and its tag-name table (set in its constructor;
//    SetMakerNoteTagNames overridden so that null selects it);
//  - AddLayoutRegions and Dump when it has more IFDs of its own.
// Its getters then read its tags through GetMakerNoteTag and
// GetMakerNoteIntegerTag.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExif.h"

// Entries {tag id, name} ended by an entry of id 0.
using MakerNoteTagNameTable = QonZTiffExifTagName;

class QonZTiffExifWithMakerNote : public QonZTiffExif {
public:
  static constexpr uint16_t kMakerNoteTag = 37500;

  QonZTiffExifWithMakerNote() = default;
  // The metadata of a plain object, with an empty maker note in its byte order.
  explicit QonZTiffExifWithMakerNote(const QonZTiffExif& source);
  QonZTiffExifWithMakerNote(const QonZTiffExifWithMakerNote&) = default;
  QonZTiffExifWithMakerNote& operator=(const QonZTiffExifWithMakerNote&) = default;
  ~QonZTiffExifWithMakerNote() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 10; }

  // The Exif data, then the maker note of the first Exif IFD whose tag
  // 37500 this class accepts. A note that cannot be read leaves the maker
  // note empty; the status is that of the Exif reading.
  int16_t ReadFrom(QonZStorage* storage) override;
  // Two passes: the note is built, the block written, and the note rebuilt
  // for where its value landed and written again over the first pass.
  int16_t WriteTo(QonZStorage* storage) override;
  // The built note as tag 37500 of Exif IFD 0, then the base's preparation.
  int32_t PrepareIFDs() override;
  // The base's answer, with "not stated" (-1) read as Adobe RGB (2).
  int32_t GetColorSpace() override;
  // The base's listing, then the maker-note IFD when a tag-name table is set.
  int16_t Dump(DumpTextCallback callback, void* context) override;
  // The base's ranges; the MakerNote value's range gives way to the ranges
  // of the maker-note IFD.
  int16_t AddLayoutRegions(QonZMapAnalizeList* map) override;

  // ---- what each maker supplies ---------------------------------------------------
  // The header length (the IFD's offset inside the bytes, 0..size), or a
  // negative value when the bytes are not this maker's. May remember facts
  // of the header. This class accepts nothing.
  virtual int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size);
  // Bytes written in front of the IFD, and writing exactly that many.
  virtual int32_t GetMakerNoteHeaderSize() { return 0; }
  virtual int16_t WriteMakerNoteHeader(uint8_t* buffer);
  // The storage position the IFD's offsets count from, for the TIFF header
  // at tiffHeaderPos and the MakerNote value at makerNoteOffset from it.
  // Default: the TIFF header.
  virtual int64_t GetMakerNoteOffsetBase(int64_t tiffHeaderPos, uint32_t makerNoteOffset);

  // ---- building -------------------------------------------------------------------
  // Header and IFD; baseDelta = offset base - position of the note's first
  // byte. The IFD writer's status, or -1 when memory runs out.
  virtual int16_t BuildMakerNote(QonZBuffer<uint8_t>* out, int64_t baseDelta);
  // Makes the tag the MakerNote tag (37500, UNDEFINED) holding those bytes.
  virtual int16_t BuildMakerNoteTag(QonZTiffExifTag* tag, int64_t baseDelta);
  // A copy of the other object, Exif part and maker note.
  virtual int16_t AssignMakerNote(const QonZTiffExifWithMakerNote& other);

  // ---- tag operations ---------------------------------------------------------------
  // Flag: 0 little-endian, else big-endian.
  virtual uint8_t GetMakerNoteByteOrder() { return byteOrder_; }
  virtual uint16_t GetMakerNoteTagCount() { return makerIfd_.GetTagCount(); }
  // -1 for an index outside 0..count - 1.
  virtual int16_t GetMakerNoteTagAt(QonZTiffExifTag* out, int32_t index);
  // Copied out when a tag is given; -1 when no tag has the id.
  virtual int16_t GetMakerNoteTag(QonZTiffExifTag* out, uint16_t id);
  // Value 0 of the tag as an integer; -1 unless ifdIndex is 0, when absent
  // or without data.
  virtual int16_t GetMakerNoteIntegerTag(int32_t* out, int32_t ifdIndex, uint16_t id);
  // Replaces the tag of the same id or inserts a copy in id order; -1
  // unless ifdIndex is 0.
  virtual int16_t SetMakerNoteTag(const QonZTiffExifTag& tag, int32_t ifdIndex);
  // 0 deleted, 1 none with the id, -1 unless ifdIndex is 0.
  virtual int16_t DeleteMakerNoteTag(int32_t ifdIndex, uint16_t id);
  virtual int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names);
  virtual const MakerNoteTagNameTable* GetMakerNoteTagNames() { return names_; }

  // What the last read or write found.
  int64_t GetOffsetBase() const { return offsetBase_; }
  uint32_t GetMakerNoteIfdOffset() const { return makerIfd_.GetIfdOffset(); }

protected:
  // For maker classes that set the byte order from their header.
  void SetMakerNoteByteOrderFlag(uint8_t flag) { byteOrder_ = flag; }
  QonZTiffExifIFD* GetMakerNoteIfd() { return &makerIfd_; }

private:
  // Finds, tests and reads the note after the Exif data were read.
  void ReadMakerNote(QonZStorage* storage);

  int64_t offsetBase_ = 0;
  QonZTiffExifIFD makerIfd_;
  uint8_t byteOrder_ = 1;
  const MakerNoteTagNameTable* names_ = nullptr;
};
