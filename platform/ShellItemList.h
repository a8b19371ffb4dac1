// Item-ID lists of this platform's shell namespace: our own encoding of an
// absolute path that keeps the shape of a shell item list, so lists can be
// joined, cut and stored as bytes.
//
// A list is a sequence of items, one per path component from the root down,
// each a little-endian 16-bit length (counting its own two bytes) followed by
// the component's name bytes, and ends with a 16-bit zero. The empty list
// (the two zero bytes alone) is the namespace root, the folder "/". Names are
// never empty, never "." or "..", and hold neither "/" nor a zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Zero-filled block for a list, or null; freed with ItemListFree.
uint8_t* ItemListAlloc(size_t size);
void ItemListFree(uint8_t* list);

// 2 plus the item lengths; 0 for null. The list must be well formed.
size_t ItemListSize(const uint8_t* list);
// 2 plus the lengths of all items but the last; 0 for null or the empty list.
size_t ItemListSizeWithoutLast(const uint8_t* list);
int ItemListCount(const uint8_t* list);
// Length of the item at p (0 at the terminator).
inline uint16_t ItemLength(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// True when n bytes are exactly one well-formed list (its terminator last).
bool ItemListCheck(const uint8_t* bytes, size_t n);

// A copy; null for null or no memory.
uint8_t* ItemListCopy(const uint8_t* list);
// The first list without its terminator followed by the second; a missing
// list gives a copy of the other.
uint8_t* ItemListJoin(const uint8_t* first, const uint8_t* second);
// A one-item list of name; null for a name that cannot be an item.
uint8_t* ItemListOfName(const char* name, size_t length);

// The list of an absolute path ("." steps and repeated "/" dropped, ".."
// steps taken back); null for a relative path, an unusable name or no memory.
uint8_t* ItemListFromPath(const char* path);
// The absolute path of a list ("/" for the empty list); false for null.
bool ItemListToPath(const uint8_t* list, std::string* out);
// The name of the last item; "" for the empty list.
std::string ItemListLastName(const uint8_t* list);

}  // namespace plat
