// Application settings: defaults, copies, the "ENVIRONMENT" section written
// and read, and the save-format description.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "QonG/QonGEnvironment.h"
#include "QonG/tests/QonGIniText.h"
#include "QonG/tests/QonGToolSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::IniFromText;
using qon_test::IniToText;

// The section a fresh object writes: every key in its order and form.
const char kFresh[] =
    "[ENVIRONMENT]\r\nFileType=EXIF_JPEG422\r\nEXIFIFD4TIFF=FALSE\r\nEXIFIFD4JFIF=FALSE\r\nJpegQuality=90\r\n"
    "EnbeddingICC=FALSE\r\nICCFile4sRGB=\r\nRotationType=SAVE2MVD\r\nOneClickWBType=ALL\r\nOneClickEV=95\r\n"
    "HilightWarningLevel=98\r\nShadowWarningLevel=5\r\nColorOBWarningLevel=98\r\nDisplayType=0\r\n"
    "AutoPreview=FALSE\r\nSaveDafulatMvd=TRUE\r\nExifDpi=300\r\nDclckSlct=FALSE\r\nAutoExpAWB=FALSE\r\n"
    "EraseReserveMark=FALSE\r\nEnablePreviewCache=TRUE\r\nPreviewCacheLevel=0\r\nEnableContinuousSpuit=FALSE\r\n"
    "StripMakeTag=FALSE\r\nbEnTempFolder=FALSE\r\nbDispScreennail=FALSE\r\nbRawOnly=FALSE\r\n"
    "bSlowDevelopment=FALSE\r\nCPULoadOnSlow=30\r\nSaveColorSpace=ColorSpaceParam\r\nICCFileDefaultAdobeRGB=\r\n"
    "ICCFileDefaultOthers=\r\nEnableColorManagement=FALSE\r\nRotateOnDevelop=TRUE\r\nWriteOrientation=TRUE\r\n"
    "FileAccessMethod=MEMORYMAPPED\r\nUseMultiThread=TRUE\r\nResultFolderType=SAME\r\nResultAutoRename=AUTO_EXPAND\r\n"
    "DebugModeTCCBSTATUS=FALSE\r\nDebugModePERFORMANCE=FALSE\r\nDebugModeEXCEPTIONVIEW=FALSE\r\n"
    "DebugModeFLUSHDISKCACHE=FALSE\r\nuDebugFlag=0\r\nnCustomID=0\r\nTrimTypeIndex=0\r\nTrimStockIndex=0\r\n"
    "TrimRateX=1\r\nTrimRateY=1\r\nTrimRotate=FALSE\r\nSaveWidthLimit=640\r\nSaveHeightLimit=640\r\nZoomSave=FALSE\r\n"
    "FileDlgListType=ListTypeName\r\nRectMainFrame=-1, -1, 0, 0\r\nRectMainDialog=-1, -1, 0, 0\r\n"
    "MainFrameMax=FALSE\r\nRectHistgramDialog=-1, -1, 0, 0\r\nHistogramMode=0\r\nHistogramSliderPos=10\r\n"
    "HistogramShow=FALSE\r\nRectToneCurveDialog=-1, -1, 0, 0\r\nRectToneCurveRGBDialog=0, 0, 0, 0\r\n"
    "RectWBTargetDialog=0, 0, 0, 0\r\nRectExifInfoDialog=0, 0, 0, 0\r\nModeExifInfoDialog=0\r\n"
    "RectHilightDialog=0, 0, 0, 0\r\nRectHotPixelDialog=0, 0, 0, 0\r\nRectLensDialog=0, 0, 0, 0\r\n"
    "RectRotAffineDialog=0, 0, 0, 0\r\nDisableLiveResizing=FALSE\r\n";

// Every setting away from its default.
void ChangeAll(QonGEnvironment* e) {
  // Each value in this function has its counterpart in the text of kChanged below, and one that
  // equalled the default would prove nothing. A new setting needs a line here, one in kFresh if it
  // is written by default, and one in kChanged.
  e->FileType = QonGEnvironment::JFIF444;
  e->EXIFIFD4TIFF = true;
  e->EXIFIFD4JFIF = true;
  e->JpegQuality = 75;
  e->EnbeddingICC = true;
  e->ICCFile4sRGB.SetText("/icc/sRGB.icc");
  e->RotationType = QonGEnvironment::SAVE2TAG;
  e->OneClickWBType = QonGEnvironment::GRTADUALLY;
  e->OneClickEV = 50;
  e->HilightWarningLevel = 90;
  e->ShadowWarningLevel = 10;
  e->ColorOBWarningLevel = 91;
  e->AutoPreview = true;
  e->DisplayType = 1;
  e->SaveDafulatMvd = false;
  e->ExifDpi = 72;
  e->DclckSlct = true;
  e->AutoExpAWB = true;
  e->SaveColorSpace = QonGEnvironment::ColorSpaceAdobeRGB;
  // The text is a list of pairs, here 0,4 and 89,64. Reading refuses an odd number of fields.
  e->KeyAssign.ReadText("0,4,89,64");
  e->ICCFileDefaultAdobeRGB.SetText("/icc/Adobe RGB.icc");
  e->ICCFileDefaultOthers.SetText("/icc/モニター.icc");  // UTF-8, the system code page
  e->EnableColorManagement = true;
  e->EraseReserveMark = true;
  e->EnablePreviewCache = false;
  e->PreviewCacheLevel = 10;
  e->EnableContinuousSpuit = true;
  // A folder gets its closing slash when it is missing, and is written behind its length in four
  // hexadecimal digits: /photos/mvd becomes /photos/mvd/ with 12 characters, written as
  // 000C/photos/mvd/. The next one already ends in a slash and is not given a second one: 11
  // characters, 000B.
  e->DefaultMvdFolder.SetFolderText("/photos/mvd");
  e->TempFolder.SetFolderText("/data/temp/");
  e->bEnTempFolder = true;
  e->bDispScreennail = true;
  e->bRawOnly = true;
  // This one has no line in kChanged, because WriteFile leaves it out. Only the copy test can show
  // that its value is carried over.
  e->bLowPrioriy = true;
  e->bSlowDevelopment = true;
  e->CPULoadOnSlow = 60;
  e->StripMakeTag = true;
  e->TrimTypeIndex = 2;
  e->TrimStockIndex = 3;
  e->TrimRateX = 4;
  e->TrimRateY = 3;
  e->TrimRotate = true;
  e->SaveWidthLimit = 1024;
  e->SaveHeightLimit = 768;
  e->ZoomSave = true;
  e->FileDlgPos.Set(10, 20, 300, 400);
  e->FileDlgListType = QonGEnvironment::ListTypeDetail;
  *e->DialogRect.At(0) = QonZRect(1, 2, 3, 4);
  *e->DialogRect.At(18) = QonZRect(-5, -6, 100, 200);
  *e->DialogTag.At(2) = 7;
  *e->DialogTag.At(18) = -1;
  e->RotateOnDevelop = false;
  e->WriteOrientation = false;
  e->FileAccessMethod = QonGEnvironment::NORMAL;
  e->UseMultiThread = false;
  e->ResultFolderType = QonGEnvironment::ABSOLUTE;
  // Set as plain text, so it is written without a length in front, but it still gains the slash:
  // developed/.
  e->ResultRelativeFolder.SetText("developed");
  e->ResultAbsoluteFolder.SetFolderText("/out");
  e->ResultAutoRename = QonGEnvironment::SKIP;
  // Two flags out of four, so that the text shows both TRUE and FALSE. The flags share one integer
  // in memory but have four separate lines in the section.
  e->DebugModes = QonGEnvironment::kDebugModeTCCBSTATUS | QonGEnvironment::kDebugModeFLUSHDISKCACHE;
  // Written in hexadecimal, in small letters and without a prefix: 1f.
  e->uDebugFlag = 0x1F;
  e->nCustomID = 12;
  e->RectMainFrame = QonZRect(0, 0, 1600, 1200);
  e->RectMainDialog = QonZRect(1, 1, 2, 2);
  e->MainFrameMax = true;
  e->RectHistgramDialog = QonZRect(3, 3, 4, 4);
  e->HistogramMode = 2;
  e->HistogramSliderPos = 20;
  e->HistogramShow = true;
  e->RectToneCurveDialog = QonZRect(5, 5, 6, 6);
  e->RectToneCurveRGBDialog = QonZRect(7, 7, 8, 8);
  e->RectWBTargetDialog = QonZRect(9, 9, 10, 10);
  e->RectExifInfoDialog = QonZRect(11, 11, 12, 12);
  e->ModeExifInfoDialog = 1;
  // The array has to be given its size before At can return elements to fill.
  e->ColumnExifInfoDialog.Alloc(3, true);
  *e->ColumnExifInfoDialog.At(0) = 120;
  *e->ColumnExifInfoDialog.At(1) = 40;
  *e->ColumnExifInfoDialog.At(2) = 300;
  e->RectHilightDialog = QonZRect(13, 13, 14, 14);
  e->RectHotPixelDialog = QonZRect(15, 15, 16, 16);
  e->RectLensDialog = QonZRect(17, 17, 18, 18);
  e->RectRotAffineDialog = QonZRect(19, 19, 20, 20);
  e->DisableLiveResizing = true;
}

// The exact bytes that WriteFile must give after ChangeAll, order included. Keys such as
// DefaultMvdFolder, KeyAssign or FileDlgPos stand at fixed places between the others. For the
// dialog arrays only the changed elements appear: indices 0 and 18 for the rectangles, 2 and 18
// for the tags.
const char kChanged[] =
    "[ENVIRONMENT]\r\nFileType=JFIF444\r\nEXIFIFD4TIFF=TRUE\r\nEXIFIFD4JFIF=TRUE\r\nJpegQuality=75\r\n"
    "EnbeddingICC=TRUE\r\nICCFile4sRGB=/icc/sRGB.icc\r\nRotationType=SAVE2TAG\r\nOneClickWBType=GRTADUALLY\r\n"
    "OneClickEV=50\r\nHilightWarningLevel=90\r\nShadowWarningLevel=10\r\nColorOBWarningLevel=91\r\nDisplayType=1\r\n"
    "AutoPreview=TRUE\r\nSaveDafulatMvd=FALSE\r\nExifDpi=72\r\nDclckSlct=TRUE\r\nAutoExpAWB=TRUE\r\n"
    "EraseReserveMark=TRUE\r\nEnablePreviewCache=FALSE\r\nPreviewCacheLevel=10\r\nEnableContinuousSpuit=TRUE\r\n"
    "StripMakeTag=TRUE\r\nDefaultMvdFolder=000C/photos/mvd/\r\nTempFolder=000B/data/temp/\r\nbEnTempFolder=TRUE\r\n"
    "bDispScreennail=TRUE\r\nbRawOnly=TRUE\r\nbSlowDevelopment=TRUE\r\nCPULoadOnSlow=60\r\n"
    "SaveColorSpace=ColorSpaceAdobeRGB\r\nKeyAssign=0,4,89,64\r\nICCFileDefaultAdobeRGB=/icc/Adobe RGB.icc\r\n"
    "ICCFileDefaultOthers=/icc/モニター.icc\r\nEnableColorManagement=TRUE\r\nRotateOnDevelop=FALSE\r\n"
    "WriteOrientation=FALSE\r\nFileAccessMethod=NORMAL\r\nUseMultiThread=FALSE\r\nResultFolderType=ABSOLUTE\r\n"
    "ResultAutoRename=SKIP\r\nResultRelativeFolder=developed/\r\nResultAbsoluteFolder=0005/out/\r\n"
    "DebugModeTCCBSTATUS=TRUE\r\nDebugModePERFORMANCE=FALSE\r\nDebugModeEXCEPTIONVIEW=FALSE\r\n"
    "DebugModeFLUSHDISKCACHE=TRUE\r\nuDebugFlag=1f\r\nnCustomID=12\r\nTrimTypeIndex=2\r\nTrimStockIndex=3\r\n"
    "TrimRateX=4\r\nTrimRateY=3\r\nTrimRotate=TRUE\r\nSaveWidthLimit=1024\r\nSaveHeightLimit=768\r\nZoomSave=TRUE\r\n"
    "FileDlgPos=10,20,300,400\r\nFileDlgListType=ListTypeDetail\r\nRectMainFrame=0, 0, 1600, 1200\r\n"
    "RectMainDialog=1, 1, 2, 2\r\nMainFrameMax=TRUE\r\nRectHistgramDialog=3, 3, 4, 4\r\nHistogramMode=2\r\n"
    "HistogramSliderPos=20\r\nHistogramShow=TRUE\r\nRectToneCurveDialog=5, 5, 6, 6\r\n"
    "RectToneCurveRGBDialog=7, 7, 8, 8\r\nRectWBTargetDialog=9, 9, 10, 10\r\nRectExifInfoDialog=11, 11, 12, 12\r\n"
    "ModeExifInfoDialog=1\r\nColumnExifInfoDialog=120,40,300\r\nRectHilightDialog=13, 13, 14, 14\r\n"
    "RectHotPixelDialog=15, 15, 16, 16\r\nRectLensDialog=17, 17, 18, 18\r\nRectRotAffineDialog=19, 19, 20, 20\r\n"
    "DisableLiveResizing=TRUE\r\nDialogRect0=1, 2, 3, 4\r\nDialogRect18=-5, -6, 100, 200\r\nDialogTag2=7\r\n"
    "DialogTag18=-1\r\n";

std::string Written(const QonGEnvironment& e) {
  QonZIniFileIO ini;
  // An EXPECT, since an ASSERT returns without a value and cannot be used in a function with a
  // result. After a failed write the text is still returned, and the caller's comparison fails as
  // well.
  EXPECT_EQ(e.WriteFile(&ini), 0);
  return IniToText(&ini);
}

// python3's configparser reads the section back; the values it prints must
// be those of the text's lines.
void ExpectConfigParserReads(const std::string& text) {
  qon_test::TempFolder tmp;
  // An ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(tmp.Ok());
  std::string path = tmp.File("MVDUser0.ini");
  // Binary mode keeps the CR LF pairs as they are in the text.
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  bool ok = false;
  // Without interpolation a percent sign stays plain text, and with str as optionxform the keys
  // keep their capitals, which configparser would otherwise turn into small letters. The parser
  // also rejects a key that occurs twice. Each pair is printed with CR LF, so the output can be
  // compared byte for byte.
  std::string out = qon_test::RunPython(tmp,
                                        "import configparser\n"
                                        "c = configparser.ConfigParser(interpolation=None)\n"
                                        "c.optionxform = str\n"
                                        "c.read('" + path + "', encoding='utf-8')\n"
                                        "for k, v in c['ENVIRONMENT'].items():\n"
                                        "    print(k + '=' + v, end='\\r\\n')\n",
                                        &ok);
  // Failure without a single line of output is taken as a missing python3. If some lines were
  // printed before the failure, the check of ok below reports it.
  if (!ok && out.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  EXPECT_TRUE(ok);
  EXPECT_EQ("[ENVIRONMENT]\r\n" + out, text);
}

TEST(QonGEnvironment, FreshObjectHasItsDefaultsAndWritesTheGoldenSection) {
  QonGEnvironment e;
  // Compared with plain numbers on purpose: the numeric value of the enum is pinned as well as its
  // name, which the golden text shows as EXIF_JPEG422.
  EXPECT_EQ(e.FileType, 3);
  EXPECT_EQ(e.FileAccessMethod, 3);
  EXPECT_EQ(e.KeyAssign.GetPairCount(), 0);
  EXPECT_EQ(e.KeyAssign.GetKeyCount(89), 0);
  // Indices 0 to 18 are valid. The loop below reads through the pointers that At returns, so a
  // wrong count must end the test first.
  ASSERT_EQ(e.DialogRect.GetCount(), 19);
  ASSERT_EQ(e.DialogTag.GetCount(), 19);
  for (int32_t i = 0; i < 19; ++i) {
    EXPECT_EQ(*e.DialogRect.At(i), QonZRect(0, 0, 0, 0));
    EXPECT_EQ(*e.DialogTag.At(i), 0);
  }
  std::string text = Written(e);
  EXPECT_EQ(text, kFresh);
  // These keys are left out at their defaults. TempFolder needs the line break in front, because
  // the name is also part of bEnTempFolder, which is written.
  for (const char* absent : {"FileDlgPos", "\nDefaultMvdFolder", "\nTempFolder", "ResultRelativeFolder",
                             "ResultAbsoluteFolder", "ColumnExifInfoDialog", "DialogRect", "DialogTag", "KeyAssign",
                             "bLowPrioriy"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  ExpectConfigParserReads(text);
}

TEST(QonGEnvironment, EveryChangedSettingIsWrittenAndReadBack) {
  QonGEnvironment e;
  ChangeAll(&e);
  std::string text = Written(e);
  EXPECT_EQ(text, kChanged);
  ExpectConfigParserReads(text);

  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, text));
  QonGEnvironment back;
  ASSERT_EQ(back.ReadFile(&ini), 0);
  // Writing the object again and comparing the text checks all written settings at once, without a
  // list of fields here that would have to be kept up to date.
  EXPECT_EQ(Written(back), kChanged);
  // Never written, so it comes back at its default.
  EXPECT_FALSE(back.bLowPrioriy);
}

TEST(QonGEnvironment, CopiesEqualTheSourceAndSelfAssignChangesNothing) {
  QonGEnvironment e;
  ChangeAll(&e);
  QonGKeyAssign builtIn;
  builtIn.AddBuiltInKeys();
  // The default copy differs from the key assignment that ChangeAll made, so the KeyAssign line is
  // still written and the text can stay equal to kChanged.
  e.KeyAssign.SetDefaultCopy(builtIn);
  QonGEnvironment copy(e);
  // Clone returns an object that the caller owns.
  std::unique_ptr<QonGEnvironment> clone(e.Clone());
  ASSERT_TRUE(clone);
  QonGEnvironment assigned;
  assigned = e;
  for (const QonGEnvironment* c : {&copy, clone.get(), &assigned}) {
    EXPECT_EQ(Written(*c), kChanged);
    // Neither this flag nor the default copy of the keys shows up in the written text, so both are
    // checked directly.
    EXPECT_TRUE(c->bLowPrioriy);
    ASSERT_NE(c->KeyAssign.GetDefaultCopy(), nullptr);
    EXPECT_TRUE(c->KeyAssign.GetDefaultCopy()->IsEqual(builtIn));
  }
  // An Assign that emptied its arrays before copying would lose them when source and target are
  // one object, hence the checks of an array's count, its last element and a dialog rectangle.
  e.Assign(e);
  EXPECT_EQ(Written(e), kChanged);
  ASSERT_EQ(e.ColumnExifInfoDialog.GetCount(), 3);
  EXPECT_EQ(*e.ColumnExifInfoDialog.At(2), 300);
  EXPECT_EQ(*e.DialogRect.At(18), QonZRect(-5, -6, 100, 200));
}

TEST(QonGEnvironment, KeyAssignIsWrittenOnlyWhenItDiffersFromTheBuiltInOne) {
  QonGKeyAssign builtIn;
  builtIn.AddBuiltInKeys();
  QonGEnvironment e;
  e.KeyAssign.Assign(builtIn);
  // With no default copy to compare with, even an assignment equal to the built-in one is written.
  // An empty one is not, as kFresh shows.
  std::string withoutDefault = Written(e);
  EXPECT_NE(withoutDefault.find("KeyAssign=0,4,1,30,7,1,8,2,9,3,"), std::string::npos);
  e.KeyAssign.SetDefaultCopy(builtIn);
  EXPECT_EQ(Written(e), kFresh);
  // One added key is enough to make the assignment differ from its default, and then the line is
  // back.
  e.KeyAssign.AddKey(5, QonGEnvironmentBase::KEY_F1);
  EXPECT_NE(Written(e).find("KeyAssign="), std::string::npos);
}

TEST(QonGEnvironment, WriteReplacesTheOldSectionInPlaceOrKeepsIt) {
  QonZIniFileIO ini;
  // The two sections differ only in case and both count as the old one: a single new section takes
  // the place of the first, the second disappears, and the neighbours A and B keep their places.
  ASSERT_TRUE(IniFromText(&ini, "[A]\r\nx=1\r\n[environment]\r\nOld=1\r\n[ENVIRONMENT]\r\nOld=2\r\n[B]\r\ny=2\r\n"));
  QonGEnvironment e;
  ASSERT_EQ(e.WriteFile(&ini), 0);
  EXPECT_EQ(IniToText(&ini), std::string("[A]\r\nx=1\r\n") + kFresh + "[B]\r\ny=2\r\n");

  // A value without a name fails the write; the old section stays.
  QonZIniFileIO ini2;
  ASSERT_TRUE(IniFromText(&ini2, "[ENVIRONMENT]\r\nOld=1\r\n"));
  // None of these values has a name to write. 259 is 256 + 3, so it would pass for 3 if only its
  // low byte were looked at.
  for (int32_t bad : {6, -1, 259}) {
    QonGEnvironment b;
    b.SaveColorSpace = bad;
    EXPECT_EQ(b.WriteFile(&ini2), -1);
    // SaveColorSpace stands in the middle of the section, so many lines come before the failure.
    // They must not reach the file object.
    EXPECT_EQ(IniToText(&ini2), "[ENVIRONMENT]\r\nOld=1\r\n");
  }
}

// The fresh section with one key's line replaced (or removed for "").
std::string WithKey(const std::string& key, const std::string& line) {
  std::string text = kFresh;
  // The line break and the equals sign make sure that a whole key is found: TempFolder alone would
  // match inside bEnTempFolder. The first key is found too, because the section's title line
  // precedes it.
  size_t at = text.find("\r\n" + key + "=");
  // A key that kFresh does not have, such as KeyAssign or FileDlgPos, is added at the end of the
  // section.
  if (at == std::string::npos) return text + (line.empty() ? "" : line + "\r\n");
  // Starts behind the line break found above; from at itself the search would return that same
  // break.
  size_t end = text.find("\r\n", at + 2);
  // The range runs from the first letter of the key through the line break at its end. Removing
  // OneClickEV=95 takes 15 characters, 13 of text and 2 of line break, and leaves no empty line.
  text.replace(at + 2, end + 2 - (at + 2), line.empty() ? "" : line + "\r\n");
  return text;
}

TEST(QonGEnvironment, ReadingRulesOfTheValues) {
  // The check sees the object after the read, whatever the status was, because a failed read can
  // leave some settings changed.
  struct Case {
    const char* name;
    std::string text;
    int16_t status;
    std::function<void(const QonGEnvironment&)> check;
  };
  // Two kinds of keys show here. A required one that is missing or unreadable, such as OneClickEV
  // or EnbeddingICC, ends the reading with -25002. An optional one, such as FileAccessMethod,
  // UseMultiThread or a rectangle, falls back to a fixed value and the status stays 0. Enum names
  // match without regard to case and may be followed by more text, but not preceded by a blank.
  const Case cases[] = {
      {"enum followed by more text", WithKey("FileType", "FileType=exif_jpeg420,more text"), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.FileType, QonGEnvironment::EXIF_JPEG420); }},
      {"enum beginning with a blank", WithKey("FileType", "FileType=\" EXIF_JPEG420\""), -25002,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.JpegQuality, 1); }},
      {"missing required key", WithKey("OneClickEV", ""), -25002,
       [](const QonGEnvironment& e) {
         // Settings are read in the order of the section and a failure does not undo them: those
         // before OneClickEV hold the file's values, those after it the values from before the
         // call. A caller that needs all or nothing must read into a spare object.
         EXPECT_EQ(e.OneClickWBType, QonGEnvironment::ALL);  // read before the failure
         EXPECT_EQ(e.JpegQuality, 90);
         EXPECT_EQ(e.HilightWarningLevel, 1);  // never reached
       }},
      {"unreadable required bool", WithKey("EnbeddingICC", "EnbeddingICC=yes"), -25002,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.JpegQuality, 90); }},
      {"empty int reads 0", WithKey("JpegQuality", "JpegQuality="), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.JpegQuality, 0); }},
      {"unknown FileAccessMethod", WithKey("FileAccessMethod", "FileAccessMethod=TURBO"), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.FileAccessMethod, QonGEnvironment::MEMORYMAPPED); }},
      {"missing UseMultiThread", WithKey("UseMultiThread", ""), 0,
       [](const QonGEnvironment& e) { EXPECT_TRUE(e.UseMultiThread); }},
      {"two-number RectMainFrame", WithKey("RectMainFrame", "RectMainFrame=10,20"), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.RectMainFrame, QonZRect(10, 20, 0, 0)); }},
      {"rectangle with a bad component", WithKey("RectMainDialog", "RectMainDialog=1, x, 3, 4"), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.RectMainDialog, QonZRect(1, 0, 0, 0)); }},
      {"missing RectLensDialog", WithKey("RectLensDialog", ""), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.RectLensDialog, QonZRect(-1, -1, 0, 0)); }},
      {"odd KeyAssign", WithKey("KeyAssign", "KeyAssign=0,4,39"), 0,
       [](const QonGEnvironment& e) {
         // The refused text still empties the assignment: the key added to 12 before the read is
         // gone as well.
         EXPECT_EQ(e.KeyAssign.GetPairCount(), 0);
         EXPECT_EQ(e.KeyAssign.GetKeyCount(12), 0);
       }},
      {"FileDlgPos of three fields", WithKey("FileDlgPos", "FileDlgPos=1,2,3"), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.FileDlgPos, QonZRect(5, 5, 5, 5)); }},
      {"FileDlgPos of five fields", WithKey("FileDlgPos", "FileDlgPos=1,2,3,4,5"), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.FileDlgPos, QonZRect(1, 2, 3, 4)); }},
      {"debug mode bits", WithKey("DebugModePERFORMANCE", "DebugModePERFORMANCE=true"), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.DebugModes, QonGEnvironment::kDebugModePERFORMANCE); }},
      {"columns at most 16", WithKey("ColumnExifInfoDialog", "ColumnExifInfoDialog=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"),
       0, [](const QonGEnvironment& e) { EXPECT_EQ(e.ColumnExifInfoDialog.GetCount(), 16); }},
      {"hexadecimal flag", WithKey("uDebugFlag", "uDebugFlag=A0"), 0,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.uDebugFlag, 0xA0u); }},
      {"dialog keys", WithKey("DialogTag4", "DialogRect4=1,2,3,4\r\nDialogTag4=9"), 0,
       [](const QonGEnvironment& e) {
         // Element 5 shows that the number in the key selects just one element and that the others
         // keep their zeros.
         EXPECT_EQ(*e.DialogRect.At(4), QonZRect(1, 2, 3, 4));
         EXPECT_EQ(*e.DialogRect.At(5), QonZRect(0, 0, 0, 0));
         EXPECT_EQ(*e.DialogTag.At(4), 9);
       }},
      {"low priority is read", WithKey("bLowPrioriy", "bLowPrioriy=TRUE"), 0,
       [](const QonGEnvironment& e) { EXPECT_TRUE(e.bLowPrioriy); }},
      {"missing section", "[OTHER]\r\nFileType=JFIF444\r\n", -25002,
       [](const QonGEnvironment& e) { EXPECT_EQ(e.FileType, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZIniFileIO ini;
    ASSERT_TRUE(IniFromText(&ini, c.text));
    // Values a fresh object never has, so that what was read shows.
    QonGEnvironment e;
    // 0 is what the missing-section case expects to find afterwards, as a sign that nothing was
    // read.
    e.FileType = 0;
    // Three outcomes can be told apart: 90 was read from the text, 0 came from an empty value, and
    // 1 means that the key was never reached.
    e.JpegQuality = 1;
    e.OneClickWBType = QonGEnvironment::GRTADUALLY;
    e.HilightWarningLevel = 1;
    // Three fields are too few and leave these fives in place; of five fields the first four are
    // taken.
    e.FileDlgPos.Set(5, 5, 5, 5);
    e.KeyAssign.AddKey(12, QonGEnvironmentBase::KEY_F1);
    // A missing rectangle is not left alone but set to -1, -1, 0, 0, which these ones make
    // visible.
    e.RectLensDialog = QonZRect(1, 1, 1, 1);
    // All four flags are on beforehand, so the test also shows that a FALSE line clears its flag.
    // With only PERFORMANCE set to true in the text, that single bit must remain.
    e.DebugModes = 0xF;
    EXPECT_EQ(e.ReadFile(&ini), c.status);
    c.check(e);
  }
}

std::string SaveFormat(const std::function<void(QonGEnvironment*)>& set, bool twoLines, int32_t language) {
  QonGEnvironment e;
  // The default, ColorSpaceParam, adds no colour space to the text. It is replaced before the
  // case's own change runs, so a case can still put it back.
  e.SaveColorSpace = QonGEnvironment::ColorSpacesRGB;
  set(&e);
  QonZStringEx2 out;
  // Language 1 gives English and 0 Japanese.
  e.GetSaveFormatText(&out, twoLines, language);
  return out.GetString();
}

TEST(QonGEnvironment, SaveFormatTextInEnglish) {
  struct Case {
    std::function<void(QonGEnvironment*)> set;
    bool twoLines;
    const char* text;
  };
  // The last argument of a case decides on one or two lines: a line break replaces the comma and
  // blank after the file type, and the rest stays the same. The dpi part appears for the Exif
  // types, and for the other types only when their own Exif-IFD flag is on.
  const Case cases[] = {
      {[](QonGEnvironment*) {}, false,
       "File type:JPEG(Exif422, JPEG quality=90, 300dpi), Rotation:Valid, ICC:Invalid, , w/sRGB"},
      {[](QonGEnvironment*) {}, true,
       "File type:JPEG(Exif422, JPEG quality=90, 300dpi)\r\nRotation:Valid, ICC:Invalid, , w/sRGB"},
      {[](QonGEnvironment* e) {
         e->FileType = QonGEnvironment::JFIF444;
         // With this colour space nothing follows the last separator, so the text ends in a comma
         // and a blank.
         e->SaveColorSpace = QonGEnvironment::ColorSpaceParam;
         e->EnbeddingICC = true;
       },
       false, "File type:JPEG(YCC444, JPEG quality=90), Rotation:Valid, ICC:Valid, "},
      {[](QonGEnvironment* e) {
         e->FileType = QonGEnvironment::JFIF444;
         // The flag adds both w/Exif-IFD and the dpi part; without it the same file type shows
         // only the quality.
         e->EXIFIFD4JFIF = true;
         e->JpegQuality = 70;
         e->ExifDpi = 72;
         e->RotateOnDevelop = false;
         e->SaveColorSpace = QonGEnvironment::ColorSpaceAdobeRGB;
       },
       false, "File type:JPEG(YCC444,w/Exif-IFD, JPEG quality=70, 72dpi), Rotation:Invalid, ICC:Invalid, , w/AdobeRGB"},
      {[](QonGEnvironment* e) { e->FileType = QonGEnvironment::EXIF_JPEG420; }, false,
       "File type:JPEG(Exif420, JPEG quality=90, 300dpi), Rotation:Valid, ICC:Invalid, , w/sRGB"},
      {[](QonGEnvironment* e) { e->FileType = QonGEnvironment::EXIF_TIFFRGB; }, false,
       "File type:TIFF(Exif)300dpi), Rotation:Valid, ICC:Invalid, , w/sRGB"},
      // A plain TIFF type is closed by ", " like every other type text.
      {[](QonGEnvironment* e) { e->FileType = QonGEnvironment::TIFFRGB8; }, false,
       "File type:TIFF, Rotation:Valid, ICC:Invalid, , w/sRGB"},
      {[](QonGEnvironment* e) { e->FileType = QonGEnvironment::TIFFRGB16; }, true,
       "File type:TIFF 16bit\r\nRotation:Valid, ICC:Invalid, , w/sRGB"},
      // A flag of another file type adds no dpi part.
      {[](QonGEnvironment* e) {
         e->FileType = QonGEnvironment::TIFFRGB8;
         e->EXIFIFD4TIFF = true;
         e->EXIFIFD4JFIF = true;
       },
       false, "File type:TIFF, Rotation:Valid, ICC:Invalid, , w/sRGB"},
      {[](QonGEnvironment* e) {
         e->FileType = QonGEnvironment::JFIF444;
         e->EXIFIFD4TIFF = true;
       },
       false, "File type:JPEG(YCC444, JPEG quality=90), Rotation:Valid, ICC:Invalid, , w/sRGB"},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveFormat(c.set, c.twoLines, 1), c.text);
  // The Exif-IFD literal is the same in both languages: code page 932 bytes.
  EXPECT_EQ(SaveFormat(
                [](QonGEnvironment* e) {
                  // The two bytes 95 74 are one character in code page 932, the one the Japanese
                  // test shows after Exif-IFD. In the literal the comma ends the second escape; a
                  // hexadecimal digit in its place would become part of it.
                  e->FileType = QonGEnvironment::TIFFRGB16;
                  e->EXIFIFD4TIFF = true;
                },
                false, 1),
            "File type:TIFF 16bit(Exif-IFD\x95\x74, 300dpi), Rotation:Valid, ICC:Invalid, , w/sRGB");
}

std::string FromCp932(const std::string& bytes) {
  std::string hex;
  // Unsigned matters: as a negative number the byte 95 would print as a long octal value instead
  // of three digits.
  for (unsigned char ch : bytes) {
    char b[8];
    // Each byte becomes a backslash and three octal digits, for example 95 74 (hexadecimal) gives
    // \225\164, which fits into b with its end. The shell thus sees no quotes or other special
    // characters, and a backslash as the second byte of a character does no harm.
    std::snprintf(b, sizeof b, "\\%03o", ch);
    hex += b;
  }
  std::string out;
  // The deleter closes the pipe on each way out. If the pipe cannot be opened, the result is empty
  // and the caller's comparison fails.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("printf '" + hex + "' | iconv -f CP932 -t UTF-8").c_str(), "r"),
                                          pclose);
  if (!p) return out;
  char buf[1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

TEST(QonGEnvironment, SaveFormatTextInJapaneseIsCodePage932) {
  // Checked first, because without iconv the converted text would be empty and the test would fail
  // for a reason that has nothing to do with the settings.
  if (std::system("command -v iconv >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("iconv", "libc-bin");
  EXPECT_EQ(FromCp932(SaveFormat([](QonGEnvironment*) {}, false, 0)),
            "ファイル種別：JPEG(Exif422, 品質係数=90, 300dpi), 回転：○, ICC：×, , sRGBで現像");
  EXPECT_EQ(FromCp932(SaveFormat(
                [](QonGEnvironment* e) {
                  // The same settings as the last English case, apart from the colour space and
                  // the line break, so the shared Exif-IFD literal is checked in both languages.
                  e->FileType = QonGEnvironment::TIFFRGB16;
                  e->EXIFIFD4TIFF = true;
                  e->SaveColorSpace = QonGEnvironment::ColorSpaceAdobeRGB;
                },
                true, 0)),
            "ファイル種別：TIFF 16bit(Exif-IFD付, 300dpi)\r\n回転：○, ICC：×, , AdobeRGBで現像");
}

}  // namespace
