// Shared base of the path specifications: the value objects in which the
// system names files and folders. Every class keeps its text in the stored
// form with "/" separators; display texts (for showing and for the file
// system) are the stored text without its trailing "/".
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// Constants of the path specifications.
class QonYPathSpecTypeDefine {
public:
  // A limit below 0 means no limit on a display text.
  static constexpr int kNoLimit = -1;
  // The separator of stored and display texts on this platform.
  static constexpr char kSeparator = '/';
};

// Stateless helpers of the path specifications.
class QonYPathSpecBasicFunctions : public QonYPathSpecTypeDefine {
public:
  // The first at most limit bytes of text, ending at a character boundary;
  // the whole text for a negative limit.
  static QonZStringEx2 CutHead(const char* text, int limit);
  // The last at most n bytes of text, starting at a character boundary.
  static QonZStringEx2 CutTail(const char* text, int n);
  // The display form of a stored text (one trailing "/" removed).
  static QonZStringEx2 DisplayForm(const char* stored);
  // True when the texts are equal after folding ASCII letters.
  static bool TextsEqual(const char* a, const char* b);

  // The parts of a path text: the file text cut by the limit, and the folder
  // text given the room it leaves less one byte for the separator. False
  // when that room is too small and the file text alone is the result.
  template <class Folder, class File>
  static bool LimitedPathParts(const Folder& folder, const File& file, int limit,
                               QonZStringEx2& folderText, QonZStringEx2& fileText) {
    file.GetText(fileText, limit);
    if (limit < 0) {
      folder.GetText(folderText, kNoLimit);
      return true;
    }
    int room = limit - fileText.GetLength();
    if (room <= 1) return false;
    folder.GetText(folderText, room - 1);
    return true;
  }
};

// Reference-counted base; a copy is a new, unreferenced object.
class QonYPathSpecBase : public QonYPathSpecBasicFunctions, public QonZObjContents {
public:
  QonYPathSpecBase() = default;
  QonYPathSpecBase(const QonYPathSpecBase&) : QonYPathSpecBasicFunctions(), QonZObjContents() {}
  QonYPathSpecBase& operator=(const QonYPathSpecBase&) { return *this; }
  ~QonYPathSpecBase() override = default;

  bool CanDelete() override { return true; }
  // Called first by every copy operation; the base keeps no state.
  virtual void CopyBaseState(const QonYPathSpecBase&) {}
};
