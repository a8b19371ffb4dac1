// Helpers of the drawing-object and layer tests: a drawing object with a
// rectangle, and a container file in a per-test folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"

// An opaque (unless made transparent) object covering its rectangle.
class RectObject : public QonZBSBase {
public:
  explicit RectObject(const QonZRect& r = QonZRect(), int32_t type = 1) : rect_(r), type_(type) {}
  int32_t GetObjectType() override { return type_; }
  QonZBSBase* Clone() override { return new RectObject(*this); }
  void GetRect(QonZRect* out) override { *out = rect_; }
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override {
    QonZScaleOffset p;
    GetPlacement(&p, outer);
    *out = p.TransformRect(rect_);
  }
  int16_t ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) override {
    if (!IsTransparent()) {
      QonZRect r;
      GetPlacedRect(&r, outer);
      list->ExcludeRect(r);
    }
    return QonZBSBase::ExcludeCoveredAreas(list, outer);
  }

private:
  QonZRect rect_;
  int32_t type_;
};

// A scratch folder removed with the fixture, and one container in it.
class ContainerTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string t = (std::filesystem::path(::testing::TempDir()) / "qon-drawing-XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name = "c.qon") const { return (std::filesystem::path(dir_) / name).string(); }

  // Writes one container; each chunk is (type, subtype, body writer).
  struct Chunk {
    int32_t type;
    int32_t subtype;
    std::function<void(QonZFileFormat&)> body;
  };
  void WriteChunks(const std::vector<Chunk>& chunks, const char* name = "c.qon") {
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path(name).c_str()), 0);
    for (const Chunk& c : chunks) {
      ASSERT_EQ(f.BeginChunk(c.type, c.subtype), 0);
      if (c.body) c.body(f);
      ASSERT_EQ(f.EndChunk(), 0);
    }
    ASSERT_EQ(f.Close(), 0);
  }
  // Opens a container and stands at the data of its first chunk.
  void OpenFirst(QonZFileFormat* f, const char* name = "c.qon") {
    ASSERT_EQ(f->OpenRead(path(name).c_str()), 0);
    int32_t type, sub;
    int64_t len;
    ASSERT_EQ(f->ReadNextChunk(&type, &sub, &len), 0);
  }

  std::string dir_;
};
