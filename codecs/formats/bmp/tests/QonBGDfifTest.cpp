// The FIF and PDD placeholder decoders: registered under their ids with
// their texts, never picked by probing, and every open of a file answers
// 1001.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "codecs/formats/bmp/QonBGDfif.h"
#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"

namespace {

// One expected registry row. The extension has no dot and is lower case, since the tests put it
// behind "/a/B." and "placeholder." to build paths and derive the upper-case form from it.
struct Placeholder {
  uint32_t id;
  const char* extension;
  const char* filter;
};
const Placeholder kPlaceholders[] = {
    {9, "fif", "Device Independent Bitmap[*.fif]"},
    {17, "pdd", "Device Independent Bitmap[*.pdd]"},
};

std::string Upper(std::string s) {
  // The cast to unsigned char matters because toupper is undefined for a negative char other than
  // EOF.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Writes 16 header-like bytes and 512 more, 528 in all, and returns the path. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::string MakeFile(const std::string& name) {
  // A header-like start and some payload: the placeholders read none of it.
  std::vector<uint8_t> bytes = {'F', 'I', 'F', 0, 1, 0, 0, 0, 0x40, 0, 0, 0, 0x30, 0, 0, 0};
  for (int i = 0; i < 512; ++i) bytes.push_back(uint8_t(i * 37));
  const std::string path = ::testing::TempDir() + name;
  EXPECT_TRUE(qon_test::WriteFile(path, bytes));
  return path;
}

TEST(QonBGDfif, RegistryListsBothWithTheirTexts) {
  BuildDecoderRegistry();
  for (const Placeholder& p : kPlaceholders) {
    SCOPED_TRACE(p.extension);
    // The index found by id is the reference: both extension lookups below must come back to this
    // same entry.
    const int32_t index = FindFormatIndex(p.id);
    const QonBGDecoderEntry* e = GetDecoderRegistryEntry(index);
    // Fatal on purpose, as the lines below dereference the entry.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->extension, p.extension);
    EXPECT_EQ(e->filterText, p.filter);
    EXPECT_TRUE(e->usesStream);
    EXPECT_FALSE(e->usesMemoryImage);
    EXPECT_EQ(FindFormatIndexByExtension((std::string("/a/B.") + p.extension).c_str()), index);
    // The upper-case form, such as "/a/B.FIF", must find the same entry, so the match may not
    // depend on case.
    EXPECT_EQ(FindFormatIndexByExtension((std::string("/a/B.") + Upper(p.extension)).c_str()), index);
  }
}

TEST(QonBGDfif, OpeningAFileAnswers1001WhicheverWayItIsChosen) {
  BuildDecoderRegistry();
  for (const Placeholder& p : kPlaceholders) {
    SCOPED_TRACE(p.extension);
    const std::string path = MakeFile(std::string("placeholder.") + p.extension);
    {
      // Each front decoder lives in its own block, so one attempt is destroyed before the next
      // starts and no state carries over.
      QonBGDecodeNoExifDLL front;
      EXPECT_EQ(front.OpenFile(path.c_str(), 0), QON_BG_EXCEPTION);  // by the extension
      EXPECT_FALSE(front.IsOpen());
    }
    {
      QonBGDecodeNoExifDLL front;
      // The same file again, now with the id given instead of 0, so the choice does not rest on
      // the extension.
      EXPECT_EQ(front.OpenFile(path.c_str(), p.id), QON_BG_EXCEPTION);
      EXPECT_FALSE(front.IsOpen());
    }
    // The test opens and owns this stream. It serves the front decoder first and the directly
    // created decoder afterwards, so it stays open until both are gone.
    QonBGFioMemMap stream;
    ASSERT_EQ(stream.OpenFile(path.c_str()), 0);
    {
      QonBGDecodeNoExifDLL front;
      EXPECT_EQ(front.OpenStream(&stream, p.id), QON_BG_EXCEPTION);
    }
    // Probing by content never picks a placeholder.
    QonBGDecodeBase* d = CreateDecoder(p.id, path.c_str(), &stream, nullptr, 0);
    ASSERT_NE(d, nullptr);
    // The decoder is asked without having been opened. A false answer keeps it out of any choice
    // made by signature.
    EXPECT_FALSE(d->CheckSignature());
    // Deleted before the stream is closed, because the decoder was given a pointer to that stream.
    delete d;
    stream.CloseFile();
    const int32_t byContent = FindFormatIndexByContent(path.c_str());
    // A negative index, meaning no format claims the content, is as acceptable as another format;
    // only the placeholder itself would be wrong.
    if (byContent >= 0) {
      EXPECT_NE(GetDecoderRegistryEntry(byContent)->id, p.id);
    }
  }
}

TEST(QonBGDfif, OperationsOfAClosedPlaceholder) {
  QonBGDfif fif(nullptr);
  QonBGDpdd pdd(nullptr);
  // The casts give both elements one pointer type, without which the braced list has no deducible
  // type for the loop.
  for (QonBGDecodeBase* d : {static_cast<QonBGDecodeBase*>(&fif), static_cast<QonBGDecodeBase*>(&pdd)}) {
    uint8_t line[16];
    EXPECT_EQ(d->Open(), QON_BG_EXCEPTION);
    EXPECT_FALSE(d->IsOpen());
    EXPECT_FALSE(d->IsDecoding());
    EXPECT_EQ(d->Close(), QON_BG_NOT_OPEN);
    EXPECT_EQ(d->GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), QON_BG_NOT_OPEN);
    EXPECT_EQ(d->BeginDecode(0, 0), QON_BG_NOT_OPEN);
    EXPECT_EQ(d->EndDecode(), QON_BG_NOT_OPEN);
    EXPECT_EQ(d->ReadLine(line), QON_BG_NOT_OPEN);
    // Unlike QonBGDecodeBase::SetLinePosition, which answers QON_BG_NOT_OPEN on a closed decoder,
    // this one answers 0 and does not keep the 5, as the next check shows.
    EXPECT_EQ(d->SetLinePosition(5), 0);
    EXPECT_EQ(d->GetLinePosition(), 0);
    EXPECT_TRUE(d->UsesStream());
    EXPECT_FALSE(d->UsesMemoryImage());
    // The properties: one extension, its text; anything else 1002.
    int32_t count = 0;
    char text[64];
    // The count is answered even for resolution -3, whereas the extension text below is refused
    // for resolution -4.
    EXPECT_EQ(d->GetProperty(QON_BG_PROP_EXTENSION_COUNT, &count, 0, 0, -3), 0);
    EXPECT_EQ(count, 1);
    // Each refusal from here on spoils one argument of an otherwise good request: the item, the
    // buffer, the image, the resolution and last the property itself.
    EXPECT_EQ(d->GetProperty(QON_BG_PROP_EXTENSION, text, 1, 0, 0), QON_BG_BAD_ARGUMENT);
    EXPECT_EQ(d->GetProperty(QON_BG_PROP_EXTENSION, nullptr, 0, 0, 0), QON_BG_BAD_ARGUMENT);
    EXPECT_EQ(d->GetProperty(QON_BG_PROP_EXTENSION, text, 0, 1, 0), QON_BG_BAD_ARGUMENT);
    EXPECT_EQ(d->GetProperty(QON_BG_PROP_EXTENSION, text, 0, 0, -4), QON_BG_BAD_ARGUMENT);
    EXPECT_EQ(d->GetProperty(QON_BG_PROP_MASKS, text, 0, 0, 0), QON_BG_BAD_ARGUMENT);
  }
}

TEST(QonBGDfif, PddKeepsItsLastStep) {
  QonBGDpdd pdd(nullptr);
  EXPECT_EQ(pdd.GetLastStep(), QON_PDD_CLOSED);
  uint8_t line[16];
  char text[64];
  // In order: each operation's answer and the step it leaves.
  struct Step {
    const char* what;
    // The lambdas capture pdd, text and line by reference, so they act on the one decoder whose
    // step is being followed.
    std::function<int32_t()> run;
    int32_t status;
    int32_t step;
  } steps[] = {
      {"open", [&] { return pdd.Open(); }, QON_BG_EXCEPTION, QON_PDD_OPEN_ENTERED},
      {"close", [&] { return pdd.Close(); }, QON_BG_NOT_OPEN, QON_PDD_NOT_OPEN},
      {"bad item", [&] { return pdd.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 2, 0, 0); }, QON_BG_BAD_ARGUMENT,
       QON_PDD_BAD_ARGUMENT},
      {"begin", [&] { return pdd.BeginDecode(0, 0); }, QON_BG_NOT_OPEN, QON_PDD_NOT_OPEN},
      {"bad resolution", [&] { return pdd.GetProperty(QON_BG_PROP_EXTENSION, text, 0, 0, 1); }, QON_BG_BAD_ARGUMENT,
       QON_PDD_BAD_ARGUMENT},
      {"text", [&] { return pdd.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, 0); }, 0, QON_PDD_BAD_ARGUMENT},
      {"end", [&] { return pdd.EndDecode(); }, QON_BG_NOT_OPEN, QON_PDD_NOT_OPEN},
      {"info", [&] { return pdd.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0); }, QON_BG_NOT_OPEN,
       QON_PDD_NOT_OPEN},
      {"read", [&] { return pdd.ReadLine(line); }, QON_BG_NOT_OPEN, QON_PDD_NOT_OPEN},
  };
  // The order of the rows is part of the test, because the step persists between calls. The "text"
  // row succeeds with 0 yet expects QON_PDD_BAD_ARGUMENT, left over from "bad resolution" before
  // it: success does not touch the step.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.run(), s.status);
    EXPECT_EQ(pdd.GetLastStep(), s.step);
  }
  // Filled by the "text" row; the rows after it do not pass this buffer.
  EXPECT_STREQ(text, "Device Independent Bitmap[*.pdd]");
}

}  // namespace
