// The ".mvd" text of a develop-parameter set: INI sections in writing order
// (COMMON, APPENDIX, the seventeen groups, PATHSPEC, OUTPUTRECT, SOFTWARE),
// written plain or as a coded type-300 stream, read back tolerantly below
// COMMON, and read from a file through the macro expander.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIOSection.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStringReplace.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonG/QonGDPGroupText.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGLibrarySwitches.h"
#include "platform/File.h"

namespace {

// Turns a develop-parameter set into INI sections and back. Writing runs from WriteIni through
// WriteStorage, which may code the text, to WriteMemory or WriteFile. Reading runs from ReadFile,
// which expands macros, through ReadStorage, which tries to decode, to ReadIni and the group
// readers. A status of 0 means success, and the writers stop at the first other value. Encode and
// Decode must be given the same kind and stream version, so a change to either has to be made on
// both sides.
constexpr int32_t kCodedKind = 300;
// Handed to Encode only; Decode is given just the kind and the version.
constexpr int32_t kCoderParameter = 0x7FFF;
constexpr int32_t kGrowStep = 16384;

// The null name ends the table. WriteCommon writes PARAM_ID only for the values 0 and 1, so
// another entry here needs that test widened too.
const QonZIniEnumName kParamIdNames[] = {{"VER10", 0}, {"VER15", 1}, {nullptr, 0}};

// Engine 15 writes stream version 1, any other engine version 0. ReadStorage tries version 1 only
// on engine 15.
int32_t StreamVersion() { return GetEngineVersion() == 15 ? 1 : 0; }

int16_t AddTo(QonZIniFileIO* ini, QonZIniFileIOSection* s) { return ini->AddSection(s, -1, true); }

int16_t WriteCommon(const QonGDevelopParam& p, QonZIniFileIO* ini) {
  QonZIniFileIOSection s;
  s.SetName("COMMON");
  // RAW, USER_ORIENTATION and USER_MARK are written unconditionally because ReadIni refuses a text
  // that lacks one of them.
  int16_t r = s.SetBool("RAW", p.isRaw != 0, -1);
  if (r == 0) r = WriteOrientationName(&s, "USER_ORIENTATION", p.userOrientation);
  if (r == 0) r = s.SetHex("USER_MARK", p.userMark, -1);
  // Any other value leaves PARAM_ID out; on reading, ReadStorage then derives the version from the
  // kind of stream.
  if (r == 0 && (p.paramVersion == 0 || p.paramVersion == 1))
    r = WriteEnumNames(&s, "PARAM_ID", &p.paramVersion, 1, kParamIdNames, -1);
  // Written as a pair or not at all, as ReadIni sets both to -1.0 unless it finds both.
  if (r == 0 && p.sensorWidth > 0.0 && p.sensorHeight > 0.0) {
    r = s.SetDouble("SensorWidth", p.sensorWidth, -1);
    if (r == 0) r = s.SetDouble("SensorHeight", p.sensorHeight, -1);
  }
  // Zero is accepted here, unlike for the sensor size. One negative value leaves out all three,
  // and they read back as -1.0.
  if (r == 0 && !(p.analogR < 0.0) && !(p.analogG < 0.0) && !(p.analogB < 0.0)) {
    r = s.SetDouble("AnalogR", p.analogR, -1);
    if (r == 0) r = s.SetDouble("AnalogG", p.analogG, -1);
    if (r == 0) r = s.SetDouble("AnalogB", p.analogB, -1);
  }
  // The section joins the INI only after every value was set, so a failure leaves no half-filled
  // section behind.
  return r == 0 ? AddTo(ini, &s) : r;
}

int16_t WritePaths(const QonGDevelopParam& p, QonZIniFileIO* ini) {
  bool src = p.srcPath.IsValid(), dst = p.dstPath.IsValid();
  if (!src && !dst) return 0;
  QonZIniFileIOSection s;
  s.SetName("PATHSPEC");
  int16_t r = 0;
  QonZStringEx2 text;
  if (src) {
    p.srcPath.GetPathText(text);
    // A valid path that yields no text is an error, and it ends the whole write.
    r = text.GetLength() > 0 ? s.SetValue("SrcPathSpecA", text.GetString(), -1, true) : -1;
  }
  if (r == 0 && dst) {
    p.dstPath.GetPathText(text);
    r = text.GetLength() > 0 ? s.SetValue("DstPathSpecA", text.GetString(), -1, true) : -1;
  }
  return r == 0 ? AddTo(ini, &s) : r;
}

int16_t WriteOutputRect(const QonGDevelopParam& p, QonZIniFileIO* ini) {
  const QonZRect& rc = p.outputRect;
  // A rectangle without area counts as none: left 10 and right 10 give width 0, so the coordinates
  // are left out.
  bool rect = rc.right - rc.left > 0 && rc.bottom - rc.top > 0;
  if (!rect && !p.fullSizeMode) return 0;
  QonZIniFileIOSection s;
  s.SetName("OUTPUTRECT");
  int16_t r = 0;
  if (rect) {
    // The same order in which ReadIni passes the four numbers to Set.
    const int32_t v[4] = {rc.left, rc.top, rc.right, rc.bottom};
    r = s.SetIntArray("OUTPUTRECT", v, 4, -1);
  }
  // Written only when on, and possibly without a rectangle; a missing key reads back as 0.
  if (r == 0 && p.fullSizeMode) r = s.SetBool("FULLSIZEMODE", true, -1);
  return r == 0 ? AddTo(ini, &s) : r;
}

int16_t WriteSoftware(QonZIniFileIO* ini) {
  QonZStringEx2 version = GetSoftwareVersionText();
  // Without a version text there is no section. ReadIni doesn't look for it, so its absence does
  // no harm.
  if (version.GetLength() == 0) return 0;
  QonZIniFileIOSection s;
  s.SetName("SOFTWARE");
  int16_t r = s.SetValue("Ver", version.GetString(), -1, true);
  return r == 0 ? AddTo(ini, &s) : r;
}

// A path text a file can give us: only an absolute "/" path names a file
// here. Texts made elsewhere ("C:\...", "\\server\share\...") or relative
// ones, which would resolve against whatever the current folder is, say
// nothing about this system's files.
bool IsAbsolutePathText(const char* text) { return text && text[0] == '/'; }

}  // namespace

// --- Appendix -------------------------------------------------------------------

int16_t QonGDevelopParamAppendix::WriteIni(QonZIniFileIO* ini) const {
  if (!ini) return -1;
  QonZIniFileIOSection s;
  s.SetName("APPENDIX");
  QonZStringEx2 name(cameraName);
  // Without a camera name r starts at 0 and the section is still written, even if it ends up with
  // no values.
  int16_t r = name.GetLength() > 0 ? s.SetValue("CAMERA_NAME", name.GetString(), -1, true) : 0;
  const struct {
    const char* key;
    double value;
  } shots[] = {{"ISOASA", iso}, {"EXPOSURE_TIME", exposureTime}, {"FNO", fNumber}, {"FOCAL_LENGTH", focalLength}};
  // Values of zero or below are left out, which ReadIni turns back into 0.0. Once r is nonzero the
  // remaining passes do nothing.
  for (const auto& v : shots)
    if (r == 0 && v.value > 0.0) r = s.SetDouble(v.key, v.value, -1);
  return r == 0 ? AddTo(ini, &s) : r;
}

int16_t QonGDevelopParamAppendix::ReadIni(QonZIniFileIO* ini) {
  int32_t at = -1;
  QonZIniFileIOSection* s = ini ? ini->FindSection("APPENDIX", &at, false, true) : nullptr;
  // Cleared before the section is tested, so a text without APPENDIX doesn't keep the values of an
  // earlier read.
  Clear();
  if (!s) return 0;
  QonZStringEx2 name;
  if (s->FindValue("CAMERA_NAME", &name, nullptr) == 0) cameraName = name;
  // fields and keys run in step, so both need the same order. A missing, zero or negative number
  // is stored as 0.0: FNO = -2 gives fNumber 0.0.
  double* fields[] = {&iso, &exposureTime, &fNumber, &focalLength};
  const char* keys[] = {"ISOASA", "EXPOSURE_TIME", "FNO", "FOCAL_LENGTH"};
  for (int i = 0; i < 4; ++i) {
    double v = 0.0;
    *fields[i] = s->GetDoubleArray(keys[i], &v, 1) == 1 && v > 0.0 ? v : 0.0;
  }
  return 0;
}

// --- Writing ----------------------------------------------------------------------

int16_t QonGDevelopParam::WriteIni(QonZIniFileIO* ini) const {
  if (!ini) return -1;
  int16_t r = WriteCommon(*this, ini);
  // A set that isn't raw gets only COMMON and SOFTWARE, which fits ReadIni, where reading ends
  // after COMMON in that case.
  if (r == 0 && isRaw) {
    r = appendix.WriteIni(ini);
    // The order of these calls is the order of the sections in the text. A new group needs a call
    // here and one in ReadIni.
    if (r == 0) r = tmc.WriteIni(ini);
    if (r == 0) r = da.WriteIni(ini);
    if (r == 0) r = dc.WriteIni(ini);
    if (r == 0) r = nonLinear.WriteIni(ini);
    if (r == 0) r = brightness.WriteIni(ini);
    if (r == 0) r = wb.WriteIni(ini);
    if (r == 0) r = sharp.WriteIni(ini);
    if (r == 0) r = tone.WriteIni(ini);
    if (r == 0) r = cm.WriteIni(ini);
    if (r == 0) r = sat.WriteIni(ini);
    if (r == 0) r = shad.WriteIni(ini);
    if (r == 0) r = dist.WriteIni(ini);
    if (r == 0) r = userTone.WriteIni(ini);
    if (r == 0) r = cl.WriteIni(ini);
    if (r == 0) r = rb.WriteIni(ini);
    if (r == 0) r = hotPixel.WriteIni(ini);
    if (r == 0) r = rotAffine.WriteIni(ini);
    if (r == 0) r = WritePaths(*this, ini);
    if (r == 0) r = WriteOutputRect(*this, ini);
  }
  if (r == 0) r = WriteSoftware(ini);
  return r;
}

int16_t QonGDevelopParam::WriteStorage(QonZStorage* storage, bool compress) const {
  if (!storage) return -1;
  QonZIniFileIO ini;
  int16_t r = WriteIni(&ini);
  if (r != 0) return r;
  if (!compress) return ini.Write(storage);
  QonZStorageMemoryWrite text;
  text.SetGrowStep(kGrowStep);
  r = ini.Write(&text);
  if (r != 0) return r;
  // Writing left the position at the end of the text; Encode has to read it from the start.
  text.Seek(0, QON_SEEK_BEGIN);
  QonZHuffman coder;
  return coder.Encode(&text, storage, 1, kCoderParameter, kCodedKind, StreamVersion());
}

int16_t QonGDevelopParam::WriteMemory(QonZBuffer<uint8_t>* buffer, bool compress) const {
  if (!buffer) return -1;
  QonZStorageMemoryWrite mem;
  mem.SetGrowStep(kGrowStep);
  int16_t r = WriteStorage(&mem, compress);
  if (r != 0) return r;
  int32_t n = mem.GetSize();
  // An empty result is an error. The caller's buffer is not touched until the complete text is in
  // memory.
  if (n <= 0) return -1;
  uint8_t* data = buffer->Alloc(n, true);
  if (!data) return -1;
  std::memcpy(data, mem.GetData(), static_cast<size_t>(n));
  return 0;
}

int16_t QonGDevelopParam::WriteFile(const QonYPathSpecA& path, bool compress, int* failure) const {
  int unused = 0;
  // Binds to the caller's int or to a local one, so the code below can set error without testing
  // for null. It is zeroed first, so a failure before the file is replaced reports 0.
  int& error = failure ? *failure : unused;
  error = 0;
  if (!path.IsValid()) return -1;
  std::string target = path.GetFullPathText();
  if (target.empty()) return -1;
  // The whole text first: a failing group leaves the file untouched.
  QonZStorageMemoryWrite mem;
  mem.SetGrowStep(kGrowStep);
  int16_t r = WriteStorage(&mem, compress);
  if (r != 0) return r;
  if (!plat::ReplaceFileContents(target.c_str(), mem.GetData(), mem.GetSize(), &error)) {
    // A write that failed for want of space says so.
    if (QonZWriteFailureStatus(error) == QON_STORAGE_ERR_DISK_FULL) return QON_STORAGE_ERR_DISK_FULL;
    // A full disk was handled above. Of the rest, EIO is reported as a short write and everything
    // else as a failure to create.
    return error == EIO ? QON_FILE_ERR_SHORT_WRITE : QON_FILE_ERR_CREATE;
  }
  return 0;
}

// --- Reading ----------------------------------------------------------------------

int16_t QonGDevelopParam::ReadPaths(QonZIniFileIO* ini) {
  int32_t at = -1;
  QonZIniFileIOSection* s = ini->FindSection("PATHSPEC", &at, false, true);
  // The section is optional, and so is each key in it: a missing one is no error and changes
  // nothing.
  if (!s) return 0;
  QonYPathSpecA* targets[] = {&srcPath, &dstPath};
  const char* keys[] = {"SrcPathSpecA", "DstPathSpecA"};
  for (int i = 0; i < 2; ++i) {
    QonZStringEx2 text;
    if (s->FindValue(keys[i], &text, nullptr) != 0) continue;
    // A path from another system or a relative one is dropped, and the
    // rest of the file still counts.
    if (!IsAbsolutePathText(text.GetString())) {
      targets[i]->Clear();
      continue;
    }
    QonYPathSpecA parsed;
    // An absolute text that can't be parsed fails the whole read, unlike a foreign or relative
    // one. Parsing into a local keeps the target unchanged in that case.
    if (parsed.SetPath(text.GetString()) != 0) return QON_DP_ERR_MANDATORY;
    if (parsed.IsValid()) {
      targets[i]->Copy(parsed);
    } else {
      targets[i]->Clear();
    }
  }
  return 0;
}

int16_t QonGDevelopParam::ReadIni(QonZIniFileIO* ini) {
  if (!ini) return QON_DP_ERR_MANDATORY;
  int32_t at = -1;
  QonZIniFileIOSection* common = ini->FindSection("COMMON", &at, false, true);
  if (!common) return QON_DP_ERR_MANDATORY;
  uint8_t raw = 0;
  uint32_t mark = 0;
  if (common->GetBool("RAW", &raw, 1) != 1) return QON_DP_ERR_MANDATORY;
  int32_t orientation = ReadOrientationNames(common, "USER_ORIENTATION", -1);
  if (!IsValidExifOrientation(orientation)) return QON_DP_ERR_MANDATORY;
  if (common->GetHexArray("USER_MARK", &mark, 1) != 1) return QON_DP_ERR_MANDATORY;

  // kVersionNone marks a missing or unknown PARAM_ID, which ReadStorage later replaces.
  int32_t version = kVersionNone;
  if (ReadEnumNames(common, "PARAM_ID", &version, kParamIdNames, 1) != 1) version = kVersionNone;
  double sensor[2];
  bool sensorRead =
      common->GetDoubleArray("SensorWidth", &sensor[0], 1) == 1 && common->GetDoubleArray("SensorHeight", &sensor[1], 1) == 1;
  double analog[3];
  bool analogRead = common->GetDoubleArray("AnalogR", &analog[0], 1) == 1 &&
                    common->GetDoubleArray("AnalogG", &analog[1], 1) == 1 &&
                    common->GetDoubleArray("AnalogB", &analog[2], 1) == 1;

  // Everything from COMMON was read into locals first, so a missing mandatory value leaves the
  // object as it was. A path error further down comes after these assignments and doesn't undo
  // them.
  paramVersion = version;
  sensorWidth = sensorRead ? sensor[0] : -1.0;
  sensorHeight = sensorRead ? sensor[1] : -1.0;
  analogR = analogRead ? analog[0] : -1.0;
  analogG = analogRead ? analog[1] : -1.0;
  analogB = analogRead ? analog[2] : -1.0;
  isRaw = raw ? 1 : 0;
  userOrientation = orientation;
  userMark = mark;
  if (!isRaw) return 0;

  appendix.ReadIni(ini);
  // Group readers fall back to their default methods on their own; their
  // results say why and are not needed here.
  tmc.ReadIni(ini);
  da.ReadIni(ini);
  dc.ReadIni(ini);
  nonLinear.ReadIni(ini);
  brightness.ReadIni(ini);
  wb.ReadIni(ini);
  sharp.ReadIni(ini);
  tone.ReadIni(ini);
  cm.ReadIni(ini);
  sat.ReadIni(ini);
  shad.ReadIni(ini);
  dist.ReadIni(ini);
  userTone.ReadIni(ini);
  cl.ReadIni(ini);
  rb.ReadIni(ini);
  hotPixel.ReadIni(ini);
  rotAffine.ReadIni(ini);

  int16_t r = ReadPaths(ini);
  if (r != 0) return r;

  // Reset first, so a text without the section ends with an empty rectangle and the full-size mode
  // off.
  outputRect.Set(0, 0, 0, 0);
  fullSizeMode = 0;
  QonZIniFileIOSection* out = ini->FindSection("OUTPUTRECT", &at, false, true);
  if (out) {
    int32_t v[4];
    // Only a complete set of four numbers counts; with three the rectangle stays 0, 0, 0, 0.
    if (out->GetIntArray("OUTPUTRECT", v, 4) == 4) outputRect.Set(v[0], v[1], v[2], v[3]);
    uint8_t full = 0;
    if (out->GetBool("FULLSIZEMODE", &full, 1) == 1) fullSizeMode = full ? 1 : 0;
  }
  return 0;
}

int16_t QonGDevelopParam::ReadStorage(QonZStorage* storage) {
  if (!storage) return -1;
  // Measured from the current position, since that is where reading starts, and widened to 64 bits
  // before the subtraction.
  int64_t remaining = static_cast<int64_t>(storage->GetSize()) - storage->Tell();
  if (remaining > kMaxTextBytes) return QON_DP_ERR_TOO_LARGE;

  QonZStorageMemoryWrite decoded;
  decoded.SetGrowStep(kGrowStep);
  QonZHuffman coder;
  int32_t start = storage->Tell();
  int32_t decodedVersion = -1;
  // The newer stream version goes first. Engine 15 tries 1 and then 0, other engines only 0. If no
  // attempt succeeds, the input is taken as plain text.
  const int32_t tries[2] = {1, 0};
  for (int32_t v : tries) {
    if (v == 1 && GetEngineVersion() != 15) continue;
    // A failed attempt may have written some output and moved the input, so both are put back
    // before each try.
    decoded.SetSize(0);
    decoded.Seek(0, QON_SEEK_BEGIN);
    storage->Seek(start, QON_SEEK_BEGIN);
    if (coder.Decode(storage, &decoded, kCodedKind, v, nullptr, nullptr) == 0) {
      decodedVersion = v;
      break;
    }
  }
  QonZStorage* input = storage;
  if (decodedVersion >= 0) {
    // Decoding can enlarge the data, so a coded input within the bound may still give a text above
    // it.
    if (decoded.GetSize() > kMaxTextBytes) return QON_DP_ERR_TOO_LARGE;
    decoded.Seek(0, QON_SEEK_BEGIN);
    input = &decoded;
  } else {
    // Goes back to where the caller stood, as the decoding attempts have moved the position.
    storage->Seek(start, QON_SEEK_BEGIN);
  }

  QonZIniFileIO ini;
  int16_t r = ini.ReadStorage(input);
  if (r != 0) return r;
  r = ReadIni(&ini);
  // An explicit PARAM_ID wins. Otherwise stream version 1 gives kVersion15, while version 0 and
  // plain text, where decodedVersion is still -1, give kVersion10.
  if (r == 0 && paramVersion == kVersionNone) paramVersion = decodedVersion == 1 ? kVersion15 : kVersion10;
  return r;
}

int16_t QonGDevelopParam::ReadFile(const QonYPathSpecA& path, bool installationDefinition,
                                   QonZStringReplaceShare* share) {
  if (!path.IsValid()) return -1;
  std::string file = path.GetFullPathText();
  if (file.empty()) return -1;
  // Refused before any expansion or decoding: files above the bound, and
  // anything but a plain file (a device or pipe has no size to bound).
  struct stat st;
  // If stat itself fails, the read goes on, and the status of Process decides.
  if (::stat(file.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return -1;
    if (st.st_size > kMaxTextBytes) return QON_DP_ERR_TOO_LARGE;
  }

  QonZStringReplace table;
  // One language name and one engine name are defined, each with an empty value. This has to
  // happen before Process, which expands the file with this table.
  table.Define(GetLanguage() != 0 ? "ENGLISH" : "JAPANESE", "");
  table.Define(GetEngineVersion() == 15 ? "VER20" : "VER10", "");
  // A frame's file is outside data: it may not pull other files in.
  table.SetIncludesAllowed(installationDefinition);
  table.SetShare(share);

  QonZStorageMemoryWrite text;
  text.SetGrowStep(kGrowStep);
  int16_t r = QonZStringReplace::Process(file.c_str(), &text, &table);
  if (r != 0) return r;
  // Expansion can make the text longer than the file measured above, so the bound is checked
  // again.
  if (text.GetSize() > kMaxTextBytes) return QON_DP_ERR_TOO_LARGE;
  // ReadStorage starts at the current position, which is at the end after writing; without the
  // rewind it would find nothing left to read.
  text.Seek(0, QON_SEEK_BEGIN);
  return ReadStorage(&text);
}
