// Fuzz target: bytes of any kind are read as a develop-parameter file, as
// plain text or a coded stream through ReadStorage and as a file through
// ReadFile (macro expansion, includes refused). A set that reads is
// compared, copied, converted and written; writing rounds doubles to 15
// digits once, so from the second writing on the text must stay the same,
// and a compressed writing must read back to the same text.
// fuzz-max-len: 262144
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/fuzz/FuzzScratchFile.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

std::string Written(const QonGDevelopParam& p, bool compress) {
  QonZBuffer<uint8_t> buf;
  if (p.WriteMemory(&buf, compress) != 0) {
    fprintf(stderr, "a set that was read could not be written\n");
    abort();
  }
  return std::string(reinterpret_cast<const char*>(buf.GetData()), static_cast<size_t>(buf.GetCount()));
}

std::string Reread(const std::string& bytes) {
  QonZStorageMemBrowse in(bytes.data(), static_cast<int32_t>(bytes.size()));
  QonGDevelopParam p;
  int16_t r = p.ReadStorage(&in);
  if (r != 0) {
    fprintf(stderr, "our own text does not read (%d):\n%s\n", r, bytes.c_str());
    abort();
  }
  return Written(p, false);
}

void Exercise(const QonGDevelopParam& p) {
  QonERawInfo info;
  QonBRawReadParam block;
  uint32_t failed = 0;
  p.SetToRawReadParam(&block, &info, &failed);
  QonGDevelopParam* dup = p.Dup();
  if (!dup || dup->Compare(p) != 0) abort();
  QonGDevelopParam other;
  other.isRaw = 1;
  uint32_t copied = 0;
  dup->CopyGroups(&other, &info, nullptr, &copied);
  other.CopyGroups(&p, nullptr, nullptr, &copied);
  dup->CopyAutoResults(&p);
  p.Compare(other);
  delete dup;

  std::string once = Reread(Written(p, false));
  std::string twice = Reread(once);
  if (twice != once) {
    fprintf(stderr, "ONCE<%s>\nTWICE<%s>\n", once.c_str(), twice.c_str());
    abort();
  }
  if (Reread(Written(p, true)) != once) {
    fprintf(stderr, "the compressed writing reads back otherwise\n");
    abort();
  }
}

// One scratch file per process for ReadFile.
const std::string& ScratchFile() {
  static const std::string path = qonfuzz::MakeScratchFile("qon-fuzz-mvd-", "frame.mvd");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  QonZSetEngineVersion(size % 2 ? 15 : 10);

  QonZStorageMemBrowse in(data, static_cast<int32_t>(size));
  QonGDevelopParam p;
  if (p.ReadStorage(&in) == 0) Exercise(p);

  // The expander's road: a file that reads must also write.
  const std::string& file = ScratchFile();
  if (file.empty() || size > 1 << 16) return 0;
  if (FILE* f = fopen(file.c_str(), "wb")) {
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
    QonYPathSpecA path;
    QonGDevelopParam q;
    if (path.SetPath(file.c_str()) == 0 && q.ReadFile(path) == 0) Reread(Written(q, false));
  }
  return 0;
}
