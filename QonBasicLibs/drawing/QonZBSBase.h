// Base of every drawable object: its place in a layer, creation and group
// numbers, name, placement, opacity holder, appendix, two render profiles,
// layer information for file output and the layer's shared context. The
// defaults here are what an object of the base class does; drawing classes
// override most of them.
//
// Stream form: an 816-byte object record (version 2; version 1 read), the
// holder record and an optional appendix, written field by field in
// little-endian order.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"

class QonZFileFormat;
class QonZRectList;
class QonZImageFileIOLayerInfo;
class QonZLayerSharedContext;

// Free bytes stored with a drawing object: 12-byte header (version 1, kind,
// byte count) and the bytes.
class QonZBSAppendix {
public:
  QonZBSAppendix() = default;
  QonZBSAppendix(const QonZBSAppendix&) = delete;
  QonZBSAppendix& operator=(const QonZBSAppendix&) = delete;
  virtual ~QonZBSAppendix();
  virtual QonZBSAppendix* Clone() const;
  // 0, a container status, -10708 for a version other than 1, or -10707 for
  // a negative count or one that runs past the chunk (data unchanged).
  virtual int16_t ReadFrom(QonZFileFormat* stream);
  virtual int16_t WriteTo(QonZFileFormat* stream, int32_t kind) const;

  // Keeps a private copy of the bytes (none for a count below 1).
  void SetData(int32_t kind, const uint8_t* bytes, int32_t count);
  int32_t GetKind() const { return kind_; }
  int32_t GetCount() const { return count_; }
  const uint8_t* GetData() const { return data_; }

private:
  int32_t kind_ = -1;
  int32_t count_ = 0;
  uint8_t* data_ = nullptr;
};

struct QonZBSSize {
  int32_t width = 0;
  int32_t height = 0;
};

class QonZBSBase : public QonZListElement, public QonZObjContents {
public:
  static constexpr int32_t kRecordSize = 816;
  static constexpr int32_t kRecordV1Size = 560;
  static constexpr int32_t kNameField = 512;
  static constexpr int32_t kModeByState = 1000;

  QonZBSBase();
  QonZBSBase(const QonZBSBase& other);
  QonZBSBase& operator=(const QonZBSBase&) = delete;
  ~QonZBSBase() override;

  virtual QonZBSBase* GetNextElement();
  virtual QonZBSBase* GetPrevElement();
  virtual int32_t GetElementIndex();
  virtual QonZBSSize GetMaxSize() { return {30000, 30000}; }
  virtual QonZBSSize GetMinSize() { return {0, 0}; }
  virtual int32_t GetObjectType() { return 0; }
  virtual bool IsTextObject() { return false; }
  virtual const char* GetName() { return name_; }
  virtual void SetName(const char* name);
  virtual QonZBSBase* Clone();
  virtual int16_t SetPlacement(const QonZScaleOffset& placement, const QonZScaleOffset* reference);
  virtual void GetPlacement(QonZScaleOffset* out, const QonZScaleOffset* outer);
  virtual void GetRect(QonZRect* out) { *out = QonZRect(); }
  virtual void GetPlacedRect(QonZRect* out, const QonZScaleOffset* /*outer*/) { *out = QonZRect(); }
  virtual void GetRectD(double out[4]);
  virtual void GetPlacedRectD(double out[4], const QonZScaleOffset* outer);
  virtual void GetExtentRect(QonZRect* out) { GetRect(out); }
  virtual void GetPlacedExtentRect(QonZRect* out, const QonZScaleOffset* outer) { GetPlacedRect(out, outer); }
  virtual void SetTransparent(uint8_t on) { transparent_ = on; }
  virtual uint8_t IsTransparent() { return transparent_; }
  virtual void SetDisplayFlag(uint8_t on) { display_ = on; }
  virtual uint8_t GetDisplayFlag() { return display_; }
  virtual void SetRenderMode(int32_t mode) { primary_.mode = mode; }
  virtual int32_t GetRenderMode() { return primary_.mode; }
  virtual void SetSecondaryRenderMode(int32_t mode) { secondary_.mode = mode; }
  virtual int32_t GetSecondaryRenderMode() { return secondary_.mode; }
  virtual void EnableCache() { cache_ = 1; }
  virtual void DisableCache();
  virtual int16_t DisposeCache() { return 1; }
  virtual LookUpTableHolder* GetLookUpTableHolder() { return &holder_; }
  virtual int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber);
  virtual int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber);
  virtual int32_t GetSaveWeight() { return 0; }
  virtual int16_t Optimize(QonZBSBase* /*other*/, int32_t /*zero*/, int32_t /*argument*/) { return 0; }
  virtual int16_t CompactImages(int32_t /*argument*/) { return 0; }
  virtual QonZVector2 GetOffset() { return placement_.GetOffset(); }
  virtual int16_t SetOffset(const QonZVector2& offset) { return placement_.Set(placement_.GetScale(), offset); }
  virtual double GetScale() { return placement_.GetScale(); }
  virtual int16_t SetScale(double scale) { return placement_.Set(scale, placement_.GetOffset()); }
  virtual QonZBSAppendix* GetAppendix() { return appendix_; }
  virtual int16_t SetAppendix(QonZBSAppendix* appendix);
  virtual double GetResolution() { return primary_.resolution; }
  virtual int16_t SetResolution(double value) { return SetProfileResolution(&primary_, value); }
  virtual int16_t GetSizeLimit(QonZBSSize* out) { return GetPair(primary_.limit, out); }
  virtual int16_t SetSizeLimit(int32_t w, int32_t h) { return SetProfileLimit(&primary_, w, h); }
  virtual int16_t GetAuxSize(QonZBSSize* out) { return GetPair(primary_.aux, out); }
  virtual int16_t SetAuxSize(int32_t w, int32_t h);
  virtual double GetSecondaryResolution() { return secondary_.resolution; }
  virtual int16_t SetSecondaryResolution(double value) { return SetProfileResolution(&secondary_, value); }
  virtual int16_t GetSecondarySizeLimit(QonZBSSize* out) { return GetPair(secondary_.limit, out); }
  virtual int16_t SetSecondarySizeLimit(int32_t w, int32_t h) { return SetProfileLimit(&secondary_, w, h); }
  virtual int16_t GetSecondaryAuxSize(QonZBSSize* out) { return GetPair(secondary_.aux, out); }
  virtual int16_t SetSecondaryAuxSize(int32_t w, int32_t h);
  virtual int16_t SetLayerInfo(int32_t kind, QonZImageFileIOLayerInfo* info);
  virtual int32_t GetLayerInfo(QonZImageFileIOLayerInfo** out);
  virtual bool HasData() { return false; }
  virtual int16_t LoadImageToMemory(int32_t /*argument*/) { return 0; }
  virtual void FreeImageMemory() {}
  virtual int32_t AssignCreateNo();
  virtual int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode);
  virtual int16_t BeginRender(uint8_t flag);
  virtual int16_t EndRender();
  virtual int16_t ForcePrimaryProfile() {
    forcedPrimary_ = 1;
    return 0;
  }
  virtual int16_t ReleasePrimaryProfile() {
    forcedPrimary_ = 0;
    return 0;
  }
  virtual int16_t ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer);
  virtual int16_t HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                               const QonZScaleOffset* outer, const QonZRect* margins);
  virtual int16_t SetWriteOption(uint8_t option) {
    writeOption_ = option;
    return 0;
  }
  virtual int16_t CheckState() { return 0; }
  virtual int16_t SetCreateNo(int32_t no) {
    m_CreateNo = no;
    return 0;
  }
  virtual int16_t SetSharedContext(QonZLayerSharedContext* context);
  virtual QonZLayerSharedContext* GetSharedContext() { return context_; }

  // The size limit of the profile in force.
  void GetSizeOfBSObject(QonZBSSize* out) const;
  // Mode 1000 resolved by the object's state; other modes unchanged.
  int32_t ResolveMode(int32_t mode) const;

  QonZList* GetOwningList() const { return owningList_; }
  void SetOwningList(QonZList* list) { owningList_ = list; }
  int32_t GetCreateNo() const { return m_CreateNo; }
  int32_t GetGroupNo() const { return groupNo_; }
  void SetGroupNo(int32_t group) { groupNo_ = group; }
  uint8_t GetCacheFlag() const { return cache_; }
  uint8_t GetWriteOption() const { return writeOption_; }
  uint8_t IsRendered() const { return rendered_; }
  uint8_t IsRenderOpen() const { return renderOpen_; }
  uint8_t IsSecondaryRequested() const { return secondaryRequested_; }
  uint8_t IsPrimaryForced() const { return forcedPrimary_; }

  // The value the next constructed object takes.
  static int32_t PeekCreateCounter();
  // The name the base library gives DisposeCache: the cached objects take a
  // fresh, empty image; 1 when nothing was done.
  int16_t RenewImage() { return DisposeCache(); }

  // Display state that layers of the display set for the object's renderer:
  // the draw flag (clear in a new object), a second option byte and a mode.
  void SetDrawFlag(uint8_t on) { drawFlag_ = on; }
  uint8_t GetDrawFlag() const { return drawFlag_; }
  void SetDrawOption(uint8_t option) { drawOption_ = option; }
  uint8_t GetDrawOption() const { return drawOption_; }
  void SetDrawMode(int32_t mode) { drawMode_ = mode; }
  int32_t GetDrawMode() const { return drawMode_; }

protected:
  struct Profile {
    int32_t mode = 1;
    double resolution = 1.0;
    QonZBSSize limit{30000, 30000};
    QonZBSSize aux{0, 0};
  };
  static int16_t SetProfileResolution(Profile* p, double value);
  static int16_t SetProfileLimit(Profile* p, int32_t w, int32_t h);
  static int16_t GetPair(const QonZBSSize& pair, QonZBSSize* out);
  // Fills the version-2 object record.
  void FillRecord(uint8_t out[kRecordSize], int32_t kind, bool storeNumber, uint32_t appendixOffset);

  QonZList* owningList_ = nullptr;
  int32_t m_CreateNo;
  int32_t groupNo_ = -1;
  char* name_ = nullptr;
  LookUpTableHolder holder_;
  QonZBSAppendix* appendix_ = nullptr;
  uint8_t forcedPrimary_ = 0;
  Profile primary_;
  Profile secondary_;
  uint8_t rendered_ = 0;
  uint8_t secondaryRequested_ = 0;
  uint8_t renderOpen_ = 0;
  int32_t layerInfoKind_ = 1;
  QonZImageFileIOLayerInfo* layerInfo_ = nullptr;
  QonZScaleOffset placement_;
  uint8_t display_ = 1;
  uint8_t transparent_ = 0;
  uint8_t cache_ = 0;
  uint8_t writeOption_ = 0;
  QonZLayerSharedContext* context_ = nullptr;
  uint8_t drawFlag_ = 0;
  uint8_t drawOption_ = 0;
  int32_t drawMode_ = 0;
};
