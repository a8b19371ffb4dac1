// CIFF heap reader, dump and record getters.
#include "QonBasicLibs/metadata/QonZCRW.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZStorageFile.h"

namespace {

// As int16_t this is -1, the same value that InsertTag returns for a bad index.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);
// Also sizes the fixed table in Read, so the count check there must come before the table is read.
constexpr int32_t kMaxRecords = 100;

// The mask keeps the top two bits, so a word of 0x4000 or above is never taken for a heap: 0x300a
// is one, 0x700a is not.
bool IsSubHeap(uint16_t w) { return (w & 0xFF00) == 0x2800 || (w & 0xFF00) == 0x3000; }
// Read does not load these records; they are known by offset and size only. The mask drops the top
// two bits, so 0x6005 would match like 0x2005.
bool IsBlob(uint16_t w) { return (w & 0x3F00) == 0x2000; }
bool IsText(uint16_t w) { return (w & 0x3F00) == 0x0800; }
// 0x0032 lies outside the 0x10xx group but holds 16-bit values too, so it is named on its own.
bool IsShorts(uint16_t w) { return (w & 0x3F00) == 0x1000 || w == 0x0032; }
bool IsLongs(uint16_t w) { return (w & 0x3F00) == 0x1800; }
// These words also satisfy IsLongs, and DumpTag asks this question only inside that branch. A new
// float word outside the group would not be printed as a float.
bool IsFloats(uint16_t w) {
  uint16_t low = w & 0x1FFF;
  return low == 0x1813 || low == 0x1814 || low == 0x1818;
}

struct NameRow {
  uint16_t word;
  const char* name;
};

// The entry with word 0 ends the search in TagName and must stay last.
const NameRow CiffTagNameTable[] = {
    {0x2005, "RawData"},          {0x2007, "ScreennailJPEG"},
    {0x2008, "ThumbnailJPEG"},    {0x080a, "MakeModel"},
    {0x102c, "WB(G2)"},           {0x0032, "WB(D30)"},
    {0x0805, "ImageType#0"},      {0x080b, "FirmwareVersion"},
    {0x080c, "Component"},        {0x080d, "ROM OP Mode"},
    {0x0810, "OwnerName"},        {0x0815, "ImageType#1"},
    {0x0816, "RawFileName"},      {0x0817, "ThumbnailFileName"},
    {0x100a, "TargetImage"},      {0x1010, "SR-RelMeth?"},
    {0x1011, "SR-RelTime?"},      {0x1016, "Release?"},
    {0x101c, "BodySence"},        {0x1029, "FocalInfo"},
    {0x102a, "ExposureInfo"},     {0x102d, "ShotInfo"},
    {0x1030, "CensorInfo"},       {0x1031, "CensorProperty"},
    {0x1033, "CustomFunction"},   {0x10a8, "WB ColorTempList"},
    {0x10a9, "White Balance"},    {0x10ae, "CostomColorTemp."},
    {0x10af, "GainBase"},         {0x10b4, "ColorSpace"},
    {0x1803, "ImageFormat"},      {0x1804, "RecoredID"},
    {0x1806, "SelfTimer"},        {0x1807, "SR-TargetDst?"},
    {0x180b, "CameraBodyID"},     {0x180e, "DateTime"},
    {0x1810, "ImageSpec"},        {0x1813, "SR-EF?"},
    {0x1814, "Measured EV?"},     {0x1817, "SerialNo."},
    {0x1818, "SR-Exposure?"},     {0x1834, "CameraInfo"},
    {0x1835, "DecorderTable"},    {0x2804, "ImageDescription"},
    {0x2807, "CameraObject"},     {0x3002, "ShootingRecourd"},
    {0x3003, "MeasuredInfo."},    {0x3004, "CameraSpec."},
    {0x300a, "ImageProperties"},  {0x300b, "CanonRawProperties"},
    {0, nullptr},
};

// The node after e, or null at the list's end (the end is no node of ours).
template <class N>
N* NextNode(N* e, const QonZList& list) {
  const QonZListElement* n = e->next;
  return n == list.End() ? nullptr : static_cast<N*>(const_cast<QonZListElement*>(n));
}

int16_t SeekTo(QonZStorage* s, int64_t position) {
  // The storage seeks with an int32_t, so a larger position is refused here instead of being cut
  // to a wrong one.
  if (position < 0 || position > INT32_MAX) return kFail;
  return QonZStorageSeek(s, static_cast<int32_t>(position), QON_SEEK_BEGIN);
}

}  // namespace

// ---- Tag ----

QonZCiffTag::~QonZCiffTag() { delete subHeap; }

// A deep copy: the bytes are duplicated and the sub-heap is cloned with everything below it, so
// each tag can delete its own. If the sub-heap cannot be allocated, the copy simply has none.
QonZCiffTag& QonZCiffTag::operator=(const QonZCiffTag& other) {
  if (&other == this) return *this;
  tagWord = other.tagWord;
  size = other.size;
  offset = other.offset;
  data.Alloc(other.data.GetCount(), true);
  if (other.data.GetCount() > 0 && data.GetData()) {
    std::memcpy(data.GetData(), other.data.GetData(), static_cast<size_t>(other.data.GetCount()));
  }
  delete subHeap;
  subHeap = nullptr;
  if (other.subHeap) {
    subHeap = new (std::nothrow) QonZCiffIFD;
    if (subHeap) subHeap->CopyFrom(*other.subHeap);
  }
  return *this;
}

// ---- Heap ----

void QonZCiffIFD::DeleteAll() {
  tags.DeleteAll();
  tagCount = 0;
}

void QonZCiffIFD::CopyFrom(const QonZCiffIFD& other) {
  if (&other == this) return;
  DeleteAll();
  for (auto* e = static_cast<const Node*>(other.tags.GetHead()); e && e != other.tags.End(); e = NextNode(e, other.tags)) {
    // Index -1 appends, which keeps the source's order; InsertTag also brings tagCount up to date.
    InsertTag(e->value, -1);
  }
  heapStart = other.heapStart;
}

QonZCiffTag* QonZCiffIFD::TagAt(int32_t index) {
  if (index < 0 || index >= tags.GetCount()) return nullptr;
  auto* e = static_cast<Node*>(tags.GetAt(index));
  return e ? &e->value : nullptr;
}

// Gives a pointer into the list, valid only while that record stays there. FindTag hands out a
// deep copy instead, which outlives the heap.
const QonZCiffTag* QonZCiffIFD::Find(uint16_t word) const {
  for (auto* e = static_cast<const Node*>(tags.GetHead()); e && e != tags.End(); e = NextNode(e, tags)) {
    if (e->value.tagWord == word) return &e->value;
  }
  return nullptr;
}

int16_t QonZCiffIFD::FindTag(QonZCiffTag* out, uint16_t word, int32_t* index) const {
  int32_t i = 0;
  for (auto* e = static_cast<const Node*>(tags.GetHead()); e && e != tags.End(); e = NextNode(e, tags), ++i) {
    if (e->value.tagWord == word) {
      if (out) *out = e->value;
      if (index) *index = i;
      return 0;
    }
  }
  return kFail;
}

int16_t QonZCiffIFD::FindTagRecursive(QonZCiffTag* out, uint16_t word) const {
  // The heap's own records win over those in sub-heaps; the sub-heaps are then searched depth
  // first, in list order.
  if (FindTag(out, word, nullptr) == 0) return 0;
  for (auto* e = static_cast<const Node*>(tags.GetHead()); e && e != tags.End(); e = NextNode(e, tags)) {
    if (e->value.subHeap && e->value.subHeap->FindTagRecursive(out, word) == 0) return 0;
  }
  return kFail;
}

// An index of -2 inserts by tag word, -1 appends, and 0 to the current count is a plain position.
// The tag is copied into a new node that the list takes over on success.
int16_t QonZCiffIFD::InsertTag(const QonZCiffTag& tag, int32_t index) {
  int32_t n = tags.GetCount();
  if (index == -2) {
    index = n;
    int32_t i = 0;
    for (auto* e = static_cast<const Node*>(tags.GetHead()); e && e != tags.End(); e = NextNode(e, tags), ++i) {
      // Strictly greater, so records with equal words keep their order of arrival. Adding 0x102c
      // to 0x080a and 0x2005 gives position 1.
      if (e->value.tagWord > tag.tagWord) {
        index = i;
        break;
      }
    }
  } else if (index == -1) {
    index = n;
  } else if (index < 0 || index > n) {
    return -1;
  }
  auto* node = new (std::nothrow) Node(tag);
  if (!node) return kFail;
  // A refused node never entered the list and would leak if not deleted here.
  if (tags.InsertAt(index, node) != 0) {
    delete node;
    return -1;
  }
  tagCount = static_cast<uint16_t>(tags.GetCount());
  return 0;
}

// Reads a heap from its end: the last four bytes give the offset of the record table, which is a
// 16-bit count followed by 10-byte records. A first pass checks and inserts the records, a second
// loads their bytes and descends into sub-heaps. Offsets are relative to the heap's start. A
// failure in the second pass leaves the records inserted so far in the list, so the status must be
// checked.
int16_t QonZCiffIFD::Read(QonZStorage* storage, bool bigEndian, uint32_t start, uint32_t length, int32_t depth,
                          int32_t* budget) {
  heapStart = start;
  // Used when the caller passes no budget, as ReadFrom does; the sub-heaps then share this one
  // counter through the pointer.
  int32_t localBudget = QonZCRW::kMaxHeaps;
  if (!budget) budget = &localBudget;
  // Each heap counts against the file's budget, so that sub-heaps pointing
  // back into their parents cannot multiply the work.
  if (depth > QonZCRW::kMaxDepth || --*budget < 0) return kFail;
  // The heap must lie inside the storage and hold at least its table pointer.
  int64_t storageSize = storage->GetSize();
  // Summed in 64 bits, as start + length could wrap in 32 bits and pass the test.
  if (length < 4 || int64_t{start} + length > storageSize) return kFail;

  uint8_t word[4];
  int16_t st = SeekTo(storage, int64_t{start} + length - 4);
  if (st == 0) st = QonZStorageReadExact(storage, word, 4);
  if (st != 0) return st;
  uint32_t tableOffset = ReadUInt32(word, bigEndian);
  // The 16-bit count must end before the table pointer. In a heap of 100 bytes a table at 84 has
  // room for one record, ending at 84 + 2 + 10 = 96; two would be refused below.
  if (int64_t{tableOffset} + 2 > int64_t{length} - 4) return kFail;
  st = SeekTo(storage, int64_t{start} + tableOffset);
  if (st == 0) st = QonZStorageReadExact(storage, word, 2);
  if (st != 0) return st;
  int32_t count = ReadUInt16(word, bigEndian);
  if (count == 0) return 0;
  if (count > kMaxRecords) return kFail;
  // The table itself must end before the table pointer.
  if (int64_t{tableOffset} + 2 + 10 * count > int64_t{length} - 4) return kFail;
  uint8_t table[10 * kMaxRecords];
  st = QonZStorageReadExact(storage, table, 10 * count);
  if (st != 0) return st;

  DeleteAll();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = table + 10 * i;
    QonZCiffTag tag;
    tag.tagWord = ReadUInt16(r, bigEndian);
    // Such a record has no size or offset field: the eight bytes after its word are the value. For
    // a table at 200, record 3 has its value at 200 + 2 + 30 + 2 = 234.
    if (tag.tagWord >= 0x4000) {
      tag.size = 8;
      tag.offset = tableOffset + 2 + 10 * static_cast<uint32_t>(i) + 2;
    } else {
      tag.size = ReadUInt32(r + 2, bigEndian);
      tag.offset = ReadUInt32(r + 6, bigEndian);
      // Every record's data lie inside its heap.
      if (int64_t{tag.offset} + tag.size > length) {
        DeleteAll();
        return kFail;
      }
    }
    // The list ends up ordered by tag word, not in file order; only records with the same word
    // keep the order they had in the file.
    st = InsertTag(tag, -2);
    if (st != 0) return st;
  }

  QonZBuffer<uint8_t> buffer;
  if (!buffer.Alloc(4096, true)) return kFail;
  for (auto* e = static_cast<Node*>(tags.GetHead()); e && e != tags.End(); e = NextNode(e, tags)) {
    QonZCiffTag& tag = e->value;
    if (IsSubHeap(tag.tagWord)) {
      delete tag.subHeap;
      tag.subHeap = new (std::nothrow) QonZCiffIFD;
      if (!tag.subHeap) return kFail;
      // The sub-heap's start becomes an absolute position. Its range was checked against this heap
      // in the first pass, so the sum cannot wrap.
      st = tag.subHeap->Read(storage, bigEndian, start + tag.offset, tag.size, depth + 1, budget);
      // A failed sub-heap gets one more try while budget is left. Both tries draw on the same
      // counter, which bounds the retries of nested heaps as well.
      if (st != 0 && *budget > 0) st = tag.subHeap->Read(storage, bigEndian, start + tag.offset, tag.size, depth + 1, budget);
      if (st != 0) return st;
      continue;
    }
    // Blobs stay in the file and are reached through their offset, so their data buffer is empty
    // even after a successful read.
    if (tag.data.GetCount() > 0 || IsBlob(tag.tagWord) || tag.size == 0) continue;
    // Sizes are bounded by the heap, so the buffer never outgrows it.
    if (static_cast<int64_t>(tag.size) > buffer.GetCount()) {
      if (!buffer.Alloc(static_cast<int32_t>(tag.size), true)) return kFail;
    }
    st = SeekTo(storage, int64_t{start} + tag.offset);
    if (st == 0) st = QonZStorageReadExact(storage, buffer.GetData(), static_cast<int32_t>(tag.size));
    if (st != 0) return st;
    // The tag gets its own buffer of the exact size; the getters rely on GetCount being the
    // record's length.
    if (!tag.data.Alloc(static_cast<int32_t>(tag.size), true)) return kFail;
    std::memcpy(tag.data.GetData(), buffer.GetData(), tag.size);
  }
  return 0;
}

// ---- File ----

int16_t QonZCRW::Output(const char* text, QonZCRWOutputFn fn, void* context) {
  // Without a callback the text is dropped and the call counts as a success, so Dump runs through.
  return fn ? fn(text, context) : 0;
}

void QonZCRW::CopyFrom(const QonZCRW& other) {
  if (&other == this) return;
  byteOrder = other.byteOrder;
  root.CopyFrom(other.root);
  root.tagCount = other.root.tagCount;
  cameraCode = other.cameraCode;
}

// The caller owns the result, which is null when memory runs out.
QonZCRW* QonZCRW::Clone() {
  auto* c = new (std::nothrow) QonZCRW;
  if (c) c->CopyFrom(*this);
  return c;
}

// The 14 bytes are the byte order mark (2), the header length (4) and the signature (8). The root
// heap is all that follows the header: with a length of 26 and a file of 1000 bytes it starts at
// 26 and has 974.
int16_t QonZCRW::ReadFrom(QonZStorage* storage) {
  if (!storage) return kFail;
  int32_t size = storage->GetSize();
  uint8_t header[14];
  int16_t st = QonZStorageSeek(storage, 0, QON_SEEK_BEGIN);
  if (st == 0) st = QonZStorageReadExact(storage, header, 14);
  if (st != 0) return st;
  if (header[0] == 'I' && header[1] == 'I') {
    byteOrder = 0;
  } else if (header[0] == 'M' && header[1] == 'M') {
    byteOrder = 1;
  } else {
    return kFail;
  }
  if (std::memcmp(header + 6, "HEAPCCDR", 8) != 0) return kFail;
  // The byte order must be settled above before this number can be read.
  uint32_t headerLength = ReadUInt32(header + 2, Big());
  // Without this test the subtraction in the last line would wrap to a huge heap length.
  if (headerLength > static_cast<uint32_t>(size)) return kFail;
  root.DeleteAll();
  // The code is cached by EnsureCameraCode, so one from a file read earlier has to be forgotten.
  cameraCode = 0;
  return root.Read(storage, Big(), headerLength, static_cast<uint32_t>(size) - headerLength);
}

int16_t QonZCRW::ReadFromFile(const char* path) {
  std::unique_ptr<QonZStorageFile> file(path ? QonZOpenFileStorage(path) : nullptr);
  if (!file) return kFail;
  if (file->Open(QON_FILE_READ) != 0) return kFail;
  int16_t st = ReadFrom(file.get());
  file->Close();
  return st;
}

int16_t QonZCRW::GetTagAt(QonZCiffTag* out, int32_t index) {
  QonZCiffTag* t = root.TagAt(index);
  if (!t || !out) return kFail;
  *out = *t;
  return 0;
}

const char* QonZCRW::TagName(uint16_t word, bool exact) {
  for (const NameRow* r = CiffTagNameTable; r->word != 0; ++r) {
    // When exact is false, a word with its value in the table also finds the name of its plain
    // form: 0x5029 gives the name of 0x1029.
    if (r->word == word || (!exact && word >= 0x4000 && r->word == word - 0x4000)) return r->name;
  }
  return nullptr;
}

// Appends one line for a plain record. For a sub-heap it appends a heading and then calls itself
// for each record inside, one tab deeper.
int16_t QonZCRW::DumpTag(const QonZCiffTag& tag, int32_t indent, QonZStringEx2* text) {
  std::string s(static_cast<size_t>(indent), '\t');
  char buf[64];
  std::snprintf(buf, sizeof buf, "(0x%04x)[0x%08x] ", tag.tagWord, tag.offset);
  s += buf;
  if (tag.subHeap) {
    s += "SUB-IFD: ";
    if (const char* name = TagName(tag.tagWord, true)) s += name;
    s += "\n";
    text->Append(s.c_str());
    for (auto* e = static_cast<const QonZCiffIFD::Node*>(tag.subHeap->tags.GetHead());
         e && e != tag.subHeap->tags.End(); e = NextNode(e, tag.subHeap->tags)) {
      DumpTag(e->value, indent + 1, text);
    }
    return 0;
  }
  const char* name = TagName(tag.tagWord, false);
  s += name ? name : "UNKNOWN";
  std::snprintf(buf, sizeof buf, ":Value[%d] = ", static_cast<int>(tag.size));
  s += buf;
  int32_t n = tag.data.GetCount();
  const uint8_t* d = tag.data.GetData();
  if (n <= 0 || !d) {
    s += "No Data\n";
    text->Append(s.c_str());
    return 0;
  }
  // Limits the printed bytes to 400; the size in brackets before them is still the full one.
  if (n > 400) n = 400;
  if (IsText(tag.tagWord)) {
    // The text may lack a closing zero, so the scan also stops at the length.
    int32_t len = 0;
    while (len < n && d[len] != 0) ++len;
    s += " \"";
    s.append(reinterpret_cast<const char*>(d), static_cast<size_t>(len));
    s += "\"";
  } else if (IsShorts(tag.tagWord)) {
    for (int32_t i = 0; i + 1 < n; i += 2) {
      std::snprintf(buf, sizeof buf, " %04x", ReadUInt16(d + i, false));
      s += buf;
    }
  } else if (IsLongs(tag.tagWord)) {
    for (int32_t i = 0; i + 3 < n; i += 4) {
      uint32_t v = ReadUInt32(d + i, false);
      if (IsFloats(tag.tagWord)) {
        float f;
        // Copies the bits into a float, since a pointer cast would break the aliasing rules.
        std::memcpy(&f, &v, 4);
        std::snprintf(buf, sizeof buf, " %f", static_cast<double>(f));
      } else {
        std::snprintf(buf, sizeof buf, " %08x", v);
      }
      s += buf;
    }
  } else {
    for (int32_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, " %02x", d[i]);
      s += buf;
    }
  }
  s += "\n";
  text->Append(s.c_str());
  return 0;
}

// Sends the text piece by piece, one call for each root record with all that lies below it. A
// non-zero answer from the callback stops the dump and is passed on.
int16_t QonZCRW::Dump(QonZCRWOutputFn fn, void* context) {
  int16_t st = Output(Big() ? "Indean = Big\n" : "Indean = Little\n", fn, context);
  if (st != 0) return st;
  char buf[64];
  std::snprintf(buf, sizeof buf, "IFD (Tag Count = %d)\n", root.tagCount);
  st = Output(buf, fn, context);
  if (st != 0) return st;
  for (auto* e = static_cast<const QonZCiffIFD::Node*>(root.tags.GetHead()); e && e != root.tags.End(); e = NextNode(e, root.tags)) {
    // Made anew in each pass, so the pointer given to the callback is good only during that call.
    QonZStringEx2 text;
    DumpTag(e->value, 0, &text);
    st = Output(text.GetString(), fn, context);
    if (st != 0) return st;
  }
  return 0;
}

// ---- Getters ----

int16_t QonZCRW::FindAnyTag(QonZCiffTag* out, uint16_t word) const {
  // Root records come first, then each sub-heap in turn. The getters below use this search and so
  // work on a copy that they may keep or change.
  if (root.FindTag(out, word, nullptr) == 0) return 0;
  for (auto* e = static_cast<const QonZCiffIFD::Node*>(root.tags.GetHead()); e && e != root.tags.End(); e = NextNode(e, root.tags)) {
    if (e->value.subHeap && e->value.subHeap->FindTagRecursive(out, word) == 0) return 0;
  }
  return kFail;
}

// Turns the heap-relative offset into a file position: a record at 100 in a root heap starting at
// 26 is at 126. Only root records are considered, and -1 means there is none.
int32_t QonZCRW::RootOffset(uint16_t word) {
  const QonZCiffTag* t = root.Find(word);
  if (!t) return -1;
  return static_cast<int32_t>(t->offset + root.heapStart);
}

int32_t QonZCRW::GetScreennailOffset() { return RootOffset(0x2007); }
int32_t QonZCRW::GetThumbnailOffset() { return RootOffset(0x2008); }
int32_t QonZCRW::GetRawDataOffset() { return RootOffset(0x2005); }

namespace {

// Calls f with each record of the heap other than skip whose bytes lie in the
// file (records of 0x4000 and above hold their values in the table itself).
template <typename F>
void ForOtherRecordsWithBytes(const QonZCiffIFD& heap, const QonZCiffTag* skip, F f) {
  for (auto* e = static_cast<const QonZCiffIFD::Node*>(heap.tags.GetHead()); e && e != heap.tags.End();
       e = NextNode(e, heap.tags)) {
    const QonZCiffTag& other = e->value;
    // Compared by address and not by word, so a second record with the same word still counts as
    // another one.
    if (&other != skip && other.tagWord < 0x4000 && other.size != 0) f(other);
  }
}

}  // namespace

bool QonZCRW::RawDataOverlapsOtherRecords() const {
  const QonZCiffTag* raw = root.Find(0x2005);
  if (!raw) return false;
  // Both records are measured from the root heap's start, so heapStart can be left out. 64 bits
  // keep offset + size from wrapping.
  const uint64_t start = raw->offset, end = uint64_t{raw->offset} + raw->size;
  bool overlaps = false;
  ForOtherRecordsWithBytes(root, raw, [&](const QonZCiffTag& other) {
    // Records may nest (a writer's raw record may hold the others), but
    // two that share some bytes and not all cannot both be whole.
    const uint64_t otherStart = other.offset, otherEnd = otherStart + other.size;
    // For raw data at 0 to 100, a record at 20 to 40 is nested and accepted, one at 90 to 120
    // overlaps, and one at 100 to 120 only touches.
    const bool nested = (start <= otherStart && otherEnd <= end) || (otherStart <= start && end <= otherEnd);
    if (start < otherEnd && otherStart < end && !nested) overlaps = true;
  });
  return overlaps;
}

int32_t QonZCRW::GetSensorWidth() {
  QonZCiffTag t;
  // Six bytes cover the unused first word, the width at byte 2 and the height at byte 4. The same
  // two values are out[0] and out[1] of GetCensorProperty.
  if (FindAnyTag(&t, 0x1031) != 0 || t.data.GetCount() < 6) return -1;
  return ReadUInt16(t.data.GetData() + 2, Big());
}

int32_t QonZCRW::GetSensorHeight() {
  QonZCiffTag t;
  if (FindAnyTag(&t, 0x1031) != 0 || t.data.GetCount() < 6) return -1;
  return ReadUInt16(t.data.GetData() + 4, Big());
}

// Copies the record and turns it in place into 32-bit values of the machine's own byte order. An
// empty record gives an empty buffer and 0.
int16_t QonZCRW::GetDecoderTable(QonZBuffer<uint8_t>* out) {
  QonZCiffTag t;
  if (!out || FindAnyTag(&t, 0x1835) != 0) return kFail;
  int32_t n = t.data.GetCount();
  out->Alloc(n, true);
  if (n > 0 && !out->GetData()) return kFail;
  if (n > 0) std::memcpy(out->GetData(), t.data.GetData(), static_cast<size_t>(n));
  // Checked after the copy, so on this failure out already holds the bytes, still in file order.
  if (n % 4 != 0) return kFail;
  for (int32_t i = 0; i < n; i += 4) {
    uint32_t v = ReadUInt32(out->GetData() + i, Big());
    std::memcpy(out->GetData() + i, &v, 4);
  }
  return 0;
}

int64_t QonZCRW::GetRawDataLength() {
  const QonZCiffTag* raw = root.Find(0x2005);
  if (!raw) return -1;
  // A record that holds others ends, as the coded data do, where the first
  // of them begins.
  uint64_t end = uint64_t{raw->offset} + raw->size;
  ForOtherRecordsWithBytes(root, raw, [&](const QonZCiffTag& other) {
    // For raw data at 0 with size 1000 and others at 600 and 800, the end moves to 600 in
    // whichever order they come. A record at the very start of the raw data is ignored, as it
    // would leave a length of 0.
    if (other.offset > raw->offset && other.offset < end) end = other.offset;
  });
  return int64_t(end - raw->offset);
}

// The record holds two zero-ended strings, the maker and then the model. This takes the first, and
// a missing record gives an empty string.
QonZStringEx2 QonZCRW::GetMaker() {
  QonZCiffTag t;
  if (FindAnyTag(&t, 0x080a) != 0 || t.data.GetCount() < 1) return QonZStringEx2();
  const char* d = reinterpret_cast<const char*>(t.data.GetData());
  int32_t n = t.data.GetCount() - 1;  // the last byte counts as the end
  int32_t len = 0;
  while (len < n && d[len] != 0) ++len;
  return QonZStringEx2(d, len);
}

QonZStringEx2 QonZCRW::GetModel() {
  QonZCiffTag t;
  if (FindAnyTag(&t, 0x080a) != 0 || t.data.GetCount() < 1) return QonZStringEx2();
  const char* d = reinterpret_cast<const char*>(t.data.GetData());
  int32_t n = t.data.GetCount() - 1;
  // Finds the zero that ends the first string. For the six bytes A B 0 C D 0, n is 5, first is 2,
  // and the model starts at 3 with length 2.
  int32_t first = 0;
  while (first < n && d[first] != 0) ++first;
  int32_t start = first + 1;
  // Only one string is there, so there is no model to give.
  if (start >= n) return QonZStringEx2();
  int32_t len = 0;
  while (start + len < n && d[start + len] != 0) ++len;
  return QonZStringEx2(d + start, len);
}

// Reads 16-bit values after skipping the record's first word. The minimum counts bytes after that
// word, while capacity counts values. A record of 18 bytes just meets a minimum of 16 and fills
// out[0] to out[7]; the rest is set to 0.
int16_t QonZCRW::ValuesFrom2(uint16_t word, int32_t minimum, uint16_t* out, int32_t capacity) {
  QonZCiffTag t;
  if (!out || FindAnyTag(&t, word) != 0) return kFail;
  int32_t size = t.data.GetCount();
  if (size - 2 < minimum) return kFail;
  std::memset(out, 0, sizeof(uint16_t) * static_cast<size_t>(capacity));
  int32_t n = (size - 2) / 2;
  if (n > capacity) n = capacity;
  for (int32_t i = 0; i < n; ++i) out[i] = ReadUInt16(t.data.GetData() + 2 + 2 * i, Big());
  return 0;
}

int16_t QonZCRW::GetCensorProperty(uint16_t out[16]) { return ValuesFrom2(0x1031, 16, out, 16); }
int16_t QonZCRW::GetExposureInfo(uint16_t out[32]) { return ValuesFrom2(0x102a, 7, out, 32); }
int16_t QonZCRW::GetShotInfo(uint16_t out[46]) { return ValuesFrom2(0x102d, 7, out, 46); }

// Takes only two pieces of the record, five values near its start and four at its end, and leaves
// the 65 elements between them at 0.
int16_t QonZCRW::GetCensorInfo(uint16_t out[74]) {
  QonZCiffTag t;
  if (!out || FindAnyTag(&t, 0x1030) != 0) return kFail;
  int32_t size = t.data.GetCount();
  if (size - 2 < 22) return kFail;
  const uint8_t* d = t.data.GetData();
  std::memset(out, 0, sizeof(uint16_t) * 74);
  for (int32_t i = 0; i < 5; ++i) out[i] = ReadUInt16(d + 2 + 2 * i, Big());
  // The word ten bytes before the end must be 4 for the last four values to count. In a record of
  // 24 bytes it is at byte 14 and the values run from 16 to 23.
  if (ReadUInt16(d + size - 10, Big()) == 4) {
    for (int32_t i = 0; i < 4; ++i) out[70 + i] = ReadUInt16(d + size - 8 + 2 * i, Big());
  }
  return 0;
}

int16_t QonZCRW::GetFocalInfo(uint16_t out[4]) {
  QonZCiffTag t;
  // The word is the form with its value in the record table, for which Read sets the size to 8. A
  // record stored as 0x1029 is not found here.
  if (!out || FindAnyTag(&t, 0x5029) != 0 || t.data.GetCount() != 8) return kFail;
  for (int32_t i = 0; i < 4; ++i) out[i] = ReadUInt16(t.data.GetData() + 2 * i, Big());
  return 0;
}

int16_t QonZCRW::GetDateTime(uint32_t* out) {
  QonZCiffTag t;
  if (!out || FindAnyTag(&t, 0x180e) != 0 || t.data.GetCount() < 4) return kFail;
  *out = ReadUInt32(t.data.GetData(), Big());
  return 0;
}

int16_t QonZCRW::GetWhiteBalanceTable(QonZBuffer<QonZCiffWBRecord>* out) {
  QonZCiffTag t;
  if (!out || FindAnyTag(&t, 0x10a9) != 0) return kFail;
  int32_t size = t.data.GetCount();
  // One leading word, then rows of four 16-bit values: 66 bytes give (66 - 2) / 8 = 8 rows, the
  // fewest accepted. Bytes left over after the last full row are ignored.
  int32_t n = size >= 2 ? (size - 2) / 8 : 0;
  if (n < 8) return kFail;
  if (!out->Alloc(n, true)) return kFail;
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t k = 0; k < 4; ++k) out->At(r)->v[k] = ReadUInt16(t.data.GetData() + 2 + 8 * r + 2 * k, Big());
  }
  return 0;
}

int16_t QonZCRW::GetCameraInfo(uint32_t out[2]) {
  QonZCiffTag t;
  // Another value kept in the record table, so its size is exactly 8 when the file was read by
  // Read.
  if (!out || FindAnyTag(&t, 0x5834) != 0 || t.data.GetCount() != 8) return kFail;
  out[0] = ReadUInt32(t.data.GetData(), Big());
  out[1] = ReadUInt32(t.data.GetData() + 4, Big());
  return 0;
}

// Looks the code up once and keeps it. 0 stands for not known, so a file that really holds 0 fails
// and is searched again on the next call.
bool QonZCRW::EnsureCameraCode() {
  if (cameraCode != 0) return true;
  uint32_t info[2];
  if (GetCameraInfo(info) != 0) return false;
  cameraCode = info[0];
  return cameraCode != 0;
}

int16_t QonZCRW::GetColorSpace(uint16_t* out) {
  QonZCiffTag t;
  if (!out || FindAnyTag(&t, 0x10b4) != 0 || t.data.GetCount() != 2) return kFail;
  *out = ReadUInt16(t.data.GetData(), Big());
  return 0;
}

int16_t QonZCRW::GetWBD30Table(uint16_t out[40]) {
  if (!out || !EnsureCameraCode()) return kFail;
  QonZCiffTag t;
  if (FindAnyTag(&t, 0x0032) != 0 || t.data.GetCount() < 80) return kFail;
  const uint8_t* d = t.data.GetData();
  switch (cameraCode) {
    case 0x1100000:
    case 0x1190000:
    case 0x1290000:
    case 0x1400000:
    case 0x1210000:
    case 0x1310000:
      // For these codes the words move up by one place, so the first lands in out[1].
      for (int32_t i = 0; i < 39; ++i) out[1 + i] = ReadUInt16(d + 2 * i, Big());
      // Swaps neighbours 2 and 3, 4 and 5, up to 24 and 25. It must follow the shift above, since
      // the positions are those in out.
      for (int32_t k = 1; k <= 12; ++k) std::swap(out[2 * k], out[2 * k + 1]);
      std::swap(out[36], out[37]);
      std::swap(out[38], out[39]);
      break;
    default:
      for (int32_t i = 0; i < 40; ++i) out[i] = ReadUInt16(d + 2 * i, Big());
      break;
  }
  return 0;
}

int16_t QonZCRW::GetWBLevels(QonZBuffer<QonZCiffWBRecord>* out) {
  if (!out) return kFail;
  QonZCiffTag t;
  if (FindAnyTag(&t, 0x0032) != 0) return kFail;
  if (!EnsureCameraCode()) return kFail;
  // first is the byte where the records begin and minimum the least size of the tag. In groups 2
  // and 3 the minimum is exactly the end of the records: 80 + 8 * 8 = 144 and 96 + 9 * 8 = 168.
  int32_t first = 0, minimum = 0, records = 0, group = 0;
  switch (cameraCode) {
    case 0x1100000:
    case 0x1110000:
    case 0x1120000:
      first = 66, minimum = 192, records = 9, group = 1;
      break;
    case 0x1190000:
    case 0x1210000:
    case 0x1290000:
    case 0x1310000:
      first = 80, minimum = 144, records = 8, group = 2;
      break;
    case 0x1370000:
    case 0x1380000:
    case 0x1390000:
    case 0x1400000:
      first = 96, minimum = 168, records = 9, group = 3;
      break;
    default:
      return kFail;
  }
  if (t.data.GetCount() < minimum) return kFail;
  if (!out->Alloc(records, true)) return kFail;
  static const uint16_t kMasks[4] = {0x0410, 0x45F3, 0x0410, 0x45F3};
  int16_t status = 0;
  for (int32_t r = 0; r < records; ++r) {
    const uint8_t* d = t.data.GetData() + first + 8 * r;
    if (group == 1 && r == 8) {
      // The ninth record comes from bytes 100-107 of tag 0x102c; a shorter
      // record counts as missing.
      QonZCiffTag g2;
      if (FindAnyTag(&g2, 0x102c) == 0 && g2.data.GetCount() >= 108) {
        // g2 ends with this block, so its bytes are copied to t before d points at them. The old
        // data of t are no longer needed, as this is the last record.
        t = g2;
        d = t.data.GetData() + 100;
      } else {
        // The loop goes on and fills the ninth record from byte 130 of tag 0x0032, but the call
        // reports failure.
        status = kFail;
      }
    }
    uint16_t v[4];
    for (int32_t k = 0; k < 4; ++k) {
      v[k] = ReadUInt16(d + 2 * k, Big());
      // Only group 3 stores its values masked; the XOR must come before the reordering below,
      // since the masks go by position in the file.
      if (group == 3) v[k] ^= kMasks[k];
    }
    QonZCiffWBRecord& rec = *out->At(r);
    // Each pair changes places: a, b, c, d in the file become b, a, d, c.
    rec.v[0] = v[1];
    rec.v[1] = v[0];
    rec.v[2] = v[3];
    rec.v[3] = v[2];
  }
  return status;
}

int16_t QonZCRW::GetGainBase(uint16_t* out) {
  if (!out) return kFail;
  QonZCiffTag t;
  if (FindAnyTag(&t, 0x10af) != 0) {
    // One camera code has a fixed value to fall back on when the record is missing. For any other
    // code a missing record is a failure.
    if (EnsureCameraCode() && cameraCode == 0x1668000) {
      *out = 1024;
      return 0;
    }
    return kFail;
  }
  if (t.data.GetCount() != 2) return kFail;
  *out = ReadUInt16(t.data.GetData(), Big());
  return 0;
}

int16_t QonZCRW::GetImageSpec(uint32_t out[7]) {
  QonZCiffTag t;
  // Seven 32-bit values take 28 bytes; a longer record is accepted and its tail ignored.
  if (!out || FindAnyTag(&t, 0x1810) != 0 || t.data.GetCount() < 28) return kFail;
  for (int32_t i = 0; i < 7; ++i) out[i] = ReadUInt32(t.data.GetData() + 4 * i, Big());
  return 0;
}

int16_t QonZCRW::GetImageSize(uint32_t out[2]) {
  uint32_t spec[7];
  if (!out || GetImageSpec(spec) != 0) return kFail;
  // The size is the first two values of the image spec, so it fails whenever GetImageSpec does.
  out[0] = spec[0];
  out[1] = spec[1];
  return 0;
}
