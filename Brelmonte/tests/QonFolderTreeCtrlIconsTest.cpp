// The folder picker's tree shows the system's icons: the desktop, the
// computer, a mount's drive kind, the home folder's own and folders (opened
// when selected), from an icon theme the test writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Brelmonte/CDlgFolderSelect.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "browser/QonNShellOps.h"
#include "browser/QonNSystemIcons.h"
#include "browser/tests/SystemIconsTestScope.h"
#include "ui/ImageList.h"

namespace {

namespace fs = std::filesystem;
using Picker = stepped_test::Stepped<CDlgFolderSelect>;

// Reads the normal and the selected image index of five tree items, then looks at pixels of the
// system image list to prove that the theme's pictures are behind the indexes.
TEST(QonFolderTreeCtrlIcons, ItemsShowTheDesktopComputerDriveHomeAndFolderPictures) {
  const qon_test::IconThemeFixture& theme = qon_test::IconThemeFixture::Shared();
  ASSERT_TRUE(theme.ok);
  qon_test::TempFolder tmp;
  const std::string home = tmp.File("home"), desktop = home + "/Desktop", nas = tmp.File("nas");
  for (const std::string& d : {desktop + "/Alpha", home + "/Pictures", home + "/Documents", nas + "/share"})
    fs::create_directories(d);
  QonNIconSource source = theme.Source();
  // The icon source and the tree get the same home, so the folder with its own icon is the one the
  // tree lists.
  source.home = home;
  // Declared before the dialog, so the test's icons are in place when the tree is built and
  // outlast it.
  qon_test::SystemIconsScope icons(source);
  plat_test::DialogScope scope;
  Picker d(false, -1, false, {});
  QonFolderTreeCtrl::Source s;
  s.desktop = desktop;
  s.home = home;
  s.pictures = home + "/Pictures";
  s.documents = home + "/Documents";
  s.mountInfoGiven = true;
  // Two lines in the format of mountinfo. The file system type follows the lone dash: nfs4 on the
  // nas folder is what makes it a remote drive.
  s.mountInfo = "21 1 0:21 / / rw - overlay overlay rw\n40 21 0:50 / " + nas + " rw - nfs4 server:/export rw\n";
  d.SetTreeSource(s);
  struct Seen {
    std::string path;
    // An item that is missing or cannot be read keeps -1, which matches no expected icon.
    int32_t image = -1, selected = -1;
  };
  std::vector<Seen> seen;
  d.steps = {[&](Picker& p) {
    QonFolderTreeCtrl& t = *p.Tree();
    // Selecting the temporary folder first puts the nas folder among the children of the selected
    // item, where FindChild looks for it.
    ASSERT_TRUE(t.SelectPath(tmp.Path(), true));
    const plat::TreeItem nasItem = t.FindChild(t.Selected(), nas);
    for (plat::TreeItem item : {t.DesktopItem(), t.ComputerItem(), nasItem, t.FindChild(t.DesktopItem(), home),
                                t.FindChild(t.DesktopItem(), desktop + "/Alpha")}) {
      plat::TvItem tv;
      // The mask names the fields GetItem is to fill in.
      tv.mask = plat::kTvifHandle | plat::kTvifImage | plat::kTvifSelectedImage;
      tv.item = item;
      Seen one;
      if (item && t.GetItem(&tv)) one = {t.GetItemPath(item), tv.image, tv.selectedImage};
      seen.push_back(one);
    }
    p.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
  ASSERT_EQ(seen.size(), 5u);
  // The home icon has no fixed number. It is looked up at run time and must lie behind the
  // built-in ones.
  const int32_t homeIcon = QonNSystemIcons::Process()->IconIndexOfFolder(home, false);
  EXPECT_GE(homeIcon, int32_t(kQonNIconCount));
  // Normal and selected image, in the order the items were read. Only the plain folder changes
  // when selected, to the open one.
  const std::pair<int32_t, int32_t> expected[] = {{kQonNIconDesktop, kQonNIconDesktop},
                                                  {kQonNIconComputer, kQonNIconComputer},
                                                  {kQonNIconDriveRemote, kQonNIconDriveRemote},
                                                  {homeIcon, homeIcon},
                                                  {kQonNIconFolder, kQonNIconFolderOpen}};
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(seen[i].path);
    EXPECT_EQ(seen[i].image, expected[i].first);
    EXPECT_EQ(seen[i].selected, expected[i].second);
  }
  // The pictures are the theme's: the red folder, the cyan computer, the
  // yellow home folder.
  plat::ImageList* list = GetSystemImageList(true);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->PixelAt(kQonNIconFolder, 8, 8), plat::Rgb(255, 0, 0));
  EXPECT_EQ(list->PixelAt(kQonNIconComputer, 8, 8), plat::Rgb(0, 255, 255));
  EXPECT_EQ(list->PixelAt(homeIcon, 8, 8), plat::Rgb(255, 255, 0));
}

}  // namespace
