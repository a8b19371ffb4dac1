// The drawing object of a layer that applies one effect filter to whatever
// the layer shows under its rectangle. It is a bitmap surface whose own
// picture only serves as the template (section, pixel format, block size) of
// the filtered picture; the filter is a parameter class run by the filter
// drivers.
//
// Rendering: inside its rectangle the element replaces what lies below by
// the filtered picture; outside, requests go down the layer as if it were
// not there. Each request X is composed and filtered widened by the filter's
// area of effect (clipped to the element's destination rectangle), with the
// destination rectangle as the extent of the run, in a picture of its own;
// only X is kept. So a rectangle rendered in pieces equals one rendered
// whole, and a filtered piece is never drawn over by the next request.
// When no picture can be had or the filter run fails, X goes down the layer
// unfiltered, so the objects below still show there.
//
// Record (32-bit little-endian words, offsets from the header's first
// byte): version 1, header size 28, offset of the parameter-class record
// (0: none), zeros to 28; then the bitmap part, then the parameter class.
// The header size and the class offset must lie inside the record's data
// (-10707). The layer's record calls (ReadFrom/WriteTo) read and write this
// record, so that a layer file keeps the filter; a plain bitmap record is
// still read (without a filter).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"

class QonFBaseParamClass;
class QonZTccb;

class QonFBSFilter : public QonFBSBitmap {
public:
  static constexpr int32_t kObjectType = 3;
  static constexpr int32_t kHeadSize = 28;

  explicit QonFBSFilter(QonZTccb* source = nullptr);
  // Rectangle copied, parameter class cloned, no filtered picture.
  QonFBSFilter(const QonFBSFilter& other);
  QonFBSFilter& operator=(const QonFBSFilter&) = delete;
  ~QonFBSFilter() override;

  int32_t GetObjectType() override { return kObjectType; }
  QonZBSBase* Clone() override;
  void GetRect(QonZRect* out) override { *out = filterRect_; }
  // The rectangle through the placement, composed with outer when given.
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override;
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;
  int16_t EndRender() override;
  // The layer's record calls: the filter element's own record.
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;

  // 0; -10708 for another version; -10707 for a header size or class offset
  // outside the record's data; 0xFFFF when the stored class is not made
  // (the element then has none); the bitmap part's or stream's status.
  virtual int16_t ReadFilterFrom(QonZFileFormat* stream, int32_t a2, int32_t a3);
  virtual int16_t WriteFilterTo(QonZFileFormat* stream, int32_t a2, int32_t a3, int32_t a4, int32_t a5);
  virtual void SetFilterRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    filterRect_ = QonZRect(left, top, right, bottom);
  }
  virtual void SetFilterRect(const QonZRect& rect) { filterRect_ = rect; }
  // A clone the caller owns, or null.
  virtual QonFBaseParamClass* GetFilterParamClass() const;
  // Keeps a clone of the class (null: none); 0.
  virtual int16_t SetFilterParamClass(QonFBaseParamClass* paramClass);

  QonZTccb* GetFilteredTccb() const { return m_pFilteredTccb; }
  const QonZRect& GetFilterRect() const { return filterRect_; }

private:
  int16_t ReadRecord(QonZFileFormat* stream, int32_t a2, int32_t a3, bool restoreNumber);
  int16_t PassDown(QonZList* results, const QonZRect& rect, void* display, int32_t mode);
  // X filtered into the filtered picture; a result element for X in any
  // case (without a picture when it could not be made).
  int16_t RenderInside(QonZList* results, const QonZRect& x, const QonZRect& d, void* display, int32_t mode,
                       int32_t resolved);
  static void DeletePicture(QonZTccb* t);

  QonZRect filterRect_{0, 0, 128, 128};
  QonZTccb* m_pFilteredTccb = nullptr;
  QonFBaseParamClass* m_pFilterParamClass = nullptr;
};

// Fills the filter entry of the drawing objects' service table (keeping the
// other entries), so that the layer loaders make filter elements.
void QonFInstallLayerFilterServices();
