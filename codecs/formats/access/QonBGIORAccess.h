// Reader choosers: a plug-in loader ("QonBR*.so" in the program folder)
// followed by a fixed list of built-in readers. Readers are made by flat
// index (plug-in classes first), found by the path's extension, and given
// back with ReleaseObject.
#pragma once

#include "codecs/formats/access/QonBDLLAccess.h"
#include "codecs/formats/access/QonBGIOR.h"

class QonBGIORAccess : public QonBDLLAccess {
public:
  QonBGIORAccess();

  int32_t GetClassCount() override { return 1; }
  virtual QonBGIOR* FindByFileName(const char* path);
  virtual QonBGIOR* FindByPath(const QonBSplitPath* path);
  virtual int16_t ReleaseObject(QonBGIOR* object);
  // Adds the program folder to the search folders again and sets the
  // pattern again; the status of the folder's addition.
  virtual int16_t ResetSearch();
  virtual QonBGIOR* CreateByIndex(int32_t index);
  virtual QonBGIOR* CreateBuiltin(int32_t index);

protected:
  // FindByPath over CreateByIndex 0, 1, ... until it answers null.
  QonBGIOR* SearchByExtension(const QonBSplitPath* path);
};

// Plug-ins, then the 23 built-in readers (22 with the GIF reader off).
class QonBGIORAccessAllNoExifDLL : public QonBGIORAccess {
public:
  int32_t GetClassCount() override;
  int16_t ReleaseObject(QonBGIOR* object) override;
  QonBGIOR* CreateByIndex(int32_t index) override;
  QonBGIOR* CreateBuiltin(int32_t index) override;
};

// The JPEG readers "jpg" and "jpeg" only; plug-ins are not consulted.
class QonBGIORAccess_JpegNoDLL : public QonBGIORAccess {
public:
  QonBGIOR* FindByPath(const QonBSplitPath* path) override;
  int16_t ReleaseObject(QonBGIOR* object) override;
  QonBGIOR* CreateByIndex(int32_t index) override;
  // Index 0 makes a BMP reader, as the list of this chooser always had.
  QonBGIOR* CreateBuiltin(int32_t index) override;
  void SetFixedClass(bool on) { fixedClass_ = on; }

private:
  bool fixedClass_ = false;
};
