// Data objects: the format registry, the blocks, the dropped-file block.
#include "ui/DataObject.h"

#include <algorithm>
#include <mutex>

#include "platform/CodePage.h"

namespace plat {
namespace {

// Keeps a process-wide list of format names and, per data object, a list of byte blocks keyed by
// format number. The text and file-list helpers only encode and decode; they store through SetData
// and read through the virtual GetData, so a derived class that overrides GetData serves them too.
// BuildDropFiles and ParseDropFiles are the two halves of the dropped-file layout and must change
// together. The mutex guards the name list alone; data objects have no lock of their own.
std::mutex g_formatsMu;
std::vector<std::string>& FormatNames() {
  static auto* names = new std::vector<std::string>;
  return *names;
}

// Folds only A to Z; other bytes, including those of UTF-8 letters, must match exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

FormatId RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  std::lock_guard<std::mutex> lock(g_formatsMu);
  auto& names = FormatNames();
  // A name's position is its number, so names may only be appended, never removed or reordered.
  // The spelling registered first is the one ClipboardFormatName gives back.
  for (size_t i = 0; i < names.size(); ++i)
    if (SameNoCase(names[i], name)) return FormatId(kCfRegisteredFirst + i);
  // 0x4000 names fill the range exactly: the last gets 0xC000 + 0x3FFF = 0xFFFF.
  if (names.size() >= 0x4000) return 0;
  names.emplace_back(name);
  return FormatId(kCfRegisteredFirst + names.size() - 1);
}

FormatId FindClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  std::lock_guard<std::mutex> lock(g_formatsMu);
  auto& names = FormatNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameNoCase(names[i], name)) return FormatId(kCfRegisteredFirst + i);
  return 0;
}

std::string ClipboardFormatName(FormatId format) {
  std::lock_guard<std::mutex> lock(g_formatsMu);
  auto& names = FormatNames();
  // The lower bound is tested first because the unsigned subtraction would wrap for smaller
  // numbers.
  if (format < kCfRegisteredFirst || format - kCfRegisteredFirst >= names.size()) return "";
  return names[format - kCfRegisteredFirst];
}

std::vector<FormatId> DataObject::Formats() const {
  std::vector<FormatId> out;
  for (const auto& [f, b] : formats_) out.push_back(f);
  return out;
}

bool DataObject::HasFormat(FormatId format) const {
  // Asks the virtual Formats rather than formats_, so an override of Formats is enough to make
  // this answer agree.
  std::vector<FormatId> all = Formats();
  return std::find(all.begin(), all.end(), format) != all.end();
}

std::optional<Bytes> DataObject::GetData(FormatId format) const {
  for (const auto& [f, b] : formats_)
    if (f == format) return b;
  return std::nullopt;
}

void DataObject::SetData(FormatId format, Bytes data) {
  for (auto& [f, b] : formats_)
    if (f == format) {
      // Replacing in place keeps the format's position in the order Formats reports.
      b = std::move(data);
      return;
    }
  formats_.emplace_back(format, std::move(data));
}

void DataObject::Clear() { formats_.clear(); }

void DataObject::SetText(std::string_view utf8) {
  Bytes b(utf8.begin(), utf8.end());
  b.push_back(0);
  SetData(kCfText, std::move(b));
}

std::optional<std::string> DataObject::GetText() const {
  if (auto b = GetData(kCfText)) {
    std::string s(b->begin(), b->end());
    // Text ends at the first NUL, so bytes after it are dropped; a block without one is taken
    // whole.
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
  }
  // Used only when there is no kCfText block. Units are read low byte first, an odd last byte is
  // ignored, and text that fails to convert gives none.
  if (auto b = GetData(kCfUnicodeText)) {
    std::u16string w;
    for (size_t i = 0; i + 1 < b->size(); i += 2) {
      char16_t c = char16_t((*b)[i] | (*b)[i + 1] << 8);
      if (!c) break;
      w.push_back(c);
    }
    std::string s;
    if (Utf16ToMultiByte(kCodePageUtf8, w.data(), w.size(), s, nullptr)) return s;
  }
  return std::nullopt;
}

void DataObject::SetFileList(const std::vector<std::string>& paths, uint32_t preferredEffect) {
  SetData(kCfHDrop, BuildDropFiles(paths, true));
  if (preferredEffect != kDropEffectNone) {
    Bytes e(4);
    PutLe32(e, 0, preferredEffect);
    SetData(RegisterClipboardFormat(kPreferredDropEffectName), std::move(e));
  }
}

std::optional<std::vector<std::string>> DataObject::GetFileList() const {
  auto b = GetData(kCfHDrop);
  if (!b) return std::nullopt;
  std::vector<std::string> paths;
  // A malformed block gives none, just as a missing one does; a valid block with no names gives an
  // empty list.
  if (!ParseDropFiles(b->data(), b->size(), &paths)) return std::nullopt;
  return paths;
}

std::optional<uint32_t> DataObject::GetPreferredDropEffect() const {
  auto b = GetData(RegisterClipboardFormat(kPreferredDropEffectName));
  if (!b || b->size() < 4) return std::nullopt;
  return GetLe32(b->data());
}

Bytes BuildDropFiles(const std::vector<std::string>& paths, bool wide) {
  // The header starts as zeros, so the point and the non-client flag stay 0; only the name offset
  // and the wide flag at byte 16 are filled in.
  Bytes out(20, 0);
  PutLe32(out, 0, 20);
  PutLe32(out, 16, wide ? 1 : 0);
  for (const auto& p : paths) {
    if (wide) {
      std::u16string w;
      // A path that can't be converted is left out, so the block may hold fewer names than were
      // passed.
      if (!MultiByteToUtf16(kCodePageUtf8, p.data(), p.size(), w)) continue;
      for (char16_t c : w) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
      }
      out.push_back(0);
      out.push_back(0);
    } else {
      out.insert(out.end(), p.begin(), p.end());
      out.push_back(0);
    }
  }
  // An empty name closes the list, as wide as the names' own NUL. For the single wide path "a" the
  // block is 20 + 2 + 2 + 2 = 26 bytes.
  out.push_back(0);
  if (wide) out.push_back(0);
  return out;
}

bool ParseDropFiles(const uint8_t* data, size_t size, std::vector<std::string>* paths) {
  if (!data || size < 20) return false;
  uint32_t offset = GetLe32(data);
  bool wide = GetLe32(data + 16) != 0;
  // Names may start beyond byte 20 but not inside the header, and at least one byte must follow
  // the offset.
  if (offset < 20 || offset >= size) return false;
  std::vector<std::string> out;
  size_t i = offset;
  for (;;) {
    if (wide) {
      std::u16string w;
      for (;;) {
        // Both bytes of a unit must lie inside the block; running out before a NUL means the list
        // has no end.
        if (i + 1 >= size) return false;
        char16_t c = char16_t(data[i] | data[i + 1] << 8);
        i += 2;
        if (!c) break;
        w.push_back(c);
      }
      if (w.empty()) break;
      std::string s;
      if (!Utf16ToMultiByte(kCodePageUtf8, w.data(), w.size(), s, nullptr)) return false;
      out.push_back(std::move(s));
    } else {
      size_t start = i;
      while (i < size && data[i]) ++i;
      // Must come before the empty-name test: at the end of the data i can equal start too, and
      // that is a missing terminator, not the end of the list.
      if (i >= size) return false;
      if (i == start) break;
      out.emplace_back(reinterpret_cast<const char*>(data + start), i - start);
      ++i;
    }
  }
  // The result is handed over only after the whole list has parsed, so a failure leaves *paths
  // unchanged. A null paths just checks the block.
  if (paths) *paths = std::move(out);
  return true;
}

}  // namespace plat
