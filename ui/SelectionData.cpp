// URI lists, copied-file lists and selection text: strict decoders and the
// encoders of the same forms.
#include "ui/SelectionData.h"

#include <cstring>

namespace plat {
namespace {

constexpr size_t kMaxPath = 4096;
constexpr size_t kMaxEntries = 65536;

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t c = b(i);
  if (c < 0x80) return 1;
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (!n || c > 0xF4 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && b(i + 1) < 0xA0) return 0;                     // overlong
  if (c == 0xED && b(i + 1) >= 0xA0) return 0;                    // surrogates
  if (c == 0xF0 && b(i + 1) < 0x90) return 0;                     // overlong
  if (c == 0xF4 && b(i + 1) >= 0x90) return 0;                    // past U+10FFFF
  return n;
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SequenceAt(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

// One URI into a local path.
UriListStatus DecodeFileUri(std::string_view uri, std::string* path) {
  if (!StartsWithNoCase(uri, "file:")) return UriListStatus::NotFileUri;
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return UriListStatus::BadPath;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return UriListStatus::RemoteHost;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return UriListStatus::BadPath;
  // A query or fragment has no place in a local path.
  if (rest.find_first_of("?#") != std::string_view::npos) return UriListStatus::BadPath;
  std::string out;
  out.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      if (i + 2 >= rest.size()) return UriListStatus::BadEscape;
      int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return UriListStatus::BadEscape;
      c = char(hi * 16 + lo);
      i += 2;
    }
    out.push_back(c);
    if (out.size() > kMaxPath) return UriListStatus::TooLong;
  }
  for (unsigned char c : out)
    if (c < 0x20 || c == 0x7F) return UriListStatus::BadPath;
  if (!IsUtf8(out)) return UriListStatus::NotUtf8;
  // No "." or ".." segment: the path names what it seems to name.
  size_t start = 1;
  while (start <= out.size()) {
    size_t end = out.find('/', start);
    if (end == std::string::npos) end = out.size();
    std::string_view seg(out.data() + start, end - start);
    if (seg == "." || seg == "..") return UriListStatus::BadPath;
    start = end + 1;
  }
  // Folders may come with trailing slashes; the path is the folder.
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  *path = std::move(out);
  return UriListStatus::Ok;
}

// Splits at LF (a CR before it dropped), skipping comments and empty lines.
template <typename F>
UriListStatus ForEachUri(std::string_view text, F&& each) {
  size_t count = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Trailing NULs some programs send.
    while (!line.empty() && line.back() == '\0') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (++count > kMaxEntries) return UriListStatus::TooLong;
    UriListStatus st = each(line);
    if (st != UriListStatus::Ok) return st;
  }
  return count ? UriListStatus::Ok : UriListStatus::Empty;
}

void AppendUri(std::string& out, const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  out += "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
}

}  // namespace

std::string EncodeUriList(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) {
    AppendUri(out, p);
    out += "\r\n";
  }
  return out;
}

UriListStatus DecodeUriList(std::string_view text, std::vector<std::string>* paths) {
  std::vector<std::string> got;
  UriListStatus st = ForEachUri(text, [&](std::string_view uri) {
    std::string p;
    UriListStatus s = DecodeFileUri(uri, &p);
    if (s == UriListStatus::Ok) got.push_back(std::move(p));
    return s;
  });
  if (st == UriListStatus::Ok && paths) *paths = std::move(got);
  return st;
}

std::string EncodeCopiedFiles(const std::vector<std::string>& paths, bool cut) {
  std::string out = cut ? "cut" : "copy";
  for (const auto& p : paths) {
    out += "\n";
    AppendUri(out, p);
  }
  return out;
}

UriListStatus DecodeCopiedFiles(std::string_view text, std::vector<std::string>* paths, bool* cut) {
  size_t nl = text.find('\n');
  std::string_view head = text.substr(0, nl);
  if (!head.empty() && head.back() == '\r') head.remove_suffix(1);
  bool isCut;
  if (head == "cut") isCut = true;
  else if (head == "copy") isCut = false;
  else return UriListStatus::BadHeader;
  if (nl == std::string_view::npos) return UriListStatus::Empty;
  std::vector<std::string> got;
  UriListStatus st = DecodeUriList(text.substr(nl + 1), &got);
  if (st != UriListStatus::Ok) return st;
  if (paths) *paths = std::move(got);
  if (cut) *cut = isCut;
  return st;
}

std::string DecodeSelectionText(std::string_view bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = uint8_t(bytes[i]);
    if (c == 0) {
      ++i;
      continue;
    }
    if (!utf8) {
      if (c < 0x80) {
        out.push_back(char(c));
      } else {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
      }
      ++i;
      continue;
    }
    size_t n = Utf8SequenceAt(bytes, i);
    if (n) {
      out.append(bytes.data() + i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string EncodeLatin1(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = Utf8SequenceAt(utf8, i);
    if (!n) {
      out.push_back('?');
      ++i;
      continue;
    }
    uint32_t cp = uint8_t(utf8[i]);
    if (n == 2) cp = ((cp & 0x1F) << 6) | (uint8_t(utf8[i + 1]) & 0x3F);
    out.push_back(n == 1 ? char(cp) : (n == 2 && cp <= 0xFF) ? char(cp) : '?');
    i += n;
  }
  return out;
}

}  // namespace plat
