// INI sections: item list, typed values, and the line reader and writer;
// see QonZIniFileIOSection.h.
#include "QonBasicLibs/QonY/QonZIniFileIOSection.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

const QonZIniEnumName QonZIniBoolNames[3] = {{"FALSE", 0}, {"TRUE", 1}, {nullptr, -1}};

namespace {

constexpr int32_t kChunk = 128;

bool EqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (QonZIniFoldAscii(a[i]) != QonZIniFoldAscii(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The "C" locale, so that reals use "." whatever the process has set.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

std::string FormatDouble(double v) {
  char buf[64];
  locale_t old = uselocale(CLocale());
  snprintf(buf, sizeof buf, "%.15g", v);
  uselocale(old);
  return buf;
}

// A value the plain form cannot carry back goes in double quotes.
bool NeedsQuotes(const char* v) {
  size_t n = std::strlen(v);
  return n > 0 && (std::strchr(v, ';') || v[0] == '"' || IsBlank(v[0]) || IsBlank(v[n - 1]));
}

std::string Quote(const char* v) {
  std::string out = "\"";
  for (const char* p = v; *p; ++p) {
    if (*p == '"') out += '"';
    out += *p;
  }
  return out + "\"";
}

// A quoted value starting at s[i] (after blanks): true with the text when
// a closing quote follows and only blanks or a ";" comment come after it.
bool Unquote(std::string_view s, size_t i, std::string* out) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i >= s.size() || s[i] != '"') return false;
  std::string& v = *out;
  v.clear();
  for (++i; i < s.size(); ++i) {
    if (s[i] != '"') {
      v += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '"') {
      v += '"';
      ++i;
    } else {
      break;
    }
  }
  if (i >= s.size()) return false;  // never closed
  for (++i; i < s.size() && IsBlank(s[i]); ++i) {
  }
  return i >= s.size() || s[i] == ';';
}

// Where the line starting at text ends (the first CR or LF) and where the
// next one starts (CR LF and LF CR count as one line end). A line end at
// the edge of the bytes may be the first half of a pair: *complete is
// false then, as it is when no line end was found.
size_t FindLineEnd(const char* text, size_t n, size_t* next, bool* complete) {
  const void* cr = std::memchr(text, '\r', n);
  size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text) : n;
  const void* lf = std::memchr(text, '\n', end);
  if (lf) end = static_cast<size_t>(static_cast<const char*>(lf) - text);
  *complete = end + 1 < n;
  *next = end;
  if (end < n) {
    ++*next;
    char other = text[end] == '\r' ? '\n' : '\r';
    if (*next < n && text[*next] == other) ++*next;
  }
  return end;
}

// Reads the line at the storage's position into *line and positions the
// storage just past its line end. False at the end. The line stays valid
// until the next call with the same buffer, or while the storage's memory
// lives: a storage over memory is read in place, others through buffer.
bool ReadLine(QonZStorage* s, std::string* buffer, std::string_view* line) {
  *line = {};
  int32_t start = s->Tell();
  int32_t remaining = 0;
  size_t next = 0;
  bool complete = false;
  if (const uint8_t* mem = s->GetPointer(&remaining)) {
    if (remaining <= 0) return false;
    const char* text = reinterpret_cast<const char*>(mem);
    size_t end = FindLineEnd(text, static_cast<size_t>(remaining), &next, &complete);
    *line = std::string_view(text, end);
  } else {
    buffer->clear();
    bool atEnd = false;
    char chunk[kChunk];
    size_t end = 0;
    for (;;) {
      // Only the part appended last can hold the line end, and the byte
      // before it, which may be a CR waiting for its LF.
      size_t from = buffer->size() > static_cast<size_t>(kChunk) ? buffer->size() - kChunk - 1 : 0;
      end = from + FindLineEnd(buffer->data() + from, buffer->size() - from, &next, &complete);
      next += from;
      if (atEnd || complete) break;
      int32_t n = kChunk;
      int16_t st = s->Read(chunk, &n);
      if (n <= 0 || (st != 0 && st != QON_STORAGE_ERR_END)) atEnd = true;
      if (n > 0) buffer->append(chunk, static_cast<size_t>(n));
    }
    if (buffer->empty()) return false;
    *line = std::string_view(*buffer).substr(0, end);
  }
  // Texts end at a zero byte: what follows one on its line is not read.
  if (const void* zero = std::memchr(line->data(), '\0', line->size()))
    *line = line->substr(0, static_cast<size_t>(static_cast<const char*>(zero) - line->data()));
  s->Seek(start + static_cast<int32_t>(next), QON_SEEK_BEGIN);
  return true;
}

}  // namespace

QonZIniFileIOSection::QonZIniFileIOSection(const QonZIniFileIOSection& other)
    : QonZStorageTools(), QonZObjContents(), QonZInitFileIOTypeDefine() {
  *this = other;
}

QonZIniFileIOSection& QonZIniFileIOSection::operator=(const QonZIniFileIOSection& other) {
  if (this == &other) return *this;
  Clear();
  name_ = other.name_;
  nameHash_ = other.nameHash_;
  auto& src = const_cast<QonZListTemplate<_ITEM>&>(other.items_);
  for (int32_t i = 0; i < src.GetCount(); ++i) {
    auto* e = items_.AddTail(*src.GetValueAt(i));
    if (e) Remember(&e->value);
  }
  return *this;
}

uint8_t QonZIniFileIOSection::HashName(const char* text) {
  return text ? HashName(std::string_view(text)) : uint8_t{0};
}

uint8_t QonZIniFileIOSection::HashName(std::string_view text) {
  uint8_t h = 0;
  for (char c : text) h ^= static_cast<uint8_t>(QonZIniFoldAscii(c));
  return h;
}

void QonZIniFileIOSection::SetName(const char* text) {
  name_ = text ? text : "";
  nameHash_ = HashName(text);
}

bool QonZIniFileIOSection::MatchName(const char* text, bool prefix, bool ignoreCase) const {
  if (!text) return false;
  QonZStringEx2 copy(name_);
  const char* name = copy.GetString();
  size_t tn = std::strlen(text), nn = std::strlen(name);
  if (prefix ? nn < tn : nn != tn) return false;
  return ignoreCase ? EqualNoCase(name, text, tn) : std::memcmp(name, text, tn) == 0;
}

const QonZIniFileIOSection::_ITEM* QonZIniFileIOSection::GetItemAt(int32_t index) {
  return items_.GetValueAt(index);
}

void QonZIniFileIOSection::Clear() {
  items_.DeleteAll();
  index_.clear();
  SetName(nullptr);
}

int16_t QonZIniFileIOSection::FindValue(const char* key, QonZStringEx2* value, int32_t* index) {
  if (value) value->Empty();
  if (index) *index = -1;
  if (!key || items_.IsEmpty()) return -1;
  _ITEM* it = Lookup(key);
  if (!it) return -1;
  if (value) *value = it->value;
  if (index) {
    int32_t i = 0;
    using Element = QonZListTemplate<_ITEM>::Element;
    for (QonZListElement* e = items_.GetHead(); e && e != items_.End() && &static_cast<Element*>(e)->value != it;
         e = e->next)
      ++i;
    *index = i;
  }
  return 0;
}

// A key the file can carry: reading takes a line starting with "[" as a
// section, with ";" as a comment (and cuts a line at ";"), splits at the
// first "=" and trims blanks, so such keys would not come back.
static bool KeyReadsBack(const char* key) {
  std::string_view k(key);
  if (k.front() == '[' || k.front() == ' ' || k.front() == '\t' || k.back() == ' ' || k.back() == '\t') return false;
  return k.find_first_of("=;\r\n") == std::string_view::npos;
}

int16_t QonZIniFileIOSection::SetValue(const char* key, const char* value, int32_t index, bool create) {
  return SetValueText(key, value ? std::string_view(value) : std::string_view(), index, create);
}

QonZIniFileIOSection::_ITEM* QonZIniFileIOSection::Lookup(const char* key, uint8_t hash) const {
  if (!index_.empty()) {
    auto found = index_.find(std::string_view(key));
    return found == index_.end() ? nullptr : found->second;
  }
  using Element = QonZListTemplate<_ITEM>::Element;
  for (QonZListElement* e = items_.GetHead(); e && e != items_.End(); e = e->next) {
    _ITEM* item = &static_cast<Element*>(e)->value;
    if (item->keyHash == hash && std::strcmp(item->key.GetString(), key) == 0) return item;
  }
  return nullptr;
}

void QonZIniFileIOSection::Remember(_ITEM* item) {
  if (!index_.empty()) {
    index_.emplace(item->key.GetString(), item);
  } else if (items_.GetCount() > kWalkedItems) {
    using Element = QonZListTemplate<_ITEM>::Element;
    for (QonZListElement* e = items_.GetHead(); e && e != items_.End(); e = e->next) {
      _ITEM* listed = &static_cast<Element*>(e)->value;
      index_.emplace(listed->key.GetString(), listed);
    }
  }
}

const char* QonZIniFileIOSection::ValueText(const char* key) const {
  if (!key) return nullptr;
  const _ITEM* item = Lookup(key);
  return item ? item->value.GetString() : nullptr;
}

int16_t QonZIniFileIOSection::SetValueText(const char* key, std::string_view value, int32_t index, bool create) {
  if (!key || !*key) return -1;
  const uint8_t hash = HashName(key);
  if (_ITEM* found = Lookup(key, hash)) {
    // A replaced key keeps its place.
    found->value.SetBuffer(value.data(), static_cast<int>(value.size()));
    return 0;
  }
  if (!create) return 0;
  if (!KeyReadsBack(key)) return -1;
  QonZListTemplate<_ITEM>::Element* e = nullptr;
  if (index == -1) {
    // Built in its node: a read of many keys makes no copies.
    e = new (std::nothrow) QonZListTemplate<_ITEM>::Element(std::in_place, key, hash, value);
    if (!e) return QON_STORAGE_ERR_MEMORY;
    items_.AddTail(e);
  } else {
    _ITEM item(key, hash, value);
    int16_t st = items_.InsertAt(index, item);
    if (st != 0) return st;
    e = items_.GetAt(index);
  }
  Remember(&e->value);
  return 0;
}

namespace {
// Reads up to n comma-separated numbers from the start of text: one
// number, then the next after each comma. read(at, &value) answers false
// when no number can be read there, which ends the list.
template <class T, class F>
int32_t ReadList(const char* text, T* out, int32_t n, F read) {
  int32_t count = 0;
  for (const char* p = text;;) {
    T v{};
    if (!read(p, &v)) break;
    out[count++] = v;
    const char* comma = std::strchr(p, ',');
    if (count >= n || !comma) break;
    p = comma + 1;
  }
  return count;
}
}  // namespace

int32_t QonZIniFileIOSection::GetIntArray(const char* key, int32_t* out, int32_t n) {
  const char* v = n >= 1 && out ? ValueText(key) : nullptr;
  if (!v) return 0;
  // Decimal: 0 where there are no digits, saturated to 32 bits.
  return ReadList(v, out, n, [](const char* at, int32_t* x) {
    long long r = strtoll(at, nullptr, 10);
    *x = r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
    return true;
  });
}

int32_t QonZIniFileIOSection::GetHexArray(const char* key, uint32_t* out, int32_t n) {
  const char* v = n >= 1 && out ? ValueText(key) : nullptr;
  if (!v) return 0;
  // Hexadecimal: the list ends where no digit can be read.
  return ReadList(v, out, n, [](const char* at, uint32_t* x) {
    char* end = nullptr;
    *x = static_cast<uint32_t>(strtoull(at, &end, 16));
    return end != at;
  });
}

int32_t QonZIniFileIOSection::GetDoubleArray(const char* key, double* out, int32_t n) {
  const char* v = n >= 1 && out ? ValueText(key) : nullptr;
  if (!v) return 0;
  return ReadList(v, out, n, [](const char* at, double* x) {
    *x = strtod_l(at, nullptr, CLocale());
    return true;
  });
}

int32_t QonZIniFileIOSection::GetEnum(const char* key, uint8_t* out, const QonZIniEnumName* table, int32_t n) {
  const char* v = n >= 1 && out && table ? ValueText(key) : nullptr;
  if (!v) return 0;
  std::string rest(v);
  int32_t count = 0;
  while (count < n) {
    size_t cut = rest.find_first_of(" \t,");
    if (cut == 0) break;
    std::string token = cut == std::string::npos ? rest : rest.substr(0, cut);
    if (cut == std::string::npos) {
      rest.clear();
    } else {
      size_t next = cut + 1;
      while (next < rest.size() && IsBlank(rest[next])) ++next;
      rest = rest.substr(next);
    }
    const QonZIniEnumName* e = table;
    while (e->name && !(std::strlen(e->name) == token.size() && EqualNoCase(e->name, token.c_str(), token.size())))
      ++e;
    if (!e->name) break;
    out[count++] = static_cast<uint8_t>(e->value);
    if (cut == std::string::npos) break;
  }
  return count;
}

int32_t QonZIniFileIOSection::GetBool(const char* key, uint8_t* out, int32_t n) {
  return GetEnum(key, out, QonZIniBoolNames, n);
}

namespace {
template <class T, class F>
std::string Join(const T* values, int32_t n, F format) {
  std::string s;
  for (int32_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += format(values[i]);
  }
  return s;
}
}  // namespace

int16_t QonZIniFileIOSection::SetIntArray(const char* key, const int32_t* values, int32_t n, int32_t index) {
  if (!values || n < 1) return -1;
  return SetValue(key, Join(values, n, [](int32_t v) { return std::to_string(v); }).c_str(), index, true);
}

int16_t QonZIniFileIOSection::SetInt(const char* key, int32_t value, int32_t index) {
  return SetIntArray(key, &value, 1, index);
}

int16_t QonZIniFileIOSection::SetHexArray(const char* key, const uint32_t* values, int32_t n, int32_t index) {
  if (!values || n < 1) return -1;
  auto hex = [](uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return std::string(b);
  };
  return SetValue(key, Join(values, n, hex).c_str(), index, true);
}

int16_t QonZIniFileIOSection::SetHex(const char* key, uint32_t value, int32_t index) {
  return SetHexArray(key, &value, 1, index);
}

int16_t QonZIniFileIOSection::SetDoubleArray(const char* key, const double* values, int32_t n, int32_t index) {
  if (!values || n < 1) return -1;
  return SetValue(key, Join(values, n, FormatDouble).c_str(), index, true);
}

int16_t QonZIniFileIOSection::SetDouble(const char* key, double value, int32_t index) {
  return SetDoubleArray(key, &value, 1, index);
}

int16_t QonZIniFileIOSection::SetEnum(const char* key, const uint8_t* values, int32_t n,
                                      const QonZIniEnumName* table, int32_t index) {
  if (!values || !table || n < 1) return -1;
  std::string s;
  for (int32_t i = 0; i < n; ++i) {
    const QonZIniEnumName* e = table;
    while (e->name && e->value != values[i]) ++e;
    if (!e->name) return -1;
    if (i) s += ',';
    s += e->name;
  }
  return SetValue(key, s.c_str(), index, true);
}

int16_t QonZIniFileIOSection::SetBool(const char* key, bool value, int32_t index) {
  uint8_t v = value ? 1 : 0;
  return SetEnum(key, &v, 1, QonZIniBoolNames, index);
}

int16_t QonZIniFileIOSection::MergeItems(QonZIniFileIOSection* other, bool create) {
  if (!other || other->items_.IsEmpty()) return -1;
  int16_t st = 0;
  for (int32_t i = 0; i < other->items_.GetCount(); ++i) {
    _ITEM* it = other->items_.GetValueAt(i);
    QonZStringEx2 k(it->key), v(it->value);
    st = SetValue(k.GetString(), v.GetString(), -1, create);
    if (st != 0) return st;
  }
  return st;
}

int16_t QonZIniFileIOSection::Read(QonZStorageReadBuffer* buffer) {
  QonZStorage* s = buffer ? buffer->GetStorage() : nullptr;
  Clear();
  if (!s) return -1;
  int16_t result = -1;
  // The line and its parts are looked at in place: a long value is copied
  // only into the item that keeps it.
  std::string lineBuffer;
  std::string_view raw;
  std::string quoted, key;
  for (;;) {
    int32_t lineStart = s->Tell();
    if (!ReadLine(s, &lineBuffer, &raw)) break;
    if (!raw.empty() && raw[0] == ';') continue;
    // A quoted value keeps its ";": the comment rule applies after it.
    size_t eq = raw.find('=');
    size_t semi = raw.find(';');
    size_t first = raw.find_first_not_of(" \t");
    bool header = first != std::string_view::npos && raw[first] == '[';
    bool isQuoted = result == 0 && !header && eq != std::string_view::npos && eq >= 1 && semi > eq &&
                    Unquote(raw, eq + 1, &quoted);
    std::string_view line = Trim(semi == std::string_view::npos || isQuoted ? raw : raw.substr(0, semi));
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (result == 0) {
        s->Seek(lineStart, QON_SEEK_BEGIN);
        break;
      }
      size_t close = line.find(']');
      const std::string_view name =
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      name_.SetBuffer(name.data(), static_cast<int>(name.size()));
      nameHash_ = HashName(name);
      result = 0;
      continue;
    }
    if (result != 0) continue;
    size_t at = line.find('=');
    if (at == std::string_view::npos || at == 0) continue;
    key.assign(Trim(line.substr(0, at)));
    if (key.empty()) continue;
    std::string_view value = isQuoted ? std::string_view(quoted) : Trim(line.substr(at + 1));
    int16_t st = SetValueText(key.c_str(), value, -1, true);
    if (st != 0) return st;
  }
  return result;
}

int16_t QonZIniFileIOSection::Write(QonZStorage* storage) {
  // Line ends inside a text would break the file apart: they become blanks.
  auto oneLine = [](std::string s) {
    for (char& c : s)
      if (c == '\r' || c == '\n') c = ' ';
    return s;
  };
  QonZStringEx2 name(name_);
  int16_t st = QonZStorageWriteLine(storage, oneLine("[" + std::string(name.GetString()) + "]").c_str());
  for (int32_t i = 0; st == 0 && i < items_.GetCount(); ++i) {
    _ITEM* it = items_.GetValueAt(i);
    QonZStringEx2 k(it->key), v(it->value);
    std::string value = NeedsQuotes(v.GetString()) ? Quote(v.GetString()) : v.GetString();
    st = QonZStorageWriteLine(storage, oneLine(std::string(k.GetString()) + "=" + value).c_str());
  }
  return st;
}
