// The registry's text file: parsing, writing and lookups.
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/File.h"
#include "platform/SpecialFolders.h"

namespace plat {
namespace {

// Keeps keys and values in memory together with a log of this store's own edits. Text goes through
// SplitLine, Normalise and Fold into the maps, and back out through TextOf and Escape, so lookups
// ignore case while the stored spelling survives. SetValue and DeleteKey change the maps at once
// and append to the log; Save rereads the file, replays the log over it in order and adopts the
// merged result. One mutex guards the maps and the log.
std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Splits one line into its three fields; false for any other shape.
bool SplitLine(const std::string& line, std::string fields[3]) {
  // f counts the unescaped tabs seen so far, so it is both the index of the current field and, at
  // the end, the check for exactly two tabs. An empty field is allowed: "A", tab, tab, "x" gives
  // "A", "" and "x".
  int f = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      if (++f > 2) return false;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= line.size()) return false;
      char e = line[++i];
      switch (e) {
        case '\\': c = '\\'; break;
        case 't': c = '\t'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        default: return false;
      }
    }
    fields[f] += c;
  }
  return f == 2;
}

}  // namespace

std::string RegistryStore::DefaultPath() {
  std::string root = SpecialFolderPath(SpecialFolder::Config);
  if (root.empty()) return "";
  return root + "/MorvelinVantor/registry.txt";
}

RegistryStore& RegistryStore::Process() {
  // Built once even when several threads call first, and never deleted, so it stays usable while
  // other statics are destroyed at exit.
  static RegistryStore* store = [] {
    auto* s = new RegistryStore(DefaultPath());
    s->Load();
    return s;
  }();
  return *store;
}

RegistryStore::RegistryStore(std::string path) : path_(std::move(path)) {}

// Changes only the bytes A to Z, one for one, so the result is as long as the input and other
// bytes, such as those of UTF-8 text, pass unchanged. SubKeyNames relies on the equal length.
std::string RegistryStore::Fold(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string RegistryStore::Normalise(const std::string& key) {
  size_t b = key.find_first_not_of('\\');
  if (b == std::string::npos) return "";
  size_t e = key.find_last_not_of('\\');
  return key.substr(b, e - b + 1);
}

bool RegistryStore::Load() {
  if (path_.empty()) return false;
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.clear();
    return !PathExistsNoFollow(path_.c_str());
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  LoadText(all.str());
  return true;
}

int32_t RegistryStore::Parse(const std::string& text, std::map<std::string, Key>* keys,
                             std::vector<std::string>* kept) {
  int32_t skipped = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string f[3];
    std::string key = SplitLine(line, f) ? Normalise(f[0]) : "";
    if (key.empty()) {
      ++skipped;
      kept->push_back(line);
      continue;
    }
    // A repeated key joins the entry made first and keeps that spelling; a repeated value name
    // replaces the earlier value, so the last line wins.
    Key& k = (*keys)[Fold(key)];
    if (k.name.empty()) k.name = key;
    k.values[Fold(f[1])] = {f[1], f[2]};
  }
  return skipped;
}

int32_t RegistryStore::LoadText(const std::string& text) {
  std::map<std::string, Key> keys;
  std::vector<std::string> kept;
  // Parsing into locals keeps the mutex free meanwhile; the swap then shows other threads the old
  // content or the new, not a mix.
  int32_t skipped = Parse(text, &keys, &kept);
  std::lock_guard<std::mutex> lock(mutex_);
  keys_.swap(keys);
  kept_.swap(kept);
  changes_.clear();
  return skipped;
}

// Takes no lock itself: the mutex is not recursive, and both callers already hold it.
std::string RegistryStore::TextOf(const std::map<std::string, Key>& keys, const std::vector<std::string>& kept) const {
  std::string out;
  for (const auto& [folded, k] : keys)
    for (const auto& [vf, v] : k.values) out += Escape(k.name) + "\t" + Escape(v.first) + "\t" + Escape(v.second) + "\n";
  for (const std::string& line : kept) out += line + "\n";
  return out;
}

std::string RegistryStore::SaveText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return TextOf(keys_, kept_);
}

void RegistryStore::Apply(const Change& c, std::map<std::string, Key>* keys) {
  std::string f = Fold(c.key);
  if (c.deleteKey) {
    for (auto it = keys->begin(); it != keys->end();) {
      // The backslash test limits the prefix match to whole path parts: deleting app removes app
      // and app\x but leaves apple, whose byte at index 3 is "l".
      if (it->first == f ||
          (it->first.size() > f.size() && it->first.compare(0, f.size(), f) == 0 && it->first[f.size()] == '\\')) {
        it = keys->erase(it);
      } else {
        ++it;
      }
    }
    return;
  }
  Key& k = (*keys)[f];
  if (k.name.empty()) k.name = c.key;
  k.values[Fold(c.name)] = {c.name, c.value};
}

bool RegistryStore::Save() {
  if (path_.empty()) return false;
  size_t slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string folder = path_.substr(0, slash);
    std::string parent = folder.substr(0, folder.rfind('/'));
    // The results are ignored because the folders may exist already; a real failure shows when the
    // lock file cannot be opened.
    if (!parent.empty()) mkdir(parent.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
  }
  // One saver at a time across processes: the lock file beside the store.
  std::string lockPath = path_ + ".lock";
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd < 0) return false;
  // A signal can interrupt the wait, which then starts again; other errors give up.
  while (::flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(lockFd);
      return false;
    }
  }
  // Taken after the file lock, so threads reading this store are not held up while another process
  // saves.
  std::lock_guard<std::mutex> lock(mutex_);
  // What other processes saved meanwhile, with this store's changes on top.
  std::map<std::string, Key> merged;
  std::vector<std::string> kept;
  bool ok = true;
  {
    std::ifstream in(path_, std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      ok = !in.bad();
      Parse(all.str(), &merged, &kept);
    } else {
      ok = !PathExistsNoFollow(path_.c_str());
    }
  }
  if (ok) {
    for (const Change& c : changes_) Apply(c, &merged);
    std::string text = TextOf(merged, kept);
    ok = ReplaceFileContents(path_.c_str(), text.data(), static_cast<int64_t>(text.size()));
  }
  // On failure the content and the log both stay, so a later Save can try the same changes again.
  if (ok) {
    keys_.swap(merged);
    kept_.swap(kept);
    changes_.clear();
  }
  ::close(lockFd);
  return ok;
}

bool RegistryStore::GetValue(const std::string& key, const std::string& name, std::string* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto k = keys_.find(Fold(Normalise(key)));
  if (k == keys_.end()) return false;
  auto v = k->second.values.find(Fold(name));
  if (v == k->second.values.end()) return false;
  if (out) *out = v->second.second;
  return true;
}

void RegistryStore::SetValue(const std::string& key, const std::string& name, const std::string& value) {
  std::string n = Normalise(key);
  if (n.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Change c{false, n, name, value};
  Apply(c, &keys_);
  changes_.push_back(std::move(c));
}

bool RegistryStore::DeleteKey(const std::string& key) {
  std::string f = Fold(Normalise(key));
  if (f.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged even when the key is absent here: another process may have written it to the file, and
  // Save must then remove it there.
  changes_.push_back(Change{true, Normalise(key), "", ""});
  bool found = false;
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == f || (it->first.size() > f.size() && it->first.compare(0, f.size(), f) == 0 &&
                           it->first[f.size()] == '\\')) {
      it = keys_.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

bool RegistryStore::KeyExists(const std::string& key) const {
  std::string f = Fold(Normalise(key));
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = keys_.lower_bound(f);
  // A key exists when it holds values or has keys below it.
  return it != keys_.end() &&
         (it->first == f || (it->first.size() > f.size() && it->first.compare(0, f.size(), f) == 0 &&
                             (f.empty() || it->first[f.size()] == '\\')));
}

std::vector<std::string> RegistryStore::SubKeyNames(const std::string& key) const {
  std::string n = Normalise(key);
  std::string f = Fold(n);
  std::string prefix = f.empty() ? "" : f + "\\";
  std::map<std::string, std::string> names;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    // The folded prefix's length also fits the stored spelling. For key a and stored name A\Bee\C,
    // rest is Bee\C and part is Bee, so a key is listed even if only keys below it hold values.
    std::string rest = it->second.name.substr(prefix.size());
    std::string part = rest.substr(0, rest.find('\\'));
    if (!part.empty()) names.emplace(Fold(part), part);
  }
  std::vector<std::string> out;
  for (auto& [fk, name] : names) out.push_back(name);
  return out;
}

}  // namespace plat
