// The file in which the data of an image body lives, kept in the form that is
// stored: relative to a base folder (the folder of the container file) where
// that is possible, so that an information file and the images it names can
// move together. It also offers the tests for disc paths: names of files on
// picture CDs ("PCD", "FPX" or "FCD", a 12-character disc identifier, ":"
// and the path on the disc).
//
// Paths keep "/" separators; a given backslash becomes "/", so records made
// on Windows read alike, and the backslash ("native") forms are the "/" forms
// here. A path beginning with "/" is absolute; drive letters are not.
//
// Record (little-endian, offsets from the record's first byte): version 1;
// offset of the path text (28, or 0 without a path); its length with the
// terminating zero; 16 zero bytes; the text.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZFileFormat;
class QonZProgress;

class QonFImageLinkDescriptor {
public:
  static constexpr int32_t kRecordHeadSize = 28;
  static constexpr int16_t kWrongVersion = -10708;
  static constexpr int16_t kShortRecord = -10707;

  QonFImageLinkDescriptor() = default;
  QonFImageLinkDescriptor(const QonFImageLinkDescriptor& other);
  QonFImageLinkDescriptor& operator=(const QonFImageLinkDescriptor&) = delete;
  virtual ~QonFImageLinkDescriptor();

  // Reads a record at the stream's position and sets the stored path from
  // it (a relative text resolves against the base folder set before). 0,
  // -10708 another version, -10707 a text outside the record's data (the
  // descriptor unchanged), or the stream's status.
  virtual int16_t ReadFrom(QonZFileFormat* stream, QonZProgress* progress);
  virtual int16_t WriteTo(QonZFileFormat* stream, QonZProgress* progress);

  // The copy constructor's two calls; the status of SetPath.
  int16_t Assign(const QonFImageLinkDescriptor& other);
  // An absolute folder (a "/" is appended when missing); anything else, or
  // null, leaves no base folder. The stored path is not made relative again.
  int16_t SetBaseFolder(const char* folder);
  // Stores the path, relative to the base folder when both lie below a
  // common folder other than the root, unless keepAbsolute. 0.
  int16_t SetPath(const char* path, bool keepAbsolute);

  // Null without a stored path; form 0 "/" separators, form 1 native.
  const char* GetPath(int form) const;
  const char* GetStoredPath(int form) const;
  const char* GetBaseFolder(int form) const;
  bool IsKeepAbsolute() const { return keepAbsolute_ != 0; }
  bool HasPath() const { return hasStored_; }

  bool IsSamePath(const QonFImageLinkDescriptor& other) const;
  bool IsSameDrive(const QonFImageLinkDescriptor& other) const;

  static bool IsAbsolutePath(const char* text);
  static bool IsDiscPath(const char* text);
  static bool IsPhotoCDPath(const char* text);
  static bool IsFlashPixCDPath(const char* text);
  static bool IsFujiColorCDPath(const char* text);

  // A copy with every backslash that is a character of its own turned into
  // "/" (multibyte characters copied whole).
  static std::string ToSlashes(const char* text);

private:
  void Resolve();
  void MakeNativeForms();

  std::string m_StoredPath;
  bool hasStored_ = false;
  std::string m_BaseFolder;
  bool hasBase_ = false;
  QonZStringEx2 m_ResolvedPath;
  uint8_t keepAbsolute_ = 0;
  QonZStringEx2 m_BaseFolderNative;
  QonZStringEx2 m_StoredPathNative;
  QonZStringEx2 m_ResolvedPathNative;
};
