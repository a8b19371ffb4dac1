// The start-up splash: a borderless, always-on-top window that shows the
// installation's "res/splash.bmp" with one line of status text under it.
// The application creates it, sets its status at each stage of the
// start-up and deletes it once the main window is up.
#pragma once

#include <memory>
#include <string>

#include "ui/Bitmap.h"
#include "ui/Window.h"

class CSplashDlg : public plat::Window {
public:
  static constexpr int32_t kStatusHeight = 18;
  // The picture area's size when there is no picture.
  static constexpr int32_t kEmptyWidth = 320;
  static constexpr int32_t kEmptyHeight = 0;

  CSplashDlg() = default;
  ~CSplashDlg() override;

  // Loads the picture (none when the file is missing or not a usable
  // bitmap) and creates the window, hidden, centred on the screen. False
  // when the window cannot be made.
  virtual bool Create(const std::string& installFolder);
  void SetStatusText(const std::string& text);
  const std::string& StatusText() const { return status_; }
  bool HasPicture() const { return bool(picture_); }
  int32_t PictureWidth() const { return picture_ ? picture_->Width() : kEmptyWidth; }
  int32_t PictureHeight() const { return picture_ ? picture_->Height() : kEmptyHeight; }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  std::shared_ptr<plat::Bitmap> picture_;
  std::string status_;
};
