// The picture section of stored calendar data.
#include "QonBasicLibs/QonY/text/QonYCalendarData.h"

#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"

namespace {

// Packs the pictures a calendar refers to behind its stored data and takes them back out. Writing
// runs in two passes: a call without a buffer gives the size, a second one fills the block, both
// from the list that Collect makes. Reading lets the maker take its calendar data first, asks it
// how long that part was, and treats the rest as the picture section. Numbers are stored lowest
// byte first, whatever the machine's own order.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct Picture {
  std::string path;
  uint32_t size = 0;
};

// A path used twice gives two entries, each with its own bits.
std::vector<Picture> Collect(const QonYCalendarMaker& m) {
  std::vector<std::string> paths;
  paths.emplace_back(m.LayoutData().m_pagePicture.szPath);
  paths.emplace_back(m.LayoutData().m_defaultDay.number.picture2.szPath);
  for (const tagQONYCALENDARMAKER_ELEMENT_DAYS& d : m.DayElements()) paths.emplace_back(d.number.picture2.szPath);
  std::vector<Picture> out;
  for (const std::string& p : paths) {
    if (p.empty()) continue;
    // The file's size wins over the inside copy's; the writer below opens them in the same order.
    uint32_t size = QonYCalendarMaker::PictureFileSize(p.c_str());
    if (size == 0) size = m.GetInsidePictureSize(p.c_str());
    if (size == 0) continue;
    out.push_back(Picture{p, size});
  }
  return out;
}

}  // namespace

uint32_t QonYWriteCalendarPictureSection(const QonYCalendarMaker& m, uint8_t* out) {
  const std::vector<Picture> pictures = Collect(m);
  // Summed in 64 bits so that large pictures cannot wrap it; a total beyond 32 bits answers 0 and
  // writes nothing. Pictures of 1000 and 500 bytes give 4 + 2 * 268 + 1500 = 2040.
  uint64_t total = 4;
  for (const Picture& p : pictures) total += kCalendarPictureEntryBytes + p.size;
  if (total > UINT32_MAX) return 0;
  if (!out) return uint32_t(total);
  Put32(out, uint32_t(pictures.size()));
  // The bits start behind the whole entry table: with two pictures at 540, the second one
  // following at 540 + the first one's size.
  uint64_t at = 4 + kCalendarPictureEntryBytes * pictures.size();
  for (size_t i = 0; i < pictures.size(); ++i) {
    uint8_t* e = out + 4 + kCalendarPictureEntryBytes * i;
    Put32(e, pictures[i].size);
    Put32(e + 4, uint32_t(at));
    std::memset(e + 8, 0, 260);
    QonYCopyCalendarText(reinterpret_cast<char*>(e + 8), 260, pictures[i].path.c_str());
    uint8_t* bits = out + at;
    std::memset(bits, 0, pictures[i].size);
    QonYCalendarMetafile mf =
        QonYCalendarOpenMetafile(pictures[i].path.c_str(), QonYCalendarMaker::kMaxPictureFileBytes);
    if (!mf) mf = m.CopyInsidePicture(pictures[i].path.c_str());
    // The size was measured in Collect and the file may have changed since. Bits of another length
    // would not fit the reserved space, so the zeros stay.
    if (mf && QonYCalendarMetafileBits(mf, 0, nullptr) == pictures[i].size)
      QonYCalendarMetafileBits(mf, pictures[i].size, bits);
    QonYCalendarDeleteMetafile(mf);
    at += pictures[i].size;
  }
  return uint32_t(total);
}

uint32_t QonYGetCalendarDataWithPictures(const QonYCalendarMaker& m, uint8_t* buffer) {
  const uint32_t data = m.GetCalendarData(nullptr);
  const uint32_t section = QonYWriteCalendarPictureSection(m, nullptr);
  if (!buffer) return data + section;
  // The section goes directly behind the calendar data, so the buffer must hold the size that a
  // call with null returns.
  QonYWriteCalendarPictureSection(m, buffer + data);
  m.GetCalendarData(buffer);
  return data + section;
}

bool QonYReadCalendarPictureSection(QonYCalendarMaker* m, const uint8_t* section, size_t size) {
  m->DeleteInsidePictures();
  if (!section || size < 4) return false;
  const uint32_t count = Get32(section);
  // Dividing avoids a product that could overflow: a section of 540 bytes has room for 536 / 268 =
  // 2 entries.
  if (count > (size - 4) / kCalendarPictureEntryBytes) return false;
  // Every entry is checked before anything is taken.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = section + 4 + kCalendarPictureEntryBytes * i;
    const uint64_t bytes = Get32(e), offset = Get32(e + 4);
    // The offset is tested first, so the subtraction cannot wrap below zero.
    if (offset > size || bytes > size - offset) return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = section + 4 + kCalendarPictureEntryBytes * i;
    const uint32_t bytes = Get32(e), offset = Get32(e + 4);
    char name[260];
    std::memcpy(name, e + 8, 260);
    // The stored name may fill all 260 bytes, so its end is forced before it is used as a string.
    name[259] = 0;
    // A size of 0 does not count as a match, since PictureFileSize also gives 0 when there is no
    // usable file.
    if (name[0] && QonYCalendarMaker::PictureFileSize(name) == bytes && bytes != 0) continue;
    QonYCalendarMetafile mf = plat::SetEnhMetaFileBits(bytes, section + offset);
    if (!mf) continue;  // zeros of a picture that could not be had
    m->AppendInsidePicture(name, bytes, mf);
  }
  return true;
}

bool QonYSetCalendarDataWithPictures(QonYCalendarMaker* m, const uint8_t* data, size_t size) {
  m->SetCalendarData(data, size);
  // Without data there is no section to read; the inside pictures are not touched here.
  if (!data) return true;
  // The day elements the count announces must lie inside the block.
  constexpr size_t kHead = QonYCalendarMaker::kLayoutDataSize + 4;
  // The count is read again from the raw block, as the four bytes after the layout data. Zero or a
  // negative count announces no elements.
  const int32_t n = size >= kHead ? int32_t(Get32(data + kHead - 4)) : 0;
  if (size < kHead || (n > 0 && uint64_t(n) > (size - kHead) / tagQONYCALENDARMAKER_ELEMENT_DAYS::kStoredSize)) {
    m->DeleteInsidePictures();
    return false;
  }
  // Measured after SetCalendarData, so this is the length of what the maker now holds and the
  // place where the section begins.
  const uint32_t used = m->GetCalendarData(nullptr);
  if (size < used) {
    m->DeleteInsidePictures();
    return false;
  }
  return QonYReadCalendarPictureSection(m, data + used, size - used);
}
