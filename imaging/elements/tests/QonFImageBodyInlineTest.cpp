// Inline bodies against the independent Python reader of the records
// (records_model.py) and fixtures it writes: the stored form, the data
// length from the offsets, shared data blocks, relocation, pictures read
// back from the container, write units and corrupted records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "imaging/elements/QonXImageBodyInline.h"
#include "imaging/elements/QonXImageBodyLink.h"
#include "imaging/elements/tests/ElementFileFixture.h"
#include "imaging/elements/tests/ElementsTestSupport.h"

using namespace elementstest;

namespace {

class QonFImageBodyInlineTest : public ElementFileTest {
protected:
  // A link body over a 37 x 21 ".qif" picture at name.
  void Link(QonXImageBodyLink* link, const std::string& name) {
    WriteQif(P(name), 37, 21);
    QonFImageLinkDescriptor d;
    d.SetPath(P(name).c_str(), false);
    ASSERT_EQ(link->SetLink(&d, true, true), 0);
  }
  int16_t Write(const std::string& file, QonFImageBody* body, bool share, bool relocate) {
    return WriteRecord(file, [&](QonZFileFormat* f) {
      return body->WriteTo(f, nullptr, share, 1, nullptr, nullptr, relocate);
    });
  }
  int16_t Read(const std::string& file, QonFImageBody* body, SaveTbl* table = nullptr) {
    return ReadRecord(file, [&](QonZFileFormat* f) { return body->ReadFrom(f, nullptr, table); });
  }
  static int Int(const std::string& v) { return std::stoi(v); }
  // An inline body made from a link body over a new "pic.qif", written
  // into file without relocation: the model's reading of the record.
  std::map<std::string, std::string> WriteLinked(QonXImageBodyLink* link, std::unique_ptr<QonXImageBodyInline>* body,
                                                 const std::string& file) {
    Link(link, "pic.qif");
    body->reset(new QonXImageBodyInline(*link));
    EXPECT_EQ((*body)->GetDataLength(), -1);
    EXPECT_EQ(Write(file, body->get(), false, false), 0);
    return ModelRead(file, "inline");
  }
  // The body's picture is the 37 x 21 pattern.
  void ExpectPattern(QonFImageBody* body) {
    QonZTccb* pic = body->MakeUpTccb(false, false, 0, true, nullptr);
    ASSERT_NE(pic, nullptr);
    QonZTccb* want = Pattern(37, 21);
    EXPECT_EQ(All(pic), All(want));
    Drop(pic);
    Drop(want);
  }
};

}  // namespace

TEST_F(QonFImageBodyInlineTest, RecordReadsAsTheTablesGiveIt) {
  QonXImageBodyLink link;
  std::unique_ptr<QonXImageBodyInline> body;
  const std::string file = P("c.qaf");
  auto m = WriteLinked(&link, &body, file);
  ASSERT_FALSE(m.empty()) << "python model did not run";
  EXPECT_EQ(m["form"], "2");
  EXPECT_EQ(m["base_offset"], "32");
  EXPECT_EQ(m["base.version"], "1");
  EXPECT_EQ(m["base.time_offset"], "52");  // the linked file's time
  EXPECT_EQ(m["base.rect"], "[0, 0, 37, 21]");
  EXPECT_EQ(m["data_offset"], "100");
  EXPECT_EQ(m["data.version"], "1");
  EXPECT_EQ(m["data.offset"], "16");  // its stream right behind its head
  EXPECT_EQ(Int(m["length"]), Int(m["end_offset"]) - Int(m["data_offset"]));
  EXPECT_EQ(Int(m["data.extent"]), Int(m["length"]));
  EXPECT_EQ(Int(m["descriptor_offset"]), Int(m["end_offset"]));
  EXPECT_EQ(m["descriptor.text"], "\"pic.qif\"");  // relative to the container's folder
  EXPECT_EQ(Int(m["source_size"]), link.GetFileSize());
  EXPECT_EQ(Int(m["time_offset"]), Int(m["descriptor_offset"]) + 28 + 8);
  QonZTime t;
  link.GetTimeStamp(&t);
  EXPECT_EQ(m["time.value"], std::to_string(t.GetValue()));
  EXPECT_EQ(m["time.version"], "1");
  EXPECT_EQ(Int(m["size"]), Int(m["data_size"]));
  // Without relocation the body still takes its picture from the file.
  EXPECT_EQ(body->GetDataLength(), -1);

  // Read back: the data lies in the container, the pixels stay there until
  // asked for, and the source descriptor names the file again.
  QonXImageBodyInline back(QonZTime(), "z:/QonBasicLibs/ImageBodyInline", 1);
  ASSERT_EQ(Read(file, &back), 0);
  EXPECT_EQ(back.GetDataForm(), 2);
  EXPECT_STREQ(back.GetDataLink().GetPath(1), file.c_str());
  EXPECT_EQ(back.GetDataLength(), Int(m["length"]));
  EXPECT_STREQ(back.GetSourceLink().GetPath(1), P("pic.qif").c_str());
  EXPECT_EQ(back.GetSourceSize(), link.GetFileSize());
  EXPECT_EQ(back.GetSourceTime().GetValue(), t.GetValue());
  ASSERT_NE(back.GetSource(), nullptr);
  EXPECT_FALSE(back.GetSource()->IsLoaded());
  EXPECT_FALSE(back.IsDirty());
  EXPECT_FALSE(back.NeedsEncoding());
  ExpectPattern(&back);
}

TEST_F(QonFImageBodyInlineTest, LengthZeroComesFromTheOffsetsAndFormOneReadsOnDemand) {
  QonXImageBodyLink link;
  std::unique_ptr<QonXImageBodyInline> body;
  const std::string file = P("c.qaf");
  auto m = WriteLinked(&link, &body, file);
  ASSERT_TRUE(ModelWrite("set-u32 " + Quote(file) + " 16 0"));
  QonXImageBodyInline back(link);
  ASSERT_EQ(Read(file, &back), 0);
  EXPECT_EQ(back.GetDataLength(), Int(m["end_offset"]) - Int(m["data_offset"]));

  // The same picture as a bare tile stream (form 1) is read when asked for.
  ASSERT_TRUE(ModelWrite("to-form1 " + Quote(file)));
  QonXImageBodyInline one(link);
  ASSERT_EQ(Read(file, &one), 0);
  EXPECT_EQ(one.GetDataForm(), 1);
  EXPECT_EQ(one.GetSource(), nullptr);
  ExpectPattern(&one);
  EXPECT_FALSE(one.IsDirty());
}

TEST_F(QonFImageBodyInlineTest, TwoBodiesOverOneBlockShareOneSource) {
  QonXImageBodyLink link;
  Link(&link, "pic.qif");
  QonXImageBodyInline a(link);
  QonZTccb* made = a.MakeUpTccb(false, false, 0, true, nullptr);
  ASSERT_NE(made, nullptr);
  Drop(made);
  std::unique_ptr<QonFImageBody> b(a.Clone());  // the same source element
  ASSERT_EQ(b->GetSource(), a.GetSource());
  const std::string file = P("two.qaf");
  int64_t second = 0;
  ASSERT_EQ(WriteRecord(file,
                        [&](QonZFileFormat* f) {
                          int16_t s = a.WriteTo(f, nullptr, true, 1, nullptr, nullptr, false);
                          if (s == 0) s = f->Tell(&second);
                          if (s == 0) s = b->WriteTo(f, nullptr, true, 1, nullptr, nullptr, false);
                          return s;
                        }),
            0);
  a.GetSource()->EndSave();
  // The second record refers to the first one's data.
  auto m = ModelRead(file, "inline");
  const int64_t chunkAt = QonZFileFormat::kHeaderSize + QonZFileFormat::kChunkHeaderSize;
  const std::vector<uint8_t> data = ChunkData(file);
  ASSERT_TRUE(ModelWrite("write-raw " + Quote(P("second.qaf")) + " " +
                         Hex(std::vector<uint8_t>(data.begin() + (second - chunkAt), data.end()))));
  auto m2 = ModelRead(P("second.qaf"), "inline");
  EXPECT_LT(Int(m2["data.offset"]), 0);

  SaveTbl table;
  QonXImageBodyInline ra(link), rb(link);
  ASSERT_EQ(ReadRecord(file,
                       [&](QonZFileFormat* f) {
                         int16_t s = ra.ReadFrom(f, nullptr, &table);
                         if (s == 0) s = rb.ReadFrom(f, nullptr, &table);
                         return s;
                       }),
            0);
  ASSERT_NE(ra.GetSource(), nullptr);
  EXPECT_EQ(ra.GetSource(), rb.GetSource());
  EXPECT_EQ(rb.GetDataOffset(), second + Int(m2["data_offset"]));
}

TEST_F(QonFImageBodyInlineTest, RelocationNamesTheFinalContainerAndTheLinkedFileIsNotNeeded) {
  QonXImageBodyLink link;
  Link(&link, "pic.qif");
  QonXImageBodyInline body(link);
  const std::string tmp = P("info.qaf.TMP");
  ASSERT_EQ(Write(tmp, &body, false, true), 0);
  EXPECT_STREQ(body.GetDataLink().GetPath(1), P("info.qaf").c_str());
  EXPECT_EQ(body.GetDataForm(), 2);
  EXPECT_GT(body.GetDataLength(), 0);
  EXPECT_FALSE(body.IsDirty());
  EXPECT_FALSE(body.NeedsEncoding());
  auto m = ModelRead(tmp, "inline");
  EXPECT_EQ(body.GetDataLength(), Int(m["length"]));
  // The container moves into place and the linked file goes: the picture
  // comes from the container.
  std::filesystem::rename(tmp, P("info.qaf"));
  std::filesystem::remove(P("pic.qif"));
  QonXImageBodyInline back(link);
  ASSERT_EQ(Read(P("info.qaf"), &back), 0);
  ExpectPattern(&back);
  // A second save of the relocated body copies its data again.
  ASSERT_EQ(Write(P("again.qaf"), &body, false, true), 0);
  QonXImageBodyInline again(link);
  ASSERT_EQ(Read(P("again.qaf"), &again), 0);
  ExpectPattern(&again);
}

TEST_F(QonFImageBodyInlineTest, WriteUnitsFollowTheData) {
  // A clean body with a 10000-byte data block (form 1: nothing read now).
  const std::string file = P("u.qaf");
  ASSERT_TRUE(ModelWrite("write-inline " + Quote(file) + " 1 100 10100 10000 0 0 10000"));
  QonXImageBodyInline body(QonZTime(), "z:/QonBasicLibs/ImageBodyInline", 1);
  ASSERT_EQ(Read(file, &body), 0);
  EXPECT_EQ(body.GetDataLength(), 10000);
  EXPECT_EQ(body.GetWriteUnitCount(), 3);
  // Data in an external JPEG: its size in units; a ".qif": its image chunk.
  std::vector<uint8_t> bytes(9000, 0xAB);
  std::FILE* f = std::fopen(P("x.jpg").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  QonXImageBodyLink jpg;
  QonFImageLinkDescriptor d;
  d.SetPath(P("x.jpg").c_str(), false);
  jpg.SetLink(&d, false, false);
  EXPECT_EQ(QonXImageBodyInline(jpg).GetWriteUnitCount(), 3);
  QonXImageBodyLink qif;
  Link(&qif, "pic.qif");
  const int32_t units = QonXImageBodyInline(qif).GetWriteUnitCount();
  EXPECT_GE(units, 1);
  EXPECT_LE(units, static_cast<int32_t>(std::filesystem::file_size(P("pic.qif")) / 4096 + 1));
}

TEST_F(QonFImageBodyInlineTest, OffsetsOutsideTheRecordAreRefusedAndChangeNothing) {
  // Each case: form, data offset, end offset, length, descriptor offset,
  // time offset, bytes of data behind the base record (the record has 100
  // bytes before them).
  struct Case {
    const char* what;
    const char* args;
    int16_t status;
  } cases[] = {
      {"a good form-1 record", "1 100 140 40 0 0 40", 0},
      {"another form", "3 100 140 40 0 0 40", -10708},
      {"data beyond the record", "1 100 400 300 0 0 40", -10707},
      {"end before data (negative length)", "1 120 100 0 0 0 40", -10707},
      {"end equal to data (no byte)", "1 120 120 0 0 0 40", -10707},
      {"length -1 (external file)", "1 100 140 0xFFFFFFFF 0 0 40", -10707},
      {"data offset far out", "1 0xFFFFFFF0 140 8 0 0 40", -10707},
      {"end offset beyond", "1 100 141 40 0 0 40", -10707},
      {"descriptor beyond", "1 100 140 40 130 0 40", -10707},
      {"time beyond", "1 100 140 40 100 136 40", -10707},
      {"base beyond", "1 100 140 40 0 0 0", -10707},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = P("bad.qaf");
    ASSERT_TRUE(ModelWrite("write-inline " + Quote(file) + " " + c.args));
    if (std::string(c.what) == "base beyond") {
      // The base record's offset points past the end.
      ASSERT_TRUE(ModelWrite("set-u32 " + Quote(file) + " 4 96"));
    }
    QonXImageBodyLink link;
    Link(&link, "pic.qif");
    QonXImageBodyInline body(link);
    EXPECT_EQ(Read(file, &body), c.status);
    if (c.status != 0) {
      EXPECT_EQ(body.GetDataLength(), -1);
      EXPECT_EQ(body.GetDataForm(), 0);
      EXPECT_STREQ(body.GetDataLink().GetPath(1), P("pic.qif").c_str());
    } else {
      EXPECT_EQ(body.GetDataLength(), 40);
    }
  }
}

TEST_F(QonFImageBodyInlineTest, ElementBlockThatLostItsSourceGivesNoPicture) {
  QonXImageBodyLink link;
  std::unique_ptr<QonXImageBodyInline> body;
  const std::string file = P("c.qaf");
  auto m = WriteLinked(&link, &body, file);
  // The element record of another version: the read fails and leaves the
  // body without source.
  ASSERT_TRUE(ModelWrite("set-u32 " + Quote(file) + " " + m["data_offset"] + " 2"));
  QonXImageBodyInline back(link);
  EXPECT_EQ(Read(file, &back), -10708);
  EXPECT_EQ(back.GetSource(), nullptr);
  EXPECT_EQ(back.GetDataForm(), 2);
  EXPECT_EQ(back.MakeUpTccb(false, false, 0, true, nullptr), nullptr);
}

TEST_F(QonFImageBodyInlineTest, NewBodyAndCopiesKeepTheirPlaces) {
  QonZTime when;
  when.SetValue(1600000000);
  QonXImageBodyInline fresh(when, "z:/QonBasicLibs/ImageBodyInline", 4321);
  EXPECT_EQ(fresh.GetBodyType(), 2);
  EXPECT_TRUE(fresh.GetDataLink().IsKeepAbsolute());
  EXPECT_EQ(fresh.GetSourceSize(), 4321);
  EXPECT_EQ(fresh.GetSourceTime().GetValue(), 1600000000);
  EXPECT_TRUE(fresh.IsImageReady(1, false, false, 0));
  EXPECT_TRUE(fresh.NeedsEncoding());  // no data yet
  // Nothing to write without a picture: -1 once the header and base went.
  EXPECT_EQ(Write(P("empty.qaf"), &fresh, false, false), -1);
  QonZTccb* t = Pattern(9, 7);
  ASSERT_EQ(fresh.AttachTccb(t), 0);
  Drop(t);
  ASSERT_EQ(Write(P("fresh.qaf"), &fresh, false, true), 0);
  std::unique_ptr<QonFImageBody> copy(fresh.Clone());
  auto* c = dynamic_cast<QonXImageBodyInline*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetDataOffset(), fresh.GetDataOffset());
  EXPECT_EQ(c->GetDataLength(), fresh.GetDataLength());
  EXPECT_STREQ(c->GetDataLink().GetPath(1), P("fresh.qaf").c_str());
  QonZList a, b;
  a.AddTail(fresh.Clone());
  b.AddTail(copy->Clone());
  EXPECT_TRUE(QonFImageBody::CompareBodyLists(a, b));
  QonZList e;
  e.AddTail(new QonXImageBodyInline(when, "z:/QonBasicLibs/ImageBodyInline", 4321));
  QonZList f;
  f.AddTail(new QonXImageBodyInline(when, "z:/QonBasicLibs/ImageBodyInline", 4321));
  EXPECT_FALSE(QonFImageBody::CompareBodyLists(e, f));  // no data: never equal
}
