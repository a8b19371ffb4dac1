// Helpers of the ICC tests: profiles made in memory, profiles read from
// the files Debian ships, and a profile with a platform handle.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/colour/QonZcmsProfile.h"
#include "QonBasicLibs/colour/QonZcmsProfileData.h"
#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "platform/ColorManagement.h"

namespace icctest {

using Bytes = std::vector<uint8_t>;

inline const char* kProfileFolder = "/usr/share/color/icc";

inline void Put32(Bytes* b, uint32_t v) {
  uint8_t q[4];
  QonZPutBigEndian32(q, v);
  b->insert(b->end(), q, q + 4);
}

// Tag data: type, 4 reserved bytes, then the content.
inline Bytes Tag(const char* type, const Bytes& content) {
  Bytes b(type, type + 4);
  b.resize(8, 0);
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

// A profile of the tags in order, each padded to 4 bytes.
inline Bytes MakeProfile(const std::vector<std::pair<uint32_t, Bytes>>& tags) {
  Bytes header(128, 0);
  std::memcpy(header.data() + 36, "acsp", 4);
  std::memcpy(header.data() + 12, "mntr", 4);
  std::memcpy(header.data() + 16, "RGB XYZ ", 8);
  QonZPutBigEndian32(header.data() + 8, 0x02100000);
  Bytes table;
  Put32(&table, uint32_t(tags.size()));
  uint32_t offset = 132 + 12 * uint32_t(tags.size());
  Bytes data;
  for (const auto& t : tags) {
    Put32(&table, t.first);
    Put32(&table, offset + uint32_t(data.size()));
    Put32(&table, uint32_t(t.second.size()));
    data.insert(data.end(), t.second.begin(), t.second.end());
    data.resize((data.size() + 3) & ~size_t{3}, 0);
  }
  Bytes all = header;
  all.insert(all.end(), table.begin(), table.end());
  all.insert(all.end(), data.begin(), data.end());
  QonZPutBigEndian32(all.data(), uint32_t(all.size()));
  return all;
}

inline bool ReadFile(const std::string& path, Bytes* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Loads bytes into a profile; false when the model refuses them.
inline bool Load(const Bytes& bytes, QonZcmsProfile* profile) {
  QonZStorageMemBrowse source(bytes.data(), int32_t(bytes.size()));
  auto* data = new QonZcmsProfileData;
  if (!data->LoadFromStorage(&source)) {
    delete data;
    return false;
  }
  return profile->Attach(data);
}

// A profile that the platform has opened from the same bytes.
class OpenedProfile : public QonZcmsProfile {
public:
  ~OpenedProfile() override { plat::CloseColorProfile(handle_); }
  bool Open(const Bytes& bytes) {
    handle_ = plat::OpenColorProfileFromMemory(bytes.data(), bytes.size());
    return handle_ && Load(bytes, this);
  }
  plat::ColorProfile* GetProfileHandle() override { return handle_; }

private:
  plat::ColorProfile* handle_ = nullptr;
};

}  // namespace icctest
