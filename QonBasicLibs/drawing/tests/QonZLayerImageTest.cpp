// Layer streams with layer-image chunks, read through a real tile section.
#include <gtest/gtest.h>

#include <string>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// Object chunks have type 1 in these streams; for other types null tells the reader that there is
// no such object.
QonZBSBase* Factory(int32_t type, QonZFileFormat*, void*) { return type == 1 ? new QonZBSBase() : nullptr; }

class QonZLayerImage : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(16384, 64);
  }
  // The caller holds the new 4 x 4 image until it is deleted or handed to a layer.
  QonZTccb* Filled(uint32_t pixel) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 1, "i");
    EXPECT_NE(t, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(t->SetPixel(x, y, &pixel), 0);
    return t;
  }
  // A stream: image chunk, header, image chunk, one object.
  void WriteStream(const std::string& path, QonZTccb* first, QonZTccb* second) {
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path.c_str()), 0);
    ASSERT_EQ(f.BeginChunk(QonZLayer::kChunkImage, 0), 0);
    ASSERT_EQ(sec->WriteTccb(first, &f, 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.BeginChunk(QonZLayer::kChunkHeader, 0), 0);
    // The fields set are the version at 0, the current index at 12 and the element count at 24. -2
    // makes the last element current, and -1 sets no limit on the count.
    uint8_t h[36] = {};
    QonZFileFormat::PutUInt32(h, 1);
    QonZFileFormat::PutUInt32(h + 12, uint32_t(-2));
    QonZFileFormat::PutUInt32(h + 24, uint32_t(-1));
    ASSERT_EQ(f.WriteData(h, 36), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.BeginChunk(QonZLayer::kChunkImage, 0), 0);
    ASSERT_EQ(sec->WriteTccb(second, &f, 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.BeginChunk(1, 0), 0);
    QonZBSBase o;
    ASSERT_EQ(o.WriteTo(&f, -1, 0, 0, 0, false), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.Close(), 0);
  }
};

TEST_F(QonZLayerImage, ImageChunksReplaceTheLayerImageOnlyWhenAsked) {
  const std::string path = dir + "/layer.qon";
  QonZTccb* a = Filled(0xff0000aau);
  QonZTccb* b = Filled(0xff0000bbu);
  WriteStream(path, a, b);
  // The originals go before reading, so the colours checked below can come only from the file.
  sec->DeleteTccb(a);
  sec->DeleteTccb(b);
  for (bool readImage : {false, true}) {
    SCOPED_TRACE(readImage);
    QonZLayer l;
    // A third colour tells an image that was kept from one that was read.
    l.SetLayerImage(Filled(0xff000011u));
    QonZFileFormat f;
    ASSERT_EQ(f.OpenRead(path.c_str()), 0);
    ASSERT_EQ(l.ReadFrom(&f, Factory, -2, nullptr, 0, readImage, 0, false, false), 0);
    EXPECT_EQ(l.GetCount(), 1);
    EXPECT_EQ(l.GetCurrentIndex(), 0);
    ASSERT_NE(l.GetLayerImage(), nullptr);
    // The last image chunk wins.
    EXPECT_EQ(Get(l.GetLayerImage(), 2, 3), readImage ? 0xff0000bbu : 0xff000011u);
    std::unique_ptr<QonZLayer> copy(l.Clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetLayerImage(), nullptr);
    // The clone has an image of its own with the same pixels, so each layer can delete its own.
    EXPECT_NE(copy->GetLayerImage(), l.GetLayerImage());
    EXPECT_EQ(Get(copy->GetLayerImage(), 2, 3), Get(l.GetLayerImage(), 2, 3));
  }
  // No image is left in the section: replaced, kept and cloned ones all went with their layers.
  EXPECT_EQ(sec->GetCount(), 0);
}

}  // namespace
