// The application's bodies on real files: pictures made by cjpeg and
// ImageMagick against djpeg's and ImageMagick's pixels, shortcuts followed
// to their targets, unreachable files remembered, the derived body kinds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "imaging/elements/QonXImageBodyInline.h"
#include "imaging/elements/QonXImageBodyLink.h"
#include "imaging/elements/ShortcutFiles.h"
#include "imaging/elements/tests/ElementFileFixture.h"
#include "platform/tests/RequiredTool.h"

namespace {

class QonXImageBodyTest : public ElementFileTest {
protected:
  // No base folder is set, so the descriptor keeps the full path as given.
  static QonFImageLinkDescriptor Named(const std::string& path) {
    QonFImageLinkDescriptor d;
    d.SetPath(path.c_str(), false);
    return d;
  }
  // The rows of a binary PPM (P6, maxval 255) as B, G, R, 255.
  static std::vector<uint8_t> PpmAsBgra(const std::vector<uint8_t>& ppm, int32_t* w, int32_t* h) {
    std::vector<uint8_t> out;
    int fields[3] = {0, 0, 0};
    // Starts behind the two characters "P6". The loop then reads width, height and maxval,
    // skipping the white space before each.
    size_t at = 2;
    for (int& f : fields) {
      while (at < ppm.size() && std::isspace(ppm[at])) ++at;
      while (at < ppm.size() && std::isdigit(ppm[at])) f = f * 10 + (ppm[at++] - '0');
    }
    // Exactly one white space byte separates maxval from the pixels. Skipping more would eat a
    // first pixel whose value happens to be a space or line feed code.
    ++at;
    *w = fields[0];
    *h = fields[1];
    // Turns each R, G, B triple round and adds an opaque alpha; an incomplete triple at the end is
    // left out.
    for (size_t i = at; i + 3 <= ppm.size(); i += 3)
      out.insert(out.end(), {ppm[i + 2], ppm[i + 1], ppm[i], 255});
    return out;
  }
  // Sets access and modification time alike. A failing ASSERT leaves only this helper, not the
  // test that called it.
  static void SetTime(const std::string& path, time_t t) {
    utimbuf u{t, t};
    ASSERT_EQ(utime(path.c_str(), &u), 0);
  }
};

}  // namespace

TEST_F(QonXImageBodyTest, CjpegAndImageMagickPicturesLoadAsTheirDecodersGiveThem) {
  if (!HaveTool("cjpeg") || !HaveTool("djpeg") || !HaveConvert())
    QON_SKIP_WITHOUT_TOOL("cjpeg, djpeg or convert", "libjpeg-turbo-progs imagemagick");
  const std::string ppm = P("src.ppm");
  ASSERT_TRUE(RunToolOutput({"convert", "-size", "53x29", "plasma:fractal", "-seed", "3", "-depth", "8", ppm}));
  std::vector<uint8_t> jpg;
  // cjpeg writes to its standard output, so the bytes are caught here and stored as a.jpg below.
  ASSERT_TRUE(RunToolOutput({"cjpeg", "-quality", "85", ppm}, &jpg));
  std::FILE* f = std::fopen(P("a.jpg").c_str(), "wb");
  std::fwrite(jpg.data(), 1, jpg.size(), f);
  std::fclose(f);
  // Alpha runs with i + j, from 0 at the top left to 52 + 28 = 80 at the bottom right. A loader
  // that dropped alpha or set it to one value would fail the comparison.
  ASSERT_TRUE(RunToolOutput({"convert", ppm, "-alpha", "on", "-channel", "A", "-fx", "(i+j)%256/255", P("a.png")}));

  // A picture, the command that decodes it independently, and whether that command answers with a
  // PPM, which needs reordering, or with plain BGRA bytes. The pixels are compared exactly, so
  // djpeg is told which DCT method to use.
  struct Case {
    const char* name;
    std::vector<std::string> decoder;
    bool ppm;
  } cases[] = {
      {"a.jpg", {"djpeg", "-dct", "int", "-ppm", P("a.jpg")}, true},
      {"a.png", {"convert", P("a.png"), "-depth", "8", "BGRA:-"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> raw;
    ASSERT_TRUE(RunToolOutput(c.decoder, &raw));
    // Plain BGRA output has no header, so the known size is preset; for a PPM these values are
    // overwritten from its header and then checked.
    int32_t w = 53, h = 29;
    const std::vector<uint8_t> want = c.ppm ? PpmAsBgra(raw, &w, &h) : raw;
    ASSERT_EQ(w, 53);
    ASSERT_EQ(h, 29);
    QonXImageBodyLink body;
    const QonFImageLinkDescriptor d = Named(P(c.name));
    ASSERT_EQ(body.SetLink(&d, true, true), 0);
    QonZRect r;
    ASSERT_EQ(body.GetImageRect(&r, false, 0), 0);
    EXPECT_EQ(r, QonZRect(0, 0, 53, 29));
    QonZTccb* t = body.MakeUpTccb(false, false, 0, true, nullptr);
    ASSERT_NE(t, nullptr);
    // The JPEG has no alpha channel but still loads with four bytes per pixel, the fourth being
    // 255.
    EXPECT_EQ(t->GetBytesPerPixel(), 4);
    EXPECT_EQ(All(t), want);
    Drop(t);
    EXPECT_TRUE(body.IsAccessible());
    // The inline body made from it loads the same picture from the file.
    QonXImageBodyInline inl(body);
    // Drops the images first, so that the load below cannot be answered from one already held.
    inl.ReleaseImages();
    t = inl.MakeUpTccb(false, false, 0, true, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(All(t), want);
    Drop(t);
  }
}

TEST_F(QonXImageBodyTest, ShortcutLeadsToItsTargetAndKeepsItsOwnTime) {
  WriteQif(P("target.qif"), 12, 10);
  ShellLinkData* link = CreateShellLink();
  ASSERT_TRUE(SaveShortcut(link, P("target.qif").c_str(), P("pic.lnk").c_str(), ""));
  link->Release();
  // The two files get different times, so the time the body reports shows which of them it asked.
  SetTime(P("target.qif"), 1500000000);
  SetTime(P("pic.lnk"), 1600000000);
  QonXImageBodyLink body;
  const QonFImageLinkDescriptor d = Named(P("pic.lnk"));
  ASSERT_EQ(body.SetLink(&d, true, true), 0);
  QonZTime t;
  body.GetTimeStamp(&t);
  EXPECT_EQ(t.GetValue(), 1600000000);
  // Unlike the time, the size is that of the target, not of the shortcut file.
  EXPECT_EQ(body.GetFileSize(), static_cast<int32_t>(std::filesystem::file_size(P("target.qif"))));
  QonZTccb* pic = body.MakeUpTccb(false, false, 0, true, nullptr);
  ASSERT_NE(pic, nullptr);
  QonZTccb* want = Pattern(12, 10);
  EXPECT_EQ(All(pic), All(want));
  Drop(pic);
  Drop(want);
  std::string resolved;
  // The last argument decides whether a shortcut is followed: false gives the path of the .lnk
  // file itself, true the path of its target.
  ResolveLinkPath(&resolved, &d, false);
  EXPECT_EQ(resolved, P("pic.lnk"));
  ResolveLinkPath(&resolved, &d, true);
  EXPECT_EQ(resolved, P("target.qif"));
  // A null descriptor must empty the string, which still holds the target's path from the call
  // before.
  ResolveLinkPath(&resolved, nullptr, true);
  EXPECT_EQ(resolved, "");
  // The inline body follows the shortcut too.
  QonXImageBodyInline inl(body);
  inl.ReleaseImages();
  pic = inl.MakeUpTccb(false, false, 0, true, nullptr);
  EXPECT_NE(pic, nullptr);
  Drop(pic);
}

TEST_F(QonXImageBodyTest, UnreachableFileIsNotTriedAgainUntilTheLinkIsRefreshed) {
  // Each way of trying again: SetLink with the same path, with another
  // path, and UpdateImageInfo with force.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    // Each way gets its own file name, since the file is created halfway through and would already
    // exist for the next round.
    const std::string name = P("late" + std::to_string(way) + ".qif");
    QonXImageBodyLink body;
    const QonFImageLinkDescriptor d = Named(name);
    // Setting a link to a missing file succeeds; the failure shows at the load.
    ASSERT_EQ(body.SetLink(&d, false, false), 0);
    EXPECT_EQ(body.MakeUpTccb(false, false, 0, true, nullptr), nullptr);
    EXPECT_TRUE(body.IsAccessChecked());
    EXPECT_FALSE(body.IsAccessible());
    // The file exists from here on, so the failures that follow come from the remembered state and
    // not from the disk.
    WriteQif(name, 6, 5);
    // Known unreachable: neither the load nor the size nor the time tries.
    EXPECT_EQ(body.MakeUpTccb(false, false, 0, true, nullptr), nullptr);
    QonZRect r;
    EXPECT_EQ(body.GetLinkImageSize(&r, d), -1);
    EXPECT_EQ(body.GetLinkFileSize(d), -1);
    QonZTime t;
    EXPECT_EQ(body.GetLinkFileTime(&t, d), -1);
    EXPECT_FALSE(body.IsLinkAccessible(d));
    if (way == 0) {
      ASSERT_EQ(body.SetLink(&d, false, false), 0);
    } else if (way == 1) {
      // The other path names an existing file, so the load below reads that one and shows that the
      // mark did not carry over to the new link.
      const std::string other = P("other.qif");
      WriteQif(other, 6, 5);
      const QonFImageLinkDescriptor o = Named(other);
      ASSERT_EQ(body.SetLink(&o, false, false), 0);
    } else {
      EXPECT_EQ(body.UpdateImageInfo(true), 0);
    }
    QonZTccb* pic = body.MakeUpTccb(false, false, 0, true, nullptr);
    ASSERT_NE(pic, nullptr);
    Drop(pic);
    EXPECT_TRUE(body.IsAccessible());
  }
  // A link without a path has nothing to reach.
  QonXImageBodyLink empty;
  QonFImageLinkDescriptor none;
  empty.SetLink(&none, false, false);
  // Without a path the question counts as settled at once: checked, and not accessible.
  EXPECT_TRUE(empty.IsAccessChecked());
  EXPECT_FALSE(empty.IsAccessible());
  EXPECT_EQ(empty.WriteLinkTccb(nullptr, none), -1);
  // The inline body remembers an unreachable file as well.
  QonXImageBodyLink gone;
  const QonFImageLinkDescriptor g = Named(P("gone.qif"));
  gone.SetLink(&g, false, false);
  QonXImageBodyInline inl(gone);
  EXPECT_EQ(inl.MakeUpTccb(false, false, 0, true, nullptr), nullptr);
  // Creates the file after the first failed load. The second null answer must therefore come from
  // what the inline body remembers.
  WriteQif(P("gone.qif"), 4, 4);
  EXPECT_EQ(inl.MakeUpTccb(false, false, 0, true, nullptr), nullptr);
  EXPECT_TRUE(inl.IsAccessChecked());
}

TEST_F(QonXImageBodyTest, DerivedKindsAnswerTheirTypesAndCloneIntoTheirClasses) {
  QonXImageBodyThumbnail thumb;
  QonXImageBodyCache cache;
  QonXImageBodyLink link;
  QonXImageBodyInline inl(QonZTime(), "z:/QonBasicLibs/ImageBodyInline", 1);
  struct Case {
    // The bodies are held through the base class, so the type and Clone calls below go through
    // virtual dispatch.
    QonFImageBody* body;
    int32_t type;
  } cases[] = {{&link, 1}, {&inl, 2}, {&thumb, 3}, {&cache, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.body->GetBodyType(), c.type);
    std::unique_ptr<QonFImageBody> copy(c.body->Clone());
    ASSERT_NE(copy, nullptr);
    // typeid compares the real classes, so a kind that merely inherited Clone from its parent
    // would be caught here, even if the number matched.
    EXPECT_EQ(typeid(*copy), typeid(*c.body));
    EXPECT_EQ(copy->GetBodyType(), c.type);
  }
  // The flags travel with a copy.
  const QonFImageLinkDescriptor d = Named(P("none.qif"));
  thumb.SetLink(&d, false, false);
  // Asking for a missing file sets the checked flag, which the clone must then show without having
  // asked itself.
  EXPECT_FALSE(thumb.IsLinkAccessible(d));
  std::unique_ptr<QonFImageBody> copy(thumb.Clone());
  EXPECT_TRUE(static_cast<QonXImageBodyThumbnail*>(copy.get())->IsAccessChecked());
  // Disc paths through the descriptor.
  const QonFImageLinkDescriptor disc = Named("PCD123456789012:/IMAGES/IMG0001.PCD");
  // The disc answers come from the text of the path; no such disc is needed. PCD with twelve
  // digits counts as a Photo CD and so not as a FlashPix one.
  link.SetLink(&disc, false, false);
  EXPECT_TRUE(link.IsOnDisc());
  EXPECT_TRUE(link.IsOnPhotoCD());
  EXPECT_FALSE(link.IsOnFlashPixCD());
  // The new empty image for a block read.
  QonZTccb* t = link.CreateTccb(0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  Drop(t);
}
