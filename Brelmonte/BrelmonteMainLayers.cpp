// Main controller: the display layers of the frames. A cell's layer comes
// through the render queue, the preview's from the record's display image;
// captions of file name and shooting data or of the image information;
// the preview's selection layers and its warning display.
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/BrelmonteFunctionIds.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonBasicLibs/metadata/QonZExposureTime.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/ui/QonGTccbPicView.h"
#include "display/QonGLayer.h"
#include "display/ui/QonXTccbDisp.h"

namespace {

using LayerTrace = BrelmonteMainTrace;

constexpr const char* kCaptionFont = "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D";
constexpr int32_t kCaptionSize = 128;
// Negative on purpose: CreateDispLayer and RequestCreateLayer stop on results below zero, while
// positive codes only say that nothing was installed now.
constexpr int16_t kNoRecord = -999;

// Null and an object of another class both give null, so callers that must tell them apart test
// the object first.
QonGLayer* AsLayer(QonZObjContents* object) { return dynamic_cast<QonGLayer*>(object); }

// The record's main Exif data; null when its file holds none (an object
// that read no directory).
QonZTiffExif* MainExif(BrelmonteFileData* record) {
  QonZTiffExif* exif = record->GetMainTiffExif(false, false);
  return exif != nullptr && exif->GetIfdCount() > 0 ? exif : nullptr;
}

}  // namespace

// ---- layer display and picture view ---------------------------------------------------

QonGLayerDisp& BrelmonteMain::GetLayerDisp() {
  // Made on first use. The selection layer getters below test the pointer instead of calling this,
  // so merely asking for an overlay does not create the display.
  if (!layerDisp_) {
    layerDisp_ = std::make_unique<QonGLayerDisp>(&QonXGetTccbDisp());
    // A slot without an image (the ground beneath a caption or an icon) is
    // painted as the background, so that what lies over it is blended on
    // it; dropped, the caption's band would be copied as one flat bar.
    layerDisp_->fillMissingImages = 1;
  }
  return *layerDisp_;
}

QonGDevelopPicView& BrelmonteMain::GetPicView() {
  if (!picView_) {
    picView_ = std::make_unique<QonGDevelopPicView>();
    // The view keeps a plain pointer to the display, so the display must not be replaced or
    // destroyed while the view is in use.
    picView_->display = &GetLayerDisp();
  }
  return *picView_;
}

BrelmonteAreaSelect* BrelmonteMain::GetAreaSelectLayer() {
  if (!layerDisp_) return nullptr;
  // The position is fixed: the area selection is looked for at overlay 0 and the line selection at
  // overlay 1. An overlay of another class found there gives null.
  return dynamic_cast<BrelmonteAreaSelect*>(layerDisp_->GetOverlay(0));
}

BrelmonteLineSelect* BrelmonteMain::GetLineSelectLayer() {
  if (!layerDisp_) return nullptr;
  return dynamic_cast<BrelmonteLineSelect*>(layerDisp_->GetOverlay(1));
}

// ---- captions -------------------------------------------------------------------------

int16_t BrelmonteMain::AppendFileNameLayer(QonZObjContents* object, BrelmonteFileData* record, bool detailed) {
  LayerTrace t("BrelmonteMain::AppendFileNameLayer", __LINE__);
  if (record == nullptr) return kNoRecord;
  if (object == nullptr) return 4;
  // An object that is no layer takes no caption.
  QonGLayer* layer = AsLayer(object);
  if (layer == nullptr) return 0;
  // A later layer of the record reuses its caption at the scale of now.
  if (auto* cached = static_cast<QonZBSBase*>(record->captionText.object)) {
    // The layer receives a clone of its own, and the cached element stays with the record for the
    // next layer. Only the scale is adjusted; the text is not composed again.
    QonZBSBase* copy = cached->Clone();
    if (copy == nullptr) return QON_FD_FAIL;
    QonZScaleOffset p;
    copy->GetPlacement(&p, nullptr);
    p.SetScaleAround(textScale_, nullptr, nullptr);
    copy->SetPlacement(p, nullptr);
    const int16_t s = layer->InsertElement(copy, -2, nullptr, nullptr, true, 0);
    // After a failed insert the clone still belongs to this method; after a successful one it is
    // the layer's.
    if (s != 0) delete copy;
    return s;
  }
  QonGFileDataCaption caption;
  // Only the status matters here: a record that cannot supply its caption ends the method with
  // that code. The text itself is composed below.
  const int16_t c = record->GetCaptionText(&caption);
  if (c != 0) return c;
  QonYPathSpecA main;
  record->GetMainPathA(&main);
  QonZStringEx2 text = main.GetFileName();
  QonZTiffExif* exif = detailed ? MainExif(record) : nullptr;
  if (exif != nullptr) {
    text.Append("\r\n");
    // At most 19 characters are taken and the first two dropped, which turns a four-digit year at
    // the front into two digits.
    text.Append(GetShootingDateTimeText(exif).Mid(0, 19).Mid(2));
    text.Append("\r\n");
    text.Append(GetFNumberText(exif));
    const double tv = exif->GetShutterSpeedValue();
    // The Exif shutter speed value is a power of two: 7 means 1/128 second. A missing value, NaN
    // or one beyond the limits fails the test, and the exposure time tag is used instead.
    const double time = tv != ExifNoValue && tv > -1e9 && tv < 1e9 ? ShutterSpeedValueToExposureTime(tv)
                                                                   : exif->GetExposureTime();
    // Without a usable time the caption simply goes on with the ISO speed.
    if (time != ExifNoValue && time > 0) {
      text.Append(FormatExposureTime(time, nullptr, true, QonZStringEx2("1/")));
      text.Append(" ");
    }
    text.Append(GetIsoSpeedRatingsText(exif));
  }
  QonZScaleOffset placement;
  // If the placement cannot be set, the default one is used, so the caption is still added.
  if (placement.SetIntOffset(textScale_, QonZPoint(20, 1020)) != 0) placement = QonZScaleOffset();
  const int16_t s = layer->AppendText(text.GetString(), &placement, kCaptionFont, kCaptionSize);
  // The text just appended is the last element; a clone of it becomes the record's cached caption.
  // If cloning fails, the next layer composes the text again.
  if (s == 0 && layer->GetCount() > 0) {
    QonZBSBase* last = layer->GetElement(layer->GetCount() - 1);
    if (last != nullptr && last->GetObjectType() == QonGLayer::kTypeText) {
      if (QonZBSBase* copy = last->Clone()) record->captionText.SetLocked(copy);
    }
  }
  return s;
}

void BrelmonteMain::RefreshCaption(BrelmonteFileData* record) {
  LayerTrace t("BrelmonteMain::RefreshCaption", __LINE__);
  if (record == nullptr) return;
  // The cached caption must go first, or AppendFileNameLayer would clone the old text again. In
  // the preview this is all there is to do, as no caption is drawn there.
  record->captionText.SetLocked(nullptr);
  if (displayType_ == 1) return;
  const int32_t list = GetVisibleListIndex(record->fileIndex);
  // List positions become cell numbers by subtracting the first visible one: position 23 with
  // start 20 is cell 3. A frame that is not in the list gives -1.
  const int32_t cell = list < 0 ? -1 : list - GetStartListIndex(displayType_);
  QonGLayer* layer = GetCellLayer(cell);
  if (layer == nullptr) return;
  // An error picture is made again with its text; a picture keeps its
  // image and takes the new caption.
  if (record->GetRenderState() == BrelmonteFileData::kRenderFailed) {
    SetErrorImage(record, -1, list);
  } else {
    const QonZScaleOffset none;
    layer->AppendText(nullptr, &none, nullptr, 0);
    // The choice between the short, detailed and image information captions by display type has to
    // match the one in CreateDispLayer.
    if (displayType_ == 25 || displayType_ == 100 || displayType_ == 1000)
      AppendFileNameLayer(layer, record, displayType_ == 1000);
    else
      AppendImageInfoLayer(layer, record);
  }
  if (CellLayerHasContent(cell)) DrawKomaNow(cell);
}

int16_t BrelmonteMain::AppendImageInfoLayer(QonZObjContents* object, BrelmonteFileData* record) {
  LayerTrace t("BrelmonteMain::AppendImageInfoLayer", __LINE__);
  if (record == nullptr) return kNoRecord;
  if (object == nullptr) return 4;
  QonGLayer* layer = AsLayer(object);
  if (layer == nullptr) return 0;
  QonGFileDataCaption caption;
  QonZStringEx2 text;
  // The Exif test comes first, so caption is filled only for a record that has shooting data.
  const bool shooting = MainExif(record) != nullptr && record->GetCaptionText(&caption) == 0;
  if (shooting) {
    // The table is indexed by column, then row. Each text line joins the three columns of one row
    // without a separator: the second line is lines[0][1], lines[1][1], lines[2][1].
    for (int32_t r = 0; r < 5; ++r) {
      if (r > 0) text.Append("\r\n");
      for (int32_t k = 0; k < 3; ++k) text.Append(caption.lines[k][r]);
    }
  } else {
    // Without shooting data the box still names the frame.
    QonYPathSpecA main;
    record->GetMainPathA(&main);
    if (!main.IsValid()) record->GetFirstPath(&main);
    text = main.GetFileName();
    if (text.GetLength() == 0) return kNoRecord;
  }
  QonZScaleOffset placement;
  if (placement.SetIntOffset(1.5, QonZPoint(1050, 50)) != 0) placement = QonZScaleOffset();
  const int16_t s = layer->AppendText(text.GetString(), &placement, kCaptionFont, kCaptionSize);
  // The lines of shooting data are still missing.
  return s == 0 && !shooting ? kNoRecord : s;
}

// ---- the preview's selection layers and warnings ---------------------------------------

int16_t BrelmonteMain::UpdateDispLayer(bool redraw) {
  LayerTrace t("BrelmonteMain::UpdateDispLayer", __LINE__);
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (previewLayer_ == nullptr) {
    // Without a preview the area overlay is hidden, not removed, so it is there again for the next
    // picture.
    if (area != nullptr) {
      area->SetVisible(false);
      area->SetGrid(false);
    }
    return 0;
  }
  // Only a single selected frame supplies rectangles. With none or several, both stay as
  // constructed and the area layer is kept invisible further down.
  BrelmonteFileData* single = BrelmonteSelectedCount.load() == 1 ? GetCurrentFileData() : nullptr;
  QonZRect r1, r2;
  if (single != nullptr) {
    QonGDevelopParam* set = single->GetDevelopParam();
    if (set != nullptr && set->fullSizeMode)
      single->GetMainImageRect(&r1, false);
    else
      single->GetMainImageValidRect(&r1, false);
    single->GetOutputRect(&r2);
  }
  // An empty output rectangle means nothing is cut off yet, so the selection starts as the whole
  // limit.
  if (r2.Width() <= 0 || r2.Height() <= 0) r2 = r1;
  const QonZScaleOffset m = previewLayer_->GetPreviewPlacement();
  if (area != nullptr) {
    area->SetLimit(r1);
    area->SetSelection(r2);
    area->SetTransform(m);
  } else {
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    QonZTccb* image = CreateTccbInDefaultSection(4, white, 4, 0, nullptr);
    auto* made = new BrelmonteAreaSelect(this, image, r1, r2, m);
    // The display takes the new overlay over only if the insert succeeds; otherwise it is deleted
    // here and area stays null, which the next block checks.
    if (GetLayerDisp().InsertDispLayer(nullptr, picViewRect_, made, -1) != 0) {
      delete made;
    } else {
      area = made;
    }
  }
  if (area != nullptr) {
    area->SetVisible(displayType_ == 1 && layerMode_ == kLayerTrimming && single != nullptr && single->IsReady());
    area->SetGrid(trimGrid_ != 0 && displayType_ == 1);
  }
  // The line overlay is only brought up to date here, never made.
  if (BrelmonteLineSelect* line = GetLineSelectLayer()) {
    line->SetLimit(r1);
    line->SetTransform(m);
    line->SetVisible(displayType_ == 1 && layerMode_ == kLayerToneCurvePointLine);
  }
  if (redraw && displayType_ == 1) InvalidateKoma(-1);
  return 0;
}

int16_t BrelmonteMain::SwitchLayer(bool on, bool redraw) {
  LayerTrace t("BrelmonteMain::SwitchLayer()#1", __LINE__);
  if (previewLayer_ == nullptr) return -1;
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  const int16_t s = previewLayer_->SetLevelWarning(on, area != nullptr && area->IsSelectionVisible());
  // Only the picture changes: in the preview its cell is painted once more,
  // not the whole dialog twice (the warning blinks once a second).
  if (s == 0 && redraw) InvalidateKoma(displayType_ == 1 ? 0 : -1);
  return s;
}

int16_t BrelmonteMain::SwitchLayer(bool redraw) {
  LayerTrace t("BrelmonteMain::SwitchLayer()#2", __LINE__);
  if (previewLayer_ == nullptr) return -1;
  // The current state is read and its opposite handed to the other overload, so repeated calls
  // make the warning blink.
  bool shown = false;
  previewLayer_->GetLevelWarning(&shown);
  return SwitchLayer(!shown, redraw);
}

// ---- building and installing layers ----------------------------------------------------

int32_t BrelmonteMain::GetHighlightLevel() const { return (warningFlags_ & 1) ? settings_.HilightWarningLevel : 200; }
// Bit 0 of the flags belongs to highlights and bit 1 to shadows. With flags 1 the highlight level
// comes from the settings while the shadow level is the fixed -100. The levels are passed on each
// image request, so a change of flags shows with the next image made.
int32_t BrelmonteMain::GetShadowLevel() const { return (warningFlags_ & 2) ? settings_.ShadowWarningLevel : -100; }

// The frame's lock is held until the image has been made. It is a plain std::mutex, so a caller
// must not already hold the same frame's lock. CreateDispLayer passes a bounding frame,
// CreateZoomDispLayer null.
int16_t BrelmonteMain::GetRecordDisplayImage(BrelmonteFileData* record, QonZObjRef* holder, const QonZRect* frame) {
  // A background worker may be making this frame through the same chain.
  std::unique_lock<std::mutex> frameLock;
  if (pool_ && record) frameLock = std::unique_lock<std::mutex>(pool_->FrameLock(record->RecordId));
  return record->GetDisplayBS(holder, 2, frame, false, GetHighlightLevel(), GetShadowLevel(), nullptr);
}

int16_t BrelmonteMain::CreateDispLayer(int32_t listIndex) {
  LayerTrace t("BrelmonteMain::CreateDispLayer", __LINE__);
  // LoadReserveParam sets this flag while it replaces sets. The code is positive, so
  // RequestCreateLayer passes over the cell without reporting an error.
  if (layerCreationSuspended_) return 7;
  BrelmonteFileData* record = GetListData(listIndex, displayType_);
  if (record == nullptr) return kNoRecord;
  QonZObjRef holder;
  int16_t result = 0;
  switch (displayType_) {
    case 1: {
      const QonZRect frame(0, 0, 1000, 1000);
      result = GetRecordDisplayImage(record, &holder, &frame);
      if (result < 0 && GetStartListIndex(1) == listIndex) ShowPreviewFailure(record);
      break;
    }
    case 2:
    case 3:
    case 5:
      CreateThumbnail(record, 1, false);
      result = 0;
      break;
    case 25:
    case 100:
    case 1000: {
      if (record->GetRenderState() == BrelmonteFileData::kRenderFailed) {
        const int16_t s = SetErrorImage(record, -1, listIndex);
        // A non-zero result even on success: going on to SetLayer with the empty holder would
        // replace the error picture just installed.
        result = s != 0 ? s : 9;
      } else {
        const int32_t state = record->GetRenderState();
        const int32_t cell = listIndex - GetStartListIndex(displayType_);
        bool developed = false;
        // A finished frame counts as developed when it is ready. Any other counts if its level 3
        // image is still cached, or if its cell shows a layer while a level 3 render is pending.
        // Without this the request below would fall back to level 0.
        if (state == BrelmonteFileData::kRenderDone)
          developed = record->IsReady();
        else
          developed = record->IsImageCacheValid(3) ||
                      (GetCellLayer(cell) != nullptr && state == BrelmonteFileData::kRenderRequested &&
                       record->renderLevel == 3);
        CreateThumbnail(record, developed ? 3 : 0, false);
        // The picture arrives later through the render queue. Returning 8 leaves the cell as it is
        // until then.
        result = 8;
      }
      // A screennail already on show is requested anew for the current frame. That call cancels a
      // running job and delivers window messages while it waits.
      if (record == GetCurrentFileData() && screennail_.object != nullptr) RequestScreennailThreadJob(true);
      break;
    }
    default:
      return kNoRecord;
  }
  if (result != 0) return result;
  int16_t caption = 0;
  if (displayType_ == 25 || displayType_ == 100)
    caption = AppendFileNameLayer(holder.object, record, false);
  else if (displayType_ == 1000)
    caption = AppendFileNameLayer(holder.object, record, true);
  else if (displayType_ != 1)
    caption = AppendImageInfoLayer(holder.object, record);
  // Only negative codes stop here; 4, for an empty holder, goes on to SetLayer.
  if (caption < 0) return caption;
  result = SetLayer(listIndex, holder.object, false);
  if (result == 0) {
    if (displayType_ == 1) {
      if (previewLayer_ != nullptr && previewLayer_->GetCount() > 0) InvalidateKoma(-1);
    } else {
      const int32_t cell = listIndex - GetStartListIndex(displayType_);
      if (CellLayerHasContent(cell)) DrawKomaNow(cell);
    }
  }
  return result;
}

int16_t BrelmonteMain::SetLayer(int32_t listIndex, QonZObjContents* object, bool failed) {
  LayerTrace t("BrelmonteMain::SetLayer", __LINE__);
  // Without a placed window only the plain cell list of the queue's tests
  // stands for the cells: nothing to install there.
  if (!HasPlacedWindow()) return visibleCells_.empty() ? 3 : 0;
  const int32_t n = GetVisibleKomaCount(displayType_), s = GetStartListIndex(displayType_);
  // The sum is made in 64 bits so that it cannot overflow. With start 20 and 12 cells, positions
  // 20 to 31 are accepted and 32 gives 3.
  if (listIndex < s || int64_t{listIndex} >= int64_t{s} + n) return 3;
  const int32_t k = listIndex - s;
  QonGLayer* layer = AsLayer(object);
  int32_t state = 0;
  QonGLayer* copy = nullptr;
  if (layer != nullptr) {
    // The cell gets a copy because the caller's holder keeps its own reference. Without a layer
    // the cell is emptied and the state becomes 0.
    copy = new QonGLayer(*layer);
    state = failed ? BrelmonteFileData::kRenderFailed : BrelmonteFileData::kRenderDone;
  }
  SetCellLayer(k, copy);
  if (displayType_ == 1) {
    if (layer != nullptr) {
      // The preview is built again from the record's display image, not from the object passed in.
      CreateZoomDispLayer(true);
    } else {
      DropPreviewLayer();
    }
  } else if (BrelmonteFileData* record = GetListData(listIndex, displayType_)) {
    record->SetRenderState(state);
  }
  return 0;
}

int16_t BrelmonteMain::RequestCreateLayer(bool all) {
  LayerTrace t("BrelmonteMain::RequestCreateLayer", __LINE__);
  const int32_t size = GetDisplayOrderCount(displayType_);
  const int32_t s = GetStartListIndex(displayType_);
  if (size == 0 || s < 0) return 0;
  // No more cells than frames remain: 10 frames, start 8 and 6 cells give 2. A start beyond the
  // end gives 0.
  const int32_t n = std::min(GetVisibleKomaCount(displayType_), std::max(0, size - s));
  PlanBackgroundThumbnails();
  int16_t last = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (!all && GetCellLayer(k) != nullptr) {
      BrelmonteFileData* record = GetListData(s + k, displayType_);
      if (record == nullptr) continue;
      // A cell that has a layer is requested again only if its frame was rendered at level 0, or
      // at level 3 with a cached image that is no longer valid.
      const bool again = record->renderLevel == 0 || (record->renderLevel == 3 && !record->IsImageCacheValid(3));
      if (!again) continue;
    }
    last = CreateDispLayer(s + k);
    // The first error ends the pass and leaves the later cells unrequested. Positive codes such as
    // 7, 8 and 9 are turned into 0 at the end.
    if (last < 0) return last;
  }
  return last > 0 ? int16_t(0) : last;
}

int16_t BrelmonteMain::RefreshLayer2(int32_t fileIndex, bool recreate) {
  LayerTrace t("BrelmonteMain::RefreshLayer2", __LINE__);
  if (fileIndex == -1) {
    if (GetCurrentFileData() == nullptr) return -1;
    fileIndex = current_;
  }
  if (displayType_ == 1 && zoomType_ != 0) {
    const QonZScaleOffset copy = zoom_;
    return RefreshLayer(fileIndex, recreate, &copy);
  }
  return RefreshLayer(fileIndex, recreate, nullptr);
}

int16_t BrelmonteMain::RefreshLayer(int32_t fileIndex, bool recreate, const QonZScaleOffset* zoom) {
  LayerTrace t("BrelmonteMain::RefreshLayer", __LINE__);
  QonZScaleOffset keep;
  bool restore = zoom != nullptr;
  if (restore) {
    keep = *zoom;
  } else if (previewLayer_ != nullptr && displayType_ == 1 && zoomType_ != 0 &&
             previewLayer_->FindPreviewElement() != nullptr) {
    // Making the preview layer sets zoom_ anew, so a zoom chosen by the user is saved here and put
    // back after CreateDispLayer. With zoom type 0 and no zoom passed in, the fresh fit is kept.
    keep = zoom_;
    restore = true;
  }
  const int32_t list = GetVisibleListIndex(fileIndex);
  if (list >= 0 && recreate) {
    CreateDispLayer(list);
    if (restore) {
      zoom_ = keep;
      if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetDisplayTransform(zoom_);
      if (displayType_ == 1 && previewLayer_ != nullptr) InvalidateKoma(-1);
    }
  }
  return 0;
}

int16_t BrelmonteMain::RefreshLayer() {
  LayerTrace t("BrelmonteMain::RefreshLayer", __LINE__);
  BrelmonteFileData* current = GetCurrentFileData();
  if (BrelmonteSelectedCount.load() != 1 || current == nullptr) return kNoRecord;
  // Cached images 0 to 2 and the record's images are dropped first, so that the refresh cannot
  // show them again.
  for (int32_t i = 0; i < 3; ++i) current->ReleaseImageCache(i);
  current->ClearImages();
  return RefreshLayer(current_, true, nullptr);
}

void BrelmonteMain::CreateZoomDispLayer(bool redraw) {
  LayerTrace t("BrelmonteMain::CreateZoomDispLayer", __LINE__);
  if (displayType_ != 1) return;
  if (ownsPreviewLayer_) delete previewLayer_;
  // Cleared at once, because the method may return early and UpdateDispLayer takes a non-null
  // pointer for a living layer. Only an owned layer is deleted.
  previewLayer_ = nullptr;
  ownsPreviewLayer_ = 0;
  BrelmonteFileData* record = GetListData(GetStartListIndex(1), 1);
  if (record == nullptr) return;
  QonZObjRef holder;
  if (GetRecordDisplayImage(record, &holder, nullptr) == 0 &&
      AsLayer(holder.object) != nullptr) {
    // Taken out of the holder when the holder alone owns it, else copied.
    bool alone = false;
    QonZObjContents* taken = holder.Detach(&alone);
    QonGLayer* layer = AsLayer(taken);
    if (!alone) layer = new QonGLayer(*layer);
    previewLayer_ = layer;
    ownsPreviewLayer_ = 1;
    previewLayer_->SetMaskColor(previewBackColour_);
    previewLayer_->SetMaskOption(1);
    previewFailure_.clear();
    // This reads the placement from previewLayer_ and may create the area overlay, so it comes
    // after the layer is set and before the zoom is handed to that overlay.
    UpdateDispLayer(false);
    if (zoomType_ == 0 || zoomType_ == 6 || zoomType_ == 7) {
      FitLayer(QonZRect(), false, false);
    } else if (zoomType_ >= 1 && zoomType_ <= 5) {
      // Zoom types 1 to 5 index this table from 0: type 1 is quarter size, type 3 full size, type
      // 5 four times. The picture is anchored at the view's top left corner.
      static const double kScales[5] = {0.25, 0.5, 1.0, 2.0, 4.0};
      QonZScaleOffset z;
      if (z.SetIntOffset(kScales[zoomType_ - 1], picViewRect_.GetTopLeft()) != 0) z = QonZScaleOffset();
      zoom_ = z;
      if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetDisplayTransform(zoom_);
      InvalidateKoma(-1);
    }
  } else {
    ShowPreviewFailure(record);
  }
  if (redraw) InvalidateKoma(-1);
}

void BrelmonteMain::DropPreviewLayer() {
  if (ownsPreviewLayer_) delete previewLayer_;
  previewLayer_ = nullptr;
  ownsPreviewLayer_ = 0;
  previewFailure_.clear();
}

void BrelmonteMain::ShowPreviewFailure(BrelmonteFileData* record) {
  LayerTrace t("BrelmonteMain::ShowPreviewFailure", __LINE__);
  // The old layer goes first, since DropPreviewLayer also clears the failure text that is set
  // below.
  DropPreviewLayer();
  QonYPathSpecA main;
  if (record != nullptr) {
    record->GetMainPathA(&main);
    if (!main.IsValid()) record->GetFirstPath(&main);
  }
  const QonZStringEx2 name = main.GetFileName();
  // A null name is replaced by an empty text because std::string must not be built from a null
  // pointer. Without a record only the error line remains.
  previewFailure_ = std::string(name.GetString() ? name.GetString() : "") + "\r\nError\xE7\x94\xBB\xE5\x83\x8F";
  // With the layer gone this hides the area selection and its grid, so neither lies over the error
  // text.
  UpdateDispLayer(false);
  InvalidateKoma(-1);
}
