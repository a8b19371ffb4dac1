// The reason texts of failed writes.
#include "platform/WriteFailureReason.h"

#include <cerrno>
#include <cstring>

namespace plat {

std::string WriteFailureReason(int error) {
  switch (error) {
    case EROFS:
      return "保存先は読み取り専用です。";
    case EACCES:
    case EPERM:
      return "保存先に書き込む権限がありません。";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "保存先の空き容量が足りません。";
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:
      return "保存先のファイルシステムがこのファイル名を受け付けません。";
    case ENOENT:
    case ENOTDIR:
      return "保存先のフォルダが見つかりません。";
    case EIO:
      return "保存先の装置で入出力エラーが起きました。";
    default:
      break;
  }
  char buffer[256] = {};
  // The GNU strerror_r may return a static text instead of filling buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return std::string("保存先に書き込めません (") + (text && *text ? text : "?") + ")。";
}

}  // namespace plat
