// The headless controller with scripted answers to the file-operation
// questions and a record of the questions and warnings, over a folder of
// frames opened from disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"

class BrelmonteMainMarkFilesDouble : public BrelmonteMainHeadless {
public:
  bool ConfirmFileOperation(const char* text, bool defaultCancel) override {
    questions.push_back(text);
    questionDefaultsCancel.push_back(defaultCancel);
    return confirm;
  }
  void ShowFileOperationWarning(const char* text) override { warnings.push_back(text); }

  // Opens the folder (writable for this double).
  int16_t Open(const std::string& dir) {
    folder = dir;
    QonYPathSpecDirA f;
    f.SetFolderText(dir.c_str());
    return SelectNewFolder(f, 0);
  }
  // The record whose main file has this name; null.
  BrelmonteFileData* Frame(const std::string& name) {
    for (int32_t i = 0; i < GetFileCount(); ++i) {
      QonYPathSpecA p;
      GetFileData(i)->GetMainPathA(&p);
      if (name == p.GetFileName().GetString()) return GetFileData(i);
    }
    return nullptr;
  }
  // Exactly these frames selected.
  void Select(const std::vector<std::string>& names) {
    for (int32_t i = 0; i < GetFileCount(); ++i) SetItemSelected(GetFileData(i), false);
    for (const std::string& n : names) SetItemSelected(Frame(n), true);
  }

  bool confirm = true;
  std::vector<std::string> questions;
  std::vector<bool> questionDefaultsCancel;
  std::vector<std::string> warnings;
};
