// ICC profiles as the system's colour management opens them: the profile's
// bytes or file name with the record that describes them to the system
// (QonXcmsProfileData), and a profile the system has opened and can check
// (QonXcmsProfile). Also the installed profiles and the colour directory:
// "$XDG_DATA_HOME/icc" (else "~/.local/share/icc"), then "color/icc" below
// each folder of "$XDG_DATA_DIRS" (else "/usr/local/share:/usr/share").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZcmsProfile.h"
#include "QonBasicLibs/colour/QonZcmsProfileData.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

namespace plat {
struct ColorProfile;
}

// How a profile is handed to the system.
struct QonXcmsProfileRecord {
  static constexpr uint32_t kFileName = 1;
  static constexpr uint32_t kMemoryBuffer = 2;
  uint32_t type = 0;
  const void* data = nullptr;
  uint32_t size = 0;  // bytes, or the name's length without its terminator
};

class QonXcmsProfileData : public QonZcmsProfileData {
public:
  // With a non-empty name the whole file is read.
  explicit QonXcmsProfileData(const char* fileName = nullptr);
  ~QonXcmsProfileData() override = default;

  // The record, made on the first call after the bytes or the name last
  // changed: the bytes when there are some, else the non-empty name; null
  // when there is neither.
  virtual const QonXcmsProfileRecord* GetProfile();
  const void* GetProfileDescriptor() override { return GetProfile(); }
  // Reads the sRGB profile of the colour directory (a file whose name
  // begins with "sRGB", ignoring case), else takes the built-in one.
  bool LoadStandardProfile() override;
  // Null when the name is empty. The pointer lasts until the name changes.
  const char* GetFileName() override;
  // A new object with this one's name (its file read) and, when this one
  // holds bytes, a copy of them in place of what was read.
  QonZcmsProfileData* Clone() override;

  // Replaces the name (null: empty) under its lock and, for a non-empty
  // name, reads the file: true when it was read whole (the first four bytes
  // give the size, and the file holds that many). A file that cannot be
  // opened keeps the bytes held before; a short one leaves none.
  bool SetFileName(const char* fileName);
  // Replaces the bytes by a copy of the given ones (the name stays).
  bool SetBytes(const uint8_t* bytes, int32_t size);

private:
  // Makes the record from the bytes, else from the non-empty name.
  void BuildProfile();

  QonZStringEx2 fileName_;
  QonXcmsProfileRecord record_;
  bool recordMade_ = false;
};

class QonXcmsProfile : public QonZcmsProfile {
public:
  // With data: attached and opened as Attach does.
  explicit QonXcmsProfile(QonXcmsProfileData* data = nullptr);
  ~QonXcmsProfile() override;

  // Closes the handle, attaches the data (ownership passes) and, when its
  // bytes form a profile, has the system open it. True when opened.
  bool Attach(QonZcmsProfileData* data) override;
  void Clear() override;
  plat::ColorProfile* GetProfileHandle() override { return handle_; }
  // Opened, and the header carries "acsp" and a size the bytes hold.
  bool IsValid() override;
  // Sets the tag in the profile and reopens the system's profile from the
  // rewritten bytes (the caller's bytes stay the caller's). False when the
  // profile is not valid, or the rewritten bytes do not open (the opened
  // profile then stays the one before).
  bool SetTagBytes(uint32_t signature, uint8_t* bytes, uint32_t count) override;

private:
  plat::ColorProfile* handle_ = nullptr;
};

// Selects profiles by their header (0 takes any).
struct QonXcmsProfileFilter {
  uint32_t deviceClass = 0;  // e.g. 'mntr'
  uint32_t colorSpace = 0;   // e.g. 'RGB '
};

// The file names (full paths) of the valid profiles in the colour directory
// that pass the filter (null: all), sorted. Non-zero when the directory was
// read; the list is then replaced, else left as it was.
int32_t EnumColorProfileNames(std::vector<std::string>* names, const QonXcmsProfileFilter* filter);
// The first of the colour directories that exists; empty when none does.
std::string GetColorDirectory();
