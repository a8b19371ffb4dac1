// The program's main dialog: the main dialog with the save dialog of
// develop and save and the folder write test (built here in their least
// form: a name edit with OK and Cancel).
//
// The first save dialog of a run starts in the source's folder, a later
// one in the folder last saved to; the name offered is the source's name
// with the extension of the save type (".jpg" for the JPEG types, ".tif"
// for the others).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Brelmonte/CDlgMain.h"
#include "platform/Dialog.h"

class CDlgMainDevelopSave : public CDlgMain {
public:
  static constexpr const char* kTitle = "現像と保存";

  // The dialog takes double clicks (a double click on a cell opens it).
  CDlgMainDevelopSave() { SetClassStyle(ClassStyle() | plat::kCsDblClks); }

  // The extension of a save type (QonGEnvironment::FILE_TYPE).
  static const char* ExtensionOf(int32_t fileType);
  // The name offered for a source path: its name, the extension replaced.
  static std::string OfferedName(const std::string& source, int32_t fileType);
  // The folder the dialog starts in.
  std::string StartFolder(const std::string& source) const;
  const std::string& LastSaveFolder() const { return lastSaveFolder_; }

  int16_t ShowDevelopSaveDialog(QonYPathSpecA* out, BrelmonteFileData* record, const QonGEnvironment* settings,
                                const QonYPathSpecA* proposed, const char* message, int32_t reserved) override;
  // Whether a file can be made in the folder: an exclusive create, never
  // following a link, of a fresh name that is removed after; an existing
  // file or link is never touched. Only a success is remembered.
  bool IsFolderWritable(const QonYPathSpecDirA& folder) override;
  static bool TestFolderWrite(const std::string& folder);
  // Write tests run (a remembered folder runs none).
  int32_t writeTests = 0;

  // The progress window's caption: "現像処理中..." and, for more than one
  // frame, " (frame of count)".
  static std::string ProgressCaption(int32_t frame, int32_t count);
  // Develops the record at index into target. Without a progress object of
  // the caller's, a progress window (caption as above, "source → output" as
  // its status, 0 to 100) follows the write: -1 without a record, -2 when
  // the window cannot be made, 5 when the user cancelled in it, else the
  // controller's result. The window goes in every case.
  int16_t WriteDevelopedImage(int32_t index, const QonYPathSpecA& target, const QonGEnvironment* settings,
                              QonZProgress* progress, int32_t sequence, int32_t total, int32_t option) override;

  // --- parameter files ---
  static constexpr const char* kParamSaveFailedText = "現像Parameterの保存に失敗しました";
  static constexpr const char* kParamReadFailedText = "現像パラメータの読み込みに失敗しました。";
  static constexpr const char* kNoParamInImageText = "指定されたファイルに現像パラメータが含まれていません。";
  static constexpr const char* kNotForRawText = "指定されたパラメータは、RAW ファイル用ではありません。";
  // The file dialog's list view of a settings code (0 icons 2, 1 list 4,
  // 2 details 5, anything else 4) and the code of a view (another view
  // keeps the previous code).
  static int32_t ListViewOfCode(int32_t code);
  static int32_t CodeOfListView(int32_t view, int32_t previous);
  // Writes a copy of set to the chosen ".mvd" file, compressed unless bit 0
  // of the settings' debug flag asks for plain text: 0, the write's code
  // (said in a box), or -1 without a set or when cancelled.
  int16_t SaveDevelopParamFile(QonGDevelopParam* set) override;
  // Reads the chosen parameter file, or the parameters a developed image
  // carries, into set: 0, the reader's code (said), or -1 (said) for a set
  // not made for raw files.
  int16_t LoadDevelopParamFile(QonGDevelopParam* set) override;

protected:
  // The parameter-file dialog: shown with the folder, the list view and
  // the position; true on OK with the chosen path, the view and the
  // position as they were left. Tests script it.
  struct ParamFileChoice {
    bool save = false;
    std::string folder;
    int32_t view = 4;
    int32_t left = -1, top = -1;
    std::string path;
  };
  virtual bool AskParamFile(ParamFileChoice* choice);
  // The modal name dialog: true on OK with *path the full path typed (a
  // bare name is taken in the start folder). Tests script the answer.
  virtual bool AskSavePath(const std::string& folder, const std::string& name, const char* message,
                           std::string* path);
  // The record written and the controller's write under the progress
  // window (tests stand in for both).
  virtual BrelmonteFileData* RecordToWrite(int32_t index) { return GetFileData(index); }
  virtual int16_t WriteUnderProgress(int32_t index, const QonYPathSpecA& target, const QonGEnvironment* settings,
                                     QonZProgress* progress, int32_t option) {
    return CDlgMain::WriteDevelopedImage(index, target, settings, progress, 0, 0, option);
  }

private:
  // Runs the parameter-file dialog (folder, view and position from the
  // settings, written back on OK only, the folder kept): the chosen path,
  // "" when cancelled.
  std::string RunParamFileDialog(bool save);
  std::string lastSaveFolder_;
  std::map<std::string, bool> writable_;
};

