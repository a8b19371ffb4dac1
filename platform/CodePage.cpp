// Code pages over glibc's iconv; character boundaries by our own tables.
#include "platform/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <atomic>
#include <bit>
#include <map>

namespace plat {
namespace {

std::atomic<int> gSystemCodePage{kCodePageUtf8};

const char* Utf16Name() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// The iconv name of a concrete code page, or nullptr when we do not know it.
const char* IconvName(int cp) {
  switch (cp) {
    case kCodePageUtf8: return "UTF-8";
    case kCodePageShiftJis: return "CP932";
    case 1252: return "CP1252";
    case 20127: return "ASCII";
    default: return nullptr;
  }
}

// Converters are kept per thread (iconv descriptors carry state and are not
// safe to share) and per direction.
class ConverterCache {
public:
  ~ConverterCache() {
    for (auto& [key, cd] : cds_) iconv_close(cd);
  }
  // toUtf16: multibyte -> UTF-16, else UTF-16 -> multibyte. Reset to the
  // initial state before it is returned.
  iconv_t Get(int cp, bool toUtf16) {
    const char* name = IconvName(cp);
    if (!name) return reinterpret_cast<iconv_t>(-1);
    int key = toUtf16 ? cp : -cp;
    auto it = cds_.find(key);
    if (it == cds_.end()) {
      iconv_t cd = toUtf16 ? iconv_open(Utf16Name(), name) : iconv_open(name, Utf16Name());
      if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
      it = cds_.emplace(key, cd).first;
    }
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

private:
  std::map<int, iconv_t> cds_;
};

iconv_t Converter(int cp, bool toUtf16) {
  thread_local ConverterCache cache;
  return cache.Get(cp, toUtf16);
}

// CharLength bounded by the bytes that remain (texts handed to the
// conversions need not end in a zero byte).
int CharLengthIn(const uint8_t* p, size_t avail, int cp) {
  if (avail == 0 || p[0] == 0) return 0;
  if (cp == kCodePageShiftJis) {
    if (IsLeadByte(p[0], cp) && avail > 1 && p[1] != 0) return 2;
    return 1;
  }
  if (cp == kCodePageUtf8) {
    uint8_t b = p[0];
    int want = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
    int n = 1;
    while (n < want && static_cast<size_t>(n) < avail && (p[n] & 0xC0) == 0x80) ++n;
    return n;
  }
  return 1;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

int SystemCodePage() { return gSystemCodePage.load(std::memory_order_relaxed); }

bool SetSystemCodePage(int codePage) {
  int cp = ResolveCodePage(codePage);
  if (!IconvName(cp) || Converter(cp, true) == reinterpret_cast<iconv_t>(-1)) return false;
  gSystemCodePage.store(cp, std::memory_order_relaxed);
  return true;
}

int ResolveCodePage(int codePage) {
  switch (codePage) {
    case kCodePageSystem:
    case 0:
    case 1:
    case 3: return SystemCodePage();
    default: return codePage;
  }
}

bool IsLeadByte(uint8_t b, int codePage) {
  int cp = ResolveCodePage(codePage);
  if (cp == kCodePageShiftJis) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (cp == kCodePageUtf8) return b >= 0xC2 && b <= 0xF4;
  return false;
}

int CharLength(const char* text, int codePage) {
  return CharLengthIn(reinterpret_cast<const uint8_t*>(text), SIZE_MAX, ResolveCodePage(codePage));
}

bool MultiByteToUtf16(int codePage, const char* text, size_t len, std::u16string& out) {
  int cp = ResolveCodePage(codePage);
  iconv_t cd = Converter(cp, true);
  out.clear();
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Every input byte gives at most one UTF-16 unit.
  std::u16string buf(len + 1, u'\0');
  char* in = const_cast<char*>(text);
  size_t inLeft = len;
  char* outp = reinterpret_cast<char*>(buf.data());
  size_t outLeft = buf.size() * sizeof(char16_t);
  auto put = [&](char16_t u) {
    *reinterpret_cast<char16_t*>(outp) = u;
    outp += sizeof(char16_t);
    outLeft -= sizeof(char16_t);
  };
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == EILSEQ) {
      int n = CharLengthIn(reinterpret_cast<const uint8_t*>(in), inLeft, cp);
      if (n < 1) n = 1;
      put(u'\xFFFD');
      in += n;
      inLeft -= n;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (errno == EINVAL) {  // a character cut short by the end
      put(u'\xFFFD');
      break;
    } else {
      return false;
    }
  }
  buf.resize((outp - reinterpret_cast<char*>(buf.data())) / sizeof(char16_t));
  out = std::move(buf);
  return true;
}

bool Utf16ToMultiByte(int codePage, const char16_t* text, size_t len, std::string& out,
                      bool* usedDefault) {
  int cp = ResolveCodePage(codePage);
  iconv_t cd = Converter(cp, false);
  out.clear();
  if (usedDefault) *usedDefault = false;
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // No code page here needs more than three bytes per unit (UTF-8).
  std::string buf(len * 3 + 4, '\0');
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text));
  size_t inLeft = len * sizeof(char16_t);
  char* outp = buf.data();
  size_t outLeft = buf.size();
  auto putDefault = [&] {
    if (usedDefault) *usedDefault = true;
    *outp++ = '?';
    --outLeft;
  };
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == EILSEQ) {
      const char16_t* u = reinterpret_cast<const char16_t*>(in);
      size_t units = inLeft / sizeof(char16_t);
      size_t skip = (units > 1 && IsHighSurrogate(u[0]) && IsLowSurrogate(u[1])) ? 2 : 1;
      putDefault();
      in += skip * sizeof(char16_t);
      inLeft -= skip * sizeof(char16_t);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (errno == EINVAL) {  // a lone high surrogate at the end
      putDefault();
      break;
    } else {
      return false;
    }
  }
  // Some converters keep a shift state to flush; none of ours write anything.
  iconv(cd, nullptr, nullptr, &outp, &outLeft);
  buf.resize(outp - buf.data());
  out = std::move(buf);
  return true;
}

}  // namespace plat
