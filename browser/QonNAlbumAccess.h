// Short-lived handles on a folder's album, and the correction record of a
// file that an album section holds.
//
// A handle takes one reference on the folder's shared album; writing needs
// BeginWrite (one writing handle per album, others get 3) and ends with
// EndWrite, which saves when something changed. Results: 0 success, 1 no
// album, 2 the folder is not an existing folder, 3 not writing or another
// writer, 4 the save failed (the changes stay for the next one).
#pragma once

#include <cstdint>
#include <string>

#include "ui/Window.h"

class QonNAlbumData;

// The correction settings of one image; the album stores the fields up to
// pgeValidParam. Defaults are the values an absent key gives.
struct QonNAlbumCorrection {
  int32_t cyan = 0;
  int32_t magenta = 0;
  int32_t yellow = 0;
  int32_t bright = 0;
  int32_t contrast = 256;
  int32_t center = 2043;
  int32_t saturation = 0;
  int32_t brightOffset = 0;
  int32_t autoCyan = 0;
  int32_t autoMagenta = 0;
  int32_t autoYellow = 0;
  int32_t autoContrast = 0;
  int32_t autoBright = 0;
  int32_t correct = 0;
  int32_t autoValidParam = 0;
  int32_t degree = 0;
  int32_t filter = -1;
  int32_t sharpness = 0;
  int32_t size[2] = {0, 0};
  int32_t skinWhite = 0;
  int32_t skinColor = 0;
  int32_t skinNoise = 25;
  int32_t skinSize[2] = {0, 0};
  int32_t skinEnable = 0;
  uint16_t pge[7] = {0, 0, 0, 0, 0, 0, 0};
  int32_t pgeEnable = 0;
  int32_t pgeValidParam = 0;
  // Fields the album does not store (their meaning belongs to the image
  // correction functions).
  int32_t further[19] = {0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 128, 30, 128, 0, 0, 0, -1, -1, 0};
};

// What CompleteCorrection needs of the image functions, filled in by the
// layer that has them; without it the size and measurements stay as read.
class QonNCorrectionServices {
public:
  virtual ~QonNCorrectionServices() = default;
  virtual bool GetImageFileSize(const char* path, int32_t* width, int32_t* height) = 0;
  virtual bool MeasureAutoCorrection(const void* image, QonNAlbumCorrection* record) = 0;
  virtual bool SetDefaultPgeValues(const void* image, QonNAlbumCorrection* record) = 0;
};

class QonNAlbumAccess {
public:
  QonNAlbumAccess() = default;
  ~QonNAlbumAccess();
  QonNAlbumAccess(const QonNAlbumAccess&) = delete;
  QonNAlbumAccess& operator=(const QonNAlbumAccess&) = delete;

  int16_t Open(const char* folder);
  void Close();
  // Closes without saving what changed.
  void CloseDiscard();
  int16_t Reload();
  int16_t BeginWrite();
  bool IsWriteOpen();
  int16_t Flush();
  int16_t EndWrite();

  int32_t GetSectionCount();
  // The name, or "" (with false) outside the range.
  bool GetSectionName(int32_t index, std::string* out);
  int32_t GetInt(const char* section, const char* key, int32_t defaultValue);
  std::string GetString(const char* section, const char* key, const char* defaultText);
  int16_t SetString(const char* section, const char* key, const char* value);
  int16_t SetInt(const char* section, const char* key, int32_t value);

  // Section names from the last to the first, writing from the beginning to
  // the end; without allNames, names that begin with "." or hold "*" or "?"
  // are skipped.
  bool BeginSectionEnum(bool allNames);
  // The next name (copied), false at the end (which ends the writing).
  bool NextSection(std::string* name);
  void EndSectionEnum();
  bool NextSectionWithCorrection(std::string* name, QonNAlbumCorrection* record);

  int32_t ReadCorrection(const char* section, QonNAlbumCorrection* record);
  int32_t WriteCorrection(const char* section, const QonNAlbumCorrection* record);
  int32_t GetDegree(const char* section);
  int32_t SetDegree(const char* section, int32_t degree);
  // "$default" when the section has no comment.
  void GetComment(const char* section, std::string* out);
  int32_t SetComment(const char* section, const char* text);

  // Appends the section's items to the target's section of that name (made
  // when missing) and saves the target: true when the section was found
  // and saved, false when it is missing or the target could not take it.
  bool CopySectionTo(const char* section, QonNAlbumAccess* target);
  bool CopySectionTo(const char* section, const char* targetFolder);

  static int32_t GetSectionCountOf(const char* folder);
  static bool GetSectionNameOf(const char* folder, int32_t index, std::string* out);
  static int32_t GetIntOf(const char* folder, const char* section, const char* key, int32_t defaultValue);
  static std::string GetStringOf(const char* folder, const char* section, const char* key, const char* defaultText);
  static int16_t SetStringOf(const char* folder, const char* section, const char* key, const char* value);
  static int16_t SetIntOf(const char* folder, const char* section, const char* key, int32_t value);

  // Shortcuts (symbolic links named "*.lnk") are followed when asked.
  static bool AlbumFileExists(const char* folder, bool followShortcut);
  static bool CreateAlbumFile(const char* folder);
  // Moves the album into the trash (a delete that can be undone).
  static bool DeleteAlbumFile(plat::WindowHandle owner, const char* folder);
  // The album's birth time (its last-write time where the file system keeps
  // none) and last-write time.
  static bool GetAlbumFileTimes(const char* folder, int64_t* birthTime, int64_t* writeTime);
  // Deletes the file sections whose file is not in the folder (letter case
  // ignored); the number deleted.
  static int32_t PurgeMissingSections(const char* folder);
  static int32_t CompleteCorrection(const char* folder, const char* fileName, QonNAlbumCorrection* record,
                                    bool markAuto, bool markPge, const void* image, bool writeBack,
                                    const char* imagePath);
  static void SetCorrectionServices(QonNCorrectionServices* services);

  // One-line form of a comment: CR LF as "\n", a lone LF as "\l", a space
  // before another space as "\s". The output holds at most outSize - 1
  // characters and its zero; outSize below 1 writes nothing (false).
  static bool EscapeComment(const char* text, char* out, int32_t outSize);
  static bool UnescapeComment(const char* text, char* out, int32_t outSize);

private:
  int16_t BeginWriteLocked();
  int16_t FlushLocked();
  int16_t EndWriteLocked();
  void CloseLocked();
  int32_t ReadCorrectionLocked(const char* section, QonNAlbumCorrection* record);
  int16_t SetStringLocked(const char* section, const char* key, const char* value);

  uint8_t lock_ = 0;
  bool writing_ = false;
  QonNAlbumData* album_ = nullptr;
  bool allNames_ = false;
  bool enumerating_ = false;
  int32_t enumIndex_ = -1;
};
