// Shortcut files (".lnk").
#include "imaging/elements/ShortcutFiles.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "platform/File.h"

namespace {

// Reads a shell-link file into a target path and description, and writes one back. On loading,
// ReadWholeFile takes the bytes in under a size cap, Parse walks them front to back with one
// cursor, and GetPath picks the local or the network form. On saving, the setters fill the same
// three strings, Serialize lays out a new byte vector, and the platform call replaces the file.
// Links live on the heap and end with Release, so a caller that receives one must release it.
// Numbers are little-endian in both directions, handled byte by byte.
constexpr uint8_t kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHasIdList = 0x01;
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasRelativePath = 0x08;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr uint32_t kNetworkRelativeLinkAndPathSuffix = 0x02;

uint32_t Get16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
// Built from single bytes, so neither the host's byte order nor the alignment of p matters: 4C 00
// 00 00 gives 0x4C. The caller must have checked that four bytes are there.
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }
void Put16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// Overwrites four bytes already in the vector and never grows it, so at + 4 must not exceed its
// size.
void Set32(std::vector<uint8_t>* v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) (*v)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

// A zero-terminated 8-bit text at offset inside [0, size): false when it
// runs to the end without its zero.
bool TextAt(const uint8_t* base, size_t size, size_t offset, std::string* out) {
  // Must come first: with offset beyond size, the subtraction below would wrap to a huge length.
  if (offset >= size) return false;
  const void* end = std::memchr(base + offset, 0, size - offset);
  if (!end) return false;
  out->assign(reinterpret_cast<const char*>(base + offset),
              static_cast<size_t>(static_cast<const uint8_t*>(end) - (base + offset)));
  return true;
}

// UTF-16 little-endian to UTF-8 (unpaired surrogates become U+FFFD).
std::string FromUtf16(const uint8_t* p, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = Get16(p + 2 * i);
    // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. Otherwise just this unit is replaced, and the next one is judged
    // by itself in the following round.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const uint32_t d = Get16(p + 2 * (i + 1));
      if (d >= 0xDC00 && d <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// UTF-8 to UTF-16 code units (bytes that are no valid sequence become U+FFFD).
std::vector<uint16_t> ToUtf16(const std::string& s) {
  std::vector<uint16_t> out;
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
    }
    if (n > 1) {
      if (i + n > s.size()) {
        // The sequence is cut off by the end of the text: c is still U+FFFD and only the lead byte
        // is consumed, so the bytes left over are looked at one by one.
        n = 1;
      } else {
        // Keeps the payload bits of the lead byte: five for n = 2, four for 3, three for 4. C3 A9
        // starts with 3, then (3 << 6) | 0x29 gives 0xE9.
        c = b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
          const uint8_t t = static_cast<uint8_t>(s[i + k]);
          if ((t & 0xC0) != 0x80) {
            c = 0xFFFD;
            // Steps past the lead byte alone, so that the byte which broke the sequence can start
            // a character of its own.
            n = 1;
            break;
          }
          c = (c << 6) | (t & 0x3F);
        }
      }
    }
    i += n;
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      // Four bytes can spell values up to 0x1FFFFF; those above 0x10FFFF have no surrogate pair
      // and end here as U+FFFD.
      out.push_back(static_cast<uint16_t>(c > 0xFFFF ? 0xFFFD : c));
    }
  }
  return out;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  if (!path || !plat::IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, hence the signed test before the cast. The cap is applied before
  // the resize, so an oversized file costs no memory. An empty file passes and is refused later by
  // Parse.
  if (size < 0 || static_cast<uint64_t>(size) > ShellLinkData::kMaxFileSize) return false;
  in.seekg(0, std::ios::beg);
  out->resize(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) return false;
  return true;
}

}  // namespace

bool ShellLinkData::Parse(const uint8_t* bytes, size_t size) {
  local_.clear();
  network_.clear();
  description_.clear();
  // The size test stands before the reads and relies on short-circuiting: the header fields are
  // touched only once 76 bytes are known to exist. From here on at never exceeds size, so each
  // "size - at" below cannot wrap.
  if (!bytes || size < kHeaderSize || Get32(bytes) != kHeaderSize ||
      std::memcmp(bytes + 4, kLinkClassId, sizeof(kLinkClassId)) != 0)
    return false;
  const uint32_t flags = Get32(bytes + 20);
  size_t at = kHeaderSize;
  if (flags & kHasIdList) {
    if (size - at < 2) return false;
    // The list size does not include its own two bytes, which is why at moves past them before the
    // comparison.
    const size_t listSize = Get16(bytes + at);
    at += 2;
    if (listSize > size - at) return false;
    at += listSize;
  }
  std::string local;
  std::string network;
  if (flags & kHasLinkInfo) {
    if (size - at < 28) return false;
    const uint8_t* info = bytes + at;
    const size_t infoSize = Get32(info);
    const size_t infoHeader = Get32(info + 4);
    // From here infoSize is the limit for everything inside this block. Its offsets count from
    // info, not from the start of the file.
    if (infoSize < 28 || infoSize > size - at || infoHeader < 28 || infoHeader > infoSize) return false;
    const uint32_t infoFlags = Get32(info + 8);
    const size_t volumeOffset = Get32(info + 12);
    const size_t localOffset = Get32(info + 16);
    const size_t networkOffset = Get32(info + 20);
    const size_t suffixOffset = Get32(info + 24);
    std::string suffix;
    if (suffixOffset != 0 && !TextAt(info, infoSize, suffixOffset, &suffix)) return false;
    if (infoFlags & kVolumeIdAndLocalBasePath) {
      // Compares before subtracting, and asks for 16 bytes so that the volume size can be read at
      // all.
      if (volumeOffset >= infoSize || infoSize - volumeOffset < 16) return false;
      const size_t volumeSize = Get32(info + volumeOffset);
      if (volumeSize < 16 || volumeSize > infoSize - volumeOffset) return false;
      if (!TextAt(info, infoSize, localOffset, &local)) return false;
      // The suffix is joined directly, without a separator; the network form below adds one where
      // it is needed.
      local += suffix;
    }
    if (infoFlags & kNetworkRelativeLinkAndPathSuffix) {
      if (networkOffset >= infoSize || infoSize - networkOffset < 20) return false;
      const uint8_t* net = info + networkOffset;
      const size_t netSize = Get32(net);
      if (netSize < 20 || netSize > infoSize - networkOffset) return false;
      std::string name;
      // This offset counts from the network block itself and the text must end inside netSize, not
      // merely inside infoSize.
      if (!TextAt(net, netSize, Get32(net + 8), &name)) return false;
      network = name;
      if (!suffix.empty()) {
        // Avoids a doubled or missing separator: "\\srv\pics" with the suffix "a.jpg" becomes
        // "\\srv\pics\a.jpg".
        if (!network.empty() && network.back() != '\\' && network.back() != '/') network += '\\';
        network += suffix;
      }
    }
    // Moves on by the declared size, wherever the texts lay within the block.
    at += infoSize;
  }
  if (flags & kHasName) {
    if (size - at < 2) return false;
    const size_t count = Get16(bytes + at);
    at += 2;
    // The stored count is in characters: 5 takes 10 bytes with kIsUnicode and 5 without. It comes
    // from 16 bits, so doubling cannot overflow.
    const size_t bytesNeeded = (flags & kIsUnicode) ? 2 * count : count;
    if (bytesNeeded > size - at) return false;
    description_ = (flags & kIsUnicode) ? FromUtf16(bytes + at, count)
                                        : std::string(reinterpret_cast<const char*>(bytes + at), count);
    at += bytesNeeded;
  }
  // The other strings follow; their sizes are checked, their texts unused.
  for (uint32_t bit : {kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
    if (!(flags & bit)) continue;
    if (size - at < 2) return false;
    const size_t count = Get16(bytes + at);
    at += 2;
    const size_t bytesNeeded = (flags & kIsUnicode) ? 2 * count : count;
    if (bytesNeeded > size - at) return false;
    at += bytesNeeded;
  }
  // The paths are stored only after the last check, so a file that fails anywhere above leaves
  // both empty.
  local_ = QonFImageLinkDescriptor::ToSlashes(local.c_str());
  network_ = QonFImageLinkDescriptor::ToSlashes(network.c_str());
  return true;
}

std::vector<uint8_t> ShellLinkData::Serialize() const {
  std::vector<uint8_t> v;
  uint32_t flags = kIsUnicode;
  // Only the local path is written; a link that has just a network path gets no link information.
  // The flags must agree with the blocks appended below, since a reader finds its way by them.
  if (!local_.empty()) flags |= kHasLinkInfo;
  if (!description_.empty()) flags |= kHasName;
  Put32(&v, kHeaderSize);
  v.insert(v.end(), std::begin(kLinkClassId), std::end(kLinkClassId));
  Put32(&v, flags);
  Put32(&v, 0x20);  // file attributes: archive
  // 28 bytes stand so far; three 8-byte times and a 4-byte size bring them to 56. The five numbers
  // that follow complete the 76-byte header.
  v.resize(56, 0);  // three file times and the file size
  Put32(&v, 0);                   // icon index
  Put32(&v, 1);                   // show command: normal
  Put32(&v, 0);                   // hot key and reserved
  Put32(&v, 0);
  Put32(&v, 0);
  v.resize(kHeaderSize, 0);
  if (!local_.empty()) {
    const size_t start = v.size();
    const uint32_t volumeOffset = 28;
    const uint32_t volumeSize = 17;  // 16-byte head and an empty label
    const uint32_t localOffset = volumeOffset + volumeSize;
    // For the 8-character path "C:/a.jpg" the local text starts at 28 + 17 = 45, the empty suffix
    // at 45 + 8 + 1 = 54, and the block is 55 bytes long. The pushes below must keep this order
    // and these sizes.
    const uint32_t suffixOffset = localOffset + static_cast<uint32_t>(local_.size()) + 1;
    const uint32_t infoSize = suffixOffset + 1;
    Put32(&v, infoSize);
    Put32(&v, 28);
    Put32(&v, kVolumeIdAndLocalBasePath);
    Put32(&v, volumeOffset);
    Put32(&v, localOffset);
    Put32(&v, 0);
    Put32(&v, suffixOffset);
    Put32(&v, volumeSize);
    Put32(&v, 3);  // fixed drive
    Put32(&v, 0);  // serial number
    Put32(&v, 16);
    v.push_back(0);
    v.insert(v.end(), local_.begin(), local_.end());
    v.push_back(0);
    v.push_back(0);
    Set32(&v, start, static_cast<uint32_t>(v.size() - start));
  }
  if (!description_.empty()) {
    std::vector<uint16_t> units = ToUtf16(description_);
    // The count field has 16 bits; a longer text is cut to 65535 units so that count and data
    // agree.
    if (units.size() > 0xFFFF) units.resize(0xFFFF);
    Put16(&v, static_cast<uint32_t>(units.size()));
    for (uint16_t u : units) Put16(&v, u);
  }
  Put32(&v, 0);  // terminal block
  return v;
}

std::string ShellLinkData::GetPath(uint32_t flags) const {
  if ((flags & kPreferNetworkPath) && !network_.empty()) return network_;
  // Falls back in both directions: a link with only a network path returns it even without the
  // flag.
  return local_.empty() ? network_ : local_;
}

ShellLinkData* CreateShellLink() { return new ShellLinkData; }

// The caller owns the result and ends it with Release. An unreadable file and a malformed one both
// give null.
ShellLinkData* ResolveShortcut(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return nullptr;
  ShellLinkData* link = CreateShellLink();
  if (!link->Parse(bytes.data(), bytes.size())) {
    link->Release();
    return nullptr;
  }
  return link;
}

std::string GetShellLinkPath(const ShellLinkData* link, uint32_t flags) {
  return link ? link->GetPath(flags) : std::string();
}

std::string ResolveShortcutPath(const char* path) {
  ShellLinkData* link = ResolveShortcut(path);
  if (!link) return std::string();
  // GetPath returns a string of its own, so the text outlives the Release below.
  std::string target = GetShellLinkPath(link, ShellLinkData::kPreferNetworkPath);
  link->Release();
  return target;
}

std::string GetShortcutTarget(const char* path) { return ResolveShortcutPath(path); }

bool SaveShellLink(ShellLinkData* link, const char* shortcutPath) {
  if (!link || !shortcutPath || !*shortcutPath) return false;
  const std::vector<uint8_t> bytes = link->Serialize();
  return plat::ReplaceFileContents(shortcutPath, bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool SaveShortcut(ShellLinkData* link, const char* target, const char* shortcutPath, const char* description) {
  if (!link) return false;
  // SetPath also drops any network path, and a null target or description becomes empty. The link
  // keeps these new values even when the write fails.
  link->SetPath(target);
  link->SetDescription(description);
  return SaveShellLink(link, shortcutPath);
}
