// The program's document: empty. A new document always succeeds; opening
// one reads nothing (the names of the command line and of later starts are
// opened by the main dialog through the main frame); the modified flag is
// kept and nothing else.
#pragma once

#include <string>

class CBrelmonteDoc {
public:
  bool OnNewDocument() {
    modified_ = false;
    return true;
  }
  bool OnOpenDocument(const std::string& /*path*/) { return true; }
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }

private:
  bool modified_ = false;
};
