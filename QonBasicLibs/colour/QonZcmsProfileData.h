// The bytes of one ICC profile, read whole out of a byte storage into an
// owned memory storage. Platform-bound subclasses add the system's view of
// the profile (descriptor, file name, standard profile).
#pragma once

#include <cstdint>

class QonZStorage;
class QonZStorageMemory;

class QonZcmsProfileData {
public:
  QonZcmsProfileData() = default;
  virtual ~QonZcmsProfileData();
  QonZcmsProfileData(const QonZcmsProfileData&) = delete;
  QonZcmsProfileData& operator=(const QonZcmsProfileData&) = delete;

  // The descriptor through which the platform opens the profile; none here.
  virtual const void* GetProfileDescriptor() { return nullptr; }
  // Loads the system's standard colour-space profile; false here.
  virtual bool LoadStandardProfile() { return false; }
  // The profile's file name; none here.
  virtual const char* GetFileName() { return nullptr; }
  // A new data object holding a copy of the bytes (none when memory runs out).
  virtual QonZcmsProfileData* Clone();

  // Reads a whole profile from the source's position: the first 4 bytes
  // give the profile size (big-endian), which must be at least 4 and lie
  // within the source. The previous storage is dropped first in every case;
  // after a failure past that point the new storage stays with what it holds.
  bool LoadFromStorage(QonZStorage* source);
  bool HasData() const { return storage_ != nullptr; }
  QonZStorageMemory* GetStorage() const { return storage_; }

protected:
  QonZStorageMemory* storage_ = nullptr;
};
