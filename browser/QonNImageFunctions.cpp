// The browser's image library.
#include "browser/QonNImageFunctions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "browser/QonNGIOR.h"
#include "browser/QonNIO.h"
#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGIOW.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/access/QonBProgress.h"
#include "codecs/formats/devices/QonBImageSizeProbe.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "codecs/formats/devices/QonBSplitPath.h"
#include "codecs/formats/devices/QonBTypedValue.h"

namespace {

// Tells which image files can be read, finds picture sizes, loads a picture into a QonZTccb and
// saves one from it. The three process-wide choosers serve callers that pass null; ReadersFor and
// DevicesFor also store a chooser they are given, while saving uses it for that call only. Loading
// goes in bands from a QonNGIOR into a sequential writer, saving goes line by line from a
// sequential reader into a QonBGIOW. Both run their closing steps after a failure too, and report
// it.
std::atomic<QonBGIORAccess*> g_readers{nullptr};
std::atomic<QonBGIOWAccess*> g_writers{nullptr};
std::atomic<QonBMDeviceAccess*> g_devices{nullptr};

// The sorted (converted extension, reader index) list and its guard.
std::mutex g_extensionsLock;
bool g_extensionsBuilt = false;
std::atomic<int32_t> g_extensionBuilds{0};
std::vector<std::pair<std::string, int32_t>>& Extensions() {
  // The list is never freed, so it stays usable while static objects are destroyed at exit.
  static auto* list = new std::vector<std::pair<std::string, int32_t>>;
  return *list;
}

// The name's extension without the dot ("" when it has none).
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("/\\");
  // A dot before the last slash of either kind belongs to a folder: "a.b/c" gives "", "a.b/c.png"
  // gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(dot + 1);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The letters of a text in the one case the list keeps.
std::string Converted(const std::string& text) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  QonZStrUpperSJIS(copy.data());
  return std::string(copy.data());
}

// A reader is made just for this question and given back before the return; a missing reader or a
// failed property gives "".
std::string ReaderText(QonBGIORAccess* readers, int32_t index, uint32_t option) {
  if (!readers) return "";
  QonBGIOR* reader = readers->CreateByIndex(index);
  if (!reader) return "";
  std::string text;
  QonBTypedValue value;
  if (reader->GetProperty(option, &value) == 0) {
    char buffer[129] = {};
    if (value.CopyBufferTo(buffer, 128) == 0) text.assign(buffer, strnlen(buffer, 128));
  }
  readers->ReleaseObject(reader);
  return text;
}

QonBGIORAccess* ReadersFor(QonBGIORAccess* given) {
  // A chooser that is given also becomes the process-wide one for later calls; with null the
  // stored one is used, which may itself be null.
  if (given) {
    QonNSetReaderChooser(given);
    return given;
  }
  return QonNGetReaderChooser();
}

QonBMDeviceAccess* DevicesFor(QonBMDeviceAccess* given) {
  if (given) {
    QonNSetDeviceChooser(given);
    return given;
  }
  return QonNGetDeviceChooser();
}

void SetLong(QonNGIOR* reader, uint32_t option, uint32_t value) {
  QonBTypedValue v;
  if (v.SetTypedValueLong(value, option) == 0) reader->SetOption(option, &v);
}

void SetWriterByte(QonBGIOW* writer, uint32_t option, uint8_t value) {
  QonBTypedValue v;
  if (v.SetTypedValueByte(value, option) == 0) writer->SetOption(option, &v);
}

}  // namespace

// The choosers are plain pointers that are not freed here. The release store paired with the
// acquire load lets a thread that sees a chooser also see the set-up done before it was stored.
QonBGIORAccess* QonNGetReaderChooser() { return g_readers.load(std::memory_order_acquire); }
void QonNSetReaderChooser(QonBGIORAccess* readers) { g_readers.store(readers, std::memory_order_release); }
QonBGIOWAccess* QonNGetWriterChooser() { return g_writers.load(std::memory_order_acquire); }
void QonNSetWriterChooser(QonBGIOWAccess* writers) { g_writers.store(writers, std::memory_order_release); }
QonBMDeviceAccess* QonNGetDeviceChooser() { return g_devices.load(std::memory_order_acquire); }
void QonNSetDeviceChooser(QonBMDeviceAccess* devices) { g_devices.store(devices, std::memory_order_release); }

int32_t IsJpegFileName(const std::string& name, const char* extension) {
  // A given extension replaces the name's and must come without its dot: "JPE" matches, ".jpg"
  // does not.
  const std::string ext = Lower(extension ? std::string(extension) : ExtensionOf(name));
  return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif" ? 1 : 0;
}

int32_t GetReaderCount(QonBGIORAccess* readers) {
  if (!readers) return 0;
  int32_t n = 0;
  // Makes each reader in turn and gives it back. The first null ends the count, so a gap in the
  // indexes would hide the readers after it.
  while (QonBGIOR* reader = readers->CreateByIndex(n)) {
    readers->ReleaseObject(reader);
    ++n;
  }
  return n;
}

std::string GetReaderExtension(QonBGIORAccess* readers, int32_t index) {
  return ReaderText(readers, index, QON_PROP_EXTENSION);
}

std::string GetReaderDescription(QonBGIORAccess* readers, int32_t index) {
  return ReaderText(readers, index, QON_PROP_FILTER_TEXT);
}

int32_t GetExtensionListBuilds() { return g_extensionBuilds.load(); }

int32_t IsSupportedExtension(const std::string& extension, QonBGIORAccess* readers) {
  if (!readers) readers = QonNGetReaderChooser();
  if (!readers) return 0;
  auto& list = Extensions();
  {
    std::lock_guard<std::mutex> guard(g_extensionsLock);
    // The first call that has a chooser builds the list from it; later calls search that same
    // list, whatever chooser they bring. The flag is set last, after the sort that the binary
    // search needs.
    if (!g_extensionsBuilt) {
      list.clear();
      const int32_t count = GetReaderCount(readers);
      for (int32_t i = 0; i < count; ++i) list.emplace_back(Converted(GetReaderExtension(readers, i)), i);
      std::sort(list.begin(), list.end());
      g_extensionsBuilt = true;
      g_extensionBuilds.fetch_add(1);
    }
  }
  // Built once and never changed afterwards: read without the lock.
  const std::string key = Converted(extension);
  const auto it = std::lower_bound(list.begin(), list.end(), key,
                                   [](const std::pair<std::string, int32_t>& item, const std::string& k) {
                                     // strcmp compares bytes as unsigned, as the sort of the
                                     // strings did, so both agree on the order of bytes above 0x7F
                                     // too.
                                     return std::strcmp(item.first.c_str(), k.c_str()) < 0;
                                   });
  return it != list.end() && it->first == key ? 1 : 0;
}

int32_t IsSupportedImageFile(const std::string& name, QonBGIORAccess* readers, std::string* extension) {
  // The stored chooser wins over the given one, the reverse of ReadersFor.
  QonBGIORAccess* chooser = QonNGetReaderChooser() ? QonNGetReaderChooser() : readers;
  if (!chooser) return 0;
  const std::string ext = ExtensionOf(name);
  if (!IsSupportedExtension(ext, chooser)) return 0;
  if (extension) *extension = ext;
  return 1;
}

void GetImageFileSize(const std::string& name, QonBGIORAccess* readers, QonBMDeviceAccess* devices, int32_t* width,
                      int32_t* height) {
  // The size stays 0 x 0 for an empty name or a failure, and it is written out in those cases too,
  // so a caller can test the size alone.
  int32_t w = 0, h = 0;
  const std::string ext = Lower(ExtensionOf(name));
  if (name.empty()) {
    // (0, 0)
  } else if (ext == "bmp" || ext == "tif") {
    uint32_t uw = 0, uh = 0;
    const int32_t ok =
        ext == "bmp" ? GetBmpImageSize(name.c_str(), &uw, &uh) : GetTiffImageSize(name.c_str(), &uw, &uh);
    // Both sides must fit a signed 32-bit number; 3000000000 x 10 gives 0 x 0, not half a size.
    if (ok && uw <= uint32_t(INT32_MAX) && uh <= uint32_t(INT32_MAX)) {
      w = int32_t(uw);
      h = int32_t(uh);
    }
  } else {
    readers = ReadersFor(readers);
    devices = DevicesFor(devices);
    if (readers && devices) {
      QonNIO io;
      if (io.OpenFile(name, 24, 0, readers, devices, -1, -1, 1)) {
        w = io.GetWidth();
        h = io.GetHeight();
      }
      io.CloseFile();
    }
  }
  if (width) *width = w;
  if (height) *height = h;
}

int32_t ReadImageSize(const std::string& name, int32_t* width, int32_t* height, QonBGIORAccess* readers,
                      QonBMDeviceAccess* devices) {
  readers = ReadersFor(readers);
  devices = DevicesFor(devices);
  // Both outputs are required here, and a return of 0 leaves them as they were.
  if (!readers || !devices || !width || !height) return 0;
  auto reader = std::make_unique<QonNGIOR>();
  if (reader->SetDepth(32) != 0 || reader->Open(name, devices, readers, nullptr) != 0) return 0;
  int32_t result = 0;
  if (reader->SelectLayer(0) == 0 && reader->BeginRead() == 0) {
    *width = reader->GetWidth();
    *height = reader->GetHeight();
    reader->EndRead();
    result = 1;
  }
  reader->Close();
  return result;
}

int32_t LoadImageBands(const std::string& name, QonZTccb* tccb, uint32_t openOptionFlag, QonBGIORAccess* readers,
                       QonBMDeviceAccess* devices, int32_t targetWidth, int32_t targetHeight, int32_t sizeMode,
                       int32_t layer, QonBProgress* progress) {
  readers = ReadersFor(readers);
  devices = DevicesFor(devices);
  if (!tccb || !readers || !devices) return 0;
  auto reader = std::make_unique<QonNGIOR>();
  if (reader->SetDepth(32) != 0 || reader->Open(name, devices, readers, nullptr) != 0) return 0;
  // The flag is passed on reversed: 0 sets the option to 1, another value sets it to 0.
  SetLong(reader.get(), kQonNOpenOption, openOptionFlag == 0 ? 1 : 0);
  if (reader->SelectLayer(layer) != 0) {
    reader->Close();
    return 0;
  }
  int32_t dw = -1, dh = -1;
  QonNIO::ChooseDecodeSize(reader.get(), targetWidth, targetHeight, sizeMode, &dw, &dh);
  // While either side is still -1 no decode size is set and the reader keeps its own.
  if (dw != -1 && dh != -1) reader->SetDecodeSize(dw, dh);
  if (reader->GetInfoSize() <= 0 || reader->BeginRead() != 0) {
    reader->Close();
    return 0;
  }
  const int32_t w = reader->GetWidth(), h = reader->GetHeight(), stride = reader->GetStride();
  // Every count in 64 bits: a band that does not fit refuses the load.
  const int32_t bandLines = std::max(h / 20, 1);
  const int64_t bandBytes = int64_t(stride) * bandLines;
  bool ok = w > 0 && h > 0 && int64_t(stride) >= int64_t(w) * 4 && bandBytes <= INT32_MAX;
  QonZBuffer<uint8_t> band;
  QonZTccbSequential* writer = nullptr;
  if (ok) ok = band.Alloc(int32_t(bandBytes), true) != nullptr;
  if (ok) {
    writer = tccb->OpenSequential(QonZRect(0, 0, w, h), true, 0, 0, 0, nullptr, nullptr);
    ok = writer != nullptr;
  }
  if (ok && progress) progress->SetRange(0, h);
  for (int32_t y = 0; ok && y < h;) {
    if (progress && progress->IsCancelled()) {
      ok = false;
      break;
    }
    const int32_t lines = std::min(bandLines, h - y);
    int32_t got = 0;
    // A short band is a failure, since the rest of the buffer would not hold lines of this band.
    if (!reader->ReadLines(lines, &got, band.GetData()) || got != lines) {
      ok = false;
      break;
    }
    for (int32_t l = 0; ok && l < lines; ++l) ok = writer->WriteLine(band.GetData() + int64_t(l) * stride) == 0;
    y += lines;
    if (progress) progress->Step(y);
  }
  // Reached after a cancel or an error too, so the read and the file are ended in each case, and a
  // failure here turns a finished load into 0. Bands written before a stop are not taken back.
  if (reader->EndRead() != 0) ok = false;
  QonZTccb::CloseSequential(writer);
  if (reader->Close() != 0) ok = false;
  return ok ? 1 : 0;
}

int16_t WriteTccbToImageFile(const std::string& name, QonZTccb* tccb, QonBGIOWAccess* writers,
                             QonBMDeviceAccess* devices, int32_t quality, uint32_t flags) {
  if (!writers) writers = QonNGetWriterChooser();
  if (!devices) devices = QonNGetDeviceChooser();
  if (!tccb || !writers || !devices) return -1;
  QonZRect rect;
  tccb->GetRectTo(&rect, nullptr);
  QonBMDevice* device = devices->FindByFileName(name.c_str());
  QonBGIOW* writer = writers->FindByFileName(name.c_str());
  // From here each step runs only while status is 0, so the first failure skips the rest and falls
  // through to the clean-up, which gives back whichever of writer and device was found.
  int16_t status = (device && writer) ? int16_t(0) : int16_t(-1);
  bool opened = false;
  QonZTccbSequential* lines = nullptr;
  if (status == 0) status = writer->SetDevice(device);
  if (status == 0) {
    // Bit 1 is set before the file is created; the quality and bit 0 follow after BeginImage. An
    // option the writer refuses does not fail the save.
    if (flags & 2) SetWriterByte(writer, kQonNWriteFlag1Option, 1);
    QonBSplitPath path(name.c_str());
    status = writer->Create(&path, nullptr, 0);
    opened = status == 0;
  }
  if (status == 0) status = writer->SetImageCount(1);
  if (status == 0) status = writer->BeginImage(0);
  if (status == 0) {
    QonBTypedValue q;
    if (q.SetTypedValueLong(uint32_t(quality), kQonNWriteQualityOption) == 0)
      writer->SetOption(kQonNWriteQualityOption, &q);
    if (flags & 1) SetWriterByte(writer, kQonNWriteFlag0Option, 1);
    plat::BitmapInfo info{};
    info.header.size = 40;
    info.header.width = rect.Width();
    info.header.height = -rect.Height();
    info.header.planes = 1;
    info.header.bitCount = 24;
    // Lines are padded to 4 bytes: 5 pixels take 15 bytes, (15 + 3) & ~3 = 16. The total is held
    // at UINT32_MAX so that a huge picture does not wrap.
    info.header.sizeImage =
        uint32_t(std::min<int64_t>(((int64_t(rect.Width()) * 3 + 3) & ~int64_t(3)) * rect.Height(), UINT32_MAX));
    status = writer->SetBitmapInfo(&info, 40);
  }
  if (status == 0) {
    lines = tccb->OpenSequential(rect, false, 0, 0, 0x11, nullptr, nullptr);
    if (!lines) status = -1;
  }
  if (status == 0) status = writer->BeginWrite();
  if (status == 0) {
    QonZBuffer<uint8_t> line;
    const int32_t w = rect.Width();
    if (!line.Alloc(int32_t(std::min<int64_t>((int64_t(w) * 3 + 3) & ~int64_t(3), INT32_MAX)), true)) status = -1;
    for (int32_t y = 0; status == 0 && y < rect.Height(); ++y) {
      const uint8_t* in = lines->ReadLine();
      if (!in) {
        status = -1;
        break;
      }
      uint8_t* out = line.GetData();
      // Packs 4-byte pixels into 3 by dropping the fourth byte; the padding after 3 * w bytes is
      // not touched.
      for (int32_t x = 0; x < w; ++x) {
        out[3 * x] = in[4 * x];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x + 2];
      }
      int32_t written = 0;
      status = writer->WriteLines(1, &written, out);
    }
    // Runs whenever BeginWrite worked, also after a failed line; its status counts only when
    // nothing failed earlier.
    const int16_t ended = writer->EndWrite();
    if (status == 0) status = ended;
  }
  QonZTccb::CloseSequential(lines);
  if (opened) {
    writer->EndImage();
    const int16_t closed = writer->Close();
    if (status == 0) status = closed;
  }
  if (writer) writers->ReleaseObject(writer);
  if (device) devices->DeleteDevice(device);
  return status;
}

int16_t WriteDibToImageFile(const std::string& name, const QonZDIB& dib, QonBGIOWAccess* writers,
                            QonBMDeviceAccess* devices, int32_t quality, uint32_t flags) {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  // The bitmap goes through a temporary tccb of the default section, which deletes it whether the
  // save worked or not. Without a section or a tccb nothing is written and -1 is returned.
  QonZTccb* tccb = section ? section->CreateTccb(4, nullptr, 0, -1, 0, nullptr) : nullptr;
  if (!tccb) return -1;
  int16_t status = DibToTccb(dib, tccb, false) == 0 ? WriteTccbToImageFile(name, tccb, writers, devices, quality, flags)
                                                     : int16_t(-1);
  section->DeleteTccb(tccb);
  return status;
}
