// The thumbnail worker's embedded-thumbnail sources over outside files: the
// first byte picks how the rest is named beside a frame (0 a JPEG, 1 a TIFF,
// both read for their Exif thumbnail; 2 the ".thm" companion of a frame of
// no known kind; 3 a document whose reader may hold a packed
// thumbnail), the second byte gives the record's image size (0: none, so the
// file's own size is read) for the letterbox cut.
// fuzz-max-len: 65536
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "browser/QonNImageFunctions.h"
#include "browser/QonNThumbThread4.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

class Worker : public QonNThumbThread4 {
public:
  ~Worker() override { EndThread(); }
  // The queued record becomes the current request, so its size is used.
  QonZTccb* Embedded(const std::string& path) {
    TakeNextRequest();
    return LoadEmbeddedThumbnail(path, nullptr);
  }
};

struct Store {
  Store() {
    dir = (std::filesystem::temp_directory_path() / "qonthumbfuzzXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    if (QonXTccbHost::Init(32 * QonXTccbHost::kMB, 16 * QonXTccbHost::kMB, dir.c_str(), false, true,
                           256 * QonXTccbHost::kMB, 65536) != 0)
      abort();
    QonNSetReaderChooser(&readers);
    QonNSetDeviceChooser(&devices);
  }
  ~Store() {
    QonNSetReaderChooser(nullptr);
    QonNSetDeviceChooser(nullptr);
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  QonBGIORAccessAllNoExifDLL readers;
  QonBMDeviceAccess devices;
};

bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Store store;
  if (size < 2 || size > (1 << 20)) return 0;
  const uint8_t kind = data[0] % 4, sizeByte = data[1];
  data += 2;
  size -= 2;
  static const char* const kNames[] = {"/f.jpg", "/f.tif", "/f.thm", "/f.psd"};
  const std::string file = store.dir + kNames[kind];
  if (!WriteAll(file, data, size)) return 0;
  std::string frame = file;
  if (kind == 2) {
    frame = store.dir + "/f.dng";
    static const uint8_t kNoImage[16] = {0};
    if (!WriteAll(frame, kNoImage, sizeof kNoImage)) return 0;
  }
  {
    QonNFileData record;
    Worker worker;
    record.path = frame;
    record.priority = 1;
    record.state = kQonNStatePending;
    if (sizeByte != 0) record.imageRect = QonZRect(0, 0, 1 + sizeByte * 7, 1 + (sizeByte % 31) * 23);
    QonZTccb* image = nullptr;
    worker.InsertRequest(&record);
    image = worker.Embedded(frame);
    if (image) {
      QonZRect r;
      image->GetRect(&r);
      if (r.Width() < 1 || r.Height() < 1) abort();
      record.SetThumbnail(image);
    }
  }
  unlink(file.c_str());
  if (kind == 2) unlink(frame.c_str());
  return 0;
}
