// Kind detection from the extension and the file's own metadata, the list of
// accepted extensions, and the inputs and maker Exif objects by kind.
#include <cstring>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "QonBasicLibs/metadata/QonZTiffExifEpson.h"
#include "QonBasicLibs/metadata/QonZTiffExifFuji.h"
#include "QonBasicLibs/metadata/QonZTiffExifKodak.h"
#include "QonBasicLibs/metadata/QonZTiffExifMamiya.h"
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "QonBasicLibs/metadata/QonZTiffExifPanasonic.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/front/QonEImageServerInputRawDevelop.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"
#include "QonE/inputs/QonEImageServerInputPSD.h"
#include "QonE/inputs/QonEImageServerInputTiff.h"

namespace {
// Functions with an int16_t status return 0 for success and this value for their own failures. The
// detection functions return a kind code instead, with a plain -1 for no kind.
constexpr int16_t kFail = -1;

// The maker-note bytes' signature: 0 none, 1 own, 2 Pentax, 3 Olympus.
int MakerNoteSignature(QonZTiffExif& exif) {
  QonZBuffer<uint8_t> note;
  // An unreadable maker note counts as no signature, so the caller goes on to the plain TIFF or
  // JPEG kind.
  if (exif.GetMakerNoteData(&note) != 0) return 0;
  const uint8_t* b = note.GetData();
  const int32_t n = note.GetCount();
  if (!b) return 0;
  static const char kOwn[16] = "QONMAKERNOTE000";
  // The signature is 15 characters plus its closing zero, so the compare covers 16 bytes. The
  // minimum of 24 also keeps the reads of b[16] to b[19] inside the buffer.
  if (n >= 24 && std::memcmp(b, kOwn, 16) == 0) {
    // The two byte-order letters must agree with the order of the bytes of 0x1234 after them: II
    // with 34 12, MM with 12 34. A mixed pair such as II with 12 34 matches neither line and ends
    // as 0.
    if (b[16] == 'I' && b[17] == 'I' && b[18] == 0x34 && b[19] == 0x12) return 1;
    if (b[16] == 'M' && b[17] == 'M' && b[18] == 0x12 && b[19] == 0x34) return 1;
  }
  // The zero after the letters is part of the compare, so a note that merely starts with AOC and
  // goes on with another character does not match.
  if (n >= 6 && std::memcmp(b, "AOC\0", 4) == 0) return 2;
  if (n >= 8 && std::memcmp(b, "OLYMP\0", 6) == 0) return 3;
  return 0;
}

int32_t DetectTiffOrJpeg(QonYPathSpecA& path, int32_t extensionCode) {
  const bool tiff = extensionCode == 100;
  // The Canon class reads every TIFF and JPEG here, because it offers the raw offset for the test
  // below and also serves MakerNoteSignature as a plain QonZTiffExif.
  QonZTiffExifCanon exif;
  const int16_t st = exif.ReadFromFile(path.GetFullPathText());
  // This test comes before the signature switch, so a TIFF that passes it never reaches the maker
  // kinds. A JPEG skips it.
  if (tiff && st == 0 && exif.GetMakerNoteTagCount() > 0) {
    const int32_t rawOffset = exif.GetLosslessJpegRawOffset();
    if (exif.GetModelText() == QonZStringEx2("Canon EOS-1D") && rawOffset != static_cast<int32_t>(0x80000000) &&
        rawOffset >= 1 && exif.GetBitsPerSample(0) == 16)
      return kRawKindCanonRawTiff;
  }
  // A failed metadata read is not an error here: it gives signature 0 and so 100 or 101. With
  // signature 2 a TIFF becomes 240 and a JPEG 241.
  switch (st == 0 ? MakerNoteSignature(exif) : 0) {
    case 1: return tiff ? 400 : 401;
    case 2: return tiff ? 240 : 241;
    case 3: return tiff ? 220 : 221;
    default: return tiff ? 100 : 101;
  }
}

int32_t DetectDng(QonYPathSpecA& path) {
  QonZTiffExif exif;
  // Unlike the TIFF and JPEG detection there is no plain kind to fall back on, so unreadable
  // metadata gives -1.
  if (exif.ReadFromFile(path.GetFullPathText()) != 0) return -1;
  int32_t linear = 0;
  if (QonEISInputBayerDNG::GetDngKind(&exif, &linear) != 0) return -1;
  return linear ? kRawKindLinearDng : kRawKindDng;
}
}  // namespace

int32_t DetectRawKind(QonYPathSpecA& path, bool force) {
  // A code already stored on the path wins without reading the file, unless force is set. Since -1
  // means both "not set" and "not recognised", a path holding -1 is examined again on the next
  // call. The result is only returned here, not stored.
  if (path.GetKindCode() != -1 && !force) return path.GetKindCode();
  const int32_t code = path.GetFileKind().GetKind();
  switch (code) {
    case 100:
    case 101: return DetectTiffOrJpeg(path, code);
    // These kinds are taken from the extension alone, and the file is not opened.
    case 102:
    case 150:
    case kRawKindCRW:
    case kRawKindCR2:
    case kRawKindNEF:
    case kRawKindORF:
    case kRawKindMRW:
    case kRawKindPEF:
    case kRawKindRAF:
    case kRawKindDCR:
    case kRawKindERF:
    case 500:
    case 501:
    case 502:
    case 503:
    case 510: return code;
    // Both Mamiya extensions come out as one kind, so later code sees kRawKindMEF for either.
    case kRawKindMEF:
    case kRawKindMamiyaPRV: return kRawKindMEF;
    case kRawKindPlain: {
      QonZTiffExifPanasonic exif;
      // Only a file that reads as Panasonic metadata becomes kRawKindPanaRAW. The others stay
      // kRawKindPlain, which CreateRawDevelopInput refuses.
      return exif.ReadFromFile(path.GetFullPathText()) == 0 ? kRawKindPanaRAW : kRawKindPlain;
    }
    case kRawKindDng: return DetectDng(path);
    default: return -1;
  }
}

// Compares the normalised code, the same mapping by which CreateFileInputForKind picks a decoder.
bool IsJpegKind(int32_t code) { return NormalizeFileKind(code) == 101; }
bool IsTiffKind(int32_t code) { return NormalizeFileKind(code) == 100; }

int16_t GetSupportedFileKinds(QonZListTemplate<QonYPathSpecFileKind>& list, uint32_t flags) {
  // The list is emptied first, so earlier entries are lost even when the call fails.
  list.DeleteAll();
  auto append = [&list](int32_t kind) {
    QonZListTemplate<QonYPathSpecFileKind> part;
    // A kind whose extensions cannot be listed adds nothing and does not stop the other kinds.
    if (ListExtensionsOfKind(part, kind) != 0) return;
    for (int32_t i = 0; i < part.GetCount(); ++i) list.AddTail(*part.GetValueAt(i));
  };
  // The order of the result is fixed by these tests and not by the bits: flags 0x103 give TIFF,
  // then JPEG, then the enabled raw kinds in table order.
  if (flags & 2) append(100);
  if (flags & 1) append(101);
  if (flags & 0x100) {
    // Each switch in its order; the ".raw" extension stands for PanaRAW.
    static const int32_t kRaw[][2] = {{kRawKindORF, kRawKindORF},
                                      {kRawKindPEF, kRawKindPEF},
                                      {kRawKindNEF, kRawKindNEF},
                                      {kRawKindMRW, kRawKindMRW},
                                      {kRawKindRAF, kRawKindRAF},
                                      {kRawKindCRW, kRawKindCRW},
                                      {kRawKindMEF, kRawKindMEF},
                                      {kRawKindMamiyaPRV, kRawKindMamiyaPRV},
                                      {kRawKindERF, kRawKindERF},
                                      {kRawKindDCR, kRawKindDCR},
                                      {kRawKindPanaRAW, kRawKindPlain},
                                      {kRawKindCR2, kRawKindCR2},
                                      {kRawKindDng, kRawKindDng}};
    for (const auto& k : kRaw)
      if (IsRawKindEnabled(k[0])) append(k[1]);
  }
  // An empty list is a failure, for example with flags 0.
  return list.GetCount() > 0 ? 0 : kFail;
}

int16_t CreateMakerTiffExif(QonZObjRef* holder, int32_t code) {
  if (!holder) return kFail;
  QonZTiffExif* exif = nullptr;
  // The ranges need the code before normalising: 241, a JPEG with a Pentax note, falls into 240 to
  // 242 and gets the Pentax class. A code outside all ranges, such as 100 or 205, gets the base
  // class, so only a null holder or a failed allocation makes this function fail.
  if (code >= 200 && code <= 204) {
    exif = new (std::nothrow) QonZTiffExifCanon();
  } else if (code >= 210 && code <= 212) {
    exif = new (std::nothrow) QonZTiffExifNikon();
  } else if (code >= 220 && code <= 222) {
    exif = new (std::nothrow) QonZTiffExifOlympus();
  } else if (code >= 230 && code <= 232) {
    exif = new (std::nothrow) QonZTiffExifMinolta();
  } else if (code >= 240 && code <= 242) {
    exif = new (std::nothrow) QonZTiffExifPentax();
  } else if (code >= 250 && code <= 252) {
    exif = new (std::nothrow) QonZTiffExifFuji();
  } else if (code >= 270 && code <= 272) {
    exif = new (std::nothrow) QonZTiffExifKodak();
  } else if (code >= 280 && code <= 283) {
    exif = new (std::nothrow) QonZTiffExifMamiya();
  } else if (code >= 300 && code <= 302) {
    exif = new (std::nothrow) QonZTiffExifEpson();
  } else if (code >= 310 && code <= 312) {
    exif = new (std::nothrow) QonZTiffExifPanasonic();
  } else if (code == 400 || code == 401) {
    exif = new (std::nothrow) QonZTiffExifQON();
  } else {
    exif = new (std::nothrow) QonZTiffExif();
  }
  if (!exif) return kFail;
  holder->SetLocked(exif);
  return 0;
}

int16_t CreateRawDevelopInput(QonZObjRef* holder, int32_t code, const QonBRawReadParam* rawParam) {
  // The plain kind is refused even when enabled. An enabled kind without a case below, such as
  // kRawKindDng, fails in the switch.
  if (!holder || code == kRawKindPlain || !IsRawKindEnabled(code)) return kFail;
  QonEImageServerInputRawDevelop* input = nullptr;
  switch (code) {
    case kRawKindCRW: input = new (std::nothrow) QonEImageServerInputCRW(); break;
    case kRawKindCanonRawTiff: input = new (std::nothrow) QonEImageServerInputCanonRawTiff(); break;
    case kRawKindCR2: input = new (std::nothrow) QonEImageServerInputCR2(); break;
    case kRawKindNEF: input = new (std::nothrow) QonEImageServerInputNEF(); break;
    case kRawKindORF: input = new (std::nothrow) QonEImageServerInputORF(); break;
    case kRawKindMRW: input = new (std::nothrow) QonEImageServerInputMRW(); break;
    case kRawKindPEF: input = new (std::nothrow) QonEImageServerInputPEF(); break;
    case kRawKindRAF: input = new (std::nothrow) QonEImageServerInputRAF(); break;
    case kRawKindMEF:
    case kRawKindMamiyaPRV: input = new (std::nothrow) QonEImageServerInputMEF(); break;
    case kRawKindPanaRAW: input = new (std::nothrow) QonEImageServerInputPanaRAW(); break;
    default: return kFail;
  }
  if (!input) return kFail;
  QonZObjRef local(input);
  // The parameters are set while only the local holder has the input, so refused parameters leave
  // the caller's holder untouched. A null rawParam is passed on as it is.
  const int16_t st = input->SetRawReadParam(rawParam);
  if (st == 0) holder->Assign(local);
  return st;
}

int16_t CreateFileInputForKind(QonZObjRef* holder, int32_t code, const QonBRawReadParam* rawParam) {
  if (!holder) return kFail;
  // An enabled raw kind is settled here for good: if no develop input can be made, the decoders
  // below are not tried. A raw kind that is switched off goes through the normalised code instead.
  if (IsRawKindEnabled(code)) return CreateRawDevelopInput(holder, code, rawParam);
  QonEImageServer* input = nullptr;
  switch (NormalizeFileKind(code)) {
    case 101:
    case 102: {
      auto* jpeg = new (std::nothrow) QonEImageServerInputJpeg();
      if (jpeg) jpeg->SetAcceptGrey(1);
      input = jpeg;
      break;
    }
    case 100: input = new (std::nothrow) QonEImageServerInputTiff(); break;
    case 150: input = new (std::nothrow) QonEImageServerInputPSD(); break;
    default: return kFail;
  }
  if (!input) return kFail;
  QonZObjRef local(input);
  // The input is handed over before its metadata object is made, so a failure in the next step
  // returns an error with the holder already filled. Callers must go by the status.
  holder->Assign(local);
  QonZObjRef exif;
  // Takes the original code, because a normalised 100 or 101 no longer shows the maker.
  const int16_t st = CreateMakerTiffExif(&exif, code);
  if (st == 0) input->SetTiffExif(static_cast<QonZTiffExif*>(exif.object));
  return st;
}
