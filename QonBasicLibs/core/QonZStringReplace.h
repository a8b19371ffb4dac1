// Text macros and the preprocessor of parameter-definition texts. The table
// holds macros by name (case-sensitive) in 256 buckets chosen by the
// exclusive-or of the name's bytes with a-z folded to A-Z. Process expands
// a text file line by line:
//   #ifdef=NAME   output on when NAME is defined, off when not (no nesting:
//                 each #ifdef= decides afresh)
//   #else         inverts the output flag
//   #endif        output on
//   #include=REL  expands the file REL, relative to the current file's folder
//   #define=NAME[,VALUE]   defines NAME (empty value without a comma)
//   #undef=NAME   removes NAME
// Directive words ignore case; a line starting with "#" and any other word
// fails with -1 while output is on. In other lines ";" at the start makes a
// comment and a later ";" cuts the line; lines are trimmed, empty lines
// dropped, the first %NAME% reference replaced, and each line is written
// with CR LF. The file may be a coded type-300 stream.
//
// Includes stay inside the folder tree of the top file: absolute paths and
// ".." parts are refused, and includes nest at most kMaxIncludeDepth deep.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZStringReplaceElement.h"

class QonZStorage;

constexpr int16_t QON_MACRO_ERR_INCLUDE_PATH = -10002;   // absolute, "..", or empty
constexpr int16_t QON_MACRO_ERR_INCLUDE_DEPTH = -10005;  // nested too deep
constexpr int16_t QON_MACRO_ERR_INCLUDE_REFUSED = -10003;  // the table allows no includes

// What the expansions of one batch of files (every definition of a start)
// share: the bytes of each included file, read once, and each folder and
// included file resolved through its links once. Only the files' bytes and
// where their paths lead are shared: every expansion still runs on its own
// table, so an include expands by the including file's macros as before.
// Safe to use from several threads at once.
class QonZStringReplaceShare {
public:
  // Files above this size are not kept: they are read as without a share.
  static constexpr int32_t kMaxKeptBytes = 1 << 20;

  // realpath of the path: true with the resolved path, or false with the
  // error of the resolution (failures are resolved afresh each time).
  bool Resolve(const std::string& path, std::string* resolved, int* error);
  // The file's bytes as read the first time it was asked for; null when
  // it cannot be read whole (the caller reads it itself and meets the
  // error there).
  std::shared_ptr<const std::string> Bytes(const std::string& path);

private:
  std::mutex lock_;
  std::unordered_map<std::string, std::string> resolved_;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> files_;
};

class QonZStringReplace {
public:
  static constexpr int32_t kBuckets = 256;
  static constexpr int32_t kMaxIncludeDepth = 16;
  static constexpr int32_t kCodedType = 300;

  QonZStringReplace() = default;
  virtual ~QonZStringReplace() { Clear(); }
  QonZStringReplace(const QonZStringReplace&) = delete;
  QonZStringReplace& operator=(const QonZStringReplace&) = delete;

  static uint8_t Hash(const char* name);

  // The element of that name, or null (also for a null name); the hash and
  // its index in its bucket when asked.
  QonZStringReplaceElement* Find(const char* name, uint8_t* hash = nullptr, int32_t* index = nullptr);
  // A value defines or redefines; null removes. -1 for a null name or the
  // removal of an unknown name.
  int16_t Define(const char* name, const char* value);
  int16_t Clear();
  int32_t GetCount() const;
  // Includes are expanded while allowed (the default); with a table that
  // refuses them, an "#include=" line in output fails the expansion with
  // QON_MACRO_ERR_INCLUDE_REFUSED.
  void SetIncludesAllowed(bool allowed) { includesAllowed_ = allowed; }
  // Expansions through this table take included files' bytes and path
  // resolutions from the share (null: each is read and resolved afresh).
  // The share must outlive the expansions.
  void SetShare(QonZStringReplaceShare* share) { share_ = share; }

  // The holder's text replaced by the value of the macro it names: 0, or 1
  // when it names none.
  int16_t ReplaceByValue(QonZStringRef* holder);
  // Replaces the first %NAME% pair of the line when NAME is defined: 0, or
  // 1 when nothing was replaced. Later pairs are never looked at.
  int16_t Substitute(QonZStringRef* line);

  // Expands the file at path into output. With a null table a table local
  // to the call is used; otherwise definitions stay in the given table.
  // 0, or the first failing status.
  static int16_t Process(const char* path, QonZStorage* output, QonZStringReplace* table);

private:
  // root: the resolved folder of the file Process was given; every file an
  // include names must resolve inside it.
  static int16_t ProcessFile(const char* path, QonZStorage* output, QonZStringReplace* table, int32_t depth,
                             const char* root);
  // Expands the opened input (file or shared bytes).
  static int16_t ProcessInput(const char* path, QonZStorage* file, QonZStorage* output, QonZStringReplace* table,
                              int32_t depth, const char* root);

  QonZList buckets_[kBuckets];
  bool includesAllowed_ = true;
  QonZStringReplaceShare* share_ = nullptr;
};
