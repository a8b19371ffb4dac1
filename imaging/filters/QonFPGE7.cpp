// The hue-selective enhancement filter: its built-in rules, the rule files
// of the parameter block and the line paths.
#include "imaging/filters/QonFPGE7.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/DynamicLibrary.h"

namespace {

// One built-in rule: sectors from..to, factors a (gamma at cell 15) and b
// (contrast at cell 15), pivots c (cell 0) and d (cell 15).
struct BuiltInRule {
  // Matched against the group index 0 to 6 in AddBuiltInRules. Rows of one group reach the table
  // in the order listed here.
  uint8_t group;
  bool saturation;  // else a value rule
  // No row has from above to: a group that passes sector 31 continues in rows of its own, as group
  // 0 does with 28 to 31 and then 0 to 2. The rows 16, 17 in group 4 cover two sectors with one
  // rule.
  uint8_t from, to;
  double a, b;
  int16_t c, d;
};

// Per group its saturation rules, then its value rules, in order.
constexpr BuiltInRule kRules[] = {
    {0, true, 28, 28, 0.9, 0.9, 192, 128},
    {0, true, 29, 29, 0.85, 0.85, 192, 112},
    {0, true, 30, 30, 0.8, 0.8, 192, 96},
    {0, true, 31, 31, 0.75, 0.75, 192, 80},
    {0, true, 0, 0, 0.7, 0.7, 192, 72},
    {0, true, 1, 1, 0.85, 0.85, 192, 144},
    {0, true, 2, 2, 0.95, 0.95, 192, 176},
    {0, false, 28, 28, 0.9, 0.9, 192, 160},
    {0, false, 29, 29, 0.8, 0.8, 192, 144},
    {0, false, 30, 30, 0.75, 0.75, 192, 120},
    {0, false, 31, 31, 0.7, 0.7, 192, 96},
    {0, false, 0, 0, 0.7, 0.7, 192, 80},
    {0, false, 1, 1, 0.85, 0.85, 192, 144},
    {0, false, 2, 2, 0.95, 0.95, 192, 176},
    {1, true, 0, 0, 0.9, 0.9, 192, 112},
    {1, true, 1, 1, 0.8, 0.8, 192, 80},
    {1, true, 2, 2, 0.7, 0.7, 192, 72},
    {1, true, 3, 3, 0.85, 0.8, 192, 80},
    {1, false, 0, 0, 0.95, 0.95, 192, 112},
    {1, false, 1, 1, 0.8, 0.8, 192, 90},
    {1, false, 2, 2, 0.7, 0.7, 192, 80},
    {1, false, 3, 3, 0.8, 0.8, 192, 96},
    {1, false, 4, 4, 0.9, 0.9, 192, 112},
    {2, true, 2, 2, 0.95, 0.95, 128, 112},
    {2, true, 3, 3, 0.9, 0.9, 128, 96},
    {2, true, 4, 4, 0.8, 0.8, 128, 80},
    {2, true, 5, 5, 0.7, 0.7, 128, 55},
    {2, true, 6, 6, 0.7, 0.7, 128, 55},
    {2, true, 7, 7, 0.85, 0.85, 128, 80},
    {2, false, 2, 2, 0.9, 0.97, 128, 112},
    {2, false, 3, 3, 0.8, 0.95, 128, 96},
    {2, false, 4, 4, 0.7, 0.9, 128, 80},
    {2, false, 5, 5, 0.6, 0.8, 128, 55},
    {2, false, 6, 6, 0.65, 0.8, 128, 55},
    {2, false, 7, 7, 0.8, 0.95, 128, 80},
    {2, false, 8, 8, 0.9, 0.97, 128, 112},
    {3, true, 4, 4, 0.9, 0.9, 128, 80},
    {3, true, 5, 5, 0.85, 0.85, 128, 70},
    {3, true, 6, 6, 0.82, 0.82, 128, 65},
    {3, true, 7, 7, 0.8, 0.8, 128, 60},
    {3, true, 8, 8, 0.77, 0.77, 128, 55},
    {3, true, 9, 9, 0.75, 0.75, 128, 50},
    {3, true, 10, 10, 0.72, 0.72, 128, 45},
    {3, true, 11, 11, 0.7, 0.7, 128, 40},
    {3, true, 12, 12, 0.72, 0.72, 128, 45},
    {3, true, 13, 13, 0.75, 0.75, 128, 50},
    {3, true, 14, 14, 0.77, 0.77, 128, 55},
    {3, true, 15, 15, 0.85, 0.85, 128, 64},
    {3, false, 4, 4, 0.9, 0.97, 128, 80},
    {3, false, 5, 5, 0.85, 0.95, 128, 70},
    {3, false, 6, 6, 0.8, 0.92, 128, 65},
    {3, false, 7, 7, 0.75, 0.9, 128, 60},
    {3, false, 8, 8, 0.72, 0.87, 128, 55},
    {3, false, 9, 9, 0.7, 0.85, 128, 50},
    {3, false, 10, 10, 0.68, 0.82, 128, 45},
    {3, false, 11, 11, 0.65, 0.8, 128, 40},
    {3, false, 12, 12, 0.68, 0.82, 128, 45},
    {3, false, 13, 13, 0.7, 0.85, 128, 50},
    {3, false, 14, 14, 0.75, 0.87, 128, 55},
    {3, false, 15, 15, 0.85, 0.9, 128, 64},
    {4, true, 13, 13, 0.85, 0.95, 128, 96},
    {4, true, 14, 14, 0.75, 0.85, 128, 80},
    {4, true, 15, 15, 0.7, 0.8, 96, 64},
    {4, true, 16, 17, 0.65, 0.7, 96, 48},
    {4, true, 18, 18, 0.75, 0.8, 96, 64},
    {4, true, 19, 19, 0.8, 0.85, 128, 80},
    {4, true, 20, 20, 0.82, 0.9, 128, 96},
    {4, true, 21, 21, 0.86, 0.95, 128, 112},
    {4, false, 14, 14, 1.0, 0.9, 64, 48},
    {4, false, 15, 15, 1.0, 0.8, 64, 64},
    {4, false, 16, 17, 1.0, 0.8, 64, 64},
    {4, false, 18, 18, 1.0, 0.8, 64, 64},
    {4, false, 19, 19, 1.0, 0.9, 64, 64},
    {5, true, 16, 16, 0.75, 0.95, 144, 128},
    {5, true, 17, 17, 0.7, 0.9, 144, 112},
    {5, true, 18, 18, 0.65, 0.85, 144, 96},
    {5, true, 19, 19, 0.68, 0.82, 144, 80},
    {5, true, 20, 20, 0.7, 0.8, 144, 55},
    {5, true, 21, 21, 0.7, 0.75, 144, 50},
    {5, true, 22, 22, 0.75, 0.8, 144, 80},
    {5, true, 23, 23, 0.8, 0.85, 144, 112},
    {5, true, 24, 24, 0.85, 0.9, 144, 128},
    {5, true, 25, 25, 0.9, 0.95, 144, 144},
    {5, false, 17, 17, 0.9, 0.9, 144, 112},
    {5, false, 18, 18, 0.85, 0.85, 144, 96},
    {5, false, 19, 19, 0.8, 0.82, 144, 80},
    {5, false, 20, 20, 0.75, 0.78, 144, 72},
    {5, false, 21, 21, 0.7, 0.75, 144, 64},
    {5, false, 22, 22, 0.75, 0.78, 144, 68},
    {5, false, 23, 23, 0.8, 0.82, 144, 72},
    {5, false, 24, 24, 0.85, 0.9, 144, 96},
    {5, false, 25, 25, 0.9, 0.95, 144, 112},
    {6, true, 24, 24, 0.95, 0.95, 192, 112},
    {6, true, 25, 25, 0.9, 0.9, 192, 96},
    {6, true, 26, 26, 0.8, 0.8, 192, 80},
    {6, true, 27, 27, 0.8, 0.8, 192, 80},
    {6, true, 28, 28, 0.9, 0.9, 192, 96},
    {6, true, 29, 29, 0.95, 0.95, 192, 112},
    {6, false, 24, 24, 0.95, 0.95, 192, 128},
    {6, false, 25, 25, 0.85, 0.85, 192, 120},
    {6, false, 26, 26, 0.8, 0.8, 192, 112},
    {6, false, 27, 27, 0.8, 0.8, 192, 96},
    {6, false, 28, 28, 0.9, 0.9, 192, 96},
    {6, false, 29, 29, 0.95, 0.95, 192, 112},
};

// Indexed by group, so groups 1 and 2 start at strength 0.
constexpr uint16_t kDefaultStrengths[PGE7Param::kGroups] = {255, 0, 0, 255, 255, 255, 255};

// Words from 4080 up share the byte 255, since 4080 / 16 is already 255; the clamp keeps larger
// words from wrapping when they are cast to a byte.
uint16_t Narrow(uint16_t word) { return uint16_t(std::min(word / 16, 255)); }
// The added 7 puts the result near the middle of the 16 words that narrow to b. The trip is lossy
// even when the curves change nothing: 2000 narrows to 125 and returns as 125 x 16 + 7 = 2007.
// Byte 255 gives exactly 4087.
uint16_t Widen(uint8_t b) { return uint16_t(std::min(b * 16 + 7, 4087)); }

// Stride is the number of words per pixel, 3 or 4. The body touches words 0 to 2, so with a stride
// of 4 the fourth is stepped over. The words are taken in the order blue, green, red.
template <int Stride>
void AdjustWide(const HsvAdjustTable& t, uint16_t* p, int32_t count) {
  for (int32_t i = 0; i < count; ++i, p += Stride) {
    uint8_t b = uint8_t(Narrow(p[0])), g = uint8_t(Narrow(p[1])), r = uint8_t(Narrow(p[2]));
    t.AdjustPixel(&b, &g, &r);
    p[0] = Widen(b), p[1] = Widen(g), p[2] = Widen(r);
  }
}

// The tables the built-in rules make in a fresh table, by strengths: every
// thumbnail run builds the same curves, and building them costs more than
// correcting a small image. A few entries are kept; all under one lock.
class BuiltInTables {
public:
  // Copies the table of these strengths into *to (a fresh table); false
  // when it could not (to is then filled by the caller).
  bool CopyInto(HsvAdjustTable* to, const uint16_t (&strengths)[PGE7Param::kGroups]) {
    // Held through the search, the build and the copy. A second thread asking for the same
    // strengths waits and then finds the finished entry, and no entry can be erased while it is
    // being copied from.
    std::lock_guard<std::mutex> hold(lock_);
    for (const Entry& e : entries_)
      if (std::equal(std::begin(strengths), std::end(strengths), e.strengths)) return to->CopyFrom(*e.table);
    auto made = std::unique_ptr<HsvAdjustTable>(new (std::nothrow) HsvAdjustTable);
    if (!made) return false;
    // Groups are added in the same order as in the merging loop of Execute, so a cached table
    // holds what that loop would make in a fresh one.
    for (int32_t g = 0; g < PGE7Param::kGroups; ++g) QonFPGE7::AddBuiltInRules(made.get(), g, strengths[g]);
    // Copied before made is moved into the entry, which leaves it null. A failed copy also returns
    // here with nothing stored.
    if (!to->CopyFrom(*made)) return false;
    // The entry stored longest ago goes first; a hit does not move an entry back. With four kept,
    // a fifth set of strengths pushes out the first.
    if (entries_.size() >= kKept) entries_.erase(entries_.begin());
    Entry e;
    std::copy(std::begin(strengths), std::end(strengths), e.strengths);
    e.table = std::move(made);
    entries_.push_back(std::move(e));
    return true;
  }

private:
  static constexpr size_t kKept = 4;
  struct Entry {
    // The key: all seven strengths must match for the table to be reused.
    uint16_t strengths[PGE7Param::kGroups] = {};
    std::unique_ptr<HsvAdjustTable> table;
  };
  std::mutex lock_;
  std::vector<Entry> entries_;
};

BuiltInTables& SharedBuiltInTables() {
  // A local static is initialised once even when several threads arrive together, so they share
  // one cache and one lock.
  static BuiltInTables* tables = new BuiltInTables;  // never destroyed: filters may run at exit
  return *tables;
}

}  // namespace

// Walks the whole rule list and passes on the rows of this group. The 1.0 arguments are the
// factors at cell 0, so a and b take effect towards cell 15. A strength of 0 is handed to the
// table like any other.
void QonFPGE7::AddBuiltInRules(HsvAdjustTable* table, int32_t group, uint16_t w) {
  for (const BuiltInRule& r : kRules) {
    if (r.group != group) continue;
    if (r.saturation)
      table->SetSaturationEntries(r.from, r.to, 1.0, r.a, 1.0, r.b, r.c, r.d, w);
    else
      table->SetValueEntries(r.from, r.to, 1.0, r.a, 1.0, r.b, r.c, r.d, w);
  }
}

std::string QonFPGE7::ResolveRulePath(const char* stored) {
  // The length is bounded by the field, so a path filling all 256 bytes needs no terminating zero.
  const std::string path(stored, strnlen(stored, PGE7Param::kPathBytes));
  if (path.empty()) return std::string();
  // No ".." component: a stored path never climbs out of the folder.
  for (size_t at = 0; at <= path.size();) {
    // With no further slash find gives npos, which min turns into the path's length, so the last
    // component is checked too. In "a/../b" the second pass compares characters 2 to 4, finds ".."
    // and rejects the path. A name such as "..a" passes because the whole component is compared.
    const size_t end = std::min(path.find('/', at), path.size());
    if (path.compare(at, end - at, "..") == 0) return std::string();
    at = end + 1;
  }
  std::string folder = plat::ProgramFolder();
  if (folder.empty()) return std::string();
  if (path[0] != '/') return folder + path;
  // An absolute path is kept only when it lies inside the folder.
  folder = std::filesystem::path(folder).lexically_normal().string();
  // The closing slash makes the prefix test stop at a folder boundary: without it "/opt/app" would
  // also match "/opt/apples/x".
  if (folder.back() != '/') folder.push_back('/');
  const std::string normal = std::filesystem::path(path).lexically_normal().string();
  // The longer-than test rejects the folder itself. The normalised form serves the comparison; the
  // path is returned as stored.
  return normal.size() > folder.size() && normal.compare(0, folder.size(), folder) == 0 ? path : std::string();
}

int16_t QonFPGE7::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(PGE7Param)};
  PrepareFilterTables();
  return 0;
}

int16_t QonFPGE7::SetDefaultParam(void* block) {
  // The block must have room for a whole PGE7Param, as ResetParam clears that many bytes. Clearing
  // first leaves the paths empty, which selects the built-in rules.
  auto* p = static_cast<PGE7Param*>(block);
  ResetParam(p);
  std::memcpy(p->strength, kDefaultStrengths, sizeof p->strength);
  return 0;
}

void QonFPGE7::ResetParam(PGE7Param* p) { std::memset(p, 0, sizeof *p); }

// Looks at strengths alone: a block that names rule files but has every strength at 0 is inactive.
bool QonFPGE7::IsParamActive(const PGE7Param& p) {
  return std::any_of(std::begin(p.strength), std::end(p.strength), [](uint16_t s) { return s != 0; });
}

int16_t QonFPGE7::CheckBitsPerPixel(int32_t bits) {
  // Keep this list in step with the switch in ProcessLine, which leaves pixels of other formats
  // unchanged.
  return (bits == 32 || bits == 48 || bits == 64) ? 0 : kFilterBadFormat;
}

int16_t QonFPGE7::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                          const void* params) {
  // A failing status returns before the table, fresh_ or active_ is touched.
  const int16_t st = BeginRun(in, out, reader, params, &param_, sizeof param_);
  if (st != 0) return st;
  const bool noFiles = std::all_of(std::begin(param_.path), std::end(param_.path), [](const char* p) { return p[0] == 0; });
  // A fresh table with built-in rules only is the shared one of the
  // strengths; otherwise the rules are merged here, group by group.
  const bool shared = fresh_ && noFiles && SharedBuiltInTables().CopyInto(&table_, param_.strength);
  // Cleared even when the shared copy failed, because the loop below then merges rules into the
  // table. Later runs add to those curves, so they can't take a shared table, which would replace
  // them.
  fresh_ = false;
  for (int32_t g = 0; g < PGE7Param::kGroups && !shared; ++g) {
    const uint16_t w = param_.strength[g];
    if (param_.path[g][0] != '\0') {
      const std::string file = ResolveRulePath(param_.path[g]);
      // Status 0 skips the built-in rules of this group; any other status falls through to them,
      // with the same strength.
      if (table_.LoadFile(file.empty() ? nullptr : file.c_str(), w) == 0) continue;
    }
    AddBuiltInRules(&table_, g, w);
  }
  active_ = IsParamActive(param_) ? 1 : 0;
  return 0;
}

int16_t QonFPGE7::EndRun() {
  // Stops further correction but keeps table_ and fresh_, so the next Execute builds on the curves
  // already merged.
  active_ = 0;
  return 0;
}

int16_t QonFPGE7::ProcessLine(void* pixels, int32_t count) {
  // An inactive filter or an empty line counts as success and leaves the pixels as they are.
  if (!active_ || count < 1 || !pixels) return 0;
  switch (run_.bitsPerPixel) {
    case 32: return table_.Apply(static_cast<uint32_t*>(pixels), count, nullptr);
    case 48: AdjustWide<3>(table_, static_cast<uint16_t*>(pixels), count); break;
    case 64: AdjustWide<4>(table_, static_cast<uint16_t*>(pixels), count); break;
    default: break;
  }
  return 0;
}

int16_t QonFPGE7::ApplyMasked(uint32_t* pixels, int32_t count, const uint32_t* mask) {
  // Checked before active_, so a wrong format is reported even when the filter is inactive.
  if (run_.bitsPerPixel != 32) return kFilterBadFormat;
  if (!active_) return 0;
  return table_.Apply(pixels, count, mask);
}

QonFBase* QonFPGE7ParamClass::CreateFilter() { return new (std::nothrow) QonFPGE7; }

int16_t QonFPGE7ParamClass::SetStrengths(const uint16_t strengths[PGE7Param::kGroups]) {
  std::unique_ptr<PGE7Param> p(new (std::nothrow) PGE7Param);
  if (!p) return kParamNoStorage;
  // Reading the stored block first keeps its paths and reserved bytes; only the strengths are
  // replaced before it is stored again.
  const int16_t st = GetParam(p.get());
  if (st != 0) return st;
  std::memcpy(p->strength, strengths, sizeof p->strength);
  return SetParam(p.get());
}
