// The shooting-information line and the main dialog's operations around the
// selected frame: the line after a change of the current frame, the camera
// name and the unsupported-camera query of the idle handler.
#include "Brelmonte/CDlgMainShootingInfo.h"

#include <map>
#include <mutex>

#include "Brelmonte/CDlgMain.h"
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonBasicLibs/metadata/QonZExposureTime.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "platform/MessageBox.h"

namespace {

// Builds the one-line summary of the selected frame and decides when to warn about an unsupported
// camera. Text flows one way: the Exif getters give a value, a filter reduces it to printable
// ASCII or full-width signs, and BuildLine appends it before UpdateShootingInfo hands the line to
// the host. The warning path runs from WarnUnsupportedCamera through IsUnsupportedCamera, which
// remembers a state for each record serial in a map guarded by a mutex. This constant is the value
// that BuildLine takes as a missing exposure time.
constexpr double kNoValue = -1e10;

// The bias text's full-width signs (code page 932 bytes) as UTF-8.
std::string BiasToUtf8(const QonZStringEx2& text) {
  std::string s(text.GetString(), size_t(text.GetLength()));
  const struct {
    const char* from;
    const char* to;
  } signs[] = {{kExifBiasMinus, "－"}, {kExifBiasPlus, "＋"}};
  // The signs are replaced before the filter below runs, because the filter keeps only ASCII and
  // three-byte sequences that start with 0xEF, as both replacements do.
  for (const auto& sign : signs) {
    const std::string from(sign.from);
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, from.size(), sign.to);
  }
  // Anything else that is not plain ASCII is left out.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else if (c == 0xEF && i + 2 < s.size()) {
      // Copies a full-width sign whole; the extra step of 2 and the loop's own increment then pass
      // its three bytes. A sequence cut short at the end of the text is dropped, so no broken
      // UTF-8 lead byte gets out.
      out.append(s, i, 3);
      i += 2;
    }
  }
  return out;
}

// Only printable ASCII of an outside text reaches the status bar.
std::string Printable(const QonZStringEx2& text) {
  std::string out;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text.GetString()[i]);
    if (c >= 0x20 && c < 0x7F) out += char(c);
  }
  return out;
}

}  // namespace

// Values count from 1, so 1 gives "M" and 8 gives "Landscape". The result is never null, so
// callers can append it unchecked.
const char* CDlgMainShootingInfo::ProgramText(int32_t program) {
  static const char* const kTexts[] = {"M", "P", "Av", "Tv", "A-DEP", "Action", "Portrait", "Landscape"};
  return program >= 1 && program <= 8 ? kTexts[program - 1] : "";
}

const char* CDlgMainShootingInfo::MeteringText(int32_t mode) {
  static const char* const kTexts[] = {"Ave", "Center", "Spot", "Multi", "Pattern", "Partial"};
  // 255 lies far outside the table and has to be answered before the range test, which would turn
  // it into "".
  if (mode == 255) return "Other";
  return mode >= 1 && mode <= 6 ? kTexts[mode - 1] : "";
}

std::string CDlgMainShootingInfo::BuildLine(const std::string& fileName, QonZTiffExif* exif) {
  std::string line = fileName;
  // A frame whose main and Exif directories are both empty counts as having no Exif data, just
  // like a null pointer.
  if (exif == nullptr || (exif->GetIfdCount() == 0 && exif->GetExifIfdCount() == 0)) return line;
  const QonZStringEx2 date = GetShootingDateTimeText(exif);
  // The first two characters of the date are cut off, so a year written 2004 shows as 04; a text
  // of two characters or fewer adds nothing.
  if (date.GetLength() > 2) line += " " + Printable(date.Mid(2, date.GetLength() - 2));
  const QonZStringEx2 f = GetFNumberText(exif);
  if (f.GetLength() > 0) line += " " + Printable(f);
  const double tv = exif->GetShutterSpeedValue();
  // The shutter speed value is preferred. One outside ±1e9, such as a -1e10 marker, or one that is
  // not a number, falls back to the stored exposure time.
  const double t = tv > -1e9 && tv < 1e9 ? ShutterSpeedValueToExposureTime(tv) : exif->GetExposureTime();
  if (t != kNoValue && t > 0) {
    const QonZStringEx2 time = FormatExposureTime(t, nullptr, false, QonZStringEx2(""));
    if (time.GetLength() > 0) line += Printable(time) + " ";
  }
  line += Printable(GetIsoSpeedRatingsText(exif));
  const QonZStringEx2 bias = GetExposureBiasValueText(exif);
  if (bias.GetLength() > 0) line += BiasToUtf8(bias) + " ";
  line += ProgramText(exif->GetExposureProgram());
  const char* metering = MeteringText(exif->GetMeteringMode());
  // The closing space is added even without a metering text, to part the program from the focal
  // length: program 2 with mode 5 gives "P(Pattern) ", program 3 with mode 0 gives "Av ".
  line += *metering ? std::string("(") + metering + ") " : std::string(" ");
  const double focal = exif->GetFocalLength();
  if (focal > 0) {
    char text[64];
    // Precision falls as the length grows: 5.8 gives "f=5.80mm ", 50 gives "f=50.0mm " and 200
    // gives "f=200mm ". The last branch caps the value first, since converting a double beyond the
    // int range is undefined.
    if (focal < 10)
      std::snprintf(text, sizeof text, "f=%0.2fmm ", focal);
    else if (focal < 100)
      std::snprintf(text, sizeof text, "f=%0.1fmm ", focal);
    else
      std::snprintf(text, sizeof text, "f=%dmm ", focal < 2147483647.0 ? int(focal) : 2147483647);
    line += text;
  }
  const QonZStringEx2 distance = GetSubjectDistanceText(exif);
  if (distance.GetLength() > 0) line += "Sbj=" + Printable(distance) + " ";
  const int32_t flash = exif->GetFlash(nullptr, nullptr, nullptr);
  // The value is compared as a whole, not bit by bit.
  if (flash == 1 || flash == 5 || flash == 7) line += "Flash=ON";
  return line;
}

// ---- the main dialog's side --------------------------------------------------------------

namespace {

// The unsupported-camera state of each record by its serial: -1 undecided
// (no entry), 0 unsupported, 1 supported.
std::mutex gCameraStateLock;
std::map<uint32_t, int32_t> gCameraStates;

}  // namespace

void CDlgMain::ChangeSelectedItem(int32_t left, int32_t entered, bool write) {
  // The base class moves the selection first; UpdateShootingInfo asks for the selected record and
  // would otherwise describe the old one.
  BrelmonteMain::ChangeSelectedItem(left, entered, write);
  UpdateShootingInfo();
}

void CDlgMain::UpdateShootingInfo() {
  std::string line;
  if (BrelmonteFileData* record = GetSingleSelectedFileData()) {
    QonYPathSpecA path;
    record->GetFirstPath(&path);
    line = CDlgMainShootingInfo::BuildLine(path.GetFileName().GetString(), record->GetMainTiffExif(false, false));
  }
  // Without a single selected record the line is still empty here, which wipes the text of the
  // previous frame.
  host_->SetStatusText(1, line);
  host_->SetStatusText(2, std::string());
}

int16_t CDlgMain::IsUnsupportedCamera() {
  BrelmonteFileData* record = GetSingleSelectedFileData();
  if (record == nullptr) return 0;
  std::lock_guard<std::mutex> hold(gCameraStateLock);
  auto it = gCameraStates.find(record->GetSerial());
  if (it == gCameraStates.end()) {
    // The first query for a serial only records the state and answers 0. An unsupported camera is
    // therefore reported as -1 from the second query on, and later changes of CameraMismatch are
    // not looked at.
    gCameraStates[record->GetSerial()] = record->CameraMismatch ? 0 : 1;
    return 0;
  }
  return it->second == 0 ? -1 : 0;
}

std::string CDlgMain::GetSelectedCameraName() {
  std::string name = "Unknown";
  if (BrelmonteFileData* record = GetSingleSelectedFileData()) {
    if (QonZTiffExif* exif = record->GetMainTiffExif(false, false)) {
      QonZStringEx2 model;
      // A model without any printable ASCII makes the name empty here; UnsupportedCameraMessage
      // turns that into "Unknown".
      if (exif->GetModelText(&model, 0) == 0 && model.GetLength() > 0) name = Printable(model);
    }
  }
  return name;
}

std::string CDlgMainShootingInfo::UnsupportedCameraMessage(const std::string& model) {
  std::string name;
  for (const char ch : model) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) name += ch;
  }
  if (name.empty()) name = "Unknown";
  return "サポートされていないカメラが検出されました。\nご使用の“" + name +
         "”がカメラ対応表に記載されている場合は弊社開発までご連絡いただきたくお願い申し上げます。\nEmail: " +
         kSupportAddress;
}

bool CDlgMain::WarnUnsupportedCamera(bool* shown) {
  // The caller owns the flag. Once it is set, the camera state is no longer queried, so one flag
  // allows one warning.
  if (shown == nullptr || *shown) return false;
  if (IsUnsupportedCamera() != -1) return false;
  *shown = true;
  // The flag is already set when the modal box opens, so a call that comes in while the box is up
  // returns at the first test instead of opening a second one.
  plat::ShowMessageBox(CDlgMainShootingInfo::UnsupportedCameraMessage(GetSelectedCameraName()).c_str(), "",
                       plat::MessageIcon::Warning);
  return true;
}
