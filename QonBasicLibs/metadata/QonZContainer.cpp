// Byte items and their owning list.
#include "QonBasicLibs/metadata/QonZContainer.h"

#include <cstring>
#include <new>

// The members' default initialisers run first, so the FreeData inside SetData finds owns_ at 0 and
// deletes nothing.
QonZContainer::QonZContainer(const QonZContainer& other) { SetData(other.data_, other.length_); }

QonZContainer& QonZContainer::operator=(const QonZContainer& other) {
  // Without this test a self-assignment would free the block in SetData and then copy from the
  // freed bytes.
  if (&other != this) SetData(other.data_, other.length_);
  return *this;
}

QonZContainer* QonZContainer::Clone() const {
  auto* c = new (std::nothrow) QonZContainer();
  if (c) c->SetData(data_, length_);
  return c;
}

QonZContainer::~QonZContainer() { FreeData(); }

int32_t QonZContainer::GetSize() const { return static_cast<int32_t>(length_); }

void QonZContainer::FreeData() {
  if (owns_) delete[] data_;
  data_ = nullptr;
  length_ = 0;
  owns_ = 0;
}

void QonZContainer::SetData(const uint8_t* bytes, uint32_t length) {
  // The old block goes before the new bytes are read, so bytes must not point into this item's own
  // data.
  FreeData();
  // Null bytes still yield an owned block of one zero byte, whatever length was passed.
  if (bytes == nullptr) length = 0;
  auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1];
  if (block == nullptr) return;
  std::memset(block, 0, static_cast<size_t>(length) + 1);
  if (length > 0) std::memcpy(block, bytes, length);
  data_ = block;
  length_ = length;
  owns_ = 1;
}

QonZContainerHolder::~QonZContainerHolder() { DeleteAll(); }

int32_t QonZContainerHolder::Add(QonZContainer* item) {
  if (item == nullptr) return -1;
  if (count_ >= capacity_) {
    const int32_t slots = count_ + 10;
    auto* grown = new (std::nothrow) QonZContainer*[static_cast<size_t>(slots)];
    if (grown == nullptr) {
      // Ownership passes even on failure, so after -1 the caller must not touch the item again.
      delete item;
      return -1;
    }
    for (int32_t i = 0; i < slots; ++i) grown[i] = i < count_ ? items_[i] : nullptr;
    delete[] items_;
    items_ = grown;
    capacity_ = slots;
  }
  items_[count_] = item;
  // Returns the count before the increment: the first item gets index 0.
  return count_++;
}

QonZContainer* QonZContainerHolder::GetAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return items_[index];
}

void QonZContainerHolder::RemoveAt(int32_t index) {
  if (index < 0 || index >= count_) return;
  delete items_[index];
  for (int32_t i = index; i + 1 < count_; ++i) items_[i] = items_[i + 1];
  // Clears the slot left over at the end; the capacity stays as it was.
  items_[--count_] = nullptr;
}

void QonZContainerHolder::DeleteAll() {
  for (int32_t i = 0; i < count_; ++i) delete items_[i];
  delete[] items_;
  items_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}
