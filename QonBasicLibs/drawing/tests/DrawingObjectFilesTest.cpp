// One file into one object: text files, bitmap-object and text-object
// containers, images through the reader adapter (checked against
// ImageMagick), metafiles.
#include "QonBasicLibs/drawing/DrawingObjectFiles.h"

#include <gtest/gtest.h>
#include <png.h>

#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/tests/DrawingFakeServices.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"
#include "QonBasicLibs/tiles/tests/TccbImageFileFixture.h"
#include "platform/MessageBox.h"
#include "platform/tests/RequiredTool.h"

namespace {

class DrawingObjectFiles : public DrawingStoreTest {
protected:
  // A container whose chunks have the given types, each with 16 zero bytes.
  void WriteContainer(const std::string& path, std::initializer_list<int32_t> types) {
    // The zeros are no object record. The callers pick types that the loader under test is not
    // looking for, so the content should never be read as an object.
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path.c_str()), 0);
    const uint8_t zeros[16] = {};
    for (int32_t t : types) {
      ASSERT_EQ(f.BeginChunk(t, 0), 0);
      ASSERT_EQ(f.WriteData(zeros, sizeof zeros), 0);
      ASSERT_EQ(f.EndChunk(), 0);
    }
    ASSERT_EQ(f.CloseFile(), 0);
  }
};

// Byte 0x1A ends the text: of the five bytes only "AB" may arrive. The fake reads up to a zero
// byte, so this also shows that the loader terminates the text at the mark.
TEST_F(DrawingObjectFiles, TextFileEndsAtTheEndOfFileMark) {
  InstallFakes();
  WriteFileBytes(P("t.txt"), {'A', 'B', 0x1A, 'C', 'D'});
  WriteFileBytes(P("empty.txt"), {});
  // Cleared first so that the count at the end covers only this test's loads.
  plat::ClearRecordedMessages();
  std::unique_ptr<QonZBSBase> o(LoadTextObjectFile(P("t.txt").c_str(), 4, nullptr, 0, 0, nullptr));
  ASSERT_NE(o, nullptr);
  auto* text = static_cast<FakeDrawn*>(o.get());
  EXPECT_EQ(text->text, "AB");
  EXPECT_EQ(o->IsTransparent(), 1);
  EXPECT_EQ(o->GetRenderMode(), 2);
  EXPECT_STREQ(o->GetName(), "t.txt");
  // An empty file is no failure: it gives an object with empty text.
  std::unique_ptr<QonZBSBase> empty(LoadTextObjectFile(P("empty.txt").c_str(), 4, nullptr, 0, 0, nullptr));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(static_cast<FakeDrawn*>(empty.get())->text, "");
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
}

TEST_F(DrawingObjectFiles, RefusedTextShowsTheMessageOnce) {
  InstallFakes();
  // The refusal comes from this switch; the fake does not look at the length of the text.
  g_fakeLog.refuseText = true;
  WriteFileBytes(P("long.txt"), std::vector<uint8_t>(3000, 'x'));
  plat::ClearRecordedMessages();
  const int32_t before = sec->GetCount();
  EXPECT_EQ(LoadTextObjectFile(P("long.txt").c_str(), 4, nullptr, 0, 0, nullptr), nullptr);
  // Asserted, not just expected, because the next line reads message 0.
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), kTextTooLongMessage);
  // By the time the text is refused the object and its image may exist; both must be gone again.
  EXPECT_EQ(sec->GetCount(), before);
}

TEST_F(DrawingObjectFiles, TextFailuresLeaveNothing) {
  InstallFakes();
  WriteFileBytes(P("noext"), {'A'});
  WriteFileBytes(P("a.doc"), {'A'});
  // Holds chunks 256 and 2 but no text chunk, which would be type 3.
  WriteContainer(P("a.qtf"), {256, 2});
  plat::ClearRecordedMessages();
  const int32_t before = sec->GetCount();
  // In turn: no such file, no extension, an extension that is not a text one, and a container
  // without a text chunk.
  for (const char* name : {"missing.txt", "noext", "a.doc", "a.qtf"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadTextObjectFile(P(name).c_str(), 4, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(sec->GetCount(), before);
  }
  EXPECT_EQ(plat::RecordedMessageCount(), 0);  // only a refused text shows one
  // The file loaded next is a good one, so the null result comes from the absent table alone.
  SetDrawingObjectServices(nullptr);
  WriteFileBytes(P("t.txt"), {'A'});
  EXPECT_EQ(LoadTextObjectFile(P("t.txt").c_str(), 4, nullptr, 0, 0, nullptr), nullptr);
  EXPECT_EQ(sec->GetCount(), before);
}

TEST_F(DrawingObjectFiles, BitmapContainerWithoutBitmapChunkGivesNull) {
  // The counterpart of the text case: chunks 256 and 3, but no chunk 2.
  WriteContainer(P("a.qbf"), {256, 3});
  const int32_t before = sec->GetCount();
  EXPECT_EQ(LoadBitmapObjectFile(P("a.qbf").c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr, false),
            nullptr);
  EXPECT_EQ(LoadBitmapObjectFile(P("none.qbf").c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr, false),
            nullptr);
  EXPECT_EQ(sec->GetCount(), before);
}

// A container whose chunk of the type holds a record the object wrote,
// after a preview chunk.
void WriteObjectContainer(const std::string& path, int32_t type, QonZBSBase* object) {
  // The wanted chunk comes second, so the loader has to step over a chunk of another type before
  // it reaches the record.
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(path.c_str()), 0);
  const uint8_t zeros[16] = {};
  ASSERT_EQ(f.BeginChunk(256, 0), 0);
  ASSERT_EQ(f.WriteData(zeros, sizeof zeros), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.BeginChunk(type, 0), 0);
  // The object writes into the open chunk, so this call must stay between BeginChunk and EndChunk.
  ASSERT_EQ(object->WriteTo(&f, -1, 0, 0, 0, false), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.CloseFile(), 0);
}

TEST_F(DrawingObjectFiles, ObjectContainersGiveTheStoredObject) {
  InstallFakes();
  {
    // A plain base object is enough to write the record, because FakeDrawn adds no reading of its
    // own. The inner block destroys the stored objects before loading, so the results can come
    // only from the files.
    QonZBSBase stored;
    stored.SetName("stored text");
    stored.SetRenderMode(5);
    WriteObjectContainer(P("a.qtf"), 3, &stored);
    // A bitmap container holds a whole surface record, images included.
    const uint32_t fill = 0xFF204060u;
    std::unique_ptr<QonFBSBitmap> surface(CreateBSBitmapLayer(nullptr, 4, &fill, 4, 0, nullptr));
    ASSERT_NE(surface, nullptr);
    surface->SetName("stored bitmap");
    // The upper-case extension checks that the loader ignores case when it picks the container
    // route.
    WriteObjectContainer(P("b.QBF"), 2, surface.get());
  }
  std::unique_ptr<QonZBSBase> text(LoadTextObjectFile(P("a.qtf").c_str(), 4, nullptr, 0, 0, nullptr));
  ASSERT_NE(text, nullptr);
  // The type comes from the maker for chunk 3, not from the base object that wrote the record.
  EXPECT_EQ(text->GetObjectType(), 2);
  EXPECT_STREQ(text->GetName(), "stored text");
  EXPECT_EQ(text->GetRenderMode(), 5);  // as stored, nothing set after
  std::unique_ptr<QonFBSBitmap> bitmap(
      LoadBitmapObjectFile(P("b.QBF").c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr, false));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_STREQ(bitmap->GetName(), "stored bitmap");
}

// Uses libpng's simplified reading: the first call reads the header, the chosen format then sets
// the conversion, and the second call fills the buffer. The outputs are untouched if the header
// cannot be read.
bool DecodePngBgra(const char* name, int32_t* w, int32_t* h, std::vector<uint8_t>* out) {
  png_image image{};
  // libpng requires the structure to be zeroed and its version set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, name)) return false;
  image.format = PNG_FORMAT_BGRA;
  *w = int32_t(image.width);
  *h = int32_t(image.height);
  // The size follows from the format, so the format must be set first: 37 x 23 pixels of 4 bytes
  // make 3404.
  out->resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, from the top down. No colour map is needed
  // for this format.
  const bool ok = png_image_finish_read(&image, nullptr, out->data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

TEST_F(DrawingObjectFiles, PngThroughTheReaderEqualsImageMagick) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string png = P("x.png");
  // The PNG32 prefix keeps 8-bit red, green, blue and alpha in the file, so the half-transparent
  // end of the gradient is compared too.
  ASSERT_TRUE(RunToolOutput({"convert", "-size", "37x23", "gradient:#ff000080-#0020ff", "-alpha", "on", "-depth", "8", "PNG32:" + png}));
  std::vector<uint8_t> want;
  // ImageMagick decodes the same file, so the test needs no knowledge of the gradient's exact
  // colours.
  ASSERT_TRUE(RunToolOutput({"convert", png, "-depth", "8", "bgra:-"}, &want));
  ASSERT_EQ(want.size(), size_t(37 * 23 * 4));
  // The reader has to outlive the load below; TearDown takes the prototype out again after this
  // local has gone.
  MemoryPictureReader reader;
  reader.decode = DecodePngBgra;
  QonXTccbHost::SetReaderPrototype(&reader);
  std::unique_ptr<QonFBSBitmap> o(
      LoadBitmapObjectFile(png.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr, false));
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->GetName(), "x.png");
  EXPECT_EQ(o->GetRenderMode(), 3);
  EXPECT_EQ(o->IsTransparent(), 1);
  QonZTccb* t = o->GetTccb(0);
  QonZRect r;
  t->GetRect(&r);
  // The image's rectangle is the picture's exact size, not rounded up to whole blocks.
  EXPECT_EQ(r, QonZRect(0, 0, 37, 23));
  // Filled pixel by pixel in the same packed order as want: pixel (1, 1) lands at byte (37 + 1) *
  // 4 = 152.
  std::vector<uint8_t> got(want.size());
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x) t->GetPixel(x, y, &got[(size_t(y) * 37 + size_t(x)) * 4]);
  EXPECT_EQ(got, want);
  EXPECT_EQ(MemoryPictureReader::live, 0);
}

TEST_F(DrawingObjectFiles, Metafiles) {
  // Run before the fakes are installed: without a table there is no metafile object to make.
  EXPECT_EQ(LoadMetafileObject(P("a.wmf").c_str(), 4, nullptr, 0, 0, nullptr, 10), nullptr);
  InstallFakes();
  // No such file exists on disk; the fake only notes the path. The capitals check that the
  // extension is matched without regard to case.
  std::unique_ptr<QonZBSBase> wmf(LoadMetafileObject(P("a.WMF").c_str(), 4, nullptr, 0, 0, nullptr, 10));
  ASSERT_NE(wmf, nullptr);
  EXPECT_EQ(static_cast<FakeDrawn*>(wmf.get())->option, 10);
  EXPECT_EQ(wmf->IsTransparent(), 1);
  std::unique_ptr<QonZBSBase> emf(LoadMetafileObject(P("b.emf").c_str(), 4, nullptr, 0, 0, nullptr, 10));
  ASSERT_NE(emf, nullptr);
  EXPECT_EQ(static_cast<FakeDrawn*>(emf.get())->metafile, P("b.emf"));
  const int32_t before = sec->GetCount();
  // A path without an extension and one with a foreign extension both give null, and neither may
  // leave an image in the section.
  EXPECT_EQ(LoadMetafileObject(P("plain").c_str(), 4, nullptr, 0, 0, nullptr, 10), nullptr);
  EXPECT_EQ(LoadMetafileObject(P("c.txt").c_str(), 4, nullptr, 0, 0, nullptr, 10), nullptr);
  EXPECT_EQ(sec->GetCount(), before);
}

}  // namespace
