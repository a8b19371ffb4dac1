// Helpers of the page maker tests: an independent python3 model of the
// stored layout block and its records, written from their tables, and
// enhanced-metafile fixtures that python3 writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMakerDataManager.h"
#include "QonBasicLibs/QonY/text/QonYSchedule.h"
#include "QonBasicLibs/QonY/text/tests/CalendarTestSupport.h"
#include "platform/DynamicLibrary.h"

namespace calendar_maker_test {

using namespace calendar_test;

// The layout block decoded by python3's struct module: one "name value"
// line per field (picture paths and face names as hex, rectangles as four
// numbers, colours as their four bytes blue green red alpha).
inline const char* LayoutModel() {
  return R"PY(
import struct, sys
PIC = '<260sIi4i4xdB7x'
FONT = '5i8B32s'
PART = '<4i4B' + FONT + '4iiidB7x'
assert struct.calcsize(PIC) == 304 and struct.calcsize('<' + FONT) == 60 and struct.calcsize(PART) == 120
DAYS_TAIL = '<5i4x'
def text(b): return b.split(b'\0')[0].hex()
def pic(name, b, out):
    f = struct.unpack(PIC, b)
    assert len(b) == 304
    out += [(name + '.szPath', text(f[0])), (name + '.nFileSize', f[1]), (name + '.nAlign', f[2]),
            (name + '.rcArea', ' '.join(map(str, f[3:7]))), (name + '.dAngle', repr(f[7])), (name + '.bOpacity', f[8])]
def part(name, b, out):
    assert len(b) == 728
    f = struct.unpack(PART, b[:120])
    out += [(name + '.rcArea', ' '.join(map(str, f[0:4]))), (name + '.colour', ' '.join(map(str, f[4:8]))),
            (name + '.font.height', f[8]), (name + '.font.width', f[9]), (name + '.font.weight', f[12]),
            (name + '.font.italic', f[13]), (name + '.font.charSet', f[16]), (name + '.font.quality', f[19]),
            (name + '.font.faceName', text(f[21])), (name + '.rcInner', ' '.join(map(str, f[22:26]))),
            (name + '.nAlign', f[26]), (name + '.nLabelType', f[27]), (name + '.dAngle', repr(f[28])),
            (name + '.bOpacity', f[29])]
    pic(name + '.picture1', b[120:424], out)
    pic(name + '.picture2', b[424:728], out)
def days(name, b, out):
    assert len(b) == 2224
    out.append((name + '.rcArea', ' '.join(map(str, struct.unpack('<4i', b[:16])))))
    part(name + '.number', b[16:744], out)
    part(name + '.holiday', b[744:1472], out)
    part(name + '.schedule', b[1472:2200], out)
    t = struct.unpack(DAYS_TAIL, b[2200:])
    out += [(name + '.nDayAreaType', t[0]), (name + '.nYear', t[1]), (name + '.nMonth', t[2]),
            (name + '.nReserved', t[3]), (name + '.nDay', t[4])]
b = open(sys.argv[1], 'rb').read()
assert len(b) == 4016, len(b)
out = []
part('m_title', b[0:728], out)
part('m_week', b[728:1456], out)
days('m_defaultDay', b[1456:3680], out)
c = struct.unpack('<20B', b[3680:3700])
for i, n in enumerate(['m_crWeekday', 'm_crSaturday', 'm_crSunday', 'm_crHoliday', 'm_crSchedule']):
    out.append((n, ' '.join(map(str, c[4 * i:4 * i + 4]))))
w = struct.unpack('<HHBB6x', b[3700:3712])
out += [('m_wAllAreaType', w[0]), ('m_wLayoutMode', w[1]), ('m_bFrame', w[2]), ('m_bGrid', w[3])]
pic('m_pagePicture', b[3712:4016], out)
for k, v in out: print(k, v)
)PY";
}

// The model's fields of a layout block, by name.
inline std::map<std::string, std::string> DecodeLayout(const std::vector<uint8_t>& block) {
  std::map<std::string, std::string> fields;
  TempDir dir;
  WriteBytes(dir.path + "/layout.bin", std::string(block.begin(), block.end()));
  WriteBytes(dir.path + "/model.py", LayoutModel());
  std::istringstream lines(RunPython3(dir.path + "/model.py' '" + dir.path + "/layout.bin"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t sp = line.find(' ');
    if (sp != std::string::npos) fields[line.substr(0, sp)] = line.substr(sp + 1);
  }
  return fields;
}

inline std::vector<uint8_t> Layout(const QonYCalendarMaker& m) {
  std::vector<uint8_t> b(QonYCalendarMaker::kLayoutDataSize);
  EXPECT_EQ(m.GetLayoutData(b.data()), 4016u);
  return b;
}

inline std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) h += d[c >> 4], h += d[c & 15];
  return h;
}

// A small enhanced metafile (header and end record) whose bounds are the
// given rectangle, written by python3's struct module; extra bytes of
// comment records make files of other sizes.
inline void WriteEmfFixture(const std::string& path, int left, int top, int right, int bottom, int commentBytes = 0) {
  TempDir dir;
  const std::string script = dir.path + "/emf.py";
  WriteBytes(script, R"PY(
import struct, sys
path, l, t, r, b, extra = sys.argv[1], *map(int, sys.argv[2:7])
recs = []
if extra:
    recs.append(struct.pack('<III', 70, 12 + extra, extra) + b'\0' * extra)
eof = struct.pack('<IIIII', 14, 20, 0, 16, 20)
body = b''.join(recs) + eof
hdr_size = 108
total = hdr_size + len(body)
hdr = struct.pack('<II4i4iIIIIHHIII2i2iIII2i', 1, hdr_size, l, t, r, b,
                  l * 2646 // 100, t * 2646 // 100, (r + 1) * 2646 // 100, (b + 1) * 2646 // 100,
                  0x464D4520, 0x10000, total, 2 + len(recs), 1, 0, 0, 0, 0,
                  1920, 1080, 508, 286, 0, 0, 0, 508000, 285750)
assert len(hdr) == hdr_size, len(hdr)
open(path, 'wb').write(hdr + body)
)PY");
  char cmd[1024];
  snprintf(cmd, sizeof cmd, QON_TEST_PYTHON " -I -S '%s' '%s' %d %d %d %d %d", script.c_str(), path.c_str(), left, top,
           right, bottom, commentBytes);
  ASSERT_EQ(system(cmd), 0);
}

inline std::string FileBytes(const std::string& path) {
  std::string all;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    fclose(f);
  }
  return all;
}

inline std::string Bits(QonYCalendarMetafile m) {
  const uint32_t n = QonYCalendarMetafileBits(m, 0, nullptr);
  std::string b(n, '\0');
  if (n) QonYCalendarMetafileBits(m, n, reinterpret_cast<uint8_t*>(b.data()));
  return b;
}

// A definition file for the test's duration; the built-in tables and the
// program's own file come back at the end.
class DefinitionFile {
public:
  explicit DefinitionFile(const std::string& text, bool load = false) {
    path_ = dir_.path + "/CalendarData.ini";
    WriteBytes(path_, text);
    QonYCalendarMakerDataManager::SetFilePath(path_.c_str());
    if (load) QonYCalendarMakerDataManager::Load();
  }
  ~DefinitionFile() {
    QonYCalendarMakerDataManager::SetFilePath(nullptr);
    QonYCalendarMakerDataManager::SetDefaults();
  }

private:
  TempDir dir_;
  std::string path_;
};

}  // namespace calendar_maker_test
