// Saving and loading bitmap surfaces and their shared images in containers:
// byte-exact copies of a photographer's JPEG and of stored tile streams,
// references within one save, re-encoding by JPEG quality, sources that
// changed or are being replaced, deferred loading, and records that do not
// fit their file. Checked with cjpeg/djpeg, libjpeg and python3 struct.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"
#include "QonBasicLibs/drawing/tests/JpegTestHooks.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Runs whole saves and loads on files in the test folder and judges them from outside. The fixture
// makes a JPEG and wraps it in a surface whose primary element names that file, then Save and Load
// pass surfaces through one chunk. Whether stored bytes were copied or pixels encoded is read from
// the element's flag, from the list of qualities the encoder hook collects, and from a search for
// the JPEG's bytes in the container. That list outlives a single save, so it is cleared before a
// step that is measured. A derived fixture does the same for single element records, and Patched
// damages one word of a record to test the reader's checks.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// An empty needle counts as not found. std::search would report a match at the start, and a
// photograph that could not be read would then seem to be contained in the container.
bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return !needle.empty() && std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A container's bytes with one 32-bit word of the first chunk's record
// replaced (word below 0: none), opened for reading at that chunk's data.
std::unique_ptr<QonZFileFormatMemory> Patched(std::vector<uint8_t> bytes, int word, uint32_t value) {
  // The first record lies directly behind the file header and the header of the first chunk, so
  // word n of it is at this position plus 4 * n.
  const size_t at = QonZFileFormat::kHeaderSize + QonZFileFormat::kChunkHeaderSize;
  if (word >= 0) QonZFileFormat::PutUInt32(&bytes[at + 4 * size_t(word)], value);
  auto f = std::make_unique<QonZFileFormatMemory>(std::move(bytes));
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  EXPECT_EQ(f->OpenRead("record"), 0);
  EXPECT_EQ(f->ReadNextChunk(&type, &subtype, &length), 0);
  return f;
}

struct Info {
  // Block 2 carries the JPEG quality as a 32-bit number. The tests use -1 for the default, which
  // is saved as 75.
  explicit Info(int32_t quality) { info.SetBlock(2, &quality, sizeof quality); }
  QonZImageFileIOLayerInfo info;
};

class QonZBSBitmapSaveTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    // The photograph and the check of its copy need the external tools, so without them the test
    // is left before anything is set up.
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) QON_SKIP_WITHOUT_TOOL("cjpeg or djpeg", "libjpeg-turbo-progs");
    Start(16384, 512);
    sec->SetCodecHooks(jpeg_test::Decode, jpeg_test::Encode);
    // The list is shared between tests, and qualities left by an earlier one would be counted
    // here.
    jpeg_test::Encoded().clear();
    jpeg_ = Path("photo.jpg");
    MakeJpeg(jpeg_, 90);
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // A 90 x 70 photograph made by cjpeg.
  void MakeJpeg(const std::string& path, int quality) {
    const std::string ppm = Path("src.ppm");
    std::ostringstream head;
    // A binary PPM: width, height and largest value as text, then three bytes per pixel, which is
    // the form cjpeg reads.
    head << "P6\n90 70\n255\n";
    const std::string text = head.str();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 90; ++x) {
        // The first two channels stay within a byte, at most 89 * 2 = 178 and 69 * 3 = 207. The
        // third one wraps and gives the picture fine detail.
        bytes.push_back(uint8_t(x * 2));
        bytes.push_back(uint8_t(y * 3));
        bytes.push_back(uint8_t((x * y) & 0xFF));
      }
    WriteFileBytes(ppm, bytes);
    ASSERT_EQ(std::system(("cjpeg -quality " + std::to_string(quality) + " -outfile " + Quote(path) + " " +
                           Quote(ppm) + " >/dev/null 2>&1")
                              .c_str()),
              0);
  }

  // The JPEG decoded (libjpeg) into an image of the section.
  QonZTccb* Decoded(const std::string& path) {
    const std::vector<uint8_t> b = ReadFileBytes(path);
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    EXPECT_EQ(jpeg_test::Decode(t, b.data(), int64_t(b.size()), 0, 0, 0), 0);
    // The image belongs to the caller, who hands it to an element or ends it with DeleteSelf.
    return t;
  }

  QonZTccb* Empty() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }

  // A surface whose primary image is the photograph as its file holds it.
  QonZBSBitmap* OverJpeg(const std::string& path) {
    auto* b = new QonZBSBitmap(Empty());
    // The path ties the element to its file, which lets a save copy the file's bytes instead of
    // encoding the pixels. The secondary image gets no such source and is encoded whenever it is
    // written.
    QonZTccbElement* e = QonZTccbElement::Create(Decoded(path), path.c_str());
    b->SetElement(e, 0);
    // Gives up the creator's reference; the surface holds its own since SetElement.
    e->Release();
    return b;
  }

  // Writes the surfaces into one chunk of a new container, in one save.
  int16_t Save(const std::string& path, const std::vector<QonZBSBitmap*>& surfaces, int32_t kind = -1) {
    QonZFileFormat f;
    // Each step runs only while the status is 0, so a failure skips the rest and goes straight to
    // Close.
    int16_t st = f.CreateFile(path.c_str());
    if (st == 0) st = f.BeginChunk(1, 0);
    for (QonZBSBitmap* b : surfaces)
      if (st == 0) st = b->WriteTo(&f, kind, nullptr, nullptr, nullptr, false);
    if (st == 0) st = f.EndChunk();
    const int16_t closed = f.Close();
    // Comes after the last write and not inside the loop above, since a surface may stand in the
    // list twice and its second write has to refer to the first.
    for (QonZBSBitmap* b : surfaces) b->SetWriteOption(0);
    // An error from writing is reported before one from closing, which may only follow from it.
    return st != 0 ? st : closed;
  }

  // Reads n surfaces back from the first chunk, sharing through the table.
  std::vector<QonZBSBitmap*> Load(const std::string& path, int n, SaveTbl* table) {
    std::vector<QonZBSBitmap*> out;
    QonZFileFormat f;
    EXPECT_EQ(f.OpenRead(path.c_str()), 0);
    int32_t type = 0, subtype = 0;
    int64_t length = 0;
    EXPECT_EQ(f.ReadNextChunk(&type, &subtype, &length), 0);
    // The surfaces are read one after another without a seek, so each read has to leave the stream
    // at the next record. The caller deletes the surfaces.
    for (int i = 0; i < n; ++i) {
      auto* b = new QonZBSBitmap(Empty());
      EXPECT_EQ(b->ReadFrom(&f, nullptr, table, false), 0);
      out.push_back(b);
    }
    f.Close();
    return out;
  }

  // The python reader's lines as "first two words" -> rest.
  std::map<std::string, std::string> Records(const std::string& path, int surfaces) {
    // The last argument is the prefix for the streams the script extracts: record 0 of surface 0
    // ends up in out-0-0.jpg.
    const std::string cmd = QON_TEST_PYTHON " " +
                            Quote(std::string(QON_DRAWING_TEST_DIR) + "/read_surface_records.py") + " " + Quote(path) +
                            " " + std::to_string(surfaces) + " " + Quote(Path("out"));
    int status = 0;
    const std::vector<uint8_t> text = RunCapture(cmd, &status);
    EXPECT_EQ(status, 0);
    std::map<std::string, std::string> m;
    std::istringstream in(std::string(text.begin(), text.end()));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream w(line);
      std::string kind, s, r, rest;
      w >> kind >> s;
      // Surface lines have a key of two words, such as "surface 0". The other kinds also carry a
      // record number, as in "stream 0 0". The rest keeps its leading blank, which is why the
      // expected strings begin with one.
      if (kind != "surface") w >> r;
      std::getline(w, rest);
      m[kind + " " + s + (r.empty() ? "" : " " + r)] = rest;
    }
    return m;
  }

  std::string jpeg_;
};

TEST_F(QonZBSBitmapSaveTest, JpegIsCopiedOnceThenReferencedAndLoadsAsOneElement) {
  std::unique_ptr<QonZBSBitmap> b(OverJpeg(jpeg_));
  const std::string file = Path("two.qbf");
  // The same surface twice in one save.
  ASSERT_EQ(Save(file, {b.get(), b.get()}), 0);
  // The encoder hook was not called, so the JPEG stream can only have come from the file.
  EXPECT_TRUE(jpeg_test::Encoded().empty());

  auto m = Records(file, 2);
  // rfind with position 0 tests for a prefix. Two records are written per surface, the primary and
  // the secondary image.
  EXPECT_EQ(m["surface 0"].rfind(" version 2 count 2 first ", 0), 0u) << m["surface 0"];
  EXPECT_EQ(m["surface 1"].rfind(" version 2 count 2 first ", 0), 0u) << m["surface 1"];
  const std::vector<uint8_t> jpeg = ReadFileBytes(jpeg_);
  EXPECT_EQ(m["stream 0 0"], " encoding 2 width 90 height 70 jpeg " + std::to_string(jpeg.size()));
  // Byte for byte the photographer's file, and a JPEG that djpeg decodes.
  const std::string copy = Path("out-0-0.jpg");
  EXPECT_EQ(std::system(("cmp -s " + Quote(copy) + " " + Quote(jpeg_)).c_str()), 0);
  EXPECT_EQ(std::system(("djpeg -outfile /dev/null " + Quote(copy) + " 2>/dev/null").c_str()), 0);
  // Second write: 16-byte references to the first write's data.
  for (const char* r : {"1 0", "1 1"}) {
    SCOPED_TRACE(r);
    std::istringstream w(m[std::string("record ") + r]);
    std::string key;
    int64_t offset = 0, extent = 0, length = 0;
    w >> key >> offset >> key >> extent >> key >> length;
    // A negative offset points back from the reference to data written earlier. The record is then
    // just its 16-byte head, while the length still gives the size of the data it refers to.
    EXPECT_LT(offset, 0);
    EXPECT_EQ(extent, 16);
    EXPECT_GT(length, 0);
  }
  // The reference names where the first record's data starts.
  int64_t first = 0;
  std::istringstream(m["surface 0"].substr(m["surface 0"].find("first ") + 6)) >> first;
  // The position is counted from the start of the file: both headers, the offset of the first
  // record within the chunk, and that record's 16-byte head.
  const int64_t data = QonZFileFormat::kHeaderSize + QonZFileFormat::kChunkHeaderSize + first + 16;
  EXPECT_EQ(m["reference 1 0"], " at " + std::to_string(data));
  // The script extracts a stream only where data are stored, so none may appear for the reference.
  EXPECT_EQ(m.count("stream 1 0"), 0u);

  // Read back with a table: one element per image for both surfaces.
  {
    // The table connects the two reads: the second surface finds the element made for the same
    // stored data and takes it instead of building another.
    SaveTbl table;
    std::vector<QonZBSBitmap*> read = Load(file, 2, &table);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->GetElement(0), read[1]->GetElement(0));
    EXPECT_EQ(read[0]->GetElement(1), read[1]->GetElement(1));
    QonZTccb* pixels = read[0]->GetTccb(0);
    QonZRect r;
    pixels->GetRect(&r);
    EXPECT_EQ(r, QonZRect(0, 0, 90, 70));
    EXPECT_EQ(Get(pixels, 45, 35), Get(b->GetTccb(0), 45, 35));
    // Freshly read pixels still match the file, so a later save may copy the stored bytes.
    EXPECT_FALSE(read[0]->GetElement(0)->IsModified());
    for (QonZBSBitmap* s : read) delete s;
  }
  // Without a table each surface reads its own, and inserting them into a
  // layer shares them again: same file, same stored data.
  {
    std::vector<QonZBSBitmap*> read = Load(file, 2, nullptr);
    ASSERT_EQ(read.size(), 2u);
    // Without a table nothing connects the reads, so equal data end up in two elements until the
    // layer brings them together.
    EXPECT_NE(read[0]->GetElement(0), read[1]->GetElement(0));
    QonZLayer layer;
    ASSERT_EQ(layer.InsertElement(read[0], -2, nullptr, nullptr, true, 0), 0);
    ASSERT_EQ(layer.InsertElement(read[1], -2, nullptr, nullptr, true, 0), 0);
    EXPECT_EQ(read[0]->GetElement(0), read[1]->GetElement(0));
  }
  // Reading into a copy leaves the images it shares with the original alone.
  QonZBSBitmap original(Empty());
  // The copy starts out with the original's elements. ReadFrom has to give it new ones, because
  // filling the shared ones would change the original's picture too.
  QonZBSBitmap reader(original);
  QonZFileFormat f;
  ASSERT_EQ(f.OpenRead(file.c_str()), 0);
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  ASSERT_EQ(f.ReadNextChunk(&type, &subtype, &length), 0);
  ASSERT_EQ(reader.ReadFrom(&f, nullptr, nullptr, false), 0);
  QonZRect r;
  EXPECT_EQ(*reader.GetImageRect(&r, 0), QonZRect(0, 0, 90, 70));
  EXPECT_TRUE(original.GetImageRect(&r, 0)->IsEmpty());
  // One reference is left, so the reader has let go of the element it shared.
  EXPECT_EQ(original.GetElement(0)->GetCount(), 1);
}

TEST_F(QonZBSBitmapSaveTest, JpegQualityDecidesBetweenCopyAndEncode) {
  struct Case {
    const char* name;
    int32_t presentKind;
    int32_t presentQuality;
    int32_t newQuality;
    bool encodes;
  } cases[] = {
      {"lowered 90 to 80", 2, 90, 80, true},
      {"raised 80 to 90", 2, 80, 90, false},
      {"unchanged 80", 2, 80, 80, false},
      {"lowered to the default", 2, 90, -1, true},
      {"kind changed to JPEG", 1, 90, 90, true},
  };
  const std::vector<uint8_t> jpeg = ReadFileBytes(jpeg_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jpeg_test::Encoded().clear();
    std::unique_ptr<QonZBSBitmap> b(OverJpeg(jpeg_));
    Info present(c.presentQuality), next(c.newQuality);
    // Calls the base class on purpose. The surface's own SetLayerInfo would already compare this
    // with the kind before and might set the request to encode, whereas here only the present
    // state is to be laid down.
    b->QonZBSBase::SetLayerInfo(c.presentKind, &present.info);
    // Compares the new setting with the present one. A lower quality or a change to JPEG asks for
    // encoding. A higher quality does not, as the copy from 80 to 90 shows, since encoding again
    // cannot bring back lost detail.
    ASSERT_EQ(b->SetLayerInfo(2, &next.info), 0);
    EXPECT_EQ(b->IsReencodeSet(), c.encodes);
    const std::string file = Path("q.qbf");
    ASSERT_EQ(Save(file, {b.get()}), 0);
    EXPECT_EQ(b->GetElement(0)->WasWrittenByEncoding(), c.encodes);
    EXPECT_TRUE(b->GetElement(1)->WasWrittenByEncoding()) << "the secondary image holds no stored data";
    EXPECT_EQ(Contains(ReadFileBytes(file), jpeg), !c.encodes);
    const int32_t quality = c.newQuality == -1 ? 75 : c.newQuality;
    // At most one entry, because the secondary image has no pixels for the JPEG encoder although
    // it counts as written by encoding.
    EXPECT_EQ(jpeg_test::Encoded(), c.encodes ? std::vector<int32_t>{quality} : std::vector<int32_t>{});
    // Either way the record reads back (through libjpeg) as the photograph.
    std::vector<QonZBSBitmap*> read = Load(file, 1, nullptr);
    ASSERT_EQ(read.size(), 1u);
    QonZRect r;
    read[0]->GetImageRect(&r, 0);
    EXPECT_EQ(r, QonZRect(0, 0, 90, 70));
    delete read[0];
  }
  // Any other kind clears the request.
  std::unique_ptr<QonZBSBitmap> b(OverJpeg(jpeg_));
  ASSERT_EQ(b->SetLayerInfo(2, nullptr), 0);
  // Without an info object, kind 2 alone is enough to set the request on a surface that was not
  // JPEG before.
  EXPECT_TRUE(b->IsReencodeSet());
  ASSERT_EQ(b->SetLayerInfo(1, nullptr), 0);
  EXPECT_FALSE(b->IsReencodeSet());
}

TEST_F(QonZBSBitmapSaveTest, TouchedSourceIsNoLongerTrusted) {
  const std::vector<uint8_t> jpeg = ReadFileBytes(jpeg_);
  struct Case {
    const char* name;
    bool inMemoryFirst;  // bytes read into memory before the touch
    int16_t afterTouch;  // ReadImageOnMemory after the touch (0: not called)
    bool copies;
  } cases[] = {
      {"bytes in memory before the touch are still copied", true, 0, true},
      {"reading into memory after the touch fails", false, -1, false},
      {"a save without bytes in memory finds the change", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, because the previous case left the file with an old date.
    MakeJpeg(jpeg_, 90);
    std::unique_ptr<QonZBSBitmap> b(OverJpeg(jpeg_));
    QonZTccbElement* e = b->GetElement(0);
    if (c.inMemoryFirst) {
      ASSERT_EQ(e->ReadImageOnMemory(), 0);
      // The second call finds the bytes in memory and answers 1 without being an error.
      EXPECT_EQ(e->ReadImageOnMemory(), 1);
    }
    // touch changes the date and not the contents, so a different modification time alone is
    // enough for the file to count as changed.
    ASSERT_EQ(std::system(("touch -d '2001-02-03 04:05:06' " + Quote(jpeg_)).c_str()), 0);
    if (c.afterTouch != 0) {
      EXPECT_EQ(e->ReadImageOnMemory(), c.afterTouch);
      EXPECT_TRUE(e->IsModified());
    }
    const std::string file = Path("t.qbf");
    ASSERT_EQ(Save(file, {b.get()}), 0);
    EXPECT_EQ(Contains(ReadFileBytes(file), jpeg), c.copies);
    EXPECT_EQ(e->WasWrittenByEncoding(), !c.copies);
    // An element whose source has changed is marked modified, either by the failed read or by the
    // save that finds the change. With the bytes in memory the file is not needed and the element
    // stays unmodified.
    EXPECT_EQ(e->IsModified(), !c.copies);
  }
  // The surface answers for its images together: the last failure.
  std::unique_ptr<QonZBSBitmap> b(OverJpeg(jpeg_));
  // The primary image can be read here, since the element was made after the touch and knows the
  // file's present date. The -1 comes from the secondary image.
  EXPECT_EQ(b->LoadImageToMemory(0), -1) << "the secondary image is modified";
  b->FreeImageMemory();
  EXPECT_FALSE(b->GetElement(0)->HasImageOnMemory());
}

TEST_F(QonZBSBitmapSaveTest, SavingOverTheSourceMarksCopiedElementsModified) {
  // Elements whose stored data are in a container of their own.
  std::unique_ptr<QonZBSBitmap> first(OverJpeg(jpeg_));
  const std::string stored = Path("A.qbf");
  // The first surface is kept beyond this save, because it writes the container again after the
  // case that overwrites it.
  ASSERT_EQ(Save(stored, {first.get()}), 0);
  const std::vector<uint8_t> jpeg = ReadFileBytes(jpeg_);
  struct Case {
    const char* name;
    std::string target;
    bool replaces;
  } cases[] = {
      {"a temporary beside the source", stored + ".tmp", true},
      {"its upper-case form", stored + ".TMP", true},
      {"the source itself", stored, true},
      {"another file", Path("B.qbf"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveTbl table;
    std::vector<QonZBSBitmap*> read = Load(stored, 1, &table);
    ASSERT_EQ(read.size(), 1u);
    std::unique_ptr<QonZBSBitmap> b(read[0]);
    QonZTccbElement* e = b->GetElement(0);
    EXPECT_EQ(e->GetSourceName(), stored);
    EXPECT_EQ(e->GetStoredEncoding(), 2);
    ASSERT_GT(e->GetStoredSize(), 0);
    ASSERT_EQ(Save(c.target, {b.get()}), 0);
    EXPECT_FALSE(e->WasWrittenByEncoding());
    EXPECT_TRUE(Contains(ReadFileBytes(c.target), jpeg));
    // Once the target takes the place of the source, the remembered position no longer leads to
    // the element's data. The element is therefore marked modified and its stored size set to 0.
    // The temporary's name counts as the source in either letter case.
    EXPECT_EQ(e->IsModified(), c.replaces);
    EXPECT_EQ(e->GetStoredSize() == 0, c.replaces);
    // The next save encodes what the replaced file no longer holds.
    jpeg_test::Encoded().clear();
    ASSERT_EQ(Save(Path("next.qbf"), {b.get()}), 0);
    EXPECT_EQ(e->WasWrittenByEncoding(), c.replaces);
    if (c.target == stored) {
      ASSERT_EQ(Save(stored, {first.get()}), 0);  // restored for the next case
    }
  }
  // A save into the source JPEG itself: copied this once, then encoded.
  std::unique_ptr<QonZBSBitmap> b(OverJpeg(jpeg_));
  ASSERT_EQ(Save(jpeg_, {b.get()}), 0);
  QonZTccbElement* e = b->GetElement(0);
  EXPECT_FALSE(e->WasWrittenByEncoding());
  EXPECT_TRUE(e->IsModified());
  // Compares with the bytes read at the start of the test, because the photograph's path now holds
  // the container.
  EXPECT_TRUE(Contains(ReadFileBytes(jpeg_), jpeg));
  ASSERT_EQ(Save(Path("after.qbf"), {b.get()}), 0);
  EXPECT_TRUE(e->WasWrittenByEncoding());
}

// Element records written alone into a chunk.
class QonZTccbElementTest : public QonZBSBitmapSaveTest {
protected:
  // One record of an element over the decoded photograph, encoded as lines.
  std::string WriteRecord() {
    const std::string file = Path("e.qbf");
    // Made without a source name, so there is nothing to copy and the pixels have to be encoded.
    QonZTccbElement* e = QonZTccbElement::Create(Decoded(jpeg_));
    QonZFileFormat f;
    EXPECT_EQ(f.CreateFile(file.c_str()), 0);
    EXPECT_EQ(f.BeginChunk(1, 0), 0);
    EXPECT_EQ(e->WriteTo(&f, 1, nullptr, nullptr, false, nullptr, false), 0);
    EXPECT_EQ(f.EndChunk(), 0);
    EXPECT_EQ(f.Close(), 0);
    e->Release();
    return file;
  }
  // Reads the record at the chunk's start into a fresh element.
  int16_t ReadRecord(QonZFileFormat* f, QonZTccbElement** out, bool defer) {
    int32_t type = 0, subtype = 0;
    int64_t length = 0;
    EXPECT_EQ(f->ReadNextChunk(&type, &subtype, &length), 0);
    *out = QonZTccbElement::Create(Empty());
    // With defer the pixels stay in the file and only the record's head is taken over. The caller
    // releases the element even when the read fails.
    return (*out)->ReadFrom(f, 1, -1, 0, nullptr, nullptr, nullptr, nullptr, defer);
  }
};

TEST_F(QonZTccbElementTest, DeferredElementLoadsOnceAndOnlyFromAnUnchangedFile) {
  const std::string file = WriteRecord();
  struct Case {
    const char* name;
    const char* change;  // shell command on the file, or null
    int16_t load;
  } cases[] = {
      {"unchanged", nullptr, 0},
      {"touched", "touch -d '2001-02-03 04:05:06' ", -1},
      {"removed", "rm -f ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!std::filesystem::exists(file)) WriteRecord();
    QonZFileFormat f;
    ASSERT_EQ(f.OpenRead(file.c_str()), 0);
    QonZTccbElement* e = nullptr;
    ASSERT_EQ(ReadRecord(&f, &e, true), 0);
    // The stream is closed before the pixels are wanted, so the later load has to open the file by
    // its name.
    f.Close();
    EXPECT_FALSE(e->IsLoaded());
    QonZRect r;
    e->GetRect(&r);
    EXPECT_EQ(r, QonZRect(0, 0, 90, 70)) << "the stored rectangle";
    if (c.change) {
      ASSERT_EQ(std::system((std::string(c.change) + Quote(file)).c_str()), 0);
    }
    EXPECT_EQ(e->ReadTccbIfNot(), c.load);
    // One attempt is all there is, after success as well as after failure, and 1 means that
    // nothing was done. A failed load therefore leaves an empty image in place and does not look
    // at the file again.
    EXPECT_EQ(e->ReadTccbIfNot(), 1) << "not tried again";
    QonZTccb* t = e->GetData();
    ASSERT_NE(t, nullptr);
    t->GetRect(&r);
    if (c.load == 0) {
      EXPECT_EQ(r, QonZRect(0, 0, 90, 70));
      QonZTccb* ref = Decoded(jpeg_);
      EXPECT_EQ(Get(t, 89, 69), Get(ref, 89, 69));
      ref->DeleteSelf();
      // Unmodified pixels can be dropped and read again.
      EXPECT_EQ(e->InvalidateCache(), 0);
      EXPECT_FALSE(e->IsLoaded());
      EXPECT_EQ(e->ReadTccbIfNot(), 0);
    } else {
      EXPECT_TRUE(r.IsEmpty()) << "nothing loaded from a changed file";
      // After a failed load there is nothing that could be read again, so the request to drop is
      // answered with 1.
      EXPECT_EQ(e->InvalidateCache(), 1);
    }
    EXPECT_EQ(e->Release(), 0);
  }
}

TEST_F(QonZTccbElementTest, RecordsOutsideTheirDataAreRefused) {
  const std::vector<uint8_t> good = ReadFileBytes(WriteRecord());
  const size_t at = QonZFileFormat::kHeaderSize + QonZFileFormat::kChunkHeaderSize;  // the record's head
  // The head has four words: version, offset from the record to its data, extent of the record,
  // and length of the data. The cases change one word at a time.
  const uint32_t extent = Le32(&good[at + 8]);
  const uint32_t length = Le32(&good[at + 12]);
  struct Case {
    const char* name;
    int word;
    uint32_t value;
    int16_t status;
  } cases[] = {
      {"as written", -1, 0, 0},
      {"version 2", 0, 2, -10708},
      {"extent inside the head", 2, 8, -10707},
      {"extent past the chunk", 2, extent + 1, -10707},
      {"data inside the head", 1, 8, -10707},
      {"data past the extent", 3, length + 1, -10707},
      {"forward beyond the record", 1, extent + 16, -10707},
      {"reference before the file", 1, uint32_t(-int32_t(at) - 16), -10707},
      {"reference running into the record", 1, uint32_t(-16), -10707},
  };
  // Offsets count from the record, which starts at byte 96. The offset -112 would thus point to
  // -16, before the file. With -16 the data would start 16 bytes before the record and, being
  // longer than that, run into it. One byte more than the written extent already leaves the chunk.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QonZFileFormatMemory> f = Patched(good, c.word, c.value);
    QonZTccbElement* e = QonZTccbElement::Create(Empty());
    EXPECT_EQ(e->ReadFrom(f.get(), 1, -1, 0, nullptr, nullptr, nullptr, nullptr, false), c.status);
    e->Release();
  }
}

TEST_F(QonZTccbElementTest, ReferenceOutOfThirtyTwoBitReachIsWrittenAgain) {
  // A sparse file: the second write lies more than 2^31 bytes after the
  // first, which a 32-bit offset cannot reach back to.
  const std::string file = Path("far.qbf");
  QonZTccbElement* e = QonZTccbElement::Create(Decoded(jpeg_));
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(file.c_str()), 0);
  ASSERT_EQ(f.BeginChunk(1, 0), 0);
  int64_t first = 0, far = 0, near = 0;
  ASSERT_EQ(f.Tell(&first), 0);
  ASSERT_EQ(e->WriteTo(&f, 1, nullptr, nullptr, true, nullptr, false), 0);
  // From here the first data lie 2^31 + 48 bytes back, because they start 16 bytes behind the
  // first record. That is 48 more than a signed 32-bit offset can express.
  far = first + (int64_t{1} << 31) + 64;
  // Seeking past the end and writing there leaves a gap, which takes hardly any space on file
  // systems with sparse files.
  ASSERT_EQ(f.Seek(far), 0);
  if (e->WriteTo(&f, 1, nullptr, nullptr, true, nullptr, false) != 0) {
    // Gives the unfinished file up instead of closing it, as a full disk says nothing about the
    // code under test.
    f.Abandon();
    e->Release();
    GTEST_SKIP() << "no room for a sparse file";
  }
  ASSERT_EQ(f.Tell(&near), 0);
  ASSERT_EQ(e->WriteTo(&f, 1, nullptr, nullptr, true, nullptr, false), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.Close(), 0);
  e->Release();
  auto head = [&](int64_t at) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(at);
    uint8_t b[16] = {};
    in.read(reinterpret_cast<char*>(b), 16);
    // Only the offset is read as a signed number, because a reference has it negative. Extent and
    // length are sizes and stay unsigned.
    return std::vector<int64_t>{int32_t(Le32(b + 4)), Le32(b + 8), Le32(b + 12)};
  };
  const std::vector<int64_t> a = head(first), b = head(far), c = head(near);
  EXPECT_EQ(b[0], 16) << "the data again, not a wrapped reference";
  EXPECT_EQ(b[2], a[2]);
  // The third write refers to the second one's data, the nearest copy. The offset runs from the
  // third record back to 16 bytes behind the start of the second.
  EXPECT_EQ(c[0], far + 16 - near) << "a reference within reach";
  EXPECT_EQ(c[1], 16);
  // The file has an apparent size of more than 2 GiB, so it is not left for the folder's cleanup.
  std::filesystem::remove(file);
}

TEST_F(QonZBSBitmapSaveTest, SurfaceWithoutImagesWritesNoRecordsAndCancelledReadsAnswerOne) {
  QonZBSBitmap none;
  QonZRect r;
  none.GetRect(&r);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(none.GetTccb(0), nullptr);
  const std::string file = Path("none.qbf");
  ASSERT_EQ(Save(file, {&none}), 0);
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  const size_t at = QonZFileFormat::kHeaderSize + QonZFileFormat::kChunkHeaderSize;
  // Stops here if the file is too short, because the checks below index into the record.
  ASSERT_GE(bytes.size(), at + 24);
  EXPECT_EQ(Le32(&bytes[at]), 2u);
  // The record of a surface without images is nothing but its 24-byte head.
  EXPECT_EQ(Le32(&bytes[at + 4]), 24u);
  EXPECT_EQ(Le32(&bytes[at + 8]), 0u) << "no image records";
  EXPECT_EQ(Le32(&bytes[at + 12]), 0u) << "no appendix record";
  // Word 4 is the number of image records, while word 2 above says where the first one starts.
  EXPECT_EQ(Le32(&bytes[at + 16]), 0u);

  // A progress that reports cancellation ends an element read with 1.
  std::unique_ptr<QonZBSBitmap> b(OverJpeg(jpeg_));
  ASSERT_EQ(Save(Path("c.qbf"), {b.get()}), 0);
  std::unique_ptr<QonZFileFormatMemory> f = Patched(ReadFileBytes(Path("c.qbf")), -1, 0);
  QonZProgress cancelled;
  cancelled.cancelled = 1;
  // The surface needs images to receive the records: without them the read would be refused with
  // -10707 before the cancellation could show.
  QonZBSBitmap s(Empty());
  // Cancelling answers 1, apart from 0 for a finished read and from the negative error codes.
  EXPECT_EQ(s.ReadFrom(f.get(), &cancelled, nullptr, false), 1);
}

TEST_F(QonZBSBitmapSaveTest, SurfaceRecordsAreCheckedBeforeUse) {
  std::unique_ptr<QonZBSBitmap> b(OverJpeg(jpeg_));
  const std::string file = Path("s.qbf");
  ASSERT_EQ(Save(file, {b.get()}), 0);
  const std::vector<uint8_t> good = ReadFileBytes(file);
  struct Case {
    const char* name;
    int word;
    uint32_t value;
    bool withImages;
    int16_t status;
  } cases[] = {
      {"as written", -1, 0, true, 0},
      {"version 3", 0, 3, true, -10708},
      {"three image records", 4, 3, true, -10707},
      {"first record past the chunk", 2, uint32_t(good.size()), true, -10707},
      {"records for a surface without images", -1, 0, false, -10707},
      {"version 1 without images", 0, 1, false, -10707},
  };
  // The version is told apart from the other damage by its own status. Two images are the most a
  // surface can take, so a count of three is refused like an offset outside the chunk.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Patched works on a copy of the bytes, so one case's damage does not reach the next.
    std::unique_ptr<QonZFileFormatMemory> f = Patched(good, c.word, c.value);
    // A null image makes a surface without images, which has no place for the two records of the
    // file and must refuse them, in the older version as well.
    QonZBSBitmap s(c.withImages ? Empty() : nullptr);
    EXPECT_EQ(s.ReadFrom(f.get(), nullptr, nullptr, false), c.status);
  }
}

}  // namespace
