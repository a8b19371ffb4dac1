// The blocks a drag or the clipboard carries between the browser's windows and
// other programs, their writers into a window-layer data object and their
// readers out of one.
#include "browser/QonNDropData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/ShellItemList.h"

namespace {

// Size in bytes of the DROPFILES header that plat::BuildDropFiles puts before the names.
// BuildMultiString cuts this many bytes off, and SplitMultiString puts as many back before it
// parses.
constexpr size_t kDropFilesHeader = 20;

// Reads byte by byte, so p needs no alignment and the host's byte order does not matter. Each byte
// is widened before its shift, which keeps a top byte of 0x80 or more out of the sign bit of an
// int. The caller must have checked that four bytes are there.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Appends the low byte first: 0x01020304 goes out as 04 03 02 01. Signed coordinates pass through
// as their bit pattern, so -1 becomes FF FF FF FF and the readers' cast to int32_t gives -1 again.
void Put32(plat::Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// The block of a registered format; none when the name does not register
// or the object lacks it.
std::optional<plat::Bytes> Block(const plat::DataObject* data, const char* name) {
  if (!data) return std::nullopt;
  const plat::FormatId f = plat::RegisterClipboardFormat(name);
  if (f == 0 || !data->HasFormat(f)) return std::nullopt;
  return data->GetData(f);
}

// The name is registered before anything is allocated, so a failure leaves no new object behind. A
// null answer also leaves a passed source unchanged and still in the caller's hands, so a caller
// must not overwrite its only pointer with the result.
plat::DataObject* Put(plat::DataObject* source, const char* name, plat::Bytes block) {
  const plat::FormatId f = plat::RegisterClipboardFormat(name);
  if (f == 0) return nullptr;
  if (!source) source = new (std::nothrow) plat::DataObject;
  if (!source) return nullptr;
  source->SetData(f, std::move(block));
  return source;
}

// The item-id array of the object, standard form first.
std::optional<plat::Bytes> IDListBlock(const plat::DataObject* data) {
  // The second form is tried only when the first is absent. A standard block that is present but
  // malformed is returned as it is and fails later in ParseIDListArray.
  std::optional<plat::Bytes> b = Block(data, kQonNFormatShellIDList);
  return b ? b : Block(data, kQonNFormatItemIDList);
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copy, move and link as the item allows: copy and link when it exists,
// move when its folder may also be written.
uint32_t EffectsOf(const std::string& path) {
  // lstat looks at the entry itself, so a link whose target is gone still counts as an existing
  // item.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  uint32_t effects = plat::kDropEffectCopy | plat::kDropEffectLink;
  const size_t slash = path.rfind('/');
  // For "/a" the slash is at 0 and the folder must be "/", as the plain cut would give an empty
  // string. For "/a/b" the cut gives "/a".
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  // Moving an item away removes its entry from the folder, so the folder's write permission is
  // tested and not the item's.
  if (::access(folder.c_str(), W_OK) == 0) effects |= plat::kDropEffectMove;
  return effects;
}

}  // namespace

// Lets BuildDropFiles do the encoding and termination, then drops its header. The early return for
// an empty array keeps the result truly empty, without a lone terminator.
plat::Bytes BuildMultiString(const std::vector<std::string>& strings, bool wide) {
  if (strings.empty()) return {};
  plat::Bytes block = plat::BuildDropFiles(strings, wide);
  return plat::Bytes(block.begin() + kDropFilesHeader, block.end());
}

// Wraps the bare list in a made-up DROPFILES header so that ParseDropFiles can do the checking and
// the conversion to UTF-8.
bool SplitMultiString(const uint8_t* data, size_t size, bool wide, std::vector<std::string>* strings) {
  if (!data || !strings) return false;
  plat::Bytes block(kDropFilesHeader, 0);
  // The first header field is the offset at which the names begin. The value 20 fits in its low
  // byte, and the other three stay zero.
  block[0] = uint8_t(kDropFilesHeader);
  // Byte 16 is the low byte of the header's wide flag, which tells the parser whether the names
  // are UTF-16LE.
  block[16] = wide ? 1 : 0;
  block.insert(block.end(), data, data + size);
  std::vector<std::string> out;
  if (!plat::ParseDropFiles(block.data(), block.size(), &out)) return false;
  // The strings are added behind what the caller's array already holds. A list that fails to parse
  // adds nothing.
  strings->insert(strings->end(), out.begin(), out.end());
  return true;
}

// The block is the count field, the offset table and then the lists. Three lists of 22, 10 and 12
// bytes give a count field of 2, a table ending at 16, the offsets 16, 38 and 48, and 60 bytes in
// all.
plat::Bytes BuildIDListArray(const std::vector<const uint8_t*>& lists) {
  if (lists.empty() || lists.size() > kQonNDropMaxItems) return {};
  plat::Bytes out;
  Put32(&out, uint32_t(lists.size() - 1));
  size_t offset = 4 + 4 * lists.size();
  for (const uint8_t* l : lists) {
    // This loop visits each pointer before the copying loop below runs, so that one needs no null
    // test of its own.
    if (!l) return {};
    Put32(&out, uint32_t(offset));
    offset += plat::ItemListSize(l);
  }
  for (const uint8_t* l : lists) out.insert(out.end(), l, l + plat::ItemListSize(l));
  return out;
}

bool ParseIDListArray(const uint8_t* data, size_t size, std::vector<const uint8_t*>* lists) {
  // The smallest block has the count field and one offset, since the parent's list must be there
  // even without items.
  if (!data || size < 8) return false;
  // The sum is made in 64 bits: a stored 0xFFFFFFFF gives 0x100000000, which the limit below
  // refuses, where 32 bits would wrap to 0 lists. It also means that a successful parse yields at
  // least one list, so callers may use lists[0] unasked.
  const uint64_t n = uint64_t(Le32(data)) + 1;
  if (n > kQonNDropMaxItems || 4 + 4 * n > size) return false;
  std::vector<const uint8_t*> out;
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t offset = Le32(data + 4 + 4 * i);
    // An offset may not point into the count or the offset table: with three lists the first one
    // allowed is 16.
    if (offset < 4 + 4 * n || offset >= size) return false;
    // The list must end inside the block: walk its items there.
    size_t at = offset;
    for (;;) {
      // Both bytes of the length field must lie inside the block before ItemLength reads them.
      if (at + 2 > size) return false;
      const uint16_t length = plat::ItemLength(data + at);
      if (length == 0) break;
      // An item's length counts its own two length bytes, so 3 is the least for an item with
      // content. The lower bound also guarantees that the walk moves on.
      if (length < 3 || at + length > size) return false;
      at += length;
    }
    // The size passed includes the two zero bytes that end the list, at which the walk stopped.
    if (!plat::ItemListCheck(data + offset, at + 2 - offset)) return false;
    out.push_back(data + offset);
  }
  // The result is handed over only after the last list has passed, so a failure leaves the
  // caller's array alone. The pointers stay valid only as long as the block they point into.
  if (lists) *lists = std::move(out);
  return true;
}

// The standard form goes under the predefined kCfHDrop and needs no registration; the private form
// goes through Put under its registered name.
plat::DataObject* CreateHDropSource(const std::vector<std::string>& paths, bool privateForm, plat::DataObject* source) {
  plat::Bytes block = plat::BuildDropFiles(paths, true);
  if (!privateForm) {
    if (!source) source = new (std::nothrow) plat::DataObject;
    if (source) source->SetData(plat::kCfHDrop, std::move(block));
    return source;
  }
  return Put(source, kQonNFormatHDrop, std::move(block));
}

// Here source comes before privateForm, the reverse of CreateHDropSource. When the array cannot be
// built, nothing is put into source.
plat::DataObject* CreateIDListSource(const std::vector<const uint8_t*>& lists, plat::DataObject* source,
                                     bool privateForm) {
  plat::Bytes block = BuildIDListArray(lists);
  if (block.empty()) return nullptr;
  return Put(source, privateForm ? kQonNFormatItemIDList : kQonNFormatShellIDList, std::move(block));
}

// The block stores no count. GetShellObjectOffsets takes it from the item-id array in the same
// object, so that array must be there too, and points needs one entry per list, the parent's
// included: two items need three points, or 24 bytes.
plat::DataObject* CreateObjectOffsetsSource(const std::vector<QonNPoint>& points, plat::DataObject* source) {
  plat::Bytes block;
  for (const QonNPoint& p : points) {
    Put32(&block, uint32_t(p.x));
    Put32(&block, uint32_t(p.y));
  }
  return Put(source, kQonNFormatObjectOffsets, std::move(block));
}

plat::DataObject* CreateDropEffectSource(uint32_t sourceEffect, uint32_t allowedEffects, plat::DataObject* source) {
  plat::Bytes block;
  Put32(&block, sourceEffect);
  Put32(&block, allowedEffects);
  return Put(source, kQonNFormatDropEffect, std::move(block));
}

plat::DataObject* CreateRectArraySource(const std::vector<QonZRect>& rects, plat::DataObject* source) {
  plat::Bytes block;
  Put32(&block, uint32_t(rects.size()));
  for (const QonZRect& r : rects) {
    Put32(&block, uint32_t(r.left));
    Put32(&block, uint32_t(r.top));
    Put32(&block, uint32_t(r.right));
    Put32(&block, uint32_t(r.bottom));
  }
  return Put(source, kQonNFormatRectArray, std::move(block));
}

plat::DataObject* CreateDragImageSource(const plat::Bytes& imageStream, int32_t hotX, int32_t hotY,
                                        plat::DataObject* source) {
  // The same limit as in ParseDragImage, so a stream accepted here is not refused there for its
  // size.
  if (imageStream.size() > kQonNDragImageMaxBytes) return nullptr;
  plat::Bytes block;
  Put32(&block, uint32_t(hotX));
  Put32(&block, uint32_t(hotY));
  Put32(&block, uint32_t(imageStream.size()));
  block.insert(block.end(), imageStream.begin(), imageStream.end());
  return Put(source, kQonNFormatDragImage, std::move(block));
}

// The block is a name field of fixed length, the data's size and the data, which puts the size at
// byte 32 and the data at byte 36.
plat::DataObject* CreateUserDefinedSource(const std::string& name, const uint8_t* data, uint32_t size,
                                          plat::DataObject* source) {
  if (size > 0 && !data) return nullptr;
  size_t n = std::min(name.size(), size_t(kQonNUserDefinedNameBytes - 1));
  // A NUL inside the name ends it here, because the reader takes the first NUL as the end.
  n = std::min(n, std::strlen(name.c_str()));
  // A cut never splits a UTF-8 character: continuation bytes go with it.
  while (n > 0 && n < name.size() && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
  // The field starts out zeroed and at most 31 bytes are copied in, so a NUL is left behind the
  // name.
  plat::Bytes block(kQonNUserDefinedNameBytes, 0);
  std::memcpy(block.data(), name.data(), n);
  Put32(&block, size);
  if (size > 0) block.insert(block.end(), data, data + size);
  return Put(source, kQonNFormatUserDefined, std::move(block));
}

bool GetShellIDListData(const plat::DataObject* data, std::string* folder, std::vector<std::string>* items) {
  const std::optional<plat::Bytes> block = IDListBlock(data);
  std::vector<const uint8_t*> lists;
  // The pointers in lists point into block, which therefore has to live until the last path has
  // been made.
  if (!block || !ParseIDListArray(block->data(), block->size(), &lists)) return false;
  std::string parent;
  if (!plat::ItemListToPath(lists[0], &parent) || !IsFolder(parent)) return false;
  std::vector<std::string> paths;
  for (size_t i = 1; i < lists.size(); ++i) {
    // Each item's list is relative, so it is joined to the parent's before it can be turned into a
    // path. The deleter frees the joined list on the failing return as well.
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> joined(plat::ItemListJoin(lists[0], lists[i]), plat::ItemListFree);
    std::string path;
    // One item without a path fails the whole read; no partial list is handed out. An array with
    // only the parent succeeds with no items.
    if (!joined || !plat::ItemListToPath(joined.get(), &path)) return false;
    paths.push_back(path);
  }
  if (folder) *folder = parent;
  if (items) *items = std::move(paths);
  return true;
}

bool GetDropFileList(const plat::DataObject* data, std::vector<std::string>* paths, uint32_t* effects) {
  if (!paths) return false;
  // Cleared before reading, so a false answer leaves an empty array and zero effects, not the
  // previous drag's values.
  paths->clear();
  if (effects) *effects = 0;
  std::vector<std::string> items;
  if (GetShellIDListData(data, nullptr, &items) && !items.empty()) {
    // Starts with all three effects and keeps what each item allows. One item in a folder that is
    // not writable takes the move from the whole group, and one that no longer exists leaves 0,
    // though the paths are still returned.
    uint32_t allowed = plat::kDropEffectCopy | plat::kDropEffectMove | plat::kDropEffectLink;
    for (const std::string& p : items) allowed &= EffectsOf(p);
    *paths = std::move(items);
    if (effects) *effects = allowed;
    return true;
  }
  // The standard list comes first, then the private one. A block that is missing, broken or
  // without names only moves the loop on to the next form.
  for (const bool own : {false, true}) {
    std::optional<plat::Bytes> block =
        own ? Block(data, kQonNFormatHDrop)
            : (data && data->HasFormat(plat::kCfHDrop) ? data->GetData(plat::kCfHDrop) : std::nullopt);
    std::vector<std::string> names;
    if (!block || !plat::ParseDropFiles(block->data(), block->size(), &names) || names.empty()) continue;
    *paths = std::move(names);
    if (effects) *effects = plat::kDropEffectCopy | plat::kDropEffectMove;
    return true;
  }
  return false;
}

bool ParseObjectOffsets(const uint8_t* data, size_t size, size_t count, std::vector<QonNPoint>* points) {
  // The limit on count comes before the product, so 8 * count cannot overflow. Bytes beyond the
  // last point are ignored.
  if (!data || count > kQonNDropMaxItems + 1 || size < 8 * count) return false;
  std::vector<QonNPoint> out(count);
  for (size_t i = 0; i < count; ++i) {
    out[i].x = int32_t(Le32(data + 8 * i));
    out[i].y = int32_t(Le32(data + 8 * i + 4));
  }
  if (points) *points = std::move(out);
  return true;
}

bool GetShellObjectOffsets(const plat::DataObject* data, std::vector<QonNPoint>* points) {
  const std::optional<plat::Bytes> ids = IDListBlock(data);
  std::vector<const uint8_t*> lists;
  if (!ids || !ParseIDListArray(ids->data(), ids->size(), &lists)) return false;
  const std::optional<plat::Bytes> block = Block(data, kQonNFormatObjectOffsets);
  return block && ParseObjectOffsets(block->data(), block->size(), lists.size(), points);
}

uint32_t GetPreferredDropEffect(const plat::DataObject* data) {
  // 0 is itself a valid effect, meaning none, so a missing preference needs a value of its own.
  if (!data) return 0xFFFF;
  const std::optional<uint32_t> effect = data->GetPreferredDropEffect();
  return effect ? *effect : 0xFFFF;
}

bool ParseRectArray(const uint8_t* data, size_t size, std::vector<QonZRect>* rects) {
  if (!data || size < 4) return false;
  const uint64_t n = Le32(data);
  // Two rectangles need 4 + 32 = 36 bytes. The item limit also bounds the reserve below, so a
  // forged count cannot ask for a huge allocation.
  if (n > kQonNDropMaxItems || 4 + 16 * n > size) return false;
  std::vector<QonZRect> out;
  out.reserve(size_t(n));
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* p = data + 4 + 16 * i;
    out.emplace_back(int32_t(Le32(p)), int32_t(Le32(p + 4)), int32_t(Le32(p + 8)), int32_t(Le32(p + 12)));
  }
  if (rects) *rects = std::move(out);
  return true;
}

bool GetDropRectArray(const plat::DataObject* data, std::vector<QonZRect>* rects) {
  const std::optional<plat::Bytes> block = Block(data, kQonNFormatRectArray);
  return block && ParseRectArray(block->data(), block->size(), rects);
}

bool ParseDropEffect(const uint8_t* data, size_t size, uint32_t* sourceEffect, uint32_t* allowedEffects) {
  if (!data || size < 8) return false;
  if (sourceEffect) *sourceEffect = Le32(data);
  if (allowedEffects) *allowedEffects = Le32(data + 4);
  return true;
}

bool GetDropEffectData(const plat::DataObject* data, uint32_t* sourceEffect, uint32_t* allowedEffects) {
  const std::optional<plat::Bytes> block = Block(data, kQonNFormatDropEffect);
  return block && ParseDropEffect(block->data(), block->size(), sourceEffect, allowedEffects);
}

bool ParseUserDefined(const uint8_t* data, size_t size, std::string* name, plat::Bytes* bytes) {
  if (!data || size < size_t(kQonNUserDefinedNameBytes) + 4) return false;
  const uint64_t n = Le32(data + kQonNUserDefinedNameBytes);
  // The size is compared with what is left, not added to the header. The test above ensures at
  // least 36 bytes, so the subtraction cannot wrap.
  if (n > size - kQonNUserDefinedNameBytes - 4) return false;
  const uint8_t* text = data;
  size_t length = 0;
  while (length < size_t(kQonNUserDefinedNameBytes) && text[length] != 0) ++length;
  if (length == size_t(kQonNUserDefinedNameBytes)) return false;  // no NUL in its field
  if (name) name->assign(reinterpret_cast<const char*>(text), length);
  const uint8_t* payload = data + kQonNUserDefinedNameBytes + 4;
  if (bytes) bytes->assign(payload, payload + n);
  return true;
}

bool GetUserDefinedData(const plat::DataObject* data, std::string* name, plat::Bytes* bytes) {
  const std::optional<plat::Bytes> block = Block(data, kQonNFormatUserDefined);
  return block && ParseUserDefined(block->data(), block->size(), name, bytes);
}

bool ParseDragImage(const uint8_t* data, size_t size, int32_t* hotX, int32_t* hotY, plat::Bytes* imageStream) {
  if (!data || size < 12) return false;
  const uint64_t n = Le32(data + 8);
  // The 12 bytes are the two hot spot values and the stream's size, already known to be there, so
  // size - 12 does not wrap. The outputs are written only after this test.
  if (n > kQonNDragImageMaxBytes || n > size - 12) return false;
  if (hotX) *hotX = int32_t(Le32(data));
  if (hotY) *hotY = int32_t(Le32(data + 4));
  if (imageStream) imageStream->assign(data + 12, data + 12 + n);
  return true;
}

bool GetDragImageData(const plat::DataObject* data, int32_t* hotX, int32_t* hotY, plat::Bytes* imageStream) {
  const std::optional<plat::Bytes> block = Block(data, kQonNFormatDragImage);
  return block && ParseDragImage(block->data(), block->size(), hotX, hotY, imageStream);
}
