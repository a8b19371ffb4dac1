// The PhotoCD reader.
#include "codecs/formats/pcd/QonBGIOR_PCD.h"

#include <cstring>
#include <new>
#include <utility>

#include "QonBasicLibs/drawing/QonZDIB.h"

// Reads PhotoCD images for the general layer through a cache of rows. Open creates the library's
// file object, LoadImage packs the available levels and selects the default size, BeginRead sets
// the transform and allocates the block, and ReadLines copies rows out of the block and refills it
// when it runs out. SetOutputSize fills bitmap_, whose width, height and sign of height steer all
// later reading, so a change of size belongs before BeginRead. Many failures leave a step number
// through SetLastStep beside the negative status or null.
QonBGIOR_PCD::QonBGIOR_PCD() {
  libraryLoaded_ = QonBPcdLibrary().HasReaderCalls();
  information_ = new (std::nothrow) uint8_t[QON_PCD_INFO_BYTES]();
}

QonBGIOR_PCD::~QonBGIOR_PCD() {
  delete[] lineBuffer_;
  delete[] information_;
  delete[] block_;
  delete file_;
}

int16_t QonBGIOR_PCD::GetClassName(char* out) {
  if (out == nullptr) return -7;
  std::memcpy(out, "QonBRPCD.dll", 13);
  return 0;
}

int16_t QonBGIOR_PCD::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -1;
  int16_t status;
  if (code == QON_PROP_EXTENSION) status = out->SetTypedValueText("pcd", code);
  else if (code == QON_PROP_FILTER_TEXT) status = out->SetTypedValueText("PhotoCD Images[*.pcd]", code);
  else if (code == QON_PROP_PCD_ROTATION) status = out->SetTypedValueLong(rotation_, code);
  else return -1;
  return status == 0 ? 0 : -1;
}

int16_t QonBGIOR_PCD::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  static const uint32_t kCodes[] = {QON_PROP_EXTENSION, QON_PROP_FILTER_TEXT, QON_PROP_PCD_ROTATION};
  if (index < 0 || index > 2) return -1;
  return GetProperty(kCodes[index], out);
}

// A value that is not a 4-byte long is ignored and still answered with 0. LoadImage overwrites the
// rotation with that of the file, so a caller's value has to be set after it. Bit 2 then takes
// effect at the next SetOutputSize, the transform at the next BeginRead.
int16_t QonBGIOR_PCD::SetProperty(uint32_t code, const QonBTypedValue* value) {
  if (value == nullptr) return -7;
  if (code != QON_PROP_PCD_ROTATION) return -10;
  uint32_t v = 0;
  if (value->GetSize() == 4 && value->GetTypedValueLong(&v) == 0) rotation_ = v;
  return 0;
}

void QonBGIOR_PCD::FreeBlock() {
  delete[] block_;
  block_ = nullptr;
  blockRowBytes_ = 0;
  blockCursor_ = blockLineCount_ = 0;
}

int16_t QonBGIOR_PCD::Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) {
  SetUseDevice(false);
  const int16_t status = QonBGIOR::Open(path, data, size);
  if (status != 0) {
    SetLastStep(8000);
    return status;
  }
  delete file_;
  file_ = new (std::nothrow) QonBPcdFile;
  // The library opens by file name, so having no path_ fails with step 8006 just as a missing
  // library does.
  if (!libraryLoaded_ || file_ == nullptr || path_ == nullptr || file_->Open(path_->GetSplitPathText()) == 0) {
    SetOpenFlag(false);
    SetLastStep(8006);
    return -1;
  }
  SetOpenFlag(true);
  SetImageCount(1);
  FreeBlock();
  return 0;
}

int16_t QonBGIOR_PCD::Close() {
  SetUseDevice(false);
  const int16_t status = QonBGIOR::Close();
  if (status != 0) {
    SetLastStep(8002);
    return status;
  }
  // The result is kept first, because the file object and the block are released even when the
  // library's close fails.
  const bool closed = file_ == nullptr || file_->Close() != 0;
  delete file_;
  file_ = nullptr;
  FreeBlock();
  if (!closed) {
    SetLastStep(8009);
    return -1;
  }
  SetLastStep(0);
  return 0;
}

int16_t QonBGIOR_PCD::LoadImage(int32_t index) {
  const int16_t status = QonBGIOR::LoadImage(index);
  if (status != 0) {
    SetLastStep(8001);
    return status;
  }
  uint32_t mask = 0;
  int16_t count = 0;
  if (file_ == nullptr || file_->Levels(&mask, &count) == 0) {
    SetSizeCount(0);
    SetLastStep(8004);
    return -1;
  }
  rotation_ = file_->Rotation();
  int32_t n = 0;
  // Packs the levels: mask 0b101 with count 3 puts levels 0 and 2 at places 0 and 1, while
  // levelNumber_ keeps the 2 that SetResolution needs.
  for (int32_t i = 0; i < count && i < QON_PCD_LEVELS; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    levelWidth_[n] = kQonPcdLevelWidth[i];
    levelHeight_[n] = kQonPcdLevelHeight[i];
    levelNumber_[n] = i;
    ++n;
  }
  SetSizeCount(n);
  currentLevel_ = 0;
  int32_t w = 0, h = 0;
  // Needs the size count and rotation_ set above: the first bounds the search, the second decides
  // whether width and height are swapped.
  if (GetOutputSize(&w, &h, -1) == 0) SetOutputSize(w, h);
  StartRead();
  file_->ReadInformation(information_);
  return 0;
}

int16_t QonBGIOR_PCD::UnloadImage() {
  if (!IsImageLoaded(0)) {
    SetLastStep(8001);
    return -6;
  }
  // The file object and the block stay, so another LoadImage can follow without a new Open.
  QonBGIOR::UnloadImage();
  SetSizeCount(0);
  hasBitmap_ = false;
  delete[] lineBuffer_;
  lineBuffer_ = nullptr;
  lineCapacity_ = 0;
  return 0;
}

int16_t QonBGIOR_PCD::GetOutputSize(int32_t* width, int32_t* height, int32_t mode) {
  const int32_t n = GetSizeCount();
  if (n < 1) {
    SetLastStep(8004);
    return -1;
  }
  if (width == nullptr || height == nullptr) {
    SetLastStep(1004);
    return -7;
  }
  int32_t k;
  // Modes -3 and -2 take the last and first place without comparing sizes, so they count on levels
  // listed from small to large.
  if (mode == -3) {
    k = n - 1;
  } else if (mode == -2) {
    k = 0;
  } else if (mode == -1) {
    // The default is 3072 x 2048 in either orientation, or the last level if the file lacks it.
    k = n - 1;
    for (int32_t i = 0; i < n; ++i)
      if ((levelWidth_[i] == 3072 && levelHeight_[i] == 2048) || (levelWidth_[i] == 2048 && levelHeight_[i] == 3072)) {
        k = i;
        break;
      }
  } else if (mode >= 0 && mode < n) {
    k = mode;
  } else {
    SetLastStep(1004);
    return -3;
  }
  *width = levelWidth_[k];
  *height = levelHeight_[k];
  if (rotation_ & 4) std::swap(*width, *height);
  return 0;
}

int16_t QonBGIOR_PCD::SetOutputSize(int32_t width, int32_t height) {
  const int32_t n = GetSizeCount();
  int32_t k = -1;
  // Both orientations match, so a swapped size from GetOutputSize finds its level: 2048 x 3072
  // selects 3072 x 2048.
  for (int32_t i = 0; i < n && k < 0; ++i)
    if ((levelWidth_[i] == width && levelHeight_[i] == height) || (levelWidth_[i] == height && levelHeight_[i] == width))
      k = i;
  if (k < 0) {
    SetLastStep(1004);
    return -3;
  }
  currentLevel_ = k;
  int32_t w = levelWidth_[k], h = levelHeight_[k];
  if (rotation_ & 4) std::swap(w, h);
  // The negative height marks rows from top to bottom; BeginRead reads this sign to choose the
  // transform.
  if (GetLineOrder() == 1) h = -h;
  bitmap_ = plat::BitmapInfoHeader{};
  bitmap_.size = 40;
  bitmap_.width = w;
  bitmap_.height = h;
  bitmap_.planes = 1;
  bitmap_.bitCount = 24;
  bitmap_.sizeImage = static_cast<uint32_t>(DIBImageBytes(w, h, 24));
  hasBitmap_ = true;
  // The capacity counts rows, not bytes, so a new width must make ReadLines allocate the buffer
  // again.
  lineCapacity_ = 0;
  if (file_ == nullptr || file_->SetResolution(levelNumber_[k]) == 0) {
    SetLastStep(8010);
    return -1;
  }
  return 0;
}

int16_t QonBGIOR_PCD::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) {
    SetLastStep(1004);
    return -7;
  }
  if (!hasBitmap_) {
    SetLastStep(8005);
    return -1;
  }
  std::memcpy(&out->header, &bitmap_, 40);
  return 0;
}

int32_t QonBGIOR_PCD::ProgressRelay(int16_t done, int16_t total, void* self) {
  auto* r = static_cast<QonBGIOR_PCD*>(self);
  if (r && total != 0) {
    // Progress runs in hundredths of a row, matching the range set in BeginRead. With 512 block
    // rows, a quarter done and 512 rows read, the position is (128 + 512) * 100 = 64000. A nonzero
    // answer from Step sets the flag that AbortRelay hands to the library.
    const int32_t position = ((r->blockLines_ * done) / total + r->currentLine_) * 100;
    if (r->progress_->Step(position) != 0) r->abortFlag_ = 1;
  }
  return 0;
}

int32_t QonBGIOR_PCD::AbortRelay(void* self) {
  auto* r = static_cast<QonBGIOR_PCD*>(self);
  return r ? r->abortFlag_ : 0;
}

int16_t QonBGIOR_PCD::BeginRead() {
  if (file_ == nullptr || !hasBitmap_) {
    SetLastStep(8005);
    return -1;
  }
  progress_->SetRange(0, GetHeight() * 100);
  abortFlag_ = 0;
  file_->SetProgress(&QonBGIOR_PCD::ProgressRelay, this);
  file_->SetAbort(&QonBGIOR_PCD::AbortRelay, this);
  // Rows from bottom to top use the rotation as it is; the other order flips bit 0, so 4 becomes
  // 5. Bit 2 is kept, since bitmap_ already has its sides swapped for it.
  const uint32_t transform = bitmap_.height > 0 ? rotation_ : ((rotation_ ^ 1u) & 7u);
  if (file_->SetTransform(static_cast<int32_t>(transform)) == 0) {
    SetLastStep(8007);
    return -1;
  }
  const int64_t rowBytes = DIBRowBytes(bitmap_.width, bitmap_.bitCount);
  // A block with wider rows is reused, so blockRowBytes_ can exceed the current row size. At 3072
  // pixels a new one takes 9216 * 513 = 4727808 bytes.
  if (block_ == nullptr || blockRowBytes_ < rowBytes) {
    delete[] block_;
    blockRowBytes_ = 0;
    block_ = new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * (kBlockRows + 1)]();
    if (block_ == nullptr) {
      SetLastStep(1003);
      return -1;
    }
    blockRowBytes_ = rowBytes;
  }
  // An equal cursor and count make the first ReadLines fetch a block.
  blockCursor_ = blockLineCount_ = 0;
  return 0;
}

int16_t QonBGIOR_PCD::EndRead() {
  progress_->Step(GetHeight() * 100);
  if (file_) {
    // The callbacks carry a pointer to this reader, so they are detached once reading ends.
    file_->SetProgress(nullptr, nullptr);
    file_->SetAbort(nullptr, nullptr);
  }
  return 0;
}

uint8_t* QonBGIOR_PCD::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  abortFlag_ = 0;
  const int32_t height = GetHeight();
  if (file_ == nullptr || block_ == nullptr || count <= 0) return nullptr;
  if (currentLine_ + count >= height) count = height - currentLine_;
  if (count <= 0) return nullptr;
  const int32_t rowBytes = static_cast<int32_t>(DIBRowBytes(bitmap_.width, 24));
  // Refuses a size chosen after BeginRead whose rows are wider than the block's.
  if (rowBytes > blockRowBytes_) return nullptr;
  // Without a caller's buffer the rows go into lineBuffer_, which the reader owns and the next
  // such call overwrites.
  if (buffer == nullptr) {
    if (lineCapacity_ < count || lineBuffer_ == nullptr) {
      delete[] lineBuffer_;
      lineCapacity_ = 0;
      lineBuffer_ = new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * static_cast<size_t>(count)];
      if (lineBuffer_ == nullptr) {
        SetLastStep(1003);
        return nullptr;
      }
      lineCapacity_ = count;
    }
    buffer = lineBuffer_;
  }
  uint8_t* to = buffer;
  for (int32_t i = 0; i < count; ++i) {
    // Checked for every row, so one call can run across two blocks.
    if (blockCursor_ >= blockLineCount_) {
      blockCursor_ = 0;
      blockLineCount_ = height - currentLine_ < kBlockRows ? height - currentLine_ : kBlockRows;
      blockLines_ = blockLineCount_;
      // Blocks come from the bottom up. At height 1000 the first covers 488 to 1000, and the
      // second, with 488 rows left, covers 0 to 488.
      const int32_t top = height - blockLineCount_ - currentLine_;
      if (bitmap_.width <= 0 || blockLineCount_ <= 0) {
        if (got) *got = 0;
        SetLastStep(8003);
        return nullptr;
      }
      const int32_t result =
          file_->GetBlockForReader(0, top, bitmap_.width, top + blockLineCount_, block_, static_cast<int32_t>(blockRowBytes_));
      if (result != 0) {
        // Marks the block empty, so a later call fetches it again instead of copying rows from a
        // failed read.
        blockCursor_ = blockLineCount_ = 0;
        if (result == -4 && got) *got = 0;
        SetLastStep(8008);
        return nullptr;
      }
    }
    // The source steps by the block's row size and the target by the image's, as the two may
    // differ.
    std::memcpy(to, block_ + static_cast<size_t>(blockCursor_) * static_cast<size_t>(blockRowBytes_),
                static_cast<size_t>(rowBytes));
    ++blockCursor_;
    to += rowBytes;
    SetCurrentLine(currentLine_ + 1);
  }
  if (got) *got = count;
  // A cancel is reported as null with *got at -4, although the rows were copied and currentLine_
  // has moved on.
  if (progress_->Step(currentLine_ * 100) != 0) {
    if (got) *got = -4;
    return nullptr;
  }
  return buffer;
}
