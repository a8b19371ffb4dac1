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
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Brelmonte/CDlgMain.h"
#include "Brelmonte/CDlgMainOpen.h"
#include "ui/Dialog.h"

class CDlgPSRawSet;

class CDlgMainDevelopSave : public CDlgMain {
public:
  static constexpr const char* kTitle = "現像と保存";

  // The dialog takes double clicks (a double click on a cell opens it).
  CDlgMainDevelopSave() { SetClassStyle(ClassStyle() | plat::kCsDblClks); }

  // The histogram window's toggle belongs to the view, which sets it.
  std::function<void()> toggleHistogram;
  void ToggleHistogramWindow() override {
    if (toggleHistogram) toggleHistogram();
  }
  // The display type frames open in when several open at once (25 the
  // 5 x 5 grid, 1000 the free list).
  void SetMultiFileDisplayType(int32_t type) { listViewType_ = type; }
  int32_t GetMultiFileDisplayType() const { return listViewType_; }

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
  // The same test: 0, or the errno value of the refusal.
  int32_t FolderWriteError(const QonYPathSpecDirA& folder) override;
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
  // made for another engine generation than the running one's 10, or not
  // made for raw files.
  int16_t LoadDevelopParamFile(QonGDevelopParam* set) override;
  // The set's engine-compatibility code: 0 for a set made for engine
  // generation 10 (or not marked), else the generation's parameter version.
  static int32_t EngineCompatibilityCode(const QonGDevelopParam& set);

  // --- opening files ---
  static constexpr const char* kNotAnImageText = CDlgMainOpen::kNotAnImageText;
  // The file dialog over the controller's kinds, starting at the newest
  // file of the history; its place, extra size and list view go back into
  // the settings on OK only. 0 with the chosen file in out; 1 when
  // cancelled or the file is not one the controller takes (said).
  int16_t ShowOpenFileDialog(std::vector<QonYPathSpecA>* out, const BrelmonteFileKindList& kinds) override;

  // --- headerless raw files ---
  // The reader's sample kind of a depth item of the layout dialog: 0x800
  // for the 8-bit items, 0x1001 for the big-endian 12- and 16-bit items
  // (samples in two bytes, high byte first), 0x1000 for the little-endian
  // ones; -1 outside the items.
  static int32_t SampleKindOfDepthItem(int32_t item);
  // A file without header chosen in a file dialog (starting in the folder
  // of the newest file of the history; the process's directory is never
  // changed) is opened with the pixel layout the user gives in the layout
  // dialog: the frame's parameters (defaults for a camera without name)
  // carry the layout with the black level in its four level words.
  // Nothing happens when a dialog is cancelled, the file is gone, its
  // parameters cannot be made or no depth is chosen.
  void OpenGenericFormat();

protected:
  // The parameter-file dialog: shown with the folder, the list view and
  // the position; true on OK with the chosen path, the view and the
  // position as they were left. Tests script it.
  struct ParamFileChoice {
    bool save = false;
    const BrelmonteFileKindList* kinds = nullptr;
    std::string folder;
    std::string name;
    int32_t view = 4;
    int32_t left = -1, top = -1;
    int32_t extraWidth = 0, extraHeight = 0;
    std::string path;
  };
  virtual bool AskParamFile(ParamFileChoice* choice);
  // The file and the layout of a headerless raw file (tests script both).
  virtual bool AskGenericFile(const std::string& folder, const std::string& name, std::string* path);
  virtual bool AskRawLayout(CDlgPSRawSet* dialog);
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
  // The file dialog with its place, extra size and list view from the
  // settings, written back (with the parameter folder when asked) on OK
  // only: the chosen path, "" when cancelled.
  std::string RunFileDialog(ParamFileChoice* choice, bool keepParamFolder);
  // The folder of the current frame's file with a trailing "/" ("" for
  // none): where a file dialog starts when nothing was used before.
  std::string CurrentFrameFolder();
  // The current frame's file ("" for none).
  std::string CurrentFramePath();
  std::string lastSaveFolder_;
  std::map<std::string, bool> writable_;
};

