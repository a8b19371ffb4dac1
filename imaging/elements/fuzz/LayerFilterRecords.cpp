// Fuzz target: layer filter element records (head, bitmap part, parameter
// class) read from the data of one chunk, through the layer's record call.
// A record read whole renders a small rectangle, is written again and read
// back.
// fuzz-max-len: 65536
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "imaging/elements/QonFBSFilter.h"
#include "imaging/elements/fuzz/FuzzTileStore.h"
#include "imaging/filters/RenderingResults.h"

namespace {

QonZTccb* Template() { return QonXTccbHost::GetDefaultSection()->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  fuzzstore::Start("layerfilter");
  const std::string path = fuzzstore::Folder() + "/c.qaf";
  if (!fuzzstore::WriteBytes(path, QonZFileFormatMemory::OneChunk(8, data, size, false))) return 0;
  QonFBSFilter object(Template());
  if (fuzzstore::ReadFirstChunk(path, &object) != 0) return 0;
  {
    RenderingResultList results;
    const QonZScaleOffset one;
    object.Render(&results, QonZRect(0, 0, 24, 24), const_cast<QonZScaleOffset*>(&one), 1);
    object.EndRender();
  }
  const std::string again = fuzzstore::Folder() + "/w.qaf";
  if (fuzzstore::WriteOneChunk(again, 8, &object) == 0) {
    QonFBSFilter back(Template());
    if (fuzzstore::ReadFirstChunk(again, &back) != 0) abort();  // what was written reads back
  }
  return 0;
}
