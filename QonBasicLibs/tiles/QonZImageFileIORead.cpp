// Image reader adapter that the tile-store host keeps as a prototype and
// clones per use.
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"

int16_t QonZImageFileIORead::GetImageSize(const char* name, int32_t* width, int32_t* height) {
  int16_t status = Open(name);
  if (status != 0) return status;
  QonZImageFileIOLayerInfo* info = NewLayerInfo();
  if (!info) {
    Close();
    return -1;
  }
  status = ReadLayerInfo(info, 0);
  if (status == 0 && info->GetCount() > 0) {
    int32_t w = 0, h = 0;
    status = info->GetEntry(&w, &h, 0);
    if (status == 0) {
      if (width) *width = w;
      if (height) *height = h;
    }
  }
  DeleteLayerInfo(info);
  const int16_t closed = Close();
  return status != 0 ? status : closed;
}
