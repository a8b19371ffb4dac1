// Encoding of absolute paths as item lists.
#include "platform/ShellItemList.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// Stores a path as packed items, each a two-byte length (low byte first, counting itself) and the
// name's bytes, ended by a zero length. Build writes this form and the other functions walk it by
// adding lengths. Apart from ItemListCheck, the walks have no bound and need a well-formed list.
// Returned lists belong to the caller, who frees them with ItemListFree.
bool UsableName(const uint8_t* name, size_t n) {
  // 0xFFFD is 65533; with the two length bytes that makes 65535, the most a 16-bit length can
  // hold.
  if (n == 0 || n > 0xFFFD) return false;
  if ((n == 1 && name[0] == '.') || (n == 2 && name[0] == '.' && name[1] == '.')) return false;
  for (size_t i = 0; i < n; ++i) {
    if (name[i] == '/' || name[i] == 0) return false;
  }
  return true;
}

uint8_t* Build(const std::vector<std::string>& names) {
  // Starts with the terminator: "usr" and "bin" need 2 + 5 + 5 = 12 bytes.
  size_t size = 2;
  for (const std::string& n : names) size += 2 + n.size();
  uint8_t* list = ItemListAlloc(size);
  if (!list) return nullptr;
  uint8_t* p = list;
  for (const std::string& n : names) {
    size_t len = 2 + n.size();
    p[0] = static_cast<uint8_t>(len & 0xFF);
    p[1] = static_cast<uint8_t>(len >> 8);
    std::memcpy(p + 2, n.data(), n.size());
    p += len;
  }
  return list;  // the terminator is already zero
}

}  // namespace

uint8_t* ItemListAlloc(size_t size) {
  // Zeroed memory of at least two bytes is already a valid empty list.
  if (size < 2) size = 2;
  return static_cast<uint8_t*>(std::calloc(1, size));
}

void ItemListFree(uint8_t* list) { std::free(list); }

size_t ItemListSize(const uint8_t* list) {
  if (!list) return 0;
  size_t size = 0;
  for (uint16_t len; (len = ItemLength(list + size)) != 0;) size += len;
  return size + 2;
}

size_t ItemListSizeWithoutLast(const uint8_t* list) {
  if (!list || ItemLength(list) == 0) return 0;
  size_t size = 0, last = 0;
  for (uint16_t len; (len = ItemLength(list + size)) != 0;) {
    last = len;
    size += len;
  }
  // For "usr", "bin" this is 10 - 5 + 2 = 7, the size of "usr" with a terminator.
  return size - last + 2;
}

int ItemListCount(const uint8_t* list) {
  if (!list) return 0;
  int count = 0;
  for (size_t pos = 0; ItemLength(list + pos) != 0; pos += ItemLength(list + pos)) ++count;
  return count;
}

bool ItemListCheck(const uint8_t* bytes, size_t n) {
  if (!bytes) return false;
  size_t pos = 0;
  while (true) {
    if (n - pos < 2) return false;
    uint16_t len = ItemLength(bytes + pos);
    // The terminator must be the last two bytes, so trailing data is refused.
    if (len == 0) return pos + 2 == n;
    // An item holds at least one name byte, hence 3. The upper bound keeps pos within n, so n -
    // pos cannot wrap.
    if (len < 3 || len > n - pos) return false;
    if (!UsableName(bytes + pos + 2, len - 2u)) return false;
    pos += len;
  }
}

uint8_t* ItemListCopy(const uint8_t* list) {
  if (!list) return nullptr;
  size_t size = ItemListSize(list);
  uint8_t* copy = ItemListAlloc(size);
  if (copy) std::memcpy(copy, list, size);
  return copy;
}

uint8_t* ItemListJoin(const uint8_t* first, const uint8_t* second) {
  if (!first) return ItemListCopy(second);
  if (!second) return ItemListCopy(first);
  // Leaves out the first list's terminator; the second's ends the result.
  size_t a = ItemListSize(first) - 2;
  size_t b = ItemListSize(second);
  uint8_t* list = ItemListAlloc(a + b);
  if (!list) return nullptr;
  std::memcpy(list, first, a);
  std::memcpy(list + a, second, b);
  return list;
}

uint8_t* ItemListOfName(const char* name, size_t length) {
  if (!name || !UsableName(reinterpret_cast<const uint8_t*>(name), length)) return nullptr;
  return Build({std::string(name, length)});
}

uint8_t* ItemListFromPath(const char* path) {
  if (!path || path[0] != '/') return nullptr;
  std::vector<std::string> names;
  const char* p = path;
  while (*p) {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p && *p != '/') ++p;
    std::string name(start, p);
    if (name.empty() || name == ".") continue;
    // Resolved by text alone, without asking the file system: "/a/b/../c" gives "a", "c", and ".."
    // at the root is ignored.
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    if (!UsableName(reinterpret_cast<const uint8_t*>(name.data()), name.size())) return nullptr;
    names.push_back(std::move(name));
  }
  return Build(names);
}

bool ItemListToPath(const uint8_t* list, std::string* out) {
  if (!list || !out) return false;
  std::string path;
  for (size_t pos = 0; ItemLength(list + pos) != 0; pos += ItemLength(list + pos)) {
    path += '/';
    path.append(reinterpret_cast<const char*>(list + pos + 2), ItemLength(list + pos) - 2u);
  }
  *out = path.empty() ? "/" : path;
  return true;
}

std::string ItemListLastName(const uint8_t* list) {
  if (!list) return {};
  size_t last = 0;
  // Needed because offset 0 is also the place of a real first item.
  bool any = false;
  for (size_t pos = 0; ItemLength(list + pos) != 0; pos += ItemLength(list + pos)) {
    last = pos;
    any = true;
  }
  if (!any) return {};
  return std::string(reinterpret_cast<const char*>(list + last + 2), ItemLength(list + last) - 2u);
}

}  // namespace plat
