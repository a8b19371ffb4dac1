// Macro table and the line preprocessor of parameter-definition texts.
#include "QonBasicLibs/core/QonZStringReplace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"

namespace {

// Reads lines ending in CR LF, LF CR, a lone CR or a lone LF (the last line
// needs none) through a buffer over the storage.
class LineReader {
public:
  explicit LineReader(QonZStorage* s) : s_(s) {}

  // False at the end of the input or on a storage failure (see Status).
  bool ReadLine(std::string* line) {
    line->clear();
    int c = Get();
    if (c < 0) return false;
    bool cut = false;  // a zero byte ends the line's text
    for (; c >= 0; c = Get()) {
      if (c == '\r' || c == '\n') {
        int partner = c == '\r' ? '\n' : '\r';
        if (Peek() == partner) Get();
        break;
      }
      if (c == 0) cut = true;
      if (!cut) line->push_back(static_cast<char>(c));
    }
    return true;
  }
  int16_t Status() const { return status_; }

private:
  int Peek() {
    if (pos_ == len_ && !Fill()) return -1;
    return buf_[pos_];
  }
  int Get() {
    int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  bool Fill() {
    if (end_) return false;
    int32_t n = sizeof buf_;
    int16_t st = s_->Read(buf_, &n);
    if (st != 0) {
      end_ = true;
      if (st != QON_STORAGE_ERR_END) status_ = st;
    }
    if (n <= 0) {
      end_ = true;
      return false;
    }
    pos_ = 0;
    len_ = n;
    return true;
  }

  QonZStorage* s_;
  uint8_t buf_[4096];
  int32_t pos_ = 0;
  int32_t len_ = 0;
  bool end_ = false;
  int16_t status_ = 0;
};

void TrimBlanks(std::string* s) {
  size_t e = s->find_last_not_of(" \t");
  if (e == std::string::npos) {
    s->clear();
    return;
  }
  s->resize(e + 1);
  s->erase(0, s->find_first_not_of(" \t"));
}

// The rest of a directive line after its word, trimmed.
std::string Argument(const std::string& line, int wordLength) {
  std::string rest = line.substr(static_cast<size_t>(wordLength));
  TrimBlanks(&rest);
  return rest;
}

// The included file's path beside the current file, in "/" form: false for
// an empty, absolute or drive path and for any ".." part.
bool IncludePath(const char* current, const std::string& relative, std::string* out) {
  std::string rel = relative;
  for (size_t i = 0; i < rel.size(); ++i)
    if (rel[i] == '\\' && !QonZIsSJISTrailByte(rel.c_str(), static_cast<int>(i))) rel[i] = '/';
  if (rel.empty() || rel[0] == '/' || (rel.size() > 1 && rel[1] == ':')) return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    if (rel.compare(start, slash - start, "..") == 0) return false;
    start = slash + 1;
  }
  if (rel.back() == '/') return false;
  std::string folder = current;
  size_t last = folder.rfind('/');
  folder = last == std::string::npos ? "." : folder.substr(0, last);
  *out = folder + "/" + rel;
  return true;
}

// realpath of the path through the share when there is one: true with the
// resolved path, false with errno set.
bool RealPath(const std::string& path, QonZStringReplaceShare* share, std::string* out) {
  if (share) {
    int error = 0;
    if (share->Resolve(path, out, &error)) return true;
    errno = error;
    return false;
  }
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return false;
  *out = real.get();
  return true;
}

// The folder holding path, with every link resolved; "" when it cannot be.
std::string ResolvedFolderOf(const char* path, QonZStringReplaceShare* share) {
  std::string folder = path;
  size_t last = folder.rfind('/');
  folder = last == std::string::npos ? "." : last == 0 ? "/" : folder.substr(0, last);
  std::string real;
  return RealPath(folder, share, &real) ? real : std::string();
}

// True when the file, links resolved, lies below root; a file that does not
// exist also passes, so that opening it reports it missing.
bool ResolvesInside(const std::string& file, const char* root, QonZStringReplaceShare* share) {
  std::string real;
  if (!RealPath(file, share, &real)) return errno == ENOENT;
  if (!root || !*root) return false;
  std::string r = root;
  if (r != "/") r += '/';
  return real.compare(0, r.size(), r) == 0;
}

}  // namespace

bool QonZStringReplaceShare::Resolve(const std::string& path, std::string* resolved, int* error) {
  std::lock_guard<std::mutex> hold(lock_);
  auto at = resolved_.find(path);
  if (at != resolved_.end()) {
    *resolved = at->second;
    return true;
  }
  // A failure is not kept: a file that appears later is resolved (and so
  // checked) when it is asked for again.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) {
    *error = errno;
    return false;
  }
  *resolved = real.get();
  resolved_.emplace(path, *resolved);
  return true;
}

std::shared_ptr<const std::string> QonZStringReplaceShare::Bytes(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  auto at = files_.find(path);
  if (at != files_.end()) return at->second;
  std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(path.c_str()));
  if (!file || file->Open(QON_FILE_READ) != 0) return nullptr;
  const int32_t size = file->GetSize();
  std::shared_ptr<std::string> bytes;
  if (size >= 0 && size <= kMaxKeptBytes) {
    bytes = std::make_shared<std::string>(static_cast<size_t>(size), '\0');
    int32_t n = size;
    if (size > 0 && (file->Read(bytes->data(), &n) != 0 || n != size)) bytes.reset();
  }
  file->Close();
  // A file that could not be read whole is not kept: every expansion
  // reads it itself and meets its error.
  if (bytes) files_.emplace(path, bytes);
  return bytes;
}

uint8_t QonZStringReplace::Hash(const char* name) {
  uint8_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h ^= static_cast<uint8_t>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
  return h;
}

QonZStringReplaceElement* QonZStringReplace::Find(const char* name, uint8_t* hash, int32_t* index) {
  if (!name) return nullptr;
  uint8_t h = Hash(name);
  if (hash) *hash = h;
  QonZList& bucket = buckets_[h];
  int32_t n = bucket.GetCount();
  for (int32_t i = 0; i < n; ++i) {
    auto* e = static_cast<QonZStringReplaceElement*>(bucket.GetAtSeq(i));
    if (std::strcmp(e->GetName().GetText(), name) == 0) {
      if (index) *index = i;
      return e;
    }
  }
  return nullptr;
}

int16_t QonZStringReplace::Define(const char* name, const char* value) {
  if (!name) return -1;
  uint8_t h = 0;
  int32_t index = -1;
  QonZStringReplaceElement* e = Find(name, &h, &index);
  if (e) {
    if (value) {
      e->SetValue(value);
    } else {
      buckets_[h].DeleteAt(index);
    }
    return 0;
  }
  if (!value) return -1;
  auto* fresh = new QonZStringReplaceElement;
  fresh->Set(name, h, value);
  buckets_[h].AddTail(fresh);
  return 0;
}

int16_t QonZStringReplace::Clear() {
  for (QonZList& b : buckets_) b.DeleteAll();
  return 0;
}

int32_t QonZStringReplace::GetCount() const {
  int32_t n = 0;
  for (const QonZList& b : buckets_) n += b.GetCount();
  return n;
}

int16_t QonZStringReplace::ReplaceByValue(QonZStringRef* holder) {
  if (!holder) return 1;
  QonZStringReplaceElement* e = Find(holder->GetText());
  if (!e) return 1;
  *holder = e->GetValue();
  return 0;
}

int16_t QonZStringReplace::Substitute(QonZStringRef* line) {
  if (!line) return 1;
  const char* text = line->GetText();
  const char* open = std::strchr(text, '%');
  if (!open) return 1;
  const char* close = std::strchr(open + 1, '%');
  if (!close || close == open + 1) return 1;
  std::string name(open + 1, close);
  QonZStringReplaceElement* e = Find(name.c_str());
  if (!e) return 1;
  std::string out(text, open);
  out += e->GetValue().GetText();
  out += close + 1;
  line->Assign(out.c_str());
  return 0;
}

int16_t QonZStringReplace::Process(const char* path, QonZStorage* output, QonZStringReplace* table) {
  if (!path || !output) return -1;
  // Includes are confined to the top file's folder as resolved, so a linked
  // subfolder cannot lead them elsewhere.
  std::string root = path ? ResolvedFolderOf(path, table ? table->share_ : nullptr) : std::string();
  if (table) return ProcessFile(path, output, table, 0, root.c_str());
  QonZStringReplace local;
  return ProcessFile(path, output, &local, 0, root.c_str());
}

int16_t QonZStringReplace::ProcessFile(const char* path, QonZStorage* output, QonZStringReplace* table,
                                       int32_t depth, const char* root) {
  if (depth > kMaxIncludeDepth) return QON_MACRO_ERR_INCLUDE_DEPTH;
  // An included file comes from the share when there is one.
  if (depth > 0 && table->share_) {
    if (std::shared_ptr<const std::string> bytes = table->share_->Bytes(path)) {
      QonZStorageMemBrowse memory(bytes->data(), static_cast<int32_t>(bytes->size()));
      return ProcessInput(path, &memory, output, table, depth, root);
    }
  }
  std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(path));
  if (!file) return -1;
  int16_t st = file->Open(QON_FILE_READ);
  if (st != 0) return st;
  st = ProcessInput(path, file.get(), output, table, depth, root);
  file->Close();
  return st;
}

int16_t QonZStringReplace::ProcessInput(const char* path, QonZStorage* file, QonZStorage* output,
                                        QonZStringReplace* table, int32_t depth, const char* root) {
  // A coded type-300 stream is expanded from its decoded bytes; anything
  // else is read as plain text.
  QonZStorageMemoryWrite decoded;
  QonZStorage* input = file;
  {
    QonZHuffman coder;
    int32_t version = GetEngineVersion();
    int16_t dst = coder.Decode(file, &decoded, kCodedType, version == 15 ? 1 : 0, nullptr, nullptr);
    if (dst != 0 && version == 15) {
      decoded.SetSize(0);
      decoded.Seek(0, QON_SEEK_BEGIN);
      file->Seek(0, QON_SEEK_BEGIN);
      dst = coder.Decode(file, &decoded, kCodedType, 0, nullptr, nullptr);
    }
    if (dst == 0) input = &decoded;
    input->Seek(0, QON_SEEK_BEGIN);
  }

  LineReader reader(input);
  bool output_on = true;
  std::string line;
  int16_t result = 0;
  while (result == 0 && reader.ReadLine(&line)) {
    int n = 0;
    if (!line.empty() && line[0] == '#') {
      const char* l = line.c_str();
      if (QonZStrStartsWithNoCase(l, "#ifdef=", &n) == 0) {
        output_on = table->Find(Argument(line, n).c_str()) != nullptr;
      } else if (QonZStrStartsWithNoCase(l, "#else", &n) == 0) {
        output_on = !output_on;
      } else if (QonZStrStartsWithNoCase(l, "#endif", &n) == 0) {
        output_on = true;
      } else if (!output_on) {
        continue;
      } else if (QonZStrStartsWithNoCase(l, "#include=", &n) == 0) {
        std::string included;
        if (!table->includesAllowed_) {
          result = QON_MACRO_ERR_INCLUDE_REFUSED;
          continue;
        }
        result = IncludePath(path, Argument(line, n), &included) && ResolvesInside(included, root, table->share_)
                     ? ProcessFile(included.c_str(), output, table, depth + 1, root)
                     : QON_MACRO_ERR_INCLUDE_PATH;
      } else if (QonZStrStartsWithNoCase(l, "#define=", &n) == 0) {
        std::string rest = Argument(line, n);
        size_t comma = rest.find(',');
        std::string name = rest, value;
        if (comma != std::string::npos && comma >= 1) {
          name = rest.substr(0, comma);
          value = rest.substr(comma + 1);
          TrimBlanks(&name);
          TrimBlanks(&value);
        }
        QonZStringRef nameRef, valueRef;
        nameRef.Assign(name.c_str());
        valueRef.Assign(value.c_str());
        table->Substitute(&nameRef);
        table->Substitute(&valueRef);
        table->Define(nameRef.GetText(), valueRef.GetText());
      } else if (QonZStrStartsWithNoCase(l, "#undef=", &n) == 0) {
        table->Define(Argument(line, n).c_str(), nullptr);
      } else {
        result = -1;
      }
      continue;
    }
    if (!output_on || (!line.empty() && line[0] == ';')) continue;
    size_t semi = line.find(';');
    if (semi != std::string::npos) line.resize(semi);
    TrimBlanks(&line);
    if (line.empty()) continue;
    QonZStringRef ref;
    ref.Assign(line.c_str());
    table->Substitute(&ref);
    result = QonZStorageWriteLine(output, ref.GetText());
  }
  if (result == 0) result = reader.Status();
  return result;
}
