// The ordered, owning list of the image elements of one container stream
// (typically all pictures of one folder), with a search by the file that an
// element's main link body names and a hashed index of those files for long
// lists. Elements are made by a virtual factory, so that the application's
// manager fills itself with its own elements when it reads a stream.
//
// Manager record (little-endian, offsets from the record's first byte): a
// 268-byte header (version 1; element count; offset of the first element
// record, 268, or 0 when none is stored; 256 zero bytes), then the element
// records one after the other.
//
// No lock: one manager is used by one thread at a time.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZHash1024.h"
#include "QonBasicLibs/core/QonZList.h"
#include "imaging/elements/QonFImageBody.h"

class QonFImageElement;
class QonFImageLinkDescriptor;
class QonZFileFormat;
class QonZProgress;

class QonFImageManager : public QonFImageTypes {
public:
  static constexpr int32_t kRecordHeadSize = 268;
  // Lists longer than this are searched through the index.
  static constexpr int32_t kLinearSearchLimit = 64;
  static constexpr int16_t kBeyondList = -10202;

  QonFImageManager() = default;
  QonFImageManager(const QonFImageManager&) = delete;
  QonFImageManager& operator=(const QonFImageManager&) = delete;
  virtual ~QonFImageManager();

  virtual QonFImageElement* CreateElement();
  virtual int16_t ReadFrom(QonZFileFormat* stream, QonZProgress* progress);
  virtual int16_t WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool worthStoringOnly);

  int32_t GetCount() const { return m_Elements.GetCount(); }
  // -1 is the last; null out of range.
  QonFImageElement* GetElementAt(int32_t position);
  // The position of the first element whose main link body names the same
  // file (paths compared without regard to case), or -1.
  int32_t FindElementByLink(const QonFImageLinkDescriptor* link);
  // The walk without the index, whatever the length (for comparisons).
  int32_t FindElementByLinkLinear(const QonFImageLinkDescriptor* link);
  // Takes ownership on success; -1 appends; -10202 beyond the list.
  int16_t InsertElement(QonFImageElement* element, int32_t position);
  // Deletes the element at the position and puts the new one (owned from
  // now on, also on failure) in its place; 0xFFFF when there is none.
  int16_t ReplaceElement(QonFImageElement* element, int32_t position);
  // -1 is the last; 0xFFFF when there is none.
  int16_t RemoveElement(int32_t position);
  void BuildLinkIndex();

  bool HasLinkIndex() const { return m_LinkIndex != nullptr; }
  // Entries in the fullest bucket of the index; 0 without one.
  int32_t GetLargestBucket() const;

  // The descriptor of the element's main link body, or null.
  static const QonFImageLinkDescriptor* MainLinkKey(QonFImageElement* element);
  // The index's hash of a descriptor: the path hash, its bits mixed so
  // that its low 10 bits depend on every byte of the path.
  static uint32_t LinkHash(const QonFImageLinkDescriptor* link);
  static bool SameLink(const void* key, const void* storedKey);

protected:
  void DropLinkIndex();
  // Adds the element's key at the position: 0xFFFF without a key.
  int16_t IndexElement(QonFImageElement* element, int32_t position);

  QonZList m_Elements;
  QonZHash1024* m_LinkIndex = nullptr;
};
