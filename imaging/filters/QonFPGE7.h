// The hue-selective colour enhancement point filter: seven hue groups
// (reds, orange, yellows, greens, cyan-blues, blues, purples), each with a
// strength, get saturation and value curves in an HsvAdjustTable, from
// built-in rules or from a rule file the parameter block names. Pixels go
// through the 8-bit hue, saturation and value model; 16-bit words are looked
// at as min(word / 16, 255) and come back as min(b x 16 + 7, 4087). The
// fourth sample never changes. Formats 32, 48 and 64 bits per pixel.
//
// Rule-file paths come from stored data: at most 256 bytes are read, a
// relative path is taken inside the program's resource folder (the
// installation folder, plat::ProgramFolder), and only regular files are
// read. A file that cannot be read, or that holds a malformed line, adds the
// group's built-in rules as well.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/colour/HsvAdjustTable.h"
#include "imaging/filters/QonFParamClasses.h"
#include "imaging/filters/QonFPointFilter.h"

// 2062 bytes (the block of filter id 2300).
struct PGE7Param {
  static constexpr int32_t kGroups = 7;
  static constexpr int32_t kPathBytes = 256;
  uint16_t strength[kGroups];          // 0 = group off, 255 = full
  char path[kGroups][kPathBytes];      // rule file; "" = built-in rules
  uint8_t reserved[256];
};
static_assert(sizeof(PGE7Param) == 2062);

class QonFPGE7 : public QonFPointFilter {
public:
  // {0, 2062}.
  int16_t Init(FilterInfo* info) override;
  // Strengths 255, 0, 0, 255, 255, 255, 255; no paths.
  int16_t SetDefaultParam(void* block) override;
  // The format check, the block (null: the defaults), then the rules of the
  // seven groups are added to the curve table (which keeps what earlier
  // runs added); active when any strength is non-zero.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t EndRun() override;
  // 32, 48 and 64.
  int16_t CheckBitsPerPixel(int32_t bits) override;
  int16_t ProcessLine(void* pixels, int32_t count) override;

  // A 32-bit run in place; a pixel whose mask element (first byte) is 0 is
  // left as it is (null: none). kFilterBadFormat outside 32-bit runs.
  int16_t ApplyMasked(uint32_t* pixels, int32_t count, const uint32_t* mask);

  static bool IsParamActive(const PGE7Param& p);
  // All zero: every group off.
  static void ResetParam(PGE7Param* p);
  // Adds group g's built-in rules at strength w.
  static void AddBuiltInRules(HsvAdjustTable* table, int32_t group, uint16_t w);
  // The file a stored path names, always inside the program's resource
  // folder: a relative path is taken in it, an absolute path is kept only
  // when it lies in it. "" for an empty path, a path with a ".." component,
  // an absolute path elsewhere, or no known resource folder.
  static std::string ResolveRulePath(const char* stored);

  const HsvAdjustTable& GetTable() const { return table_; }
  bool IsActive() const { return active_ != 0; }

private:
  PGE7Param param_{};
  HsvAdjustTable table_;
  bool fresh_ = true;  // no rules merged into table_ yet
  uint8_t active_ = 0;
};

// The parameter class of filter id 2300.
class QonFPGE7ParamClass : public QonFFixedParamClass<kFilterIdPGE7, 2062> {
public:
  QonFBase* CreateFilter() override;
  // Replaces the seven strengths of the stored block; the first failing status.
  int16_t SetStrengths(const uint16_t strengths[PGE7Param::kGroups]);
};
