// The switched-off thumbnail mirror keeps and finds nothing and leaves the
// disk as it was; the size class is read from a thumbnail's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "browser/QonNThumbnailMirror.h"

namespace {

namespace fs = std::filesystem;

// Every entry under the folder with its kind, size and modification time.
std::vector<std::string> Listing(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string line = e.path().string() + (e.is_directory() ? "/" : "");
    if (e.is_regular_file()) line += " " + std::to_string(e.file_size());
    line += " " + std::to_string(fs::last_write_time(e.path()).time_since_epoch().count());
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class QonNThumbnailMirrorDisk : public TestTempFolder {};

TEST_F(QonNThumbnailMirrorDisk, LookUpsAndStoresAnswerOffAndLeaveTheDiskAlone) {
  fs::create_directories(dir + "/pics/$Thumbnail");
  const std::string image = dir + "/pics/a.jpg";
  std::ofstream(image) << "picture";
  const std::vector<std::string> before = Listing(dir);
  const std::string kept = "unchanged";
  std::string out = kept;
  EXPECT_EQ(QonNThumbnailMirror::FindThumbnail(&out, image, 3), QonNThumbnailMirror::kOff);
  EXPECT_EQ(out, kept);
  out = kept;
  EXPECT_EQ(QonNThumbnailMirror::MakeThumbnail(&out, image), QonNThumbnailMirror::kOff);
  EXPECT_EQ(out, "");
  for (const auto& size : {std::pair{0, 0}, std::pair{160, 120}}) {
    out = kept;
    EXPECT_EQ(QonNThumbnailMirror::StoreThumbnail(&out, image, nullptr, size.first, size.second),
              QonNThumbnailMirror::kOff);
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(QonNThumbnailMirror::MoveFolderThumbnails(dir + "/pics"), QonNThumbnailMirror::kOff);
  EXPECT_FALSE(QonNThumbnailMirror::IsOn());
  EXPECT_EQ(Listing(dir), before);
}

TEST_F(QonNThumbnailMirrorDisk, MovingFolderThumbnailsNeedsAnExistingFolder) {
  std::ofstream(dir + "/file.jpg") << "x";
  const struct {
    std::string path;
    int16_t status;
  } cases[] = {{dir + "/file.jpg", 8}, {dir + "/missing", 8}, {"", 8}, {dir, 2}};
  for (const auto& c : cases) EXPECT_EQ(QonNThumbnailMirror::MoveFolderThumbnails(c.path), c.status) << c.path;
}

TEST(QonNThumbnailMirror, SizeClassIsTheTenthCharacterOfTheTitle) {
  const struct {
    const char* name;
    int32_t size;
  } cases[] = {
      {"ABCDEF123.jpg", -1},           {"ABCDEF1233.jpg", 3},     {"/cache/0123456789.jpg", 9},
      {"QRSTUV012B.jpg", 11},          {"QRSTUV012V", 31},        {"QRSTUV0120X.jpg", 0},
      {"/a.b/QRSTUV012", -1},          {"QRSTUV012W.jpg", -1},    {"QRSTUV012b.jpg", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(QonNThumbnailMirror::GetSizeClass(c.name), c.size) << c.name;
}

}  // namespace
