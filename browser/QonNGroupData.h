// The groups of one image folder: numbered groups of its files, each with a
// representative, and a representative of the folder, kept in the group file
// "$qongrp.dat" of the side folder "$qonfldr.fld" (a preference text file).
//
// Group file: section "*GLOBAL" key "*Representative"; "*GROUPMAP" with
// COUNT and the ten-character lines "MAP%04d0" ("*" used, "-" free);
// "*GROUP%05d" (and "*NOGROUP" for group -1) with "*Representative",
// N_FILES and the sorted members "FILE%05d"; one section per file with
// GROUP and FLAG (bit 0 group representative, bit 2 folder representative).
//
// The file comes from the user's folders, often written by other programs:
// a short or damaged map line reads its missing characters as free, COUNT
// is bounded, member lists are bounded by the keys their section holds, and
// only plain names (no "/", not "." or "..") are looked up in the folder.
// Changes happen between BeginUpdate (the file locked and re-read) and
// Commit, which saves through the preference file's replace-by-rename, so a
// failed save keeps the old file and the changes for the next Commit.
//
// Status values: 0 success; -10000 no preference object or a failed key
// write; -4 the side folder or group file cannot be opened for writing; -3
// CreateGroup without names; -2 Open finds "$qonfldr.fld" not a folder; -1
// Open cannot make its preference object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QonZPrefIO;

// One file's group number and flag word; made by GetEntry.
struct QonNGroupEntry {
  std::string name;
  int32_t group = -1;
  uint32_t flag = 0;
};

// Per-file state bytes of one group-file path, kept in memory only.
struct QonNGroupState {
  std::string path;
  std::vector<uint8_t> bytes;
  uint8_t defaultByte = 0;
};

// The browser's file probe, as AutoGroupByTime needs it: false when the
// file cannot be probed; else the file record's time (seconds since 1970)
// and the image's recorded date and time as text ("YYYY:MM:DD HH:MM:SS",
// empty when the image records none).
class QonNFileTimeProbe {
public:
  virtual ~QonNFileTimeProbe() = default;
  virtual bool Probe(const char* path, int64_t* fileTime, std::string* recordedTime) = 0;
};

class QonNGroupData {
public:
  static constexpr const char* kSideFolderName = "$qonfldr.fld";
  static constexpr const char* kGroupFileName = "$qongrp.dat";
  // Map lines read at most (groups 0 to 999,999).
  static constexpr int32_t kMaxMapLines = 100000;
  static constexpr uint32_t kFlagRepresentative = 1;
  static constexpr uint32_t kFlagFolderRepresentative = 4;

  QonNGroupData();
  ~QonNGroupData();
  QonNGroupData(const QonNGroupData&) = delete;
  QonNGroupData& operator=(const QonNGroupData&) = delete;

  // The process-wide switch that keeps BeginUpdate from creating a side
  // folder (turned on at engine start-up).
  static void SetNoCreate(bool on);
  static bool IsNoCreate();

  int16_t Open(const char* folder, uint8_t defaultState);
  int16_t Close();
  int16_t BeginUpdate();
  int16_t Commit(bool keep);
  int16_t ReloadIfChanged();
  bool IsUpdating() const { return updating_; }
  const std::string& GetSideFolderPath() const { return sideFolder_; }
  const std::string& GetGroupFilePath() const { return groupFile_; }

  // A new entry (GROUP default -1, FLAG default 0); null when checkFirst
  // and ReloadIfChanged fails.
  std::unique_ptr<QonNGroupEntry> GetEntry(const char* name, bool checkFirst);
  int16_t SetEntry(const char* name, const QonNGroupEntry& entry);
  int16_t RemoveFile(const char* name);
  int16_t RemoveFiles(const std::vector<std::string>& names);
  // Names of the file sections, last section first.
  int16_t ListFileEntries(std::vector<std::string>* out);
  uint32_t GetFlag(const char* name);
  int16_t SetFlag(const char* name, uint32_t flag);
  static std::string GroupSectionName(int32_t group);

  int16_t GetGroupMembers(int32_t group, std::vector<std::string>* out);
  int16_t StoreGroupMembers(int32_t group, const std::vector<std::string>& members);
  int16_t AddToGroup(int32_t group, const char* name);
  int16_t RemoveFromGroup(int32_t group, const char* name);
  int16_t MarkGroupNumber(int32_t group, bool used);
  // The lowest free group number, now marked used; -1 on failure.
  int32_t AllocateGroupNumber();
  // The first used group number not below from; -1 when none.
  int32_t FindUsedGroup(int32_t from);
  int16_t WriteGroupMembers(int32_t group, const std::vector<std::string>& members);
  int16_t CreateGroup(const std::vector<std::string>& names, int32_t group);
  int16_t MoveGroup(int32_t group, int32_t newGroup);
  int16_t DissolveGroup(int32_t group);
  int16_t RemoveAll();
  // Entries of the members, the representative first.
  int16_t GetGroupEntries(int32_t group, std::vector<QonNGroupEntry>* out);

  int16_t SetGroupRepresentative(const char* name);
  int16_t SetFolderRepresentative(const char* name);
  int16_t GetFolderRepresentative(std::string* out);

  uint8_t GetState(int32_t index) const;
  void SetState(int32_t index, uint8_t value);

  // Upkeep of a whole folder, each on a group data of its own.
  static int16_t CleanUpFolder(const char* folder);
  static int16_t RemoveFilesOfPaths(const std::vector<std::string>& paths);
  static int16_t AutoGroupByTime(const std::vector<std::string>& files, const char* folder, int32_t seconds,
                                 QonNFileTimeProbe* probe);
  static int16_t GetFolderRepresentativeOf(const char* folder, std::string* out);
  // True when the folder holds the entry's file (letter case ignored, as
  // section names are stored lower-cased), or its scrambled form (the name
  // followed by ".$qon..."). A name that is not a plain file name is never
  // found.
  static bool EntryFileExists(const char* folder, const char* name);
  // The same, giving the entry name as spelt on disk.
  static bool FindEntryFile(const char* folder, const char* name, std::string* diskName);

  int16_t RemoveEntriesNotIn(const std::vector<std::string>& files, bool* changed);

private:
  struct FileIdentity {
    int64_t time = -1;
    uint64_t device = 0;
    uint64_t inode = 0;
  };
  static FileIdentity IdentityOf(const std::string& path);
  int32_t ReadCount();
  // The map line n as ten characters of "*" and "-"; false when absent.
  bool ReadMapLine(int32_t line, char text[11]);
  // The present map lines, read once per update (the locked file cannot
  // change under it) and afresh outside one.
  void EnsureMapLines();
  int16_t WriteMapLine(int32_t line, const char text[11]);
  int16_t SetRepresentative(const char* name, uint32_t bit, const std::string& section,
                            const std::string& current);

  std::unique_ptr<QonZPrefIO> prefs_;
  bool prefsWritable_ = false;
  QonNGroupState* selected_ = nullptr;
  std::string sideFolder_;
  std::string groupFile_;
  FileIdentity recorded_;
  bool updating_ = false;
  // Member lists read during an update, by group number (-1 "*NOGROUP").
  std::map<int32_t, std::vector<std::string>> cache_;
  std::map<int32_t, std::string> mapLines_;
  bool mapValid_ = false;
  std::vector<std::unique_ptr<QonNGroupState>> states_;
};
