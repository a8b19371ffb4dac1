// A small key-value store in place of the system registry: keys named by
// paths with "\" between their parts (compared ignoring ASCII case), each
// holding named text values ("" names the key's default value). The store
// lives in one text file in the settings root, read and written through
// this class; the file is saved through a temporary file renamed over it.
//
// File form, one value per line: key, TAB, value name, TAB, value, with
// "\\", "\t", "\n" and "\r" standing for a backslash, a tab, a line feed
// and a carriage return inside the three fields. Lines of any other shape
// are not understood but kept as they stand and written back.
//
// Several processes share the file: a save takes a lock file beside it,
// reads the file afresh and applies this store's own changes since its
// last load or save to it, so values other processes wrote meanwhile stay.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class RegistryStore {
public:
  // "<settings root>/MorvelinVantor/registry.txt"; "" without a settings root.
  static std::string DefaultPath();
  // The process's store over DefaultPath, loaded on first use.
  static RegistryStore& Process();

  explicit RegistryStore(std::string path = "");
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  const std::string& Path() const { return path_; }
  // Replaces the content by the file's; a missing file gives an empty store
  // (true). False when the file exists but cannot be read.
  bool Load();
  // Replaces the content by the parsed text; the number of lines not
  // understood (kept for the next save).
  int32_t LoadText(const std::string& text);
  std::string SaveText() const;
  // Writes the file (creating its folder); false on any failure, the old
  // file then stays as it was.
  bool Save();

  bool GetValue(const std::string& key, const std::string& name, std::string* out) const;
  void SetValue(const std::string& key, const std::string& name, const std::string& value);
  // Removes the key, its values and every key below it; false when absent.
  bool DeleteKey(const std::string& key);
  bool KeyExists(const std::string& key) const;
  // The names of the keys directly below key ("" for the top), in the
  // spelling they were stored with, sorted ignoring case.
  std::vector<std::string> SubKeyNames(const std::string& key) const;

private:
  struct Key {
    std::string name;  // as stored
    std::map<std::string, std::pair<std::string, std::string>> values;  // folded name -> (name, value)
  };
  struct Change {
    bool deleteKey;
    std::string key, name, value;
  };
  static std::string Normalise(const std::string& key);
  static std::string Fold(const std::string& s);
  static int32_t Parse(const std::string& text, std::map<std::string, Key>* keys, std::vector<std::string>* kept);
  static void Apply(const Change& c, std::map<std::string, Key>* keys);
  std::string TextOf(const std::map<std::string, Key>& keys, const std::vector<std::string>& kept) const;

  std::string path_;
  mutable std::mutex mutex_;
  std::map<std::string, Key> keys_;  // folded key path -> key
  std::vector<std::string> kept_;    // lines not understood, verbatim
  std::vector<Change> changes_;      // since the last load or save
};

}  // namespace plat
