// The image file end of the thumbnail chain.
#include "browser/QonNIO.h"

#include <new>

#include "codecs/formats/access/QonBGIOW.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "codecs/formats/devices/QonBTypedValue.h"

namespace {

// The option goes out only when the typed value could be built. A failed build is dropped
// silently, so the reader keeps whatever setting it had.
void SetLongOption(QonNGIOR* reader, uint32_t id, uint32_t value) {
  QonBTypedValue v;
  if (v.SetTypedValueLong(value, id) == 0) reader->SetOption(id, &v);
}

}  // namespace

// The order matters. CloseFile does nothing unless opened_ is set, so a reader left behind by
// OpenForSize is deleted by DropReader. An unfinished write is ended last, and CloseWrite gives
// the writer and its device back through writers_ and devices_, so both access objects must
// outlive this object while a write is open.
QonNIO::~QonNIO() {
  CloseFile();
  DropReader();
  if (writer_) CloseWrite();
}

void QonNIO::DropReader() {
  // The upstream link is cut before the delete, else the chain would keep a dangling pointer. An
  // upstream that is not this reader stays in place.
  if (GetUpstream() == reader_) SetUpstream(nullptr);
  delete reader_;
  reader_ = nullptr;
}

// The forwarding calls use GetUpstream() without a null check because opened_ is set only after
// reader_ has become the upstream. Any new way of opening must keep that order.
int32_t QonNIO::GetInfoSize() { return opened_ ? GetUpstream()->GetInfoSize() : 0; }
int16_t QonNIO::GetInfo(plat::BitmapInfo* out) { return opened_ ? GetUpstream()->GetInfo(out) : int16_t(0x1001); }
uint8_t* QonNIO::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  return opened_ ? GetUpstream()->ReadLines(count, got, buffer) : nullptr;
}
int16_t QonNIO::Rewind() { return opened_ ? GetUpstream()->Rewind() : kQonNFail; }
int64_t QonNIO::GetImageBytes() { return opened_ ? GetUpstream()->GetImageBytes() : 0; }
int32_t QonNIO::GetHeight() { return opened_ ? GetUpstream()->GetHeight() : 0; }
int32_t QonNIO::GetWidth() { return opened_ ? GetUpstream()->GetWidth() : 0; }
int32_t QonNIO::GetStride() { return opened_ ? GetUpstream()->GetStride() : 0; }
int16_t QonNIO::SeekLine(int32_t line) { return opened_ ? GetUpstream()->SeekLine(line) : kQonNFail; }

// Improves the size already in *cw and *ch, so the caller must fill them in first. For other modes
// than 2 to 4, or when no listed size is better, that start size stands.
void QonNIO::SearchSizes(QonNGIOR* reader, int32_t tw, int32_t th, int32_t mode, int32_t* cw, int32_t* ch) {
  if (mode < 2 || mode > 4) return;
  const int32_t n = reader->GetSizeCount();
  for (int32_t i = 0; i < n; ++i) {
    int32_t w = 0, h = 0;
    // An entry that cannot be read is skipped and the search goes on.
    if (reader->GetSizeAt(&w, &h, i) != 0) continue;
    bool take = false;
    if (mode == 2) {
      // All four comparisons are strict, so a size equal to the target in one dimension is passed
      // over. With target 320x240, start 4000x3000 and sizes 2000x1500, 1000x750, 500x375 and
      // 250x188, the first three are taken in turn and 500x375 remains.
      take = w > tw && h > th && w < *cw && h < *ch;
    } else if (mode == 3) {
      take = w < tw && h < th && w > *cw && h > *ch;
    } else {
      // The difference is taken in 64 bits because two 32-bit values far apart could overflow.
      // Both distances must shrink, so a size nearer in width alone is not taken.
      auto distance = [](int32_t a, int32_t b) { return a > b ? int64_t(a) - b : int64_t(b) - a; };
      take = distance(w, tw) < distance(*cw, tw) && distance(h, th) < distance(*ch, th);
    }
    if (take) {
      *cw = w;
      *ch = h;
    }
  }
}

void QonNIO::ChooseDecodeSize(QonNGIOR* reader, int32_t tw, int32_t th, int32_t mode, int32_t* width,
                              int32_t* height) {
  int32_t cw = -1, ch = -1;
  if (reader && tw != -1 && th != -1) {
    int32_t w = 0, h = 0;
    // Index -1 asks for the size the search starts from. If the reader refuses, (-1, -1) stays as
    // the start.
    if (reader->GetSizeAt(&w, &h, -1) == 0) {
      cw = w;
      ch = h;
    }
    if (mode == 1) {
      // A zero in either target dimension leaves the start size as the answer in mode 1.
      if (tw != 0 && th != 0) {
        cw = tw;
        ch = th;
      }
    } else {
      SearchSizes(reader, tw, th, mode, &cw, &ch);
    }
  }
  if (width) *width = cw;
  if (height) *height = ch;
}

void QonNIO::GetTargetSize(int32_t tw, int32_t th, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  // Needs an upstream with its layer selected when the size depends on the image, which is why
  // OpenFile selects the layer and calls SetUpstream before coming here.
  QonNGIOR* up = GetUpstream();
  if (up) {
    if (tw == -1) {
      w = up->GetWidth();
      h = up->GetHeight();
    } else if (tw == -2) {
      const int32_t iw = up->GetWidth(), ih = up->GetHeight();
      // An image without a size has no shape to fit: (0, 0), no division.
      if (iw > 0 && ih > 0) {
        // The longer side becomes 320 and the other keeps the proportion: 6000x4000 gives 320x213
        // (213.33 truncated) and 3000x4000 gives 240x320. A square takes the second branch and
        // gives 320x320. Smaller images are scaled up, so 160x120 gives 320x240.
        if (iw > ih) {
          w = 320;
          h = int32_t(double(ih) * 320.0 / double(iw));
        } else {
          w = int32_t(double(iw) * 320.0 / double(ih));
          h = 320;
        }
      }
    } else {
      w = tw;
      h = th;
    }
  }
  if (width) *width = w;
  if (height) *height = h;
}

int32_t QonNIO::OpenFile(const std::string& name, uint32_t depth, int32_t layer, QonBGIORAccess* readers,
                         QonBMDeviceAccess* devices, int32_t tw, int32_t th, int32_t sizeMode) {
  // An open file is not replaced: the call answers 0 and the file stays open until CloseFile.
  if (opened_ || name.empty()) return 0;
  readers_ = readers;
  devices_ = devices;
  // A reader can exist while opened_ is false, for example after OpenForSize, and would leak if it
  // were overwritten.
  DropReader();
  reader_ = new (std::nothrow) QonNGIOR;
  if (!reader_) return 0;
  reader_->SetClearOptionBit(GetClearOptionBit());
  reader_->SetKeyText(GetKeyText());
  // For failures after a successful Open: the file is closed first, then the reader is unhooked
  // from the chain and deleted. A failed Open needs just the DropReader.
  auto fail = [this] {
    reader_->Close();
    DropReader();
    return 0;
  };
  if (reader_->Open(name, devices, readers, &progress_) != 0) {
    DropReader();
    return 0;
  }
  // The option is the inverse of bit 0 of the flag: flag 1 sends 0, flag 0 sends 1.
  SetLongOption(reader_, kQonNOpenOption, (openOptionFlag_ & 1) ? 0 : 1);
  const int32_t layers = reader_->GetLayerCount();
  if (layers < 1) return fail();
  // A layer number out of range falls back to layer 0 instead of failing; layer 5 of 3 opens layer
  // 0.
  if (reader_->SelectLayer(layer >= 0 && layer < layers ? layer : 0) != 0) return fail();
  SetUpstream(reader_);
  chosenWidth_ = chosenHeight_ = -1;
  if (tw != -1 && th != -1) {
    int32_t targetW = 0, targetH = 0;
    GetTargetSize(tw, th, &targetW, &targetH);
    int32_t cw = -1, ch = -1;
    if (reader_->GetSizeAt(&cw, &ch, -1) != 0) cw = ch = -1;
    SearchSizes(reader_, targetW, targetH, sizeMode, &cw, &ch);
    reader_->SetDecodeSize(cw, ch);
    chosenWidth_ = cw;
    chosenHeight_ = ch;
  }
  if (reader_->SetDepth(depth) != 0) return fail();
  reader_->SetMatteColour(nullptr);
  // Set last, so that the line-source calls answer as closed until every step has succeeded.
  opened_ = true;
  return 1;
}

// Takes the reader out of the chain, closes it and deletes it. A second call finds opened_ false
// and answers 0.
int32_t QonNIO::CloseFile() {
  if (!opened_) return 0;
  SetUpstream(nullptr);
  opened_ = false;
  if (reader_) reader_->Close();
  DropReader();
  return 1;
}

// First half of a pair: the size returned here tells the caller how large a buffer to give
// ReadThumbnailInto, which also closes the reader.
int32_t QonNIO::OpenForThumbnail(const std::string& name, QonBGIORAccess* readers, QonBMDeviceAccess* devices) {
  CloseReader();
  reader_ = new (std::nothrow) QonNGIOR;
  if (!reader_) return 0;
  SetUpstream(reader_);
  if (reader_->Open(name, devices, readers, nullptr) != 0) {
    DropReader();
    return 0;
  }
  const int32_t n = reader_->GetThumbnailSize();
  if (n <= 0) {
    CloseReader();
    return n;
  }
  // A layer that cannot be selected does not spoil the result. ReadThumbnailInto tests reader_,
  // not opened_, and uses opened_ just to know whether there is a layer to unload.
  if (reader_->SelectLayer(0) == 0) opened_ = true;
  return n;
}

int32_t QonNIO::ReadThumbnailInto(uint8_t* buffer) {
  // A null buffer is the way to give up the thumbnail: the reader is closed and the answer is 1.
  if (!buffer) {
    CloseReader();
    opened_ = false;
    return 1;
  }
  if (!reader_) return 0;
  const int16_t status = reader_->ReadThumbnail(buffer);
  if (opened_) reader_->UnloadLayer();
  // The reader is used up whether or not the read succeeded, so another read needs a new
  // OpenForThumbnail.
  CloseReader();
  opened_ = false;
  return status == 0 ? 1 : 0;
}

// On success the reader stays open as upstream while opened_ stays false. GetWidth and GetHeight
// therefore still answer 0, and the size comes from GetImageWidth and GetImageHeight. CloseReader
// ends this state; CloseFile would not.
int16_t QonNIO::OpenForSize(const std::string& name, QonBGIORAccess* readers, QonBMDeviceAccess* devices) {
  CloseReader();
  reader_ = new (std::nothrow) QonNGIOR;
  if (!reader_) return kQonNFail;
  reader_->SetClearOptionBit(GetClearOptionBit());
  SetUpstream(reader_);
  int16_t status = reader_->Open(name, devices, readers, nullptr);
  SetLongOption(reader_, kQonNOpenOption, (openOptionFlag_ & 1) ? 0 : 1);
  if (status != 0) {
    DropReader();
    return status;
  }
  status = reader_->SetDepth(24);
  if (status != 0) {
    reader_->Close();
    DropReader();
  }
  return status;
}

int16_t QonNIO::CloseReader() {
  if (reader_) reader_->Close();
  DropReader();
  opened_ = false;
  return 0;
}

int32_t QonNIO::GetImageWidth() {
  QonNGIOR* up = GetUpstream();
  if (!up) return 0;
  // Layer 0 is selected on demand, since OpenForSize selects none. If that fails the width is 0.
  if (!up->HasLayer(0) && up->SelectLayer(0) != 0) return 0;
  return up->GetWidth();
}

int32_t QonNIO::GetImageHeight() {
  QonNGIOR* up = GetUpstream();
  if (!up) return 0;
  if (!up->HasLayer(0) && up->SelectLayer(0) != 0) return 0;
  return up->GetHeight();
}

// SetWriteFlags must come before this call, which reads both flag bits. SetQuality must come after
// it, because the quality is reset here, and before the first WriteLines.
int16_t QonNIO::OpenWrite(const std::string& name, QonBGIOWAccess* writers, QonBMDeviceAccess* devices) {
  if (writer_) CloseWrite();
  writers_ = writers;
  devices_ = devices;
  writingBegun_ = false;
  quality_ = -1;
  if (!writers || !devices) return kQonNFail;
  writeDevice_ = devices->FindByFileName(name.c_str());
  writer_ = writers->FindByFileName(name.c_str());
  // The writer is released before the device it was given. Either may be null when just one of the
  // two lookups succeeded.
  auto drop = [this] {
    if (writer_) writers_->ReleaseObject(writer_);
    if (writeDevice_) devices_->DeleteDevice(writeDevice_);
    writer_ = nullptr;
    writeDevice_ = nullptr;
  };
  if (!writeDevice_ || !writer_) {
    drop();
    return kQonNFail;
  }
  int16_t status = writer_->SetDevice(writeDevice_);
  if (status != 0) {
    drop();
    return status;
  }
  // This option is set before Create, while the one for bit 0 waits until the image has begun.
  if (writeFlags_ & 2) {
    QonBTypedValue v;
    if (v.SetTypedValueByte(1, kQonNWriteFlag1Option) == 0) writer_->SetOption(kQonNWriteFlag1Option, &v);
  }
  QonBSplitPath path(name.c_str());
  status = writer_->Create(&path, nullptr, 0);
  if (status == 0) status = writer_->SetImageCount(1);
  if (status == 0) status = writer_->BeginImage(0);
  if (status != 0) {
    writer_->Close();
    drop();
    return status;
  }
  if (writeFlags_ & 1) {
    QonBTypedValue v;
    if (v.SetTypedValueByte(1, kQonNWriteFlag0Option) == 0) writer_->SetOption(kQonNWriteFlag0Option, &v);
  }
  return 0;
}

int16_t QonNIO::SetWriteInfo(const plat::BitmapInfo* info, uint32_t size) {
  if (!writer_) return kQonNFail;
  return writer_->SetBitmapInfo(info, size);
}

int16_t QonNIO::WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) {
  if (!writer_) return kQonNFail;
  // Writing starts with the first lines, which leaves room for SetQuality and SetWriteInfo after
  // OpenWrite. If BeginWrite fails, writingBegun_ stays false and the next call tries again,
  // sending the quality once more.
  if (!writingBegun_) {
    if (quality_ >= 0) {
      QonBTypedValue q;
      const int16_t built = q.SetTypedValueLong(uint32_t(quality_), kQonNWriteQualityOption);
      if (built != 0) return built;
      writer_->SetOption(kQonNWriteQualityOption, &q);
    }
    const int16_t status = writer_->BeginWrite();
    if (status != 0) return status;
    writingBegun_ = true;
  }
  return writer_->WriteLines(count, written, buffer);
}

int16_t QonNIO::CloseWrite() {
  writingBegun_ = false;
  if (!writer_) return kQonNFail;
  // All three closing steps run even if an earlier one fails, so the writer and device are given
  // back in every case. The first nonzero status is reported: 0, 5 and 7 give 5.
  const int16_t ended = writer_->EndWrite();
  const int16_t imageEnded = writer_->EndImage();
  const int16_t closed = writer_->Close();
  writers_->ReleaseObject(writer_);
  if (writeDevice_) devices_->DeleteDevice(writeDevice_);
  writer_ = nullptr;
  writeDevice_ = nullptr;
  if (ended != 0) return ended;
  if (imageEnded != 0) return imageEnded;
  return closed;
}
