// The bridge between the windows that edit develop parameters (the control
// panel, the detailed develop dialog) and the main controller.
#include "Brelmonte/BrelmonteControl.h"

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/BrelmonteMain.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetHotPixel.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"
#include "QonG/QonGDPShad.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDevelopParam.h"

namespace {

// Keeps a window's own duplicates of the develop parameter sets and passes its requests on to the
// controller. Storing goes through one helper that duplicates first, and reading casts the stored
// object back to its class, so a holder's index and its class must stay paired. Operations that
// change parameters let the controller work first and then duplicate the complete set again, so
// the held copy reflects the outcome.
BrelmonteControl::ReleaseObserver g_releaseObserver = nullptr;

// The holder's object as the group's set class (every object in a group
// holder was made by that class's Dup).
template <class T>
T* HeldAs(const QonZObjRef& holder) {
  // The cast is unchecked; an empty holder gives null.
  return static_cast<T*>(holder.object);
}

// A new duplicate of set (its own Dup) into the holder; null empties it.
template <class T>
void KeepDuplicate(QonZObjRef& holder, const T* set) {
  // The duplicate is made before the holder lets go of its old object, so passing in the very
  // object it holds works. Pointers handed out earlier by the getter must not be used after this.
  holder.SetLocked(set ? set->Dup() : nullptr);
}

}  // namespace

void BrelmonteControl::SetReleaseObserver(ReleaseObserver observer) { g_releaseObserver = observer; }

BrelmonteControl::~BrelmonteControl() {
  for (int32_t i = kGroupCount - 1; i >= 0; --i) {
    // The observer runs before the holder is emptied, so it still sees the object.
    if (g_releaseObserver) g_releaseObserver(i, groups_[i].object);
    groups_[i].SetLocked(nullptr);
  }
  if (g_releaseObserver) g_releaseObserver(kGroupCount, held_.object);
  held_.SetLocked(nullptr);
}

QonGDevelopParam* BrelmonteControl::HeldDevelopParam() const { return HeldAs<QonGDevelopParam>(held_); }

void BrelmonteControl::SetDevelopParam(QonGDevelopParam* set) {
  // The call is virtual, so a window's override supplies the set it is showing; the base answers
  // null, which empties the holder.
  if (set == nullptr) set = GetDevelopParam();
  KeepDuplicate(held_, set);
}

void BrelmonteControl::UpdateFunctionState() {
  if (owner_) owner_->CancelRegisterPreview();
}

void BrelmonteControl::LoadParamFromFile() { CallFunction(49); }

// Reads the holder directly, so overriding GetDevelopParamWB does not alter this answer.
QonGDPSetWB* BrelmonteControl::GetHeldDevelopParamWB() { return HeldAs<QonGDPSetWB>(groups_[kWB]); }

// Writes the getter and setter of one group. Name must be the class that belongs to Index, because
// the cast back is not checked. A new group needs an enumerator before kGroupCount, the two
// declarations in the class and a line below.
#define QON_BRIDGE_GROUP(Name, Index)                                                                         \
  QonGDPSet##Name* BrelmonteControl::GetDevelopParam##Name() { return HeldAs<QonGDPSet##Name>(groups_[Index]); } \
  void BrelmonteControl::SetDevelopParam##Name(QonGDPSet##Name* set) { KeepDuplicate(groups_[Index], set); }

QON_BRIDGE_GROUP(WB, kWB)
QON_BRIDGE_GROUP(Sharp, kSharp)
QON_BRIDGE_GROUP(Tone, kTone)
QON_BRIDGE_GROUP(Sat, kSat)
QON_BRIDGE_GROUP(UserTone, kUserTone)
QON_BRIDGE_GROUP(DA, kDA)
QON_BRIDGE_GROUP(Brightness, kBrightness)
QON_BRIDGE_GROUP(CL, kCL)
QON_BRIDGE_GROUP(HotPixel, kHotPixel)
QON_BRIDGE_GROUP(Shad, kShad)
QON_BRIDGE_GROUP(Dist, kDist)
QON_BRIDGE_GROUP(RB, kRB)
QON_BRIDGE_GROUP(RotAffine, kRotAffine)

#undef QON_BRIDGE_GROUP

int16_t BrelmonteControl::CallFunction(int32_t functionId) {
  return owner_ ? owner_->Function(functionId, -1, -1, 0) : 0;
}

// In a window that does not override GetDevelopParam this empties the held set.
void BrelmonteControl::RefreshHeldSet() { KeepDuplicate(held_, GetDevelopParam()); }

void BrelmonteControl::ChangeDevelopParamRealTime() {
  if (owner_ == nullptr) return;
  owner_->ChangeDevelopParamRealTime(false);
  // Has to follow the owner's call, or the duplicate would miss changes made during it.
  RefreshHeldSet();
}

void BrelmonteControl::ExecuteDevelop(int32_t option) {
  if (owner_ == nullptr) return;
  owner_->ExecuteDevelop(option);
  RefreshHeldSet();
}

int16_t BrelmonteControl::UpdateWBGains() {
  QonGDPSetWB* set = GetDevelopParamWB();
  if (set == nullptr) return -1;
  // Works on a duplicate that the local holder releases on return, which is why the gains are
  // copied out as plain numbers. When -1 is answered the previous gains stay in place.
  QonZObjRef copy(set->Dup());
  const auto* wb = HeldAs<QonGDPSetWB>(copy);
  if (wb == nullptr) return -1;
  const int32_t method = int32_t(wb->GetMethod());
  // The index is checked before GetAt: 45 is the last one accepted, 46 answers -1.
  if (method < 0 || method > 45) return -1;
  const QonGDPWB* preset = wb->GetAt(method);
  if (preset == nullptr) return -1;
  wbRed_ = preset->WBR;
  wbBlue_ = preset->WBB;
  return 0;
}

QonGDevelopParam* BrelmonteControl::GetReserveParam(int32_t index, QonZStringEx2* title) {
  return owner_ ? owner_->GetReserveParam(index, title) : nullptr;
}

void BrelmonteControl::SetReserveParam(int32_t index, QonGFileData* record, QonZStringEx2 title) {
  if (owner_) owner_->SetReserveParam(index, record, title);
}

int32_t BrelmonteControl::LoadReserveParam(int32_t index) {
  return owner_ ? int32_t(owner_->LoadReserveParam(index, 0)) : 0;
}

bool BrelmonteControl::HasCurrentFrame() const {
  BrelmonteMain* owner = GetOwner();
  // The index is tested first, so the record lookup is not made with a negative one.
  return owner != nullptr && owner->GetCurrentIndex() >= 0 && owner->GetFileData(owner->GetCurrentIndex()) != nullptr;
}

bool BrelmonteControl::DiffersFromCurrentFrame(QonGDevelopParam* working) {
  if (working == nullptr || !HasCurrentFrame()) return false;
  BrelmonteMain* owner = GetOwner();
  QonGDevelopParam* frame = owner->GetDevelopParam(owner->GetCurrentIndex());
  if (frame == nullptr) return false;
  // The import goes into a local set and that result is compared, not working itself, so a
  // difference the import does not carry over does not count.
  QonGDevelopParam imported;
  GetImportedDevelopParam(&imported, working, nullptr);
  return imported != *frame;
}

QonGDevelopParam* BrelmonteControl::GetImportedDevelopParam(QonGDevelopParam* out, QonGDevelopParam* source,
                                                            bool* ok) {
  // Returns before ok is touched, so with a null out the caller's flag keeps its earlier value.
  if (out == nullptr) return nullptr;
  // Clears whatever out held, so without an owner the caller gets a default set and not stale
  // values.
  out->Reset();
  if (owner_) owner_->PrepareImportedParam(out, source, ok, nullptr);
  else if (ok) *ok = false;  // nothing was imported
  return out;
}

int32_t BrelmonteControl::GetReservePreviewIndex() const { return owner_ ? owner_->GetPendingRegister() : -1; }

bool BrelmonteControl::StartReservePreview(int32_t index) {
  return owner_ ? owner_->BeginRegisterPreview(index) : false;
}

void BrelmonteControl::EndReservePreview() {
  if (owner_) owner_->EndRegisterPreview();
}

BrelmonteFileData* BrelmonteControl::GetCurrentFileData() const {
  // With several items selected no single record stands for the selection. A count of 0 or 1 goes
  // on to the owner's current index.
  if (owner_ == nullptr || BrelmonteSelectedCount.load() > 1) return nullptr;
  return owner_->GetFileData(owner_->GetCurrentIndex());
}
