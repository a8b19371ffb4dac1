// The image information and group entries of frames that travel into
// another folder.
#include "Brelmonte/BrelmonteFolderData.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <set>

#include "browser/QonNAlbumAccess.h"
#include "browser/QonNAlbumData.h"
#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"
#include "imaging/elements/FolderImageInfo.h"
#include "platform/File.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string InfoFolder(const std::string& folder) {
  return QonNImageMgr::GetImageInfoFolderPath(folder.c_str(), false);
}

std::string InfoFile(const std::string& folder) { return folder + "/$ImgInfo.qaf"; }

std::string SideFolder(const std::string& folder) { return folder + "/" + QonNGroupData::kSideFolderName; }

// The source's image information, open for reading (or for writing, when
// its entries are to be taken out), with the names that have an entry.
// Null with no names when the folder has no such file; null with a reason
// when it has one that cannot be read.
struct SourceInfo {
  QonXImageManagerIO* handle = nullptr;
  std::vector<std::string> names;
  std::string why;
};

SourceInfo OpenSourceInfo(const BrelmonteFolderDataTrip& trip, bool forWrite) {
  SourceInfo s;
  if (!QonNImageMgr::HasImageInfo(trip.from.c_str(), false)) return s;
  s.handle = forWrite ? OpenFolderImageInfoForWrite(InfoFolder(trip.from).c_str())
                      : OpenFolderImageInfoForRead(InfoFolder(trip.from).c_str());
  if (!s.handle) {
    s.why = "画像情報ファイルを読み込めません: " + InfoFile(trip.from);
    return s;
  }
  for (const std::string& name : trip.names) {
    QonXImageElement* e = LoadFileFromFolderImageInfo((trip.from + "/" + name).c_str(), s.handle);
    if (e) s.names.push_back(name);
    delete e;
  }
  return s;
}

// The source's group entries of the names: the entries, and each group's
// representative.
struct SourceGroups {
  std::vector<QonNGroupEntry> entries;
  std::map<int32_t, std::string> representatives;
  std::string why;
};

SourceGroups ReadSourceGroups(const BrelmonteFolderDataTrip& trip) {
  SourceGroups g;
  plat::FileAttributes a;
  if (!plat::GetFileAttributes(SideFolder(trip.from).c_str(), &a) || !a.isDirectory) return g;
  QonNGroupData data;
  if (data.Open(trip.from.c_str(), 0) != 0) return g;
  std::vector<std::string> listed;
  data.ListFileEntries(&listed);
  std::set<std::string> have;
  for (const std::string& n : listed) have.insert(Lower(n));
  for (const std::string& name : trip.names) {
    if (!have.count(Lower(name))) continue;
    std::unique_ptr<QonNGroupEntry> e = data.GetEntry(name.c_str(), false);
    if (!e) {
      g.why = "グループ情報を読み込めません: " + SideFolder(trip.from);
      break;
    }
    e->name = name;
    if ((e->flag & QonNGroupData::kFlagRepresentative) && e->group >= 0) g.representatives[e->group] = name;
    g.entries.push_back(*e);
  }
  data.Close();
  return g;
}

// The names whose section in the source's album holds something.
std::vector<std::string> AlbumNames(const BrelmonteFolderDataTrip& trip) {
  std::vector<std::string> out;
  if (!QonNAlbumAccess::AlbumFileExists(trip.from.c_str(), false)) return out;
  QonNAlbumData* album = QonNAlbumData::GetAlbum((trip.from + "/").c_str());
  if (!album) return out;
  for (const std::string& name : trip.names)
    if (const QonNAlbumSection* s = album->FindSection(name.c_str()); s && s->HasContent()) out.push_back(name);
  album->Release();
  return out;
}

std::string AlbumFile(const std::string& folder) { return folder + "/" + QonNAlbumData::kFileName; }

// The album's sections of the names: into the target's album, then, for a
// move, out of the source's.
std::string CarryAlbum(const BrelmonteFolderDataTrip& trip, bool move) {
  const std::vector<std::string> names = AlbumNames(trip);
  if (names.empty()) return "";
  bool ok = true;
  {
    QonNAlbumAccess source, target;
    ok = source.Open(trip.from.c_str()) == 0 && target.Open(trip.to.c_str()) == 0;
    for (const std::string& name : names) ok = ok && source.CopySectionTo(name.c_str(), &target);
  }
  if (!ok) return "アルバムファイルに書き込めません: " + AlbumFile(trip.to);
  if (!move) return "";
  QonNAlbumData* album = QonNAlbumData::GetAlbum((trip.from + "/").c_str());
  bool removed = album && album->OpenForWrite() == 0;
  if (removed) {
    for (const std::string& name : names)
      if (QonNAlbumSection* s = album->FindSection(name.c_str())) s->RemoveAllButTimeStamp();
    album->SetChanged(true);
    removed = album->Write();
    if (!removed) {
      album->SetChanged(false);
      album->CloseFile();
      album->Load(false);
    }
    album->CloseFile();
  }
  if (album) album->Release();
  return removed ? "" : "移動元のアルバムファイルを更新できません: " + AlbumFile(trip.from);
}

}  // namespace

std::string CheckFolderDataTarget(const BrelmonteFolderDataTrip& trip) {
  // A folder that takes no file at all is refused by the copy itself, with
  // its own reason.
  // The source folder itself is refused by the copy as a clash.
  if (::access(trip.to.c_str(), W_OK) != 0 || trip.from == trip.to) return "";
  SourceInfo info = OpenSourceInfo(trip, false);
  std::string why = info.why;
  if (why.empty() && !info.names.empty()) {
    QonXImageManagerIO* target = OpenFolderImageInfoForWrite(InfoFolder(trip.to).c_str());
    if (!target) why = "画像情報ファイルに書き込めません: " + InfoFile(trip.to);
    CloseFolderImageInfo(target, false, false);
  }
  CloseFolderImageInfo(info.handle, false, false);
  if (!why.empty()) return why;
  if (!AlbumNames(trip).empty() && !plat::IsReplaceable(plat::InspectSaveTarget(AlbumFile(trip.to).c_str())))
    return "アルバムファイルに書き込めません: " + AlbumFile(trip.to);
  const SourceGroups groups = ReadSourceGroups(trip);
  if (!groups.why.empty()) return groups.why;
  if (groups.entries.empty()) return "";
  QonNGroupData target;
  if (target.Open(trip.to.c_str(), 0) != 0) return "グループ情報に書き込めません: " + SideFolder(trip.to);
  plat::FileAttributes a;
  if (plat::GetFileAttributes(SideFolder(trip.to).c_str(), &a)) {
    // One that exists must take the entries; a missing one is made.
    if (target.BeginUpdate() != 0) why = "グループ情報に書き込めません: " + SideFolder(trip.to);
    target.Commit(false);
  }
  target.Close();
  return why;
}

std::string CarryFolderData(const BrelmonteFolderDataTrip& trip, bool move) {
  std::string why;
  if (trip.from == trip.to) return why;
  // Image information: the target's file written first; the source's
  // entries are taken out only once it is in place.
  SourceInfo info = OpenSourceInfo(trip, move);
  if (!info.why.empty()) {
    why = info.why;
  } else if (!info.names.empty()) {
    QonXImageManagerIO* target = OpenFolderImageInfoForWrite(InfoFolder(trip.to).c_str());
    bool ok = target != nullptr;
    for (const std::string& name : info.names)
      ok = ok && QonNImageMgr::TransferEntry(info.handle, target, (trip.from + "/" + name).c_str(), trip.to.c_str(),
                                             false, nullptr, false) == 1;
    if (CloseFolderImageInfo(target, ok, false) != 0 || !ok) {
      why = "画像情報ファイルに書き込めません: " + InfoFile(trip.to);
    } else if (move) {
      for (const std::string& name : info.names)
        RemoveFileFromFolderImageInfo((trip.from + "/" + name).c_str(), info.handle);
      if (CloseFolderImageInfo(info.handle, true, false) != 0)
        why = "移動元の画像情報ファイルを更新できません: " + InfoFile(trip.from);
      info.handle = nullptr;
    }
  }
  CloseFolderImageInfo(info.handle, false, false);
  if (const std::string album = CarryAlbum(trip, move); !album.empty() && why.empty()) why = album;

  // Group entries. Group numbers belong to their folder: the members of a
  // source group that travel together form a new group of the target, with
  // the representative they had; a file whose group stays behind arrives
  // without one. The folder's representative stays the target's own.
  const SourceGroups groups = ReadSourceGroups(trip);
  if (!groups.why.empty()) return why.empty() ? groups.why : why;
  if (groups.entries.empty()) return why;
  std::map<int32_t, std::vector<const QonNGroupEntry*>> byGroup;
  for (const QonNGroupEntry& e : groups.entries) byGroup[e.group].push_back(&e);
  QonNGroupData target;
  bool ok = target.Open(trip.to.c_str(), 0) == 0 && target.BeginUpdate() == 0;
  std::string targetRepresentative;
  ok = ok && target.GetFolderRepresentative(&targetRepresentative) == 0;
  for (const auto& [group, members] : byGroup) {
    int32_t into = -1;
    if (ok && group >= 0 && members.size() >= 2) {
      into = target.AllocateGroupNumber();
      ok = into >= 0;
    }
    for (const QonNGroupEntry* m : members) {
      if (!ok) break;
      QonNGroupEntry arriving = *m;
      arriving.group = into;
      if (into < 0) arriving.flag &= ~QonNGroupData::kFlagRepresentative;
      if (!targetRepresentative.empty()) arriving.flag &= ~QonNGroupData::kFlagFolderRepresentative;
      ok = target.SetEntry(m->name.c_str(), arriving) == 0;
    }
  }
  ok = target.Commit(ok) == 0 && ok;
  target.Close();
  if (!ok) return why.empty() ? "グループ情報に書き込めません: " + SideFolder(trip.to) : why;
  if (move) {
    QonNGroupData source;
    bool removed = source.Open(trip.from.c_str(), 0) == 0 && source.BeginUpdate() == 0;
    for (const QonNGroupEntry& e : groups.entries) removed = removed && source.RemoveFile(e.name.c_str()) == 0;
    removed = source.Commit(removed) == 0 && removed;
    source.Close();
    if (!removed && why.empty()) why = "移動元のグループ情報を更新できません: " + SideFolder(trip.from);
  }
  return why;
}
