// Reason lines of failed saves.
#include "QonBasicLibs/QonY/QonYFileErrorText.h"

#include <cerrno>
#include <cstring>

std::string QonYSaveErrorText(int error) {
  switch (error) {
    case 0: return "";
    case ENAMETOOLONG: return "ファイル名が長すぎます。";
    case EROFS: return "保存先は読み取り専用です。";
    case EACCES: return "保存先に書き込む権限がありません。";
    case EPERM: return "保存先にはファイルを作れません。";
    case ENOENT: return "保存先のフォルダがありません。";
    case ENOTDIR: return "保存先のパスの途中がフォルダではありません。";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kQonYDiskFullText;
    case EISDIR: return "保存先に同じ名前のフォルダがあります。";
    case EINVAL: return "保存先の名前はファイルに使えません。";
    case ENOMEM: return "メモリが足りません。";
    case EIO: return "保存先の装置で入出力のErrorが発生しました。";
    default: break;
  }
  char buffer[128] = {};
  // The GNU form answers a text of its own or one in the buffer.
  const char* system = strerror_r(error, buffer, sizeof buffer);
  return std::string("保存先に書き込めません（") + (system != nullptr ? system : "") + "）。";
}
