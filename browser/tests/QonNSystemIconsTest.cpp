// The system icons: theme lookup (exact size, nearest size, inherited
// themes, hicolor, unthemed pictures) over a theme the test writes, MIME
// types by globs (against gio on this system's database when both are
// there), drawn outlines without a theme, the caches, and the pictures the
// menus and the folder tree draw.
#include "browser/QonNSystemIcons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNContextMenu.h"
#include "browser/QonNShellOps.h"
#include "browser/tests/FileTreeTestScene.h"
#include "browser/tests/SystemIconsTestScope.h"
#include "platform/tests/RequiredTool.h"
#include "ui/DeviceContext.h"
#include "ui/Icon.h"
#include "ui/SystemColors.h"
#include "ui/Window.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

namespace fs = std::filesystem;
using qon_test::IconThemeFixture;
using qon_test::SystemIconsScope;

// Checks how icons are found, scaled and drawn, using a theme and MIME folders written for the
// purpose, so the right file and colour are known beforehand. A name, type or path is first turned
// into an index, and the index with a side length into a picture. The built-in set takes the
// indices below kQonNIconCount; pictures known only to the theme come after it. The first tests
// use a QonNSystemIcons of their own, while image lists, menus and the tree go through the
// process's provider, which SystemIconsScope sets.
uint32_t At(const QonNIconPicture& p, int32_t x, int32_t y) { return p.argb[size_t(y) * size_t(p.side) + size_t(x)]; }

// The theme lies in a temporary folder, so only the end of a path can be known. Comparing the
// sizes first keeps the subtraction from wrapping below zero.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns what the command wrote to its standard output, or "" if it could not be started. The
// exit status is not passed on, so a command that fails silently also gives "".
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

TEST(QonNSystemIcons, ThemeLookupTakesTheExactSizeThenTheNearestThemeByThemeAndScalesToTheSide) {
  const IconThemeFixture& f = IconThemeFixture::Shared();
  ASSERT_TRUE(f.ok);
  QonNSystemIcons icons(f.Source());
  struct Case {
    std::vector<std::string> names;
    int32_t side;
    std::string file;  // "" for the fallback
    // The point to look at, counted in the scaled picture and not in the file.
    int32_t x, y;
    uint32_t argb;
  } cases[] = {
      {{"folder"}, 16, "/Custom/16x16/places/folder.png", 8, 8, 0xFFFF0000},
      // Only 16 pixels in the theme: scaled up.
      {{"folder"}, 32, "/Custom/16x16/places/folder.png", 31, 31, 0xFFFF0000},
      // 48 pixels scaled down: the halves stay halves.
      {{"image-jpeg"}, 16, "/Custom/48x48/mimetypes/image-jpeg.png", 7, 8, 0xFF0000FF},
      {{"image-jpeg"}, 16, "/Custom/48x48/mimetypes/image-jpeg.png", 8, 8, 0xFF00FF00},
      // Inherited theme; the transparent border scales with the picture.
      {{"computer"}, 32, "/Base/32x32/devices/computer.png", 7, 16, 0x00000000},
      {{"computer"}, 16, "/Base/32x32/devices/computer.png", 4, 8, 0xFF00FFFF},
      {{"computer"}, 16, "/Base/32x32/devices/computer.png", 3, 8, 0x00000000},
      {{"x-only-hicolor"}, 16, "/hicolor/16x16/apps/x-only-hicolor.png", 0, 0, 0xFF00FF00},
      {{"loose"}, 16, "/pixmaps/loose.png", 15, 15, 0xFFFF00FF},
      // Theme by theme: Custom's folder before hicolor's picture named first.
      {{"x-only-hicolor", "folder"}, 16, "/Custom/16x16/places/folder.png", 8, 8, 0xFFFF0000},
      {{"absent", "computer"}, 16, "/Base/32x32/devices/computer.png", 8, 8, 0xFF00FFFF},
      // Not a PNG, or nowhere: the fallback.
      {{"folder-open"}, 16, "", 0, 0, 0},
      {{"absent"}, 16, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front() + " at " + std::to_string(c.side));
    // The fallback is -7, which is neither an index nor the usual -1, so getting it back shows
    // that the caller's own value is returned.
    const int32_t index = icons.IconIndexOfNames(c.names, -7);
    if (c.file.empty()) {
      EXPECT_EQ(index, -7);
      continue;
    }
    ASSERT_GE(index, 0);
    EXPECT_TRUE(EndsWith(icons.FileOf(index, c.side), c.file)) << icons.FileOf(index, c.side);
    const QonNIconPicture p = icons.Picture(index, c.side);
    ASSERT_EQ(p.side, c.side);
    EXPECT_TRUE(p.fromTheme);
    // Points on both sides of an edge show that scaling keeps it in place. From 48 to 16 pixels
    // the middle moves from x 24 to x 8, so 7 is blue and 8 green. In the same way the computer's
    // transparent border shrinks from 8 pixels to 4.
    EXPECT_EQ(At(p, c.x, c.y), c.argb);
  }
  // One index per picture, and the built-in set keeps its indices on the
  // theme's pictures.
  EXPECT_EQ(icons.IconIndexOfNames({"folder"}, -1), kQonNIconFolder);
  EXPECT_EQ(icons.IconIndexOfNames({"computer"}, -1), kQonNIconComputer);
  // Asking twice must not add a second entry for the same picture.
  EXPECT_EQ(icons.IconIndexOfNames({"image-jpeg"}, -1), icons.IconIndexOfNames({"image-jpeg"}, -1));
  // A picture that only the theme knows gets an index after the built-in ones.
  EXPECT_GE(icons.IconIndexOfNames({"image-jpeg"}, -1), kQonNIconCount);
  EXPECT_TRUE(EndsWith(icons.FileOf(kQonNIconDriveFixed, 32), "/Base/32x32/devices/drive-harddisk.png"));
  // The open folder has no PNG of its own: it shows the folder.
  EXPECT_TRUE(EndsWith(icons.FileOf(kQonNIconFolderOpen, 16), "/Custom/16x16/places/folder.png"));
  // The theme has no picture for the general image icon, so there is no file and the drawn outline
  // is used.
  EXPECT_EQ(icons.FileOf(kQonNIconImage, 16), "");
  EXPECT_FALSE(icons.Picture(kQonNIconImage, 16).fromTheme);
  // An index outside the range gives a picture of side 0 with no pixels to read, so a caller must
  // check the side first. Count() is the first index past the end.
  EXPECT_EQ(icons.Picture(-1, 16).side, 0);
  EXPECT_EQ(icons.Picture(icons.Count(), 16).side, 0);
}

TEST(QonNSystemIcons, GlobsWeighThenTakeTheLongestPatternAndCaseSensitiveOnesOnlyAsWritten) {
  const IconThemeFixture& f = IconThemeFixture::Shared();
  ASSERT_TRUE(f.ok);
  QonNSystemIcons icons(f.Source());
  // "a.tar.gz" also fits the pattern for "a.gz", and the longer one wins. "B.JPG" and "a.TAR.GZ"
  // are matched without regard to case, but "x.C" has a case-sensitive pattern of its own and so
  // differs from "x.c". A name that nothing matches, the empty one included, is
  // application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"a.jpg", "image/jpeg"},
      {"B.JPG", "image/jpeg"},
      {"x.c", "text/x-c"},
      {"x.C", "text/x-c++src"},
      {"a.tar.gz", "application/x-compressed-tar"},
      {"a.TAR.GZ", "application/x-compressed-tar"},
      {"a.gz", "application/gzip"},
      {"q.hv", "text/x-heavy"},
      {"README.first", "text/x-readme"},
      {"part.7", "text/x-numbered"},
      {"Makefile", "text/x-literal"},
      {"makefile", "text/x-literal"},
      // Globs of a folder of lower precedence: kept, unless the first
      // folder clears the type.
      {"a.cc", "text/x-c"},
      {"a.hid", "application/octet-stream"},
      {"a.bad", "application/octet-stream"},
      {"noext", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(icons.MimeTypeOfName(name), type) << name;
  // The specific name comes first and the generic one second, and lookup tries them in that order.
  EXPECT_EQ(icons.IconNamesOfMimeType("image/jpeg"), (std::vector<std::string>{"image-jpeg", "image-x-generic"}));
  // The specific name is not always the type with its slash replaced: the MIME folders name
  // "text-x-csrc" for text/x-c.
  EXPECT_EQ(icons.IconNamesOfMimeType("text/x-c"), (std::vector<std::string>{"text-x-csrc", "text-x-generic"}));
  // A type's icon: the theme's specific one, else the image set's.
  const int32_t jpeg = icons.IconIndexOfMimeType("image/jpeg");
  EXPECT_TRUE(EndsWith(icons.FileOf(jpeg, 16), "/image-jpeg.png"));
  // The theme has no picture for PNG files, so an image type ends at the built-in image icon and
  // any other type at the file icon.
  EXPECT_EQ(icons.IconIndexOfMimeType("image/png"), kQonNIconImage);
  EXPECT_EQ(icons.IconIndexOfMimeType("text/plain"), kQonNIconFile);
}

// This system's database read as gio reads it: the same types and the same
// two icon names (files of a few bytes, so gio sniffs nothing).
TEST(QonNSystemIcons, TypesAndIconNamesAgreeWithGioOnThisSystem) {
  const QonNIconSource source = QonNIconSource::OfThisSystem();
  bool database = false;
  // One folder with a globs2 file is enough. Without any there is nothing to compare, and the test
  // is skipped.
  for (const std::string& m : source.mimeFolders) database = database || fs::exists(m + "/globs2");
  if (!database) QON_SKIP_WITHOUT_TOOL("the MIME database", "shared-mime-info");
  if (Output("command -v gio").empty()) QON_SKIP_WITHOUT_TOOL("gio", "libglib2.0-bin");
  qon_test::TempFolder dir;
  const std::vector<std::string> names = {"a.jpg", "B.JPG", "c.tar.gz", "d.nef", "e.txt", "f.png", "g.tif",
                                          "h.crw", "README",  "j.ORF",  "k.CR2", "l.jpeg", "m.tiff", "n.pdf"};
  // The files are named relative to the folder and gio is asked for the two needed attributes
  // only, which keeps the output short to search.
  std::string command = "cd '" + dir.Path() + "' && gio info -a standard::content-type,standard::icon";
  for (const std::string& n : names) {
    // The explicit length writes exactly four bytes.
    qon_test::WriteText(dir.File(n), std::string("\x01\x02zz", 4));
    command += " '" + n + "'";
  }
  const std::string out = Output(command + " 2>/dev/null");
  QonNSystemIcons icons(source);
  // Moves forward only. gio reports the files in the order of its arguments, so the first type and
  // icon lines after a file's path belong to that file.
  size_t at = 0;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    // The newline belongs to the search text, so a path cannot match a longer one that begins the
    // same way.
    at = out.find("local path: " + dir.File(n) + "\n", at);
    ASSERT_NE(at, std::string::npos) << out;
    const size_t iconAt = out.find("standard::icon: ", at), typeAt = out.find("standard::content-type: ", at);
    ASSERT_TRUE(iconAt != std::string::npos && typeAt != std::string::npos);
    // 24 is the length of "standard::content-type: " and 16, below, that of "standard::icon: ".
    // Each value runs from there to the end of its line.
    const std::string type = out.substr(typeAt + 24, out.find('\n', typeAt) - typeAt - 24);
    const std::string iconText = out.substr(iconAt + 16, out.find('\n', iconAt) - iconAt - 16);
    EXPECT_EQ(icons.MimeTypeOfName(n), type);
    const std::vector<std::string> ours = icons.IconNamesOfMimeType(type);
    std::string joined;
    for (const std::string& o : ours) joined += (joined.empty() ? "" : ", ") + o;
    // gio may list further names after these two, so only the beginning of its line has to agree.
    EXPECT_EQ(iconText.compare(0, joined.size(), joined), 0) << iconText << " / " << joined;
  }
}

TEST(QonNSystemIcons, WithoutAThemeEveryIndexHasItsDrawnOutlineAndPathsTheirKind) {
  const IconThemeFixture& f = IconThemeFixture::Shared();
  ASSERT_TRUE(f.ok);
  // The theme's name is one that does not exist, and the icon folders are replaced as well, so
  // neither hicolor nor the loose pictures can step in.
  QonNIconSource none = f.Source("Missing");
  none.iconFolders = {f.temp.File("nothing")};
  QonNSystemIcons icons(none);
  ASSERT_EQ(icons.Count(), int32_t(kQonNIconCount));
  for (int32_t i = 0; i < kQonNIconCount; ++i)
    for (int32_t side : {kQonNSmallIconSide, kQonNLargeIconSide}) {
      SCOPED_TRACE(std::to_string(i) + " at " + std::to_string(side));
      const QonNIconPicture p = icons.Picture(i, side);
      ASSERT_EQ(p.side, side);
      EXPECT_FALSE(p.fromTheme);
      size_t opaque = 0;
      for (uint32_t c : p.argb) opaque += (c >> 24) == 255;
      // More opaque pixels than one row holds, at least 17 for a side of 16, so a blank picture or
      // a single line would fail.
      EXPECT_GT(opaque, size_t(side));
      EXPECT_EQ(icons.FileOf(i, side), "");
    }
  // Distinct pictures for the folder, the drives and the files.
  EXPECT_NE(icons.Picture(kQonNIconFolder, 16).argb, icons.Picture(kQonNIconDriveFixed, 16).argb);
  EXPECT_NE(icons.Picture(kQonNIconFile, 16).argb, icons.Picture(kQonNIconImage, 16).argb);

  qon_test::TempFolder dir;
  qon_test::WriteText(dir.File("p.JPG"), "x");
  qon_test::WriteText(dir.File("notes.txt"), "x");
  fs::create_directory(dir.File("sub"));
  fs::create_symlink(dir.File("p.JPG"), dir.File("link"));
  fs::create_symlink(dir.File("gone"), dir.File("dangling"));
  // A dangling link exists as an entry and gets the file icon, while a path with nothing there
  // gives -1. The root is a mount point, so it shows its drive and not a folder.
  const std::pair<std::string, int32_t> cases[] = {
      {dir.File("p.JPG"), kQonNIconImage},
      {dir.File("link"), kQonNIconImage},  // its target's
      {dir.File("notes.txt"), kQonNIconFile},
      {dir.File("dangling"), kQonNIconFile},
      {dir.File("sub"), kQonNIconFolder},
      {dir.File("absent"), -1},
      {"", -1},
      {"/", IconOfDriveKind(GetDriveKind("/", ""))},
  };
  for (const auto& [path, index] : cases) EXPECT_EQ(icons.IconIndexOfPath(path, false), index) << path;
  // The flag asks for the open form, which the folder has as a picture of its own.
  EXPECT_EQ(icons.IconIndexOfPath(dir.File("sub"), true), kQonNIconFolderOpen);
  // /proc is a mount of its own: a drive, not a folder.
  struct stat root, proc;
  // Different device numbers show that /proc really is a separate mount. Where it is not, as in
  // some containers, the check is left out.
  if (::stat("/", &root) == 0 && ::stat("/proc", &proc) == 0 && root.st_dev != proc.st_dev) {
    EXPECT_EQ(icons.IconIndexOfPath("/proc", false), IconOfDriveKind(GetDriveKind("/proc", "")));
  }
}

TEST(QonNSystemIcons, LookupsAndPicturesAreReadOnceAndOutliveTheirFiles) {
  // This test deletes the theme's files, so it works on a fixture of its own and leaves the shared
  // one whole for the other tests.
  IconThemeFixture f(&IconThemeFixture::Shared());
  ASSERT_TRUE(f.ok);
  QonNSystemIcons icons(f.Source());
  qon_test::TempFolder dir;
  qon_test::WriteText(dir.File("a.jpg"), "x");
  const int32_t jpeg = icons.IconIndexOfPath(dir.File("a.jpg"), false);
  const QonNIconPicture first = icons.Picture(jpeg, 16);
  const QonNIconPicture home = icons.Picture(icons.IconIndexOfFolder(f.home, false), 16);
  // The home folder has its own picture in the theme, which is yellow.
  EXPECT_EQ(At(home, 8, 8), 0xFFFFFF00u);
  EXPECT_EQ(icons.IconIndexOfFolder(f.home + "/x", true), kQonNIconFolderOpen);
  // A special folder takes its theme icon only when the theme has one.
  QonNIconSource special = f.Source();
  special.folderIcons = {{"/pics", "computer"}, {"/docs", "folder-documents"}};
  QonNSystemIcons withSpecial(special);
  // The trailing slash must not keep "/pics/" from matching the entry "/pics".
  EXPECT_EQ(withSpecial.IconIndexOfFolder("/pics/", false), kQonNIconComputer);
  // The theme has no "folder-documents", so this is treated as an ordinary folder and the open
  // flag counts.
  EXPECT_EQ(withSpecial.IconIndexOfFolder("/docs", true), kQonNIconFolderOpen);
  // Taken after the first lookups and before the files go. From here on any further read would
  // raise the count.
  const int64_t reads = icons.DiskReads();
  fs::remove_all(f.icons);
  fs::remove_all(f.mime);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(icons.IconIndexOfPath(dir.File("a.jpg"), false), jpeg);
    EXPECT_EQ(icons.Picture(jpeg, 16).argb, first.argb);
    // A new name, not asked for before: its type has to come from the globs already in memory.
    EXPECT_EQ(icons.MimeTypeOfName("b.jpeg"), "image/jpeg");
  }
  EXPECT_EQ(icons.DiskReads(), reads);
}

TEST(QonNSystemIcons, IconsImageListsAndDrawingCarryThePicture) {
  const IconThemeFixture& f = IconThemeFixture::Shared();
  ASSERT_TRUE(f.ok);
  SystemIconsScope scope(f.Source());
  EXPECT_EQ(GetSystemImageListIcon(-1, true), nullptr);
  // Far past the last index, and refused like a negative one.
  EXPECT_EQ(GetSystemImageListIcon(1 << 20, true), nullptr);
  const std::shared_ptr<plat::Icon> small = GetSystemImageListIcon(kQonNIconComputer, true);
  const std::shared_ptr<plat::Icon> large = GetSystemImageListIcon(kQonNIconComputer, false);
  ASSERT_TRUE(small && large);
  EXPECT_EQ(small->Width(), kQonNSmallIconSide);
  EXPECT_EQ(large->Width(), kQonNLargeIconSide);
  const plat::IconInfo info = small->GetInfo();
  // The border is transparent, the inside cyan.
  EXPECT_NE(info.mask->GetPixel(0, 0) & 0xFFFFFF, 0u);
  // A mask pixel of 0 marks the part that is drawn; the corner checked above is not 0 and lets the
  // background through.
  EXPECT_EQ(info.mask->GetPixel(8, 8) & 0xFFFFFF, 0u);
  EXPECT_EQ(info.colour->GetPixel(8, 8), plat::Rgb(0, 255, 255));

  auto list = plat::ImageList::Create(16, 16, plat::kIlcColor32 | plat::kIlcMask, 0, 4);
  ASSERT_TRUE(list);
  // The result is the place in this list, which need not equal the system index that was passed
  // in.
  const int32_t own = AddSystemIconToImageList(*list, kQonNIconComputer, plat::Rgb(255, 255, 255));
  ASSERT_GE(own, 0);
  EXPECT_TRUE(list->TransparentAt(own, 1, 1));
  EXPECT_EQ(list->PixelAt(own, 8, 8), plat::Rgb(0, 255, 255));

  // The process's list: image i is index i, from the provider of the time.
  plat::ImageList* shared = GetSystemImageList(true);
  ASSERT_TRUE(shared);
  // In the shared list the two numbers are equal, so a system index can be used there directly
  // once this call has accepted it.
  EXPECT_EQ(SystemImageListIndex(kQonNIconComputer, true), kQonNIconComputer);
  EXPECT_EQ(shared->PixelAt(kQonNIconComputer, 8, 8), plat::Rgb(0, 255, 255));
  EXPECT_EQ(SystemImageListIndex(-1, true), -1);
  EXPECT_EQ(SystemImageListIndex(1 << 20, true), -1);
  {
    SystemIconsScope none;
    // A change of source empties the shared list but keeps the object, so pointers to it stay
    // valid. Its pictures come back only when SystemImageListIndex is called again, and they are
    // then those of the new source.
    EXPECT_EQ(GetSystemImageList(true), shared);
    EXPECT_EQ(shared->Count(), 0);
    EXPECT_EQ(SystemImageListIndex(kQonNIconComputer, true), kQonNIconComputer);
    EXPECT_NE(shared->PixelAt(kQonNIconComputer, 8, 8), plat::Rgb(0, 255, 255));
  }
  // Sets the themed source again after the inner scope, because the drawing checks below depend on
  // its colours.
  QonNSystemIcons::SetProcessSource(f.Source());

  // Drawn over what is there: the half-transparent grey mixes with it.
  plat_test::DialogScope dialogs;
  plat::Window window;
  ASSERT_TRUE(window.Create(0, "icons", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 40, 20}, {}));
  auto dc = window.GetDC();
  // A black ground makes the mixing easy to reckon: grey 128 at alpha 128 gives 128 * 128 / 255,
  // about 64.
  dc->FillSolidRect(plat::Rect{0, 0, 40, 20}, plat::Rgb(0, 0, 0));
  ASSERT_TRUE(DrawSystemIcon(*dc, kQonNIconDriveFixed, 0, 0, 16, false));
  ASSERT_TRUE(DrawSystemIcon(*dc, kQonNIconComputer, 20, 0, 16, true));
  EXPECT_FALSE(DrawSystemIcon(*dc, -1, 0, 0, 16, false));
  const plat::ColorRef mixed = dc->GetPixel(8, 8);
  EXPECT_NEAR(int(plat::RedOf(mixed)), 64, 2);
  // Disabled: a grey, nothing of the cyan.
  const plat::ColorRef grey = dc->GetPixel(28, 8);
  EXPECT_EQ(plat::RedOf(grey), plat::BlueOf(grey));
  // The corner of that icon is transparent, so the black ground must still be there.
  EXPECT_EQ(dc->GetPixel(20, 0), plat::Rgb(0, 0, 0));
  // The device context goes back while its window still exists.
  window.ReleaseDC(std::move(dc));
}

// The menus draw the theme's picture of an item's path, and the drawn
// outline without a theme.
TEST(QonNSystemIcons, MenuItemsShowTheirPathsPicture) {
  const IconThemeFixture& f = IconThemeFixture::Shared();
  ASSERT_TRUE(f.ok);
  qon_test::TempFolder dir;
  qon_test::WriteText(dir.File("Bild.jpg"), "x");
  for (bool themed : {true, false}) {
    SCOPED_TRACE(themed ? "themed" : "no theme");
    QonNIconSource source = f.Source();
    // With no icon folders to search, the lookup ends at the drawn outlines. The MIME folders
    // stay, so the file's type is still known.
    if (!themed) source.iconFolders.clear();
    SystemIconsScope scope(source);
    plat_test::DialogScope dialogs;
    plat::Window window;
    ASSERT_TRUE(window.Create(0, "menu", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 140, 20}, {}));
    QonNMenu menu;
    auto record = std::make_unique<QonNShellMenuItem>();
    record->name = "Bild";
    record->path = dir.File("Bild.jpg");
    // The menu takes over the record on the next step. This plain pointer stays usable only while
    // the menu lives, and is there to read the index that drawing fills in.
    QonNShellMenuItem* kept = record.get();
    ASSERT_TRUE(menu.AppendOwnerDrawn(9, std::move(record)));
    auto dc = window.GetDC();
    // Filled in by hand in place of the record a shown menu would get, so no menu has to be
    // opened.
    plat::DrawItemRecord di;
    di.ctlType = plat::kOdtMenu;
    di.itemId = 9;
    di.dc = dc.get();
    di.itemRect = plat::Rect{0, 0, 140, 20};
    menu.DrawItem(di);
    // With the theme the JPEG picture is one added after the built-in set. Without it, any valid
    // index will do.
    EXPECT_GE(kept->iconIndex, themed ? int32_t(kQonNIconCount) : 0);
    // The icon's band: x 5..20, y 2..17; the halves of the picture.
    const plat::ColorRef left = dc->GetPixel(5 + 4, 10), right = dc->GetPixel(5 + 12, 10);
    if (themed) {
      // The picture's left half is blue and its right half green. With the icon starting at x 5,
      // its columns 4 and 12 are read at x 9 and x 17.
      EXPECT_EQ(left, plat::Rgb(0, 0, 255));
      EXPECT_EQ(right, plat::Rgb(0, 255, 0));
    } else {
      // The outline's own colours are not fixed here, only that the theme's blue is gone.
      EXPECT_NE(left, plat::Rgb(0, 0, 255));
    }
    window.ReleaseDC(std::move(dc));
  }
}

// The folder tree's image list holds the theme's pictures.
TEST(QonNSystemIcons, TheFolderTreeShowsTheThemesPictures) {
  const IconThemeFixture& f = IconThemeFixture::Shared();
  ASSERT_TRUE(f.ok);
  // Set before the tree is built, so that the tree takes its pictures from this theme, and undone
  // only after the tree has been destroyed.
  SystemIconsScope scope(f.Source());
  qon_test::TreeScene<> s;
  plat::TvItem tv;
  // Asks the control for the image index of the item given by its handle.
  tv.mask = plat::kTvifImage | plat::kTvifHandle;
  tv.item = s.Child(s.tree.RootItem(), "Alpha");
  ASSERT_TRUE(tv.item && s.tree.Control().GetItem(&tv));
  // tv.image is a place in the tree's own list, so it must be looked up there and not used as a
  // system index.
  EXPECT_EQ(s.tree.Images()->PixelAt(tv.image, 8, 8), plat::Rgb(255, 0, 0));
  tv.item = s.tree.ComputerItem();
  ASSERT_TRUE(s.tree.Control().GetItem(&tv));
  EXPECT_EQ(s.tree.Images()->PixelAt(tv.image, 8, 8), plat::Rgb(0, 255, 255));
  EXPECT_TRUE(s.tree.Images()->TransparentAt(tv.image, 0, 0));
}

TEST(QonNSystemIcons, ParsersSkipWhatTheyCannotRead) {
  // Of the six lines only the first and last are kept. The others have an empty weight, a weight
  // that is no number, a type without a slash, or no pattern.
  const std::vector<QonNMimeGlob> globs =
      ParseMimeGlobs("50:a/b:*.x\n:a/b:*.y\nx:a/b:*.z\n50:ab:*.w\n50:a/b\n70:a/c:*.v:cs,other\r\n");
  ASSERT_EQ(globs.size(), 2u);
  EXPECT_EQ(globs[1].weight, 70);
  EXPECT_EQ(globs[1].pattern, "*.v");
  // The "cs" flag is found although an unknown flag follows it and the line ends with a carriage
  // return.
  EXPECT_TRUE(globs[1].caseSensitive);
  // A key before the first group is dropped, blanks around a key and its value are trimmed, and a
  // line with an empty key is ignored. The header without its closing bracket opens no group, and
  // the key after it must not end up in G.
  auto groups = ParseIconThemeIndex("k=outside\n[G]\n a = 1 \n=v\n[bad\nb=2\n");
  EXPECT_EQ(groups["G"]["a"], "1");
  // Uses count because indexing the map with "bad" would itself create the group.
  EXPECT_EQ(groups.count("bad"), 0u);
  EXPECT_EQ(groups["G"].size(), 1u);
  QonNIconPicture p;
  // A beginning that looks like a PNG but stops before any picture data, so checking the signature
  // alone is not enough.
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  EXPECT_FALSE(DecodeIconPng(junk, sizeof junk, 16, &p));
  EXPECT_FALSE(DecodeIconPng(nullptr, 0, 16, &p));
}

}  // namespace
