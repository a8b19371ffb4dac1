// Tests of QonYSaveErrorText: the reason line shown after a failed save's
// path, for the errno value of the refused open, write or rename.
#include "QonBasicLibs/QonY/QonYFileErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(QonYFileErrorText, EachRefusalHasItsReasonAndAnyOtherTheSystemsWords) {
  const struct {
    int error;
    const char* text;
  } kReasons[] = {
      {0, ""},
      {EROFS, "保存先は読み取り専用です。"},
      {EACCES, "保存先に書き込む権限がありません。"},
      {EPERM, "保存先にはファイルを作れません。"},
      {ENOSPC, kQonYDiskFullText},
      {EDQUOT, kQonYDiskFullText},
      {EFBIG, kQonYDiskFullText},
      {ENAMETOOLONG, "ファイル名が長すぎます。"},
      {EINVAL, "保存先の名前はファイルに使えません。"},
      {ENOENT, "保存先のフォルダがありません。"},
      {ENOTDIR, "保存先のパスの途中がフォルダではありません。"},
      {EIO, "保存先の装置で入出力のErrorが発生しました。"},
  };
  for (const auto& r : kReasons) EXPECT_EQ(QonYSaveErrorText(r.error), r.text) << r.error;
  const std::string other = QonYSaveErrorText(EBUSY);
  EXPECT_EQ(other.rfind("保存先に書き込めません（", 0), 0u) << other;
  EXPECT_NE(other.find(std::strerror(EBUSY)), std::string::npos) << other;
}

}  // namespace
