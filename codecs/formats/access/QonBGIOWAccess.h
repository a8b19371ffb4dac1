// Writer choosers: a plug-in loader ("QonBW*.so" in the program folder)
// followed by a fixed list of built-in writers, found by the path's
// extension and given back with ReleaseObject.
#pragma once

#include "codecs/formats/access/QonBDLLAccess.h"
#include "codecs/formats/access/QonBGIOW.h"

class QonBGIOWAccess : public QonBDLLAccess {
public:
  QonBGIOWAccess();

  int32_t GetClassCount() override { return 1; }
  virtual QonBGIOW* FindByFileName(const char* path);
  virtual QonBGIOW* FindByPath(const QonBSplitPath* path);
  virtual int16_t ReleaseObject(QonBGIOW* object);
  virtual int16_t ResetSearch();
  virtual QonBGIOW* CreateByIndex(int32_t index);

protected:
  QonBGIOW* SearchByExtension(const QonBSplitPath* path);
};

// Plug-ins + 11 classes, of which only the first 7 built-in writers exist:
// finding by path stops at the eighth.
class QonBGIOWAccessAllNoExifDLL : public QonBGIOWAccess {
public:
  int32_t GetClassCount() override { return GetPluginClassCount() + 11; }
  int16_t ReleaseObject(QonBGIOW* object) override;
  QonBGIOW* CreateByIndex(int32_t index) override;
};

// Plug-ins + 12 classes (11 with the GIF writer off): all 9 built-in writers.
class QonBGIOWAccessAllNoExifDLL2 : public QonBGIOWAccessAllNoExifDLL {
public:
  int32_t GetClassCount() override;
  QonBGIOW* CreateByIndex(int32_t index) override;
};

// The four JPEG writer variants only; plug-ins are not consulted.
class QonBGIOWAccess_JpegNoDLL : public QonBGIOWAccess {
public:
  QonBGIOW* FindByPath(const QonBSplitPath* path) override;
  int16_t ReleaseObject(QonBGIOW* object) override;
  QonBGIOW* CreateByIndex(int32_t index) override;
  void SetFixedClass(bool on) { fixedClass_ = on; }

private:
  bool fixedClass_ = false;
};
