// The older formats in the built-in codec registries: the extension, the
// filter text and the kind of input of each row.
#include <gtest/gtest.h>

#include <string>

#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/codec/QonBGEncodeNoExifDLL.h"

namespace {

TEST(QonBGLegacyRegistry, DecoderRows) {
  BuildDecoderRegistry();
  struct Row {
    uint32_t id;
    const char* extension;
    const char* filter;
    bool usesStream;
  } rows[] = {
      {12, "gif", "GIF[*.gif]", true},
      {13, "hpi", "Device Independent Bitmap[*.hpi]", true},
      {14, "mag", "Device Independent Bitmap[*.mag]", true},
      {21, "q0", "Device Independent Bitmap[*.q0]", false},
      {22, "rgb", "Device Independent Bitmap[*.rgb]", false},
      {25, "trp", "WrenArt[*.trp]", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const QonBGDecoderEntry* e = GetDecoderRegistryEntry(FindFormatIndex(r.id));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->extension, r.extension);
    EXPECT_EQ(e->filterText, r.filter);
    EXPECT_EQ(e->usesStream, r.usesStream);
    EXPECT_FALSE(e->usesMemoryImage);
    EXPECT_EQ(FindFormatIndexByExtension((std::string("x/picture.") + r.extension).c_str()), FindFormatIndex(r.id));
  }
}

TEST(QonBGLegacyRegistry, EncoderRows) {
  BuildEncoderRegistry();
  struct Row {
    uint32_t id;
    const char* extension;
    const char* filter;
  } rows[] = {{9, "rgb", "RGB [*.rgb]"}, {10, "q0", "Q0 [*.q0]"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const QonBGEncoderEntry* e = GetEncoderRegistryEntry(FindEncoderIndex(r.id));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->extension, r.extension);
    EXPECT_EQ(e->filterText, r.filter);
    EXPECT_FALSE(e->usesStream);
  }
  // The GIF encoder answers no extension, so it has no entry.
  EXPECT_EQ(FindEncoderIndex(3), -1);
}

}  // namespace
