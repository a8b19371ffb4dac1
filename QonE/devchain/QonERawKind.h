// RAW kind of a file and the process-wide switches that say which RAW kinds
// the engine accepts. The kind comes from the file's extension (".raw" 110,
// ".dng" 120, ".crw" 202, ".cr2" 204, ".nef" 212, ...), refined by the file's
// metadata (DetectRawKind of QonE/front/QonEEngineFront.h); a code already
// stored in the path object is reused unless detection is forced.
//
// Switches are relaxed atomics: engine start-up writes them while browser
// and develop threads may read them.
#pragma once

#include <cstdint>

class QonYPathSpecA;

// The RAW kind codes the engine develops.
enum QonERawKindCode : int32_t {
  // ".raw" whose metadata names no maker: developed always.
  kRawKindPlain = 110,
  kRawKindDng = 120,
  kRawKindLinearDng = 121,
  kRawKindCRW = 202,
  kRawKindCanonRawTiff = 203,
  kRawKindCR2 = 204,
  kRawKindNEF = 212,
  kRawKindORF = 222,
  kRawKindMRW = 232,
  kRawKindPEF = 242,
  kRawKindRAF = 252,
  kRawKindDCR = 272,
  kRawKindMEF = 282,
  kRawKindMamiyaPRV = 283,
  kRawKindERF = 302,
  // ".raw" with Panasonic metadata.
  kRawKindPanaRAW = 312,
};

// The file's RAW kind code (0 or -1 when the extension names none), also
// stored into the path object.
int32_t DetectAndSetRawKind(QonYPathSpecA& path, bool force);
// The detection DetectAndSetRawKind runs (DetectRawKind unless replaced;
// tests watch it through this). Null puts DetectRawKind back; the previous
// is returned.
using RawKindDetector = int32_t (*)(QonYPathSpecA& path, bool force);
RawKindDetector SetRawKindDetector(RawKindDetector detector);
// True for 110 always; for 120/121, 202, 203, 204, 212, 222, 232, 242, 252,
// 272, 282/283, 302 and 312 the kind's switch; false for every other code.
bool IsRawKindEnabled(int32_t kind);
// True for every code some setting of the switches enables (110 and the
// codes above): a code outside them is no raw file whatever the start set.
bool IsRawKindCode(int32_t kind);
// Every switch on except RAF; DNG, DCR and MEF from the arguments. 0.
int16_t SetRawKindSwitches(bool dng, bool dcr, bool mef);
