// Operations of the record that answer failure until their topic is built.
#include "QonG/QonGFileData/QonGFileData.h"

// Gives fixed answers without reading or changing the record: a failure status, a null object, -1
// for a size or time, an empty rectangle. No method here calls another or uses shared state, so
// the order of calls does not matter. Callers have to test the status or pointer before going on,
// because object references passed in for output are left as they were.
int16_t QonGFileData::UpdateFrom(QonGFileData*) { return QON_FD_FAIL; }
int16_t QonGFileData::CopyAutoResultsFrom(QonGFileData*) { return QON_FD_FAIL; }
int16_t QonGFileData::CopyAutoResultsIfUnresolved(QonGFileData*) { return QON_FD_FAIL; }
int16_t QonGFileData::ResetDevelopParam(QonGDevelopParam**) { return QON_FD_FAIL; }
// Null here means that callers cannot read any parameter and need their own default.
QonGDevelopParam* QonGFileData::GetDevelopParam() { return nullptr; }
int16_t QonGFileData::SetDevelopParam(const QonGDevelopParam*) { return QON_FD_FAIL; }
int16_t QonGFileData::ImportDevelopParam(const QonGDevelopParam*, const uint8_t*, uint8_t, QonZObjRef*, uint32_t*) {
  return QON_FD_FAIL;
}
int16_t QonGFileData::ResolveAutoDevelopParam(uint8_t, uint8_t, int32_t, int32_t) { return QON_FD_FAIL; }
int16_t QonGFileData::PrepareAutoDevelopParam(uint8_t) { return QON_FD_FAIL; }
// 1 is not negative, so a caller that tests for r < 0 does not take this for a failed write.
int16_t QonGFileData::WriteDevelopParam() { return 1; }
QonGDevelopParam* QonGFileData::GetDevelopParamFastRead() { return nullptr; }
int32_t QonGFileData::GetUserMark() { return 0; }
int16_t QonGFileData::SetUserMark(int32_t) { return 0; }
// The same value the record uses when it has no set to ask.
int32_t QonGFileData::GetUserOrientation() { return 1; }
void QonGFileData::GetOutputRect(QonZRect* out) {
  if (out) *out = QonZRect();
}
int16_t QonGFileData::ResetOutputRect(const QonZRect&) { return QON_FD_FAIL; }
QonZTiffExif* QonGFileData::GetMainTiffExif(bool, bool) { return nullptr; }
QonZTiffExif* QonGFileData::GetMainTiffExifForDirectWrite(QonZObjRef*) { return nullptr; }
QonGDevelopParamAppendix* QonGFileData::GetRawAppendix(bool) { return nullptr; }
// Returns the caller's own variable, so the result is valid as long as that variable is; -1 stands
// for no time.
int64_t& QonGFileData::GetMainFileTime(int64_t& out, bool) {
  out = -1;
  return out;
}
int64_t QonGFileData::GetMainFileSize(bool) { return -1; }
// Has its own code, so a caller can tell a failed orientation write from a general failure.
int16_t QonGFileData::DirectWriteOrientationMain(int32_t) { return QON_FD_ERR_ORIENTATION_WRITE; }
int16_t QonGFileData::SetUserOrientation(int32_t, bool) { return QON_FD_FAIL; }
int16_t QonGFileData::AddUserOrientation(int32_t, bool, bool) { return QON_FD_FAIL; }
QonZRect QonGFileData::RotateRect(const QonZRect&, const QonZRect&, int32_t) { return QonZRect(); }
int32_t QonGFileData::GetColorSpace(QonYPathSpecA*, QonZBuffer<uint8_t>*) { return -1; }
int16_t QonGFileData::GetISMan(QonZObjRef*, bool, bool) { return QON_FD_FAIL; }
int16_t QonGFileData::GetAnalysisISMan(QonZContentsLock*, bool, bool) { return QON_FD_FAIL; }
int16_t QonGFileData::SetUpAnalysisWB(QonZContentsLock*, bool, int32_t, int32_t) { return QON_FD_FAIL; }
int16_t QonGFileData::CreateOpenISForInput2(QonZObjRef*, int32_t, int32_t*, int32_t) { return QON_FD_FAIL; }
QonEImageInfo* QonGFileData::GetMainImageInfo(bool) { return nullptr; }
QonERawInfo* QonGFileData::GetMainRawReadParam(bool) { return nullptr; }
// A null out is allowed; otherwise the caller's rectangle is emptied, so no earlier value is
// mistaken for a result.
void QonGFileData::GetMainImageRect(QonZRect* out, bool) {
  if (out) *out = QonZRect();
}
void QonGFileData::GetMainImageValidRect(QonZRect* out, bool) {
  if (out) *out = QonZRect();
}
void QonGFileData::GetDefaultDevelopedImageRect(QonZRect* out, bool) {
  if (out) *out = QonZRect();
}
int16_t QonGFileData::GetISScanHistResult(QonZObjRef*, const QonGDevelopParam*, int32_t) { return QON_FD_FAIL; }
// None of the eight values nor the rectangle is written; they may be read only after a status of
// success.
int16_t QonGFileData::ScanBayerData(double*, double*, double*, double*, double*, double*, double*, double*, QonZRect,
                                    QonZRect*) {
  return QON_FD_FAIL;
}
// Nothing is held here, so releasing succeeds.
int16_t QonGFileData::ReleaseSideISMans() { return 0; }
int16_t QonGFileData::SetCacheModes(int32_t, int32_t, int32_t) { return 0; }
int16_t QonGFileData::ClearCacheModes() { return 0; }
int16_t QonGFileData::SetChainModes(int32_t, int32_t) { return 0; }
// Leaves both outputs untouched; -1 is the only sign that they hold no modes.
int16_t QonGFileData::GetChainModes(int32_t*, int32_t*) { return -1; }
