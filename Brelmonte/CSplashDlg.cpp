// The start-up splash.
#include "Brelmonte/CSplashDlg.h"

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/drawing/QonZDIB.h"
#include "ui/DeviceContext.h"
#include "ui/WindowMessages.h"

CSplashDlg::~CSplashDlg() {
  if (IsAlive()) DestroyWindow();
}

bool CSplashDlg::Create(const std::string& installFolder) {
  picture_.reset();
  std::string path = installFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "res/splash.bmp";
  QonZStorageFile file(path.c_str());
  QonZDIB dib;
  if (file.Open(QON_FILE_READ) == 0) {
    const bool read = dib.ReadBmp(&file) == 0;
    file.Close();
    const int32_t w = dib.GetWidth(), h = dib.GetHeight();
    if (read && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
      picture_ = plat::Bitmap::CreateSection(w, h, 32);
      for (int32_t y = 0; picture_ && y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint32_t v = 0;
          dib.GetPixelColor(x, y, &v);
          picture_->SetPixel(x, y, plat::Rgb(v >> 16, v >> 8, v));
        }
    }
  }
  const int32_t w = PictureWidth(), h = PictureHeight() + kStatusHeight;
  const int32_t sx = plat::GetSystemMetrics(plat::kSmCxScreen), sy = plat::GetSystemMetrics(plat::kSmCyScreen);
  const plat::Rect r{(sx - w) / 2, (sy - h) / 2, (sx - w) / 2 + w, (sy - h) / 2 + h};
  return plat::Window::Create(plat::kWsExTopmost, "", plat::kWsPopup, r, {});
}

void CSplashDlg::SetStatusText(const std::string& text) {
  status_ = text;
  if (!IsAlive()) return;
  InvalidateRect(nullptr);
  UpdateWindow();
}

plat::LResult CSplashDlg::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmPaint) {
    plat::PaintContext pc(*this);
    plat::DeviceContext& dc = pc.Dc();
    const plat::Rect client = GetClientRect();
    dc.FillRect(client, plat::SolidBrush(plat::Rgb(255, 255, 255)));
    if (picture_) {
      auto memory = plat::DeviceContext::CreateMemory(&dc);
      memory->SelectBitmap(picture_);
      dc.BitBlt(0, 0, picture_->Width(), picture_->Height(), memory.get(), 0, 0, plat::kSrcCopy);
    }
    plat::Rect text{0, PictureHeight(), client.right, PictureHeight() + kStatusHeight};
    dc.SetBkMode(plat::kTransparent);
    dc.SetTextColor(plat::Rgb(0, 0, 0));
    dc.DrawText(status_, &text, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine);
    return 0;
  }
  return plat::Window::WindowProc(message, w, l);
}
