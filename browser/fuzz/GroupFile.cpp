// The group file reader over outside bytes: the input is the group file of a
// scratch folder holding a few image files; the data is opened, its entries,
// members and map are read, a number is allocated and dropped again, and the
// folder is cleaned up (which rewrites the file).
// fuzz-max-len: 65536
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNGroupData.h"

namespace {

const std::string& Folder() {
  // Kept for the whole run (never destroyed), so the exit handler can
  // still name it.
  static const std::string* folder = [] {
    // Saves sync their files: a memory file system keeps runs fast.
    const char* tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qon-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) return new std::string("/tmp/qon-fuzz-group");
    std::string f = templ;
    mkdir((f + "/$qonfldr.fld").c_str(), 0700);
    for (const char* n : {"a.jpg", "B.JPG", "c.jpg.$qons1"}) {
      if (FILE* p = fopen((f + "/" + n).c_str(), "wb")) fclose(p);
    }
    atexit([] {
      const std::string& d = Folder();
      unlink((d + "/$qonfldr.fld/$qongrp.dat").c_str());
      rmdir((d + "/$qonfldr.fld").c_str());
      for (const char* n : {"a.jpg", "B.JPG", "c.jpg.$qons1"}) unlink((d + "/" + n).c_str());
      rmdir(d.c_str());
    });
    return new std::string(f);
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string& folder = Folder();
  const std::string file = folder + "/$qonfldr.fld/$qongrp.dat";
  FILE* f = fopen(file.c_str(), "wb");
  if (!f) return 0;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !ok) return 0;

  QonNGroupData::SetNoCreate(true);
  {
    QonNGroupData groups;
    if (groups.Open(folder.c_str(), 0) != 0) return 0;
    std::vector<std::string> names;
    groups.ListFileEntries(&names);
    for (const std::string& n : names) {
      std::unique_ptr<QonNGroupEntry> e = groups.GetEntry(n.c_str(), false);
      if (e && e->group >= -1) {
        std::vector<std::string> members;
        groups.GetGroupMembers(e->group, &members);
      }
    }
    std::string rep;
    groups.GetFolderRepresentative(&rep);
    // Inside an update the map is read once.
    groups.BeginUpdate();
    int32_t steps = 0;
    for (int32_t g = groups.FindUsedGroup(0); g >= 0 && steps < 100000; g = groups.FindUsedGroup(g + 1), ++steps) {
      std::vector<QonNGroupEntry> entries;
      groups.GetGroupEntries(g, &entries);
    }
    int32_t g = groups.AllocateGroupNumber();
    if (g >= 0) groups.MarkGroupNumber(g, false);
    groups.Commit(false);
    groups.Close();
  }
  QonNGroupData::CleanUpFolder(folder.c_str());
  return 0;
}
