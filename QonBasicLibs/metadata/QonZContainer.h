// Self-describing byte items and the owning list that holds them: the base
// of IPTC data sets and records and of Photoshop image resources and their
// section.
#pragma once

#include <cstdint>

// One item owning a block of bytes. The block holds length + 1 bytes whose
// last one is always 0, so a text item reads as a NUL-terminated text.
class QonZContainer {
public:
  QonZContainer() = default;
  QonZContainer(const QonZContainer& other);
  QonZContainer& operator=(const QonZContainer& other);
  // A plain container with a copy of the data (derived keys are not
  // copied); null when memory runs out.
  virtual QonZContainer* Clone() const;
  virtual ~QonZContainer();
  // The bytes the item takes when written: here the data length.
  virtual int32_t GetSize() const;

  // Replaces the data by a copy of length bytes; on a failed allocation the
  // item is left empty and not owning.
  void SetData(const uint8_t* bytes, uint32_t length);
  const uint8_t* GetData() const { return data_; }
  uint32_t GetLength() const { return length_; }
  bool IsOwner() const { return owns_ != 0; }

protected:
  void FreeData();

  uint32_t length_ = 0;
  uint8_t* data_ = nullptr;
  uint8_t owns_ = 0;
};

// An owning, growable array of item pointers; grows ten slots at a time and
// shrinks only by DeleteAll.
class QonZContainerHolder {
public:
  QonZContainerHolder() = default;
  QonZContainerHolder(const QonZContainerHolder&) = delete;
  QonZContainerHolder& operator=(const QonZContainerHolder&) = delete;
  virtual ~QonZContainerHolder();

  // Appends and takes ownership; returns the item's index, or -1 (and
  // deletes the item) when the array cannot grow or the item is null.
  int32_t Add(QonZContainer* item);
  // Null for an index outside 0..count-1.
  QonZContainer* GetAt(int32_t index) const;
  int32_t GetCount() const { return count_; }
  int32_t GetCapacity() const { return capacity_; }
  // Deletes the item and closes the gap; an index outside does nothing.
  void RemoveAt(int32_t index);
  void DeleteAll();

protected:
  int32_t count_ = 0;
  QonZContainer** items_ = nullptr;
  int32_t capacity_ = 0;
};
