// The 26 drive letters with their drive types and, for CD-ROM drives, the
// name of the picture CD in the drive, and the turning of drive paths into
// disc paths and back.
//
// Drive types come from a probe; the platform's probe answers 0 for every
// letter (no drive letters here), so no letter names a disc drive. A disc
// identifier recognises discs; none ships, so disc names stay empty and no
// disc is ever found (nor asked for).
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"

// Recognises a disc in a CD-ROM drive.
class DiscIdentifier {
public:
  virtual ~DiscIdentifier() = default;
  // 0 when a disc is in the drive (root: letter, ":", "/") and recognised.
  virtual int16_t Open(const char* root) = 0;
  // 1 PhotoCD, 2 FlashPix CD, 3 FujiColor CD; anything else: none of these.
  virtual int32_t GetKind() = 0;
  // The disc's identifier (12 characters for disc names to be recognised).
  virtual std::string GetId(int32_t which) = 0;
};

// The drive type of a root (letter, ":", "/"): 0 none or another kind, 1
// removable, 2 fixed, 3 remote, 4 CD-ROM, 5 RAM disk.
using DriveTypeProbe = int32_t (*)(const char* root);

class DriveTable {
public:
  static constexpr int32_t kCdRom = 4;

  DriveTable() = default;
  DriveTable(const DriveTable&) = delete;
  DriveTable& operator=(const DriveTable&) = delete;

  int16_t Refresh(bool force);
  int16_t ForceRefresh() { return Refresh(true); }
  // The type of the letter *drive (A-Z, a-z); 0 for anything else, without
  // touching the table. discName, when given, receives the letter's disc name.
  int32_t GetDriveInfo(const char* drive, std::string* discName);
  // The root of the n-th drive of the type in letter order: 0, or -1.
  int16_t FindDriveOfType(std::string* root, int32_t n, int32_t type);
  int32_t CountDrivesOfType(int32_t type);
  std::string MakeDiscName(const char* root);

  // The identifier is not owned (null: none). The probe null puts the
  // platform's back. Both mark the table for a new refresh.
  void SetDiscIdentifier(DiscIdentifier* identifier);
  DiscIdentifier* GetDiscIdentifier() const { return m_DiscIdentifier; }
  void SetProbe(DriveTypeProbe probe);
  bool IsRefreshed() const { return refreshed_ != 0; }

private:
  DiscIdentifier* m_DiscIdentifier = nullptr;
  int32_t m_DriveType[26] = {};
  QonZStringEx2 discName_[26];
  uint8_t refreshed_ = 0;
  DriveTypeProbe probe_ = nullptr;
};

extern DriveTable g_DriveTable;

// The platform's probe: 0 for every letter root (there are no drive
// letters here); for an absolute path the type of the mount that holds it.
int32_t PlatformDriveType(const char* root);

// 0 and the disc-relative name of a path on a CD-ROM drive with a recognised
// disc; 0xFFFF for a null output; -1 otherwise.
int16_t MakeDiscRelativePath(std::string* out, const char* path);
// 0 and the drive path of a disc path whose disc is in a drive; else
// negative. With ask, and a disc identifier installed, the user is asked to
// insert the disc (OK looks again, Cancel gives up).
int16_t FindDiscDrive(std::string* out, const char* discPath, bool ask);
// 0 and the path on the disc (from index 16, its separator included) of a
// disc path; 0xFFFF for any other text or a null output.
int16_t GetPathOnDisc(std::string* out, const char* path);
// The prompt FindDiscDrive shows for a disc path.
std::string MakeInsertDiscMessage(const char* discPath);

bool IsDiscPath(const char* text);
bool IsPhotoCDPath(const char* text);
bool IsFlashPixCDPath(const char* text);
bool IsFujiColorCDPath(const char* text);
