// Application settings: defaults, copies, the "ENVIRONMENT" section and the
// save-format description; see QonGEnvironment.h.
#include "QonG/QonGEnvironment.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Carries the settings between the object and an INI section, copies them, and words the output
// settings for display. ReadFile pulls typed values through Reader straight into the fields, so a
// failure part way leaves the earlier ones changed. WriteFile sends the fields through Writer into
// a new section and touches the INI object only once every value has been accepted. Both
// directions share the name tables here, each closed by a null name, so a name and its number must
// stay paired as the header's enumerations have them.
const QonZIniEnumName QonGFileTypeNames[7] = {{"EXIF_TIFFRGB", 0}, {"TIFFRGB8", 1},     {"TIFFRGB16", 2},
                                              {"EXIF_JPEG422", 3}, {"EXIF_JPEG420", 4}, {"JFIF444", 5},
                                              {nullptr, -1}};
const QonZIniEnumName QonGRotationTypeNames[3] = {{"SAVE2MVD", 0}, {"SAVE2TAG", 1}, {nullptr, -1}};
// The spelling is stored text. OneClickWBType is a required key, so with another spelling here
// ReadFile would refuse files that hold this one.
const QonZIniEnumName QonGOneClickWBTypeNames[3] = {{"ALL", 0}, {"GRTADUALLY", 1}, {nullptr, -1}};
// Values pass through a single byte in Reader and Writer, so an entry in any of these tables must
// stay within 0..255.
const QonZIniEnumName QonGFileAccessMethodNames[5] = {
    {"STREAM", 0}, {"NORMAL", 1}, {"ASYNC", 2}, {"MEMORYMAPPED", 3}, {nullptr, -1}};
const QonZIniEnumName QonGResultFolderTypeNames[4] = {{"SAME", 0}, {"RELATIVE", 1}, {"ABSOLUTE", 2}, {nullptr, -1}};
const QonZIniEnumName QonGResultAutoRenameNames[5] = {
    {"AUTO_EXPAND", 0}, {"CONFIRM", 1}, {"OVERWRITE", 2}, {"SKIP", 3}, {nullptr, -1}};
const QonZIniEnumName QonGFileDlgListTypeNames[4] = {
    {"ListTypeIcon", 0}, {"ListTypeName", 1}, {"ListTypeDetail", 2}, {nullptr, -1}};
const QonZIniEnumName QonGSaveColorSpaceNames[4] = {
    {"ColorSpaceParam", 0}, {"ColorSpacesRGB", 1}, {"ColorSpaceAdobeRGB", 2}, {nullptr, -1}};

namespace {

constexpr const char* kSection = "ENVIRONMENT";

// Ties a stored switch to its bit in DebugModes. ReadFile and WriteFile both walk the table below,
// so a new switch needs only its bit and a row there.
struct DebugModeKey {
  const char* key;
  int32_t bit;
};
constexpr DebugModeKey kDebugModeKeys[4] = {
    {"DebugModeTCCBSTATUS", QonGEnvironment::kDebugModeTCCBSTATUS},
    {"DebugModePERFORMANCE", QonGEnvironment::kDebugModePERFORMANCE},
    {"DebugModeEXCEPTIONVIEW", QonGEnvironment::kDebugModeEXCEPTIONVIEW},
    {"DebugModeFLUSHDISKCACHE", QonGEnvironment::kDebugModeFLUSHDISKCACHE},
};

// Brings both buffers to the 19 entries that ReadFile indexes. The tag loop runs to the count the
// buffer reports, not to 19, so it cannot pass the end of a shorter one.
void ZeroDialogs(QonGEnvironment* e) {
  e->DialogRect.Alloc(QonGEnvironment::kDialogCount, true);
  e->DialogTag.Alloc(QonGEnvironment::kDialogCount, true);
  for (int32_t i = 0; i < e->DialogTag.GetCount(); ++i) *e->DialogTag.At(i) = 0;
}

// Copies element by element after sizing the target. The loop follows the target's count, so a
// target that came out shorter receives only what it can hold.
template <class T>
void CopyBuffer(QonZBuffer<T>* to, const QonZBuffer<T>& from) {
  to->Alloc(from.GetCount(), true);
  for (int32_t i = 0; i < to->GetCount(); ++i) *to->At(i) = *from.At(i);
}

// A rectangle as "%d,%d,%d,%d" reads it (blanks allowed before each
// number): the components from the first one that cannot be read on stay 0.
// Numbers saturate to 32 bits.
QonZRect ParseRect(const char* text) {
  // Zeros stand for whatever is not reached: "10, 20, x, 40" stops at the x and gives 10, 20, 0,
  // 0.
  int32_t v[4] = {0, 0, 0, 0};
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    char* end = nullptr;
    long long x = std::strtoll(p, &end, 10);
    // No digits were found, so this component and the later ones keep their 0.
    if (end == p) break;
    // strtoll itself saturates at the 64-bit limits, so even a longer number arrives here with the
    // right sign and is clamped properly.
    v[i] = x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : static_cast<int32_t>(x);
    p = end;
    // The comma must follow the digits directly: "10 ,20" ends after the first number and gives
    // 10, 0, 0, 0.
    if (*p != ',') break;
    ++p;
  }
  return QonZRect(v[0], v[1], v[2], v[3]);
}

// Typed reading of one section.
class Reader {
public:
  // Only the pointer is kept, so the section must outlive the reader.
  explicit Reader(QonZIniFileIOSection* s) : s_(s) {}

  // The value goes through a local, so a missing or unreadable key leaves the caller's setting as
  // it was. ReadFile's optional keys depend on this.
  bool Bool(const char* key, bool* out) {
    uint8_t v = 0;
    if (s_->GetBool(key, &v, 1) != 1) return false;
    *out = v != 0;
    return true;
  }
  bool Int(const char* key, int32_t* out) { return s_->GetIntArray(key, out, 1) == 1; }
  // The section delivers a byte while the settings are 32 bits wide, hence the local and the
  // widening copy.
  bool Enum(const char* key, int32_t* out, const QonZIniEnumName* table) {
    uint8_t v = 0;
    if (s_->GetEnum(key, &v, table, 1) != 1) return false;
    *out = v;
    return true;
  }
  bool Text(const char* key, QonZStringEx2* out) { return s_->FindValue(key, out, nullptr) == 0; }
  // A path from its text: an empty or unusable text, or one whose written
  // form would not read back as the same path, empties the path.
  bool Path(const char* key, QonYPathSpecA* out) {
    QonZStringEx2 v;
    if (!Text(key, &v)) return false;
    // An unusable text clears the path but still counts as read. The required ICCFile4sRGB may
    // therefore be empty, whereas a missing key makes ReadFile fail.
    if (!QonGPathFromText(v.GetString(), out)) out->Clear();
    return true;
  }
  // A folder from its stored-record text. A folder whose record could not
  // be written back (its stored text grew past a record's 4095 bytes when
  // its "/" was added) is left empty, so that what is read is what is kept.
  bool Folder(const char* key, QonYPathSpecDirA* out) {
    QonZStringEx2 v;
    if (!Text(key, &v)) return false;
    out->SetText(v.GetString());
    QonZStringEx2 back;
    out->GetStoredText(back);
    if (out->IsValid() && back.GetLength() == 0) out->Clear();
    return true;
  }
  bool Folder(const char* key, QonYPathSpecDirR* out) {
    QonZStringEx2 v;
    if (!Text(key, &v)) return false;
    out->SetText(v.GetString());
    return true;
  }
  // Missing: the given fall-back.
  QonZRect Rect(const char* key, const QonZRect& missing) {
    // The fall-back serves only a missing key. A text that is present but unreadable, such as
    // "abc", gives 0, 0, 0, 0 instead.
    QonZStringEx2 v;
    if (!Text(key, &v)) return missing;
    return ParseRect(v.GetString());
  }

private:
  QonZIniFileIOSection* s_;
};

// Typed writing into a new section; the first failure is kept and every
// later write skipped.
class Writer {
public:
  // The section is borrowed, and the status starts at 0. WriteFile can thus issue all its writes
  // in a row and ask for the status once at the end.
  explicit Writer(QonZIniFileIOSection* s) : s_(s) {}
  int16_t Status() const { return status_; }

  void Bool(const char* key, bool v) {
    if (status_ == 0) status_ = s_->SetBool(key, v, -1);
  }
  void Int(const char* key, int32_t v) {
    if (status_ == 0) status_ = s_->SetInt(key, v, -1);
  }
  void Hex(const char* key, uint32_t v) {
    if (status_ == 0) status_ = s_->SetHex(key, v, -1);
  }
  void Enum(const char* key, int32_t v, const QonZIniEnumName* table) {
    if (status_ != 0) return;
    // A value that no byte-wide name stands for has no name.
    if (v < 0 || v > 255) {
      status_ = -1;
      return;
    }
    // The range check above keeps this cast exact; without it 256 would wrap to 0 and be stored
    // under the name that belongs to 0.
    uint8_t b = static_cast<uint8_t>(v);
    status_ = s_->SetEnum(key, &b, 1, table, -1);
  }
  void Text(const char* key, const char* v) {
    if (status_ == 0) status_ = s_->SetValue(key, v, -1, true);
  }
  void Ints(const char* key, const int32_t* v, int32_t n) {
    if (status_ == 0) status_ = s_->SetIntArray(key, v, n, -1);
  }
  void Rect(const char* key, const QonZRect& r) {
    QonZStringEx2 t;
    // ParseRect reads this form back, since it skips the blank after each comma.
    t.Format("%d, %d, %d, %d", r.left, r.top, r.right, r.bottom);
    Text(key, t.GetString());
  }
  void Path(const char* key, const QonYPathSpecA& p) { Text(key, p.GetFullPathText()); }
  // Only a folder that is set, in its stored-record form.
  void Folder(const char* key, const QonYPathSpecDirA& f) {
    QonZStringEx2 t;
    f.GetStoredText(t);
    // A folder that is not set writes no key at all, and on reading a missing key leaves the
    // folder as the object already had it.
    if (f.IsValid() && t.GetLength() > 0) Text(key, t.GetString());
  }
  void Folder(const char* key, const QonYPathSpecDirR& f) {
    QonZStringEx2 t;
    f.GetStoredText(t);
    if (f.IsValid() && t.GetLength() > 0) Text(key, t.GetString());
  }

private:
  QonZIniFileIOSection* s_;
  int16_t status_ = 0;
};

}  // namespace

bool QonGPathFromText(const char* text, QonYPathSpecA* out) {
  // Null or empty text returns before the path is touched, while a failed round trip below leaves
  // it set. Callers that go on using the path after false must clear it, as Reader::Path does.
  if (!text || !*text || out->SetText(text) != 0) return false;
  QonYPathSpecA back;
  return back.SetText(out->GetFullPathText()) == 0 && back.IsEqual(*out);
}

// The field initialisers in the class give the plain defaults; only the two dialog buffers need
// sizing here.
QonGEnvironment::QonGEnvironment() { ZeroDialogs(this); }

// The bases are built afresh, so only what Assign lists is taken from the other object. Called
// from a constructor, Assign is this class's own version even when a derived class overrides it.
QonGEnvironment::QonGEnvironment(const QonGEnvironment& other)
    : QonGStringTable(), QonZObjContents(), QonGEnvironmentBase() {
  Assign(other);
}

QonGEnvironment::~QonGEnvironment() = default;

// The copy is a plain QonGEnvironment, so a derived class must override this to keep its own part.
QonGEnvironment* QonGEnvironment::Clone() const { return new (std::nothrow) QonGEnvironment(*this); }

QonGEnvironment* QonGEnvironment::Assign(const QonGEnvironment& o) {
  // Needed for more than speed: CopyBuffer would resize the very buffer it is about to read.
  if (&o == this) return this;
  // The list is kept by hand. A field added to the class must be added here as well, or copies and
  // clones silently keep their own old or default value.
  FileType = o.FileType;
  EXIFIFD4TIFF = o.EXIFIFD4TIFF;
  EXIFIFD4JFIF = o.EXIFIFD4JFIF;
  JpegQuality = o.JpegQuality;
  EnbeddingICC = o.EnbeddingICC;
  ICCFile4sRGB = o.ICCFile4sRGB;
  RotationType = o.RotationType;
  OneClickWBType = o.OneClickWBType;
  OneClickEV = o.OneClickEV;
  HilightWarningLevel = o.HilightWarningLevel;
  ShadowWarningLevel = o.ShadowWarningLevel;
  ColorOBWarningLevel = o.ColorOBWarningLevel;
  AutoPreview = o.AutoPreview;
  DisplayType = o.DisplayType;
  SaveDafulatMvd = o.SaveDafulatMvd;
  ExifDpi = o.ExifDpi;
  DclckSlct = o.DclckSlct;
  AutoExpAWB = o.AutoExpAWB;
  SaveColorSpace = o.SaveColorSpace;
  KeyAssign.Assign(o.KeyAssign);
  // WriteFile compares the assignment with this default copy to decide whether to store it, so the
  // copy has to travel along. A source without one leaves the step out.
  if (o.KeyAssign.GetDefaultCopy()) KeyAssign.SetDefaultCopy(*o.KeyAssign.GetDefaultCopy());
  ICCFileDefaultAdobeRGB = o.ICCFileDefaultAdobeRGB;
  ICCFileDefaultOthers = o.ICCFileDefaultOthers;
  EnableColorManagement = o.EnableColorManagement;
  EraseReserveMark = o.EraseReserveMark;
  EnablePreviewCache = o.EnablePreviewCache;
  PreviewCacheLevel = o.PreviewCacheLevel;
  EnableContinuousSpuit = o.EnableContinuousSpuit;
  DefaultMvdFolder = o.DefaultMvdFolder;
  TempFolder = o.TempFolder;
  bEnTempFolder = o.bEnTempFolder;
  bDispScreennail = o.bDispScreennail;
  bRawOnly = o.bRawOnly;
  bLowPrioriy = o.bLowPrioriy;
  bSlowDevelopment = o.bSlowDevelopment;
  CPULoadOnSlow = o.CPULoadOnSlow;
  StripMakeTag = o.StripMakeTag;
  TrimTypeIndex = o.TrimTypeIndex;
  TrimStockIndex = o.TrimStockIndex;
  TrimRateX = o.TrimRateX;
  TrimRateY = o.TrimRateY;
  TrimRotate = o.TrimRotate;
  SaveWidthLimit = o.SaveWidthLimit;
  SaveHeightLimit = o.SaveHeightLimit;
  ZoomSave = o.ZoomSave;
  FileDlgPos = o.FileDlgPos;
  FileDlgListType = o.FileDlgListType;
  CopyBuffer(&DialogRect, o.DialogRect);
  CopyBuffer(&DialogTag, o.DialogTag);
  RotateOnDevelop = o.RotateOnDevelop;
  WriteOrientation = o.WriteOrientation;
  FileAccessMethod = o.FileAccessMethod;
  UseMultiThread = o.UseMultiThread;
  ResultFolderType = o.ResultFolderType;
  ResultRelativeFolder = o.ResultRelativeFolder;
  ResultAbsoluteFolder = o.ResultAbsoluteFolder;
  ResultAutoRename = o.ResultAutoRename;
  DebugModes = o.DebugModes;
  uDebugFlag = o.uDebugFlag;
  nCustomID = o.nCustomID;
  RectMainFrame = o.RectMainFrame;
  RectMainDialog = o.RectMainDialog;
  MainFrameMax = o.MainFrameMax;
  RectHistgramDialog = o.RectHistgramDialog;
  HistogramMode = o.HistogramMode;
  HistogramSliderPos = o.HistogramSliderPos;
  HistogramShow = o.HistogramShow;
  RectToneCurveDialog = o.RectToneCurveDialog;
  RectToneCurveRGBDialog = o.RectToneCurveRGBDialog;
  RectWBTargetDialog = o.RectWBTargetDialog;
  RectExifInfoDialog = o.RectExifInfoDialog;
  ModeExifInfoDialog = o.ModeExifInfoDialog;
  CopyBuffer(&ColumnExifInfoDialog, o.ColumnExifInfoDialog);
  RectHilightDialog = o.RectHilightDialog;
  RectHotPixelDialog = o.RectHotPixelDialog;
  RectLensDialog = o.RectLensDialog;
  RectRotAffineDialog = o.RectRotAffineDialog;
  DisableLiveResizing = o.DisableLiveResizing;
  return this;
}

// Nothing is reset beforehand, so most settings without a key keep what the object held. Reading
// into a new object therefore gives defaults for them, while reading into a used one keeps its
// earlier values. The required keys are joined by a short-circuit chain: if JpegQuality is
// missing, FileType and the two EXIF flags are already applied and nothing later is.
int16_t QonGEnvironment::ReadFile(QonZIniFileIO* ini) {
  // A null INI object and a missing section end alike, before any setting changes.
  QonZIniFileIOSection* s = ini ? ini->FindSection(kSection, nullptr, false, true) : nullptr;
  if (!s) return kErrSettings;
  Reader r(s);

  // Required keys, in order: the first missing or unreadable one ends here.
  if (!r.Enum("FileType", &FileType, QonGFileTypeNames) || !r.Bool("EXIFIFD4TIFF", &EXIFIFD4TIFF) ||
      !r.Bool("EXIFIFD4JFIF", &EXIFIFD4JFIF) || !r.Int("JpegQuality", &JpegQuality) ||
      !r.Bool("EnbeddingICC", &EnbeddingICC) || !r.Path("ICCFile4sRGB", &ICCFile4sRGB) ||
      !r.Enum("RotationType", &RotationType, QonGRotationTypeNames) ||
      !r.Enum("OneClickWBType", &OneClickWBType, QonGOneClickWBTypeNames) || !r.Int("OneClickEV", &OneClickEV) ||
      !r.Int("HilightWarningLevel", &HilightWarningLevel) || !r.Int("ShadowWarningLevel", &ShadowWarningLevel) ||
      !r.Int("ColorOBWarningLevel", &ColorOBWarningLevel) || !r.Int("DisplayType", &DisplayType))
    return kErrSettings;

  // Optional keys: a missing or unreadable one leaves its setting alone
  // unless a fall-back is named.
  r.Bool("AutoPreview", &AutoPreview);
  r.Bool("SaveDafulatMvd", &SaveDafulatMvd);
  r.Int("ExifDpi", &ExifDpi);
  r.Bool("DclckSlct", &DclckSlct);
  r.Bool("AutoExpAWB", &AutoExpAWB);
  r.Bool("EraseReserveMark", &EraseReserveMark);
  r.Bool("EnablePreviewCache", &EnablePreviewCache);
  r.Int("PreviewCacheLevel", &PreviewCacheLevel);
  r.Bool("EnableContinuousSpuit", &EnableContinuousSpuit);
  r.Bool("StripMakeTag", &StripMakeTag);
  r.Folder("DefaultMvdFolder", &DefaultMvdFolder);
  r.Folder("TempFolder", &TempFolder);
  r.Bool("bEnTempFolder", &bEnTempFolder);
  r.Bool("bDispScreennail", &bDispScreennail);
  r.Bool("bRawOnly", &bRawOnly);
  r.Bool("bLowPrioriy", &bLowPrioriy);
  r.Bool("bSlowDevelopment", &bSlowDevelopment);
  r.Int("CPULoadOnSlow", &CPULoadOnSlow);
  r.Enum("SaveColorSpace", &SaveColorSpace, QonGSaveColorSpaceNames);
  {
    // WriteFile leaves this key out for an empty assignment or one equal to the default copy, so
    // its absence is normal and the assignment in the object stays.
    QonZStringEx2 keys;
    // An odd number of fields leaves every function without keys.
    if (r.Text("KeyAssign", &keys)) KeyAssign.ReadText(keys.GetString());
  }
  r.Path("ICCFileDefaultAdobeRGB", &ICCFileDefaultAdobeRGB);
  r.Path("ICCFileDefaultOthers", &ICCFileDefaultOthers);
  r.Bool("EnableColorManagement", &EnableColorManagement);
  r.Bool("RotateOnDevelop", &RotateOnDevelop);
  r.Bool("WriteOrientation", &WriteOrientation);
  // Unlike the keys above, a missing or unknown name here overrides whatever the object held; the
  // same goes for UseMultiThread below.
  if (!r.Enum("FileAccessMethod", &FileAccessMethod, QonGFileAccessMethodNames)) FileAccessMethod = MEMORYMAPPED;
  if (!r.Bool("UseMultiThread", &UseMultiThread)) UseMultiThread = true;
  r.Enum("ResultFolderType", &ResultFolderType, QonGResultFolderTypeNames);
  r.Enum("ResultAutoRename", &ResultAutoRename, QonGResultAutoRenameNames);
  r.Folder("ResultRelativeFolder", &ResultRelativeFolder);
  r.Folder("ResultAbsoluteFolder", &ResultAbsoluteFolder);
  r.Int("TrimTypeIndex", &TrimTypeIndex);
  r.Int("TrimStockIndex", &TrimStockIndex);
  r.Int("TrimRateX", &TrimRateX);
  r.Int("TrimRateY", &TrimRateY);
  r.Bool("TrimRotate", &TrimRotate);
  r.Int("SaveWidthLimit", &SaveWidthLimit);
  r.Int("SaveHeightLimit", &SaveHeightLimit);
  r.Bool("ZoomSave", &ZoomSave);
  {
    // Read into a local first, so a list with only three numbers does not leave a half-changed
    // position.
    int32_t v[4];
    if (s->GetIntArray("FileDlgPos", v, 4) == 4) FileDlgPos.Set(v[0], v[1], v[2], v[3]);
  }
  r.Enum("FileDlgListType", &FileDlgListType, QonGFileDlgListTypeNames);
  // Cleared first because the loop only sets bits; a missing switch thus means off. With
  // PERFORMANCE and FLUSHDISKCACHE on, the result is 2 | 8 = 10.
  DebugModes = 0;
  for (const DebugModeKey& k : kDebugModeKeys) {
    bool on = false;
    if (r.Bool(k.key, &on) && on) DebugModes |= k.bit;
  }
  {
    uint32_t flag = 0;
    if (s->GetHexArray("uDebugFlag", &flag, 1) == 1) uDebugFlag = flag;
  }
  r.Int("nCustomID", &nCustomID);
  // Shared fall-back for the window rectangles below. A missing key always gives this value, even
  // if the object held a real position before.
  const QonZRect unset(-1, -1, 0, 0);
  RectMainFrame = r.Rect("RectMainFrame", unset);
  RectMainDialog = r.Rect("RectMainDialog", unset);
  if (!r.Bool("MainFrameMax", &MainFrameMax)) MainFrameMax = false;
  RectHistgramDialog = r.Rect("RectHistgramDialog", unset);
  if (!r.Int("HistogramMode", &HistogramMode)) HistogramMode = 0;
  if (!r.Int("HistogramSliderPos", &HistogramSliderPos)) HistogramSliderPos = 10;
  r.Bool("HistogramShow", &HistogramShow);
  RectToneCurveDialog = r.Rect("RectToneCurveDialog", unset);
  RectToneCurveRGBDialog = r.Rect("RectToneCurveRGBDialog", unset);
  RectWBTargetDialog = r.Rect("RectWBTargetDialog", unset);
  RectExifInfoDialog = r.Rect("RectExifInfoDialog", unset);
  if (!r.Int("ModeExifInfoDialog", &ModeExifInfoDialog)) ModeExifInfoDialog = 0;
  {
    QonZStringEx2 v;
    // The text only tells whether the key is there; the numbers come from GetIntArray, limited to
    // the 16 that the local array holds. Without the key the old widths stay.
    if (r.Text("ColumnExifInfoDialog", &v)) {
      int32_t widths[kMaxExifColumns];
      int32_t n = s->GetIntArray("ColumnExifInfoDialog", widths, kMaxExifColumns);
      ColumnExifInfoDialog.Alloc(n, true);
      for (int32_t i = 0; i < ColumnExifInfoDialog.GetCount(); ++i) *ColumnExifInfoDialog.At(i) = widths[i];
    }
  }
  RectHilightDialog = r.Rect("RectHilightDialog", unset);
  RectHotPixelDialog = r.Rect("RectHotPixelDialog", unset);
  RectLensDialog = r.Rect("RectLensDialog", unset);
  RectRotAffineDialog = r.Rect("RectRotAffineDialog", unset);
  r.Bool("DisableLiveResizing", &DisableLiveResizing);

  // The buffers are public and Assign takes over the other object's counts, so they may not have
  // 19 entries. The loop below indexes all 19 without a check and needs them restored first.
  if (DialogRect.GetCount() != kDialogCount || DialogTag.GetCount() != kDialogCount) ZeroDialogs(this);
  for (int32_t i = 0; i < kDialogCount; ++i) {
    QonZStringEx2 key;
    // The keys run from DialogRect0 to DialogRect18. A missing one resets its entry to zeros,
    // which matches WriteFile leaving empty rectangles out.
    key.Format("DialogRect%d", i);
    *DialogRect.At(i) = r.Rect(key.GetString(), QonZRect(0, 0, 0, 0));
    key.Format("DialogTag%d", i);
    int32_t tag = 0;
    *DialogTag.At(i) = r.Int(key.GetString(), &tag) ? tag : 0;
  }
  return 0;
}

int16_t QonGEnvironment::WriteFile(QonZIniFileIO* ini) const {
  if (!ini) return -1;
  // Everything is collected in this local section, so a value that cannot be written stops the
  // save before the INI object is altered.
  QonZIniFileIOSection s;
  s.SetName(kSection);
  Writer w(&s);
  w.Enum("FileType", FileType, QonGFileTypeNames);
  w.Bool("EXIFIFD4TIFF", EXIFIFD4TIFF);
  w.Bool("EXIFIFD4JFIF", EXIFIFD4JFIF);
  w.Int("JpegQuality", JpegQuality);
  w.Bool("EnbeddingICC", EnbeddingICC);
  w.Path("ICCFile4sRGB", ICCFile4sRGB);
  w.Enum("RotationType", RotationType, QonGRotationTypeNames);
  w.Enum("OneClickWBType", OneClickWBType, QonGOneClickWBTypeNames);
  w.Int("OneClickEV", OneClickEV);
  w.Int("HilightWarningLevel", HilightWarningLevel);
  w.Int("ShadowWarningLevel", ShadowWarningLevel);
  w.Int("ColorOBWarningLevel", ColorOBWarningLevel);
  w.Int("DisplayType", DisplayType);
  w.Bool("AutoPreview", AutoPreview);
  w.Bool("SaveDafulatMvd", SaveDafulatMvd);
  w.Int("ExifDpi", ExifDpi);
  w.Bool("DclckSlct", DclckSlct);
  w.Bool("AutoExpAWB", AutoExpAWB);
  w.Bool("EraseReserveMark", EraseReserveMark);
  w.Bool("EnablePreviewCache", EnablePreviewCache);
  w.Int("PreviewCacheLevel", PreviewCacheLevel);
  w.Bool("EnableContinuousSpuit", EnableContinuousSpuit);
  w.Bool("StripMakeTag", StripMakeTag);
  w.Folder("DefaultMvdFolder", DefaultMvdFolder);
  w.Folder("TempFolder", TempFolder);
  w.Bool("bEnTempFolder", bEnTempFolder);
  w.Bool("bDispScreennail", bDispScreennail);
  w.Bool("bRawOnly", bRawOnly);
  w.Bool("bSlowDevelopment", bSlowDevelopment);
  w.Int("CPULoadOnSlow", CPULoadOnSlow);
  w.Enum("SaveColorSpace", SaveColorSpace, QonGSaveColorSpaceNames);
  // An assignment equal to the built-in default copy is rebuilt at start.
  const QonGKeyAssign* builtIn = KeyAssign.GetDefaultCopy();
  // Without a default copy to compare with, any assignment that has pairs is written.
  if (KeyAssign.GetPairCount() > 0 && (!builtIn || !KeyAssign.IsEqual(*builtIn))) {
    QonZStringEx2 keys;
    KeyAssign.WriteText(&keys);
    w.Text("KeyAssign", keys.GetString());
  }
  w.Path("ICCFileDefaultAdobeRGB", ICCFileDefaultAdobeRGB);
  w.Path("ICCFileDefaultOthers", ICCFileDefaultOthers);
  w.Bool("EnableColorManagement", EnableColorManagement);
  w.Bool("RotateOnDevelop", RotateOnDevelop);
  w.Bool("WriteOrientation", WriteOrientation);
  w.Enum("FileAccessMethod", FileAccessMethod, QonGFileAccessMethodNames);
  w.Bool("UseMultiThread", UseMultiThread);
  w.Enum("ResultFolderType", ResultFolderType, QonGResultFolderTypeNames);
  w.Enum("ResultAutoRename", ResultAutoRename, QonGResultAutoRenameNames);
  w.Folder("ResultRelativeFolder", ResultRelativeFolder);
  w.Folder("ResultAbsoluteFolder", ResultAbsoluteFolder);
  // Switches that are off are written too. For DebugModes 10 the four keys get false, true, false,
  // true in table order.
  for (const DebugModeKey& k : kDebugModeKeys) w.Bool(k.key, (DebugModes & k.bit) != 0);
  w.Hex("uDebugFlag", uDebugFlag);
  w.Int("nCustomID", nCustomID);
  w.Int("TrimTypeIndex", TrimTypeIndex);
  w.Int("TrimStockIndex", TrimStockIndex);
  w.Int("TrimRateX", TrimRateX);
  w.Int("TrimRateY", TrimRateY);
  w.Bool("TrimRotate", TrimRotate);
  w.Int("SaveWidthLimit", SaveWidthLimit);
  w.Int("SaveHeightLimit", SaveHeightLimit);
  w.Bool("ZoomSave", ZoomSave);
  // Left out only when all four conditions hold: -1, -1, 0, 0 is skipped, but -1, -1, 640, 480 is
  // written.
  if (!(FileDlgPos.left < 0 && FileDlgPos.top < 0 && FileDlgPos.right <= 0 && FileDlgPos.bottom <= 0)) {
    const int32_t v[4] = {FileDlgPos.left, FileDlgPos.top, FileDlgPos.right, FileDlgPos.bottom};
    w.Ints("FileDlgPos", v, 4);
  }
  w.Enum("FileDlgListType", FileDlgListType, QonGFileDlgListTypeNames);
  // The window rectangles are written even when unset; "-1, -1, 0, 0" reads back as the same unset
  // value.
  w.Rect("RectMainFrame", RectMainFrame);
  w.Rect("RectMainDialog", RectMainDialog);
  w.Bool("MainFrameMax", MainFrameMax);
  w.Rect("RectHistgramDialog", RectHistgramDialog);
  w.Int("HistogramMode", HistogramMode);
  w.Int("HistogramSliderPos", HistogramSliderPos);
  w.Bool("HistogramShow", HistogramShow);
  w.Rect("RectToneCurveDialog", RectToneCurveDialog);
  w.Rect("RectToneCurveRGBDialog", RectToneCurveRGBDialog);
  w.Rect("RectWBTargetDialog", RectWBTargetDialog);
  w.Rect("RectExifInfoDialog", RectExifInfoDialog);
  w.Int("ModeExifInfoDialog", ModeExifInfoDialog);
  // An empty list writes no key, and a later read then leaves the widths alone.
  if (ColumnExifInfoDialog.GetCount() > 0)
    w.Ints("ColumnExifInfoDialog", ColumnExifInfoDialog.GetData(), ColumnExifInfoDialog.GetCount());
  w.Rect("RectHilightDialog", RectHilightDialog);
  w.Rect("RectHotPixelDialog", RectHotPixelDialog);
  w.Rect("RectLensDialog", RectLensDialog);
  w.Rect("RectRotAffineDialog", RectRotAffineDialog);
  w.Bool("DisableLiveResizing", DisableLiveResizing);
  // This method is const and cannot resize the buffer as ReadFile does, so the loop respects both
  // the actual count and the 19 keys that are ever read.
  for (int32_t i = 0; i < DialogRect.GetCount() && i < kDialogCount; ++i) {
    if (DialogRect.At(i)->IsEmpty()) continue;
    QonZStringEx2 key;
    key.Format("DialogRect%d", i);
    w.Rect(key.GetString(), *DialogRect.At(i));
  }
  for (int32_t i = 0; i < DialogTag.GetCount() && i < kDialogCount; ++i) {
    // A missing tag reads back as 0, so leaving zeros out loses nothing.
    if (*DialogTag.At(i) == 0) continue;
    QonZStringEx2 key;
    key.Format("DialogTag%d", i);
    w.Int(key.GetString(), *DialogTag.At(i));
  }
  // The last exit that leaves the INI object untouched; from here on sections are removed.
  if (w.Status() != 0) return w.Status();

  // The new section takes the place of the old one; any other section
  // whose name differs from it only in letter case goes too, so that the
  // reader (which ignores case) finds this one.
  int32_t at = -1;
  // Repeats until no match is left, keeping the index of the first. With A, ENVIRONMENT, B,
  // Environment the first match is at 1, both matches go, and the new section is put in at 1. With
  // no match the index stays -1.
  for (;;) {
    int32_t index = -1;
    QonZIniFileIOSection* old = ini->FindSection(kSection, &index, false, true);
    if (!old) break;
    if (at < 0) at = index;
    // Deleted by its own spelling, which may differ from kSection in case. The name is copied
    // because it belongs to the section about to go.
    QonZStringEx2 name(old->GetName());
    // A failed delete has to leave the loop, or the same section would be found again without end.
    if (ini->DeleteSection(name.GetString()) != 0) return -1;
  }
  return ini->AddSection(&s, at, true);
}

// Joins numbered labels into one text: heading, file type, quality, dpi, then rotation, ICC and
// colour space. With the default settings that is labels 0 and 4, label 7 filled with 90, ", ",
// label 8 filled with 300, then labels 9, 10, 12 and 11.
void QonGEnvironment::GetSaveFormatText(QonZStringEx2* out, bool twoLines, int32_t language) const {
  if (!out) return;
  auto label = [language](int32_t n) {
    QonZStringEx2 t;
    GetInfoLabelText(&t, n, language);
    return t;
  };
  // Converted once, on the first call, and kept for later ones.
  static const std::string kExifIfdTiff = QonGTextToCodePage932("(Exif-IFD付, ");
  QonZStringEx2 text = label(0);
  bool quality = false;
  // The dpi part is shown only where the output carries an Exif IFD: a
  // stray flag of another file type adds nothing.
  bool dpi = false;
  switch (FileType) {
    case EXIF_TIFFRGB:
      text.Append(label(1));
      dpi = true;
      break;
    case TIFFRGB8:
      text.Append(label(2));
      break;
    case TIFFRGB16:
      text.Append(label(3));
      // Without the flag this type has neither quality nor dpi, so the ", " further down closes
      // it.
      if (EXIFIFD4TIFF) {
        text.Append(kExifIfdTiff.c_str());
        dpi = true;
      }
      break;
    case EXIF_JPEG422:
      text.Append(label(4));
      quality = dpi = true;
      break;
    case EXIF_JPEG420:
      text.Append(label(5));
      quality = dpi = true;
      break;
    case JFIF444:
      // The flag only chooses the wording and the dpi part; the quality is shown either way.
      if (EXIFIFD4JFIF) {
        text.Append(label(6));
        dpi = true;
      } else {
        text.Append("JPEG(YCC444, ");
      }
      quality = true;
      break;
    // An unknown file type adds no text of its own, leaving the heading followed by ", ".
    default:
      break;
  }
  if (quality) {
    QonZStringEx2 q;
    // Label 7 serves as the format string, so in each language it must take exactly one integer;
    // label 8 below is bound by the same rule.
    q.Format(label(7).GetString(), JpegQuality);
    text.Append(q);
    // With no dpi part to come, the bracket opened by the type text is closed here, as in
    // "JPEG(YCC444, " followed by the quality and "), ".
    text.Append(dpi ? ", " : "), ");
  }
  if (dpi) {
    QonZStringEx2 d;
    d.Format(label(8).GetString(), ExifDpi);
    text.Append(d);
  }
  // A type text with no part after it is closed by ", " like the others.
  if (!quality && !dpi) text.Append(", ");
  if (twoLines) {
    // Drops the closing ", " before the line break. The cut is two bytes, not two characters, so
    // whichever part comes last, label 8 included, must end in a two-byte separator. The length
    // test guards a text too short to cut.
    text = text.Left(text.GetLength() >= 2 ? text.GetLength() - 2 : 0);
    text.Append("\r\n");
  }
  text.Append(label(9));
  // Labels 10 and 11 are the yes and no wording, used here for rotation and again for the embedded
  // ICC profile.
  text.Append(label(RotateOnDevelop ? 10 : 11));
  text.Append(label(12));
  text.Append(label(EnbeddingICC ? 10 : 11));
  // ColorSpaceParam matches neither test and adds nothing.
  if (SaveColorSpace == ColorSpacesRGB) text.Append(label(13));
  if (SaveColorSpace == ColorSpaceAdobeRGB) text.Append(label(14));
  *out = text;
}
