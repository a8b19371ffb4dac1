// Fuzz target: image files whose metadata may carry the own maker note go
// through ImportParamFromMakerNote (from a scratch file, as the front reads
// them) and through the storage form. A set that reads must write and read
// back to the same text. Seeds: developed JPEG files with a coded and a
// plain parameter block, and a TIFF-structured note.
// fuzz-max-len: 131072
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/fuzz/FuzzScratchFile.h"
#include "QonG/QonGMakerNoteParam.h"

namespace {

std::string Written(const QonGDevelopParam& p) {
  QonZBuffer<uint8_t> buf;
  if (p.WriteMemory(&buf, false) != 0) {
    fprintf(stderr, "a set taken from a maker note could not be written\n");
    abort();
  }
  return std::string(reinterpret_cast<const char*>(buf.GetData()), size_t(buf.GetCount()));
}

void CheckRoundTrip(const QonGDevelopParam& p) {
  const std::string text = Written(p);
  QonZStorageMemBrowse in(text.data(), int32_t(text.size()));
  QonGDevelopParam back;
  if (back.ReadStorage(&in) != 0 || Written(back) != text) {
    fprintf(stderr, "the set's own text reads back otherwise:\n%s\n", text.c_str());
    abort();
  }
}

// One scratch file per process.
const std::string& ScratchFile() {
  static const std::string path = qonfuzz::MakeScratchFile("qon-fuzz-note-", "developed.jpg");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 17) return 0;
  QonZSetEngineVersion(size % 2 ? 15 : 10);

  QonZStorageMemBrowse in(data, int32_t(size));
  QonGDevelopParam fromStorage;
  if (ImportParamFromMakerNoteStorage(&fromStorage, &in) == 0) CheckRoundTrip(fromStorage);

  const std::string& file = ScratchFile();
  if (file.empty()) return 0;
  if (FILE* f = fopen(file.c_str(), "wb")) {
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
    QonYPathSpecA path;
    QonGDevelopParam fromFile;
    if (path.SetPath(file.c_str()) == 0 && ImportParamFromMakerNote(&fromFile, path) == 0) {
      if (fromFile.Compare(fromStorage) != 0) {
        fprintf(stderr, "the file and the storage give different sets\n");
        abort();
      }
      CheckRoundTrip(fromFile);
    }
  }
  return 0;
}
