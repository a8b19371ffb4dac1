// The bridge between the windows that edit develop parameters (the control
// panel, the detailed develop dialog) and the main controller.
//
// The window keeps its owner, the controller, and reaches it only through
// the non-virtual operations here. It keeps private duplicates of the
// complete set and of thirteen group sets, one holder each: whatever a
// caller hands in is duplicated first, so the caller's object and the
// window's copy never share state. A getter hands out the held object
// itself, valid until the next set of that group or the window's end.
//
// The virtual operations are what the controller and the main dialog ask
// of the window; the base answers each with a neutral value and windows
// override what they show. Without an owner, every operation that needs
// the controller does nothing and answers its neutral value.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

class BrelmonteFileData;
class BrelmonteMain;
class QonGDevelopParam;
class QonGFileData;
class QonGDPSetWB;
class QonGDPSetSharp;
class QonGDPSetTone;
class QonGDPSetSat;
class QonGDPSetUserTone;
class QonGDPSetDA;
class QonGDPSetBrightness;
class QonGDPSetCL;
class QonGDPSetHotPixel;
class QonGDPSetShad;
class QonGDPSetDist;
class QonGDPSetRB;
class QonGDPSetRotAffine;

class BrelmonteControl {
public:
  // The group holders in member order.
  enum Group : int32_t {
    kWB = 0,
    kSharp,
    kTone,
    kSat,
    kUserTone,
    kDA,
    kBrightness,
    kCL,
    kHotPixel,
    kShad,
    kDist,
    kRB,
    kRotAffine,
    kGroupCount
  };

  explicit BrelmonteControl(BrelmonteMain* owner) : owner_(owner) {}
  BrelmonteControl(const BrelmonteControl&) = delete;
  BrelmonteControl& operator=(const BrelmonteControl&) = delete;
  // Empties the group holders from the last to the first, then the held set.
  virtual ~BrelmonteControl();

  // --- what the controller and the main dialog ask of the window -------------------
  // The complete set the window shows, owned by the window (none in the base).
  virtual QonGDevelopParam* GetDevelopParam() { return nullptr; }
  // Null takes GetDevelopParam; the held set becomes a duplicate of the
  // result, or empty when that is null.
  virtual void SetDevelopParam(QonGDevelopParam* set);
  // Ends the owner's register preview unless it is still shown.
  virtual void UpdateFunctionState();
  virtual void OnMonitorProfileChanged() {}
  virtual void OnControlChanged() {}
  virtual int16_t OnToolPicked(int32_t /*toolCode*/) { return -1; }
  // A white-balance target colour picked on the preview (red, green,
  // blue); the standard panel has no target window and ignores it.
  virtual void SetWBTargetColor(const double* /*colour*/) {}
  // colour: three bytes, blue, green, red.
  virtual void SetToneCurveMarker(const uint8_t* /*colour*/, bool /*valid*/) {}
  virtual void AddToneCurveMarkerPoints() {}
  virtual void ToggleToneCurveWindow() {}
  virtual bool IsToneCurveWindowVisible() { return false; }
  virtual void ToggleToneCurveRGBWindow() {}
  virtual bool IsToneCurveRGBWindowVisible() { return false; }
  virtual bool IsExifInfoWindowVisible() { return false; }
  virtual void ToggleHighlightWindow() {}
  virtual bool IsHighlightWindowVisible() { return false; }
  virtual void ToggleHotPixelWindow() {}
  virtual bool IsHotPixelWindowVisible() { return false; }
  virtual void ToggleSpareWindow1() {}
  virtual bool IsSpareWindow1Visible() { return false; }
  virtual void OnDebugSample(void* /*sample*/) {}
  virtual void ToggleSpareWindow2() {}
  virtual bool IsSpareWindow2Visible() { return false; }
  virtual bool IsDevelopParamChanged() { return false; }
  virtual void InitLayout() {}
  virtual void ToggleExifInfoWindow() {}
  virtual void ToggleSpareWindow3() {}
  virtual bool IsSpareWindow3Visible() { return false; }
  virtual void ToggleSpareWindow4() {}
  virtual bool IsSpareWindow4Visible() { return false; }
  virtual void ToggleSpareWindow5() {}
  virtual bool IsSpareWindow5Visible() { return false; }
  virtual int16_t OnRequest(uint32_t /*value*/) { return -1; }
  // CallFunction (49): load a parameter file.
  virtual void LoadParamFromFile();
  virtual QonGDPSetWB* GetHeldDevelopParamWB();

  // Group getters answer the held duplicate or null; setters keep a new
  // duplicate (its own Dup), null empties the holder.
  virtual QonGDPSetWB* GetDevelopParamWB();
  virtual void SetDevelopParamWB(QonGDPSetWB* set);
  virtual QonGDPSetSharp* GetDevelopParamSharp();
  virtual void SetDevelopParamSharp(QonGDPSetSharp* set);
  virtual QonGDPSetTone* GetDevelopParamTone();
  virtual void SetDevelopParamTone(QonGDPSetTone* set);
  virtual QonGDPSetSat* GetDevelopParamSat();
  virtual void SetDevelopParamSat(QonGDPSetSat* set);
  virtual QonGDPSetUserTone* GetDevelopParamUserTone();
  virtual void SetDevelopParamUserTone(QonGDPSetUserTone* set);
  virtual QonGDPSetDA* GetDevelopParamDA();
  virtual void SetDevelopParamDA(QonGDPSetDA* set);
  virtual QonGDPSetBrightness* GetDevelopParamBrightness();
  virtual void SetDevelopParamBrightness(QonGDPSetBrightness* set);
  virtual QonGDPSetCL* GetDevelopParamCL();
  virtual void SetDevelopParamCL(QonGDPSetCL* set);
  virtual QonGDPSetHotPixel* GetDevelopParamHotPixel();
  virtual void SetDevelopParamHotPixel(QonGDPSetHotPixel* set);
  virtual QonGDPSetShad* GetDevelopParamShad();
  virtual void SetDevelopParamShad(QonGDPSetShad* set);
  virtual QonGDPSetDist* GetDevelopParamDist();
  virtual void SetDevelopParamDist(QonGDPSetDist* set);
  virtual QonGDPSetRB* GetDevelopParamRB();
  virtual void SetDevelopParamRB(QonGDPSetRB* set);
  virtual QonGDPSetRotAffine* GetDevelopParamRotAffine();
  virtual void SetDevelopParamRotAffine(QonGDPSetRotAffine* set);

  // --- what the window asks of the controller ----------------------------------------
  BrelmonteMain* GetOwner() const { return owner_; }
  // The owner's Function (id, -1, -1, 0); 0 without an owner.
  int16_t CallFunction(int32_t functionId);
  int16_t ApplyDevelopParam() { return CallFunction(0); }
  int16_t ResetParameter() { return CallFunction(30); }
  // The owner's real-time change (false), then the held set becomes a
  // duplicate of GetDevelopParam.
  void ChangeDevelopParamRealTime();
  // The owner's develop and save, then the held set as above.
  void ExecuteDevelop(int32_t option);
  void SetWBGains(double red, double blue) {
    wbRed_ = red;
    wbBlue_ = blue;
  }
  // The red and blue of the held white-balance set's current preset into
  // the gains: 0, or -1 with no set or a method outside 0..45.
  int16_t UpdateWBGains();
  double GetWBRed() const { return wbRed_; }
  double GetWBBlue() const { return wbBlue_; }
  QonGDevelopParam* GetReserveParam(int32_t index, QonZStringEx2* title);
  void SetReserveParam(int32_t index, QonGFileData* record, QonZStringEx2 title);
  int32_t LoadReserveParam(int32_t index);
  // out (by value) becomes the current frame's set after importing
  // source; a default set and *ok false without an owner. Answers out.
  QonGDevelopParam* GetImportedDevelopParam(QonGDevelopParam* out, QonGDevelopParam* source, bool* ok);
  // Whether the owner has a current frame with its record.
  bool HasCurrentFrame() const;
  // Whether working, imported into the current frame's set, differs from
  // that set; false without an owner, a current frame or either set.
  bool DiffersFromCurrentFrame(QonGDevelopParam* working);
  int32_t GetReservePreviewIndex() const;
  bool StartReservePreview(int32_t index);
  void EndReservePreview();
  // The owner's current record; null with more than one item selected.
  BrelmonteFileData* GetCurrentFileData() const;

  // The held complete set (no window override involved).
  QonGDevelopParam* HeldDevelopParam() const;

  // Tests: called with each holder index (kGroupCount for the held set)
  // and its object as the destructor empties it.
  using ReleaseObserver = void (*)(int32_t holder, const QonZObjContents* object);
  static void SetReleaseObserver(ReleaseObserver observer);

private:
  void RefreshHeldSet();

  BrelmonteMain* const owner_;
  QonZObjRef held_;
  QonZObjRef groups_[kGroupCount];
  double wbRed_ = 1.0;
  double wbBlue_ = 1.0;
};
