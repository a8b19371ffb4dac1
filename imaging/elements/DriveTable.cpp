// The 26 drive letters with their drive types and, for CD-ROM drives, the name
// of the picture CD in the drive, and the turning of drive paths into disc
// paths and back.
#include "imaging/elements/DriveTable.h"

#include <cstring>

#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "platform/DriveType.h"
#include "platform/MessageBox.h"

// Keeps a cached drive type and disc name for each letter and translates paths between a drive
// letter and the name of the disc in it. Lookups go through Refresh(false), which probes the 26
// letters only while the cache is marked stale; the setters mark it so, and a changed disc shows
// up only after a forced refresh. MakeDiscRelativePath puts the disc name in place of the drive
// root. FindDiscDrive goes the opposite way by comparing the disc names of the CD-ROM drives, and
// can prompt and refresh between passes. Both work on g_DriveTable.
DriveTable g_DriveTable;

int32_t PlatformDriveType(const char* root) {
  // Letter roots name nothing here; an absolute path is looked up in the
  // mount table.
  return root && root[0] == '/' ? plat::GetDriveTypeOfPath(root) : 0;
}

// The pointer is used again by later refreshes, so the identifier must stay alive until it is
// replaced.
void DriveTable::SetDiscIdentifier(DiscIdentifier* identifier) {
  m_DiscIdentifier = identifier;
  refreshed_ = 0;
}

void DriveTable::SetProbe(DriveTypeProbe probe) {
  probe_ = probe;
  refreshed_ = 0;
}

int16_t DriveTable::Refresh(bool force) {
  if (refreshed_ && !force) return 0;
  const DriveTypeProbe probe = probe_ ? probe_ : &PlatformDriveType;
  for (int i = 0; i < 26; ++i) {
    const char root[4] = {static_cast<char>('A' + i), ':', '/', '\0'};
    const int32_t t = probe(root);
    m_DriveType[i] = t >= 1 && t <= 5 ? t : 0;
    // Only CD-ROM letters are opened for a name; the others are cleared so that a name from an
    // earlier refresh cannot linger.
    if (m_DriveType[i] == kCdRom)
      discName_[i] = MakeDiscName(root).c_str();
    else
      discName_[i] = "";
  }
  refreshed_ = 1;
  return 0;
}

// For anything but a letter discName stays untouched; for a letter it is overwritten, perhaps with
// an empty text.
int32_t DriveTable::GetDriveInfo(const char* drive, std::string* discName) {
  if (!drive) return 0;
  int index = -1;
  if (*drive >= 'A' && *drive <= 'Z') index = *drive - 'A';
  if (*drive >= 'a' && *drive <= 'z') index = *drive - 'a';
  if (index < 0) return 0;
  Refresh(false);
  if (discName) *discName = discName_[index].GetString();
  return m_DriveType[index];
}

int16_t DriveTable::FindDriveOfType(std::string* root, int32_t n, int32_t type) {
  Refresh(false);
  int32_t seen = 0;
  for (int i = 0; i < 26; ++i) {
    if (m_DriveType[i] != type) continue;
    // n counts from 0: with CD-ROM drives at D and F, n = 1 passes D (seen 0) and stops at F (seen
    // 1).
    if (seen++ == n) {
      if (root) *root = std::string{static_cast<char>('A' + i), ':', '/'};
      return 0;
    }
  }
  return -1;
}

int32_t DriveTable::CountDrivesOfType(int32_t type) {
  Refresh(false);
  int32_t count = 0;
  for (int i = 0; i < 26; ++i) count += m_DriveType[i] == type ? 1 : 0;
  return count;
}

std::string DriveTable::MakeDiscName(const char* root) {
  std::string name;
  if (!m_DiscIdentifier || !root || !root[0] || m_DiscIdentifier->Open(root) != 0) return name;
  switch (m_DiscIdentifier->GetKind()) {
    case 1: name = "PCD"; break;
    case 2: name = "FPX"; break;
    case 3: name = "FCD"; break;
    default: return name;
  }
  // The drive letter is dropped, so the name is the same in any drive: "PCD", the id
  // "123456789012" and ":/" give "PCD123456789012:/", 17 characters.
  name += m_DiscIdentifier->GetId(0);
  name += root + 1;
  return name;
}

int16_t MakeDiscRelativePath(std::string* out, const char* path) {
  if (!out) return static_cast<int16_t>(0xFFFF);
  if (!path) return -1;
  const int32_t type = g_DriveTable.GetDriveInfo(path, out);
  // The disc name already ends in ":/", so only the text behind the three-character root is
  // appended: "E:/A/b" gives the disc name and "A/b".
  if (type == DriveTable::kCdRom && !out->empty() && std::strlen(path) >= 3) {
    out->append(path + 3);
    return 0;
  }
  return -1;
}

std::string MakeInsertDiscMessage(const char* discPath) {
  const std::string p = discPath ? discPath : "";
  if (p.size() < 15) return std::string();
  const bool fcd = IsFujiColorCDPath(discPath);
  // The id "123456789012" reads "1234-5678-9012", but for a FujiColor CD "1234-5678-012": the
  // character at index 11 is left out.
  const std::string third = fcd ? p.substr(12, 3) : p.substr(11, 4);
  std::string text = p.substr(3, 4) + "-" + p.substr(7, 4) + "-" + third + " の";
  if (IsPhotoCDPath(discPath))
    text += "PhotoCD";
  else if (IsFlashPixCDPath(discPath))
    text += "FlashPixCD";
  else
    text += "FujiColorCD";
  text += "を CD ドライブに挿入し、[OK]をクリックしてください。";
  return text;
}

int16_t FindDiscDrive(std::string* out, const char* discPath, bool ask) {
  if (!out || !IsDiscPath(discPath)) return -1;
  const int32_t drives = g_DriveTable.CountDrivesOfType(DriveTable::kCdRom);
  if (drives < 1) return -1;
  // A disc name made for a drive but naming another disc is no success:
  // the result stays -1 until the disc is found.
  const int16_t status = -1;
  for (;;) {
    for (int32_t n = 0; n < drives; ++n) {
      std::string root;
      if (g_DriveTable.FindDriveOfType(&root, n, DriveTable::kCdRom) != 0) continue;
      std::string name;
      // A bare root yields the plain disc name. Its first 16 characters run through the ":" (3 +
      // 12 + 1); the rest is taken from index 17 because root brings its own "/".
      if (MakeDiscRelativePath(&name, root.c_str()) == 0 && name.size() >= 16 && QonZStrNICmp(discPath, name.c_str(), 16) == 0) {
        *out = root + (discPath + 17);
        return 0;
      }
    }
    // Without an identifier no disc name can ever match: asking again after
    // every OK would never end.
    if (!ask || !g_DriveTable.GetDiscIdentifier()) return status;
    const std::string text = MakeInsertDiscMessage(discPath);
    plat::MessageBoxRequest request;
    request.text = text.c_str();
    request.buttons = plat::MessageButtons::OkCancel;
    request.icon = plat::MessageIcon::Information;
    if (plat::ShowMessageBox(request) != plat::kAnswerOk) return status;
    // The names are cached, so without this the newly inserted disc would not be seen on the next
    // pass.
    g_DriveTable.ForceRefresh();
  }
}

int16_t GetPathOnDisc(std::string* out, const char* path) {
  if (!out || !IsDiscPath(path)) return static_cast<int16_t>(0xFFFF);
  *out = path + 16;
  return 0;
}

bool IsDiscPath(const char* text) { return QonFImageLinkDescriptor::IsDiscPath(text); }
bool IsPhotoCDPath(const char* text) { return QonFImageLinkDescriptor::IsPhotoCDPath(text); }
bool IsFlashPixCDPath(const char* text) { return QonFImageLinkDescriptor::IsFlashPixCDPath(text); }
bool IsFujiColorCDPath(const char* text) { return QonFImageLinkDescriptor::IsFujiColorCDPath(text); }
