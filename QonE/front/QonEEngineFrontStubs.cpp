// Entries of the engine front that are not built yet answer a failure.
#include "QonE/front/QonEEngineFront.h"

namespace {
// Gives the engine front's entry points definitions that link but do no work. Status functions
// answer kFail and those that hand back an object answer null, so a caller takes its failure path
// at once. Parameters are unnamed because nothing reads or writes them: references, rectangles and
// counters passed in keep the values they had. The two kind predicates are the exception, as they
// compute a real answer through NormalizeFileKind.
constexpr int16_t kFail = -1;
}

// Answers -1 whatever the path or flag; the file is not opened.
int32_t DetectRawKind(QonYPathSpecA&, bool) { return -1; }
// The code is normalized before the comparison, so whatever NormalizeFileKind maps to 101 counts,
// not just a literal 101.
bool IsJpegKind(int32_t code) { return NormalizeFileKind(code) == 101; }
bool IsTiffKind(int32_t code) { return NormalizeFileKind(code) == 100; }
// The list is not cleared either, so entries a caller had in it survive the failure.
int16_t GetSupportedFileKinds(QonZListTemplate<QonYPathSpecFileKind>&, uint32_t) { return kFail; }
int16_t CreateRawDevelopInput(QonZObjRef*, int32_t, const QonBRawReadParam*) { return kFail; }
int16_t CreateFileInputForKind(QonZObjRef*, int32_t, const QonBRawReadParam*) { return kFail; }
int16_t CreateMakerTiffExif(QonZObjRef*, int32_t) { return kFail; }
int16_t OpenImageServerForFile(QonZObjRef*, QonYPathSpecA&, const QonBRawReadParam*, uint32_t, bool, int32_t,
                               uint8_t, QonZProgress*, const QonZRect*, int32_t, int32_t, bool, int32_t,
                               QonZObjRef*) {
  return kFail;
}
// Null is the only failure signal here, since no status goes with it; test the pointer before use.
QonEImageServerTccb* OpenThmFileTccb(QonYPathSpecA&, bool, int32_t, uint8_t, QonZProgress*, int32_t, int32_t, bool,
                                     int32_t) {
  return nullptr;
}
QonEImageServerTccb* OpenPreviewTccb(QonYPathSpecA&, const QonBRawReadParam*, uint32_t, bool, int32_t, uint8_t,
                                     QonZProgress*, int32_t, int32_t, bool, int32_t) {
  return nullptr;
}
// The non-const uint32_t argument is not written, so a caller that reads it after a null result
// sees its own initial value.
QonEImageServerTccb* OpenFirstPreviewTccb(QonYPathSpecA&, const QonBRawReadParam*, const uint32_t*, int32_t,
                                          uint32_t*, bool, int32_t, uint8_t, QonZProgress*, int32_t, int32_t, bool,
                                          int32_t) {
  return nullptr;
}
QonEImageServerTccb* OpenThumbnailTccb(QonYPathSpecA&, bool, uint32_t*, bool, int32_t, QonZProgress*, int32_t, bool,
                                       int32_t) {
  return nullptr;
}
QonEImageServerTccb* CreateImageServerForFile(const char*, const QonBRawReadParam*, uint32_t, bool, int32_t,
                                              uint8_t, QonZProgress*, const QonZRect*, int32_t) {
  return nullptr;
}
// The server passed in is neither used nor released, so the caller's hold on it is unchanged.
QonEImageServerTccb* LoadInputIntoTccb(const char*, QonEImageServer*, uint32_t, bool, int32_t, uint8_t,
                                       QonZProgress*, uint8_t, const QonZRect*, int32_t) {
  return nullptr;
}
// The maker is dropped and not stored, and the null answer means no previous maker.
// MakeDevelopISManager therefore has nothing to call and answers null even after a maker was set.
QonEDevelopISManagerMaker SetDevelopISManagerMaker(QonEDevelopISManagerMaker) { return nullptr; }
QonEDevelopISManager* MakeDevelopISManager() { return nullptr; }
int16_t CreateDevelopImageServer(QonZObjRef*, QonYPathSpecA&, const QonBRawReadParam*, int32_t, int32_t, bool,
                                 int32_t, QonZStorage*, QonZObjRef*, bool, int32_t, QonZObjRef*) {
  return kFail;
}
int16_t CreateManagedDevelopImageServer(QonZObjRef*, QonYPathSpecA&, const QonBRawReadParam*, int32_t, int32_t, bool,
                                        int32_t, QonZStorage*, QonZObjRef*, int32_t, QonZObjRef*) {
  return kFail;
}
int16_t OpenPreviewWithManager(QonZObjRef*, QonYPathSpecA&, QonZStorage*, uint32_t, int32_t, const QonBRawReadParam*,
                               QonZObjRef*, bool, int32_t) {
  return kFail;
}
// Fails before touching the path, so no output file is created or truncated.
int16_t CreateImageOutput(const char*, QonEImageServer*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          int32_t, int32_t, int32_t, const QonZRect*, QonZProgress*, const QonZTiffExifDNGWriteInfo*) {
  return kFail;
}
// The callback is not invoked, so its context pointer is not touched either.
int16_t DevelopAndWriteImage(QonYPathSpecA&, const char*, const QonBRawReadParam*, bool, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const QonZRect*,
                             QonZProgress*, int32_t, bool, QonZObjRef*, QonEDevelopWriteCallback, void*, int32_t,
                             const QonZTiffExifDNGWriteInfo*, bool) {
  return kFail;
}
