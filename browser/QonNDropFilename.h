// The browser's drop target and the start of its drags.
//
// QonNDropFilename reads what is dragged over its window (the file list of
// QonNDropData's readers, "QON DROPEFFECT", "QON RECT Array", "QON Drag
// Image", "QON USERDEFINED"), shows the drag's feedback (the dragged image
// at the cursor, or the outline rectangles drawn exclusive-or), and
// decides the effect under the cursor from the keys, the mounts of the
// files and the target, and the owner's answers. A drop goes to the
// owner's drop callback, else to the drop menu and the target folder.
//
// Points handed to the callbacks are client coordinates of the window the
// target is registered for; a drag over any other window is refused.
//
// The drop onto a folder (DropFilesOnFolder) copies, moves or links
// through the browser's transfer (QonNImageMgr::FileOperation): nothing is
// replaced, a copy onto its own folder takes a " (n)" name, and the files'
// side data go with them. The drop of items on another item
// (DropItemsOnShellItem) copies into a folder and starts an executable
// with the paths as its arguments (never through a shell).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "ui/DragDrop.h"
#include "ui/ImageList.h"
#include "ui/Window.h"

class QonNDropFilename : public plat::DropTarget {
public:
  static constexpr uint32_t kAllEffects = 0x80000007u;

  // Effects the owner allows at a point (0: none).
  using EffectAtPoint = std::function<uint32_t(void* owner, int32_t x, int32_t y)>;
  // The folder under the point ("" none).
  using TargetFolder = std::function<std::string(void* owner, int32_t x, int32_t y)>;
  using AcceptFile = std::function<bool(void* owner, const std::string& path)>;
  using Notice = std::function<void(void* owner)>;
  using DropHandler =
      std::function<uint32_t(void* owner, uint32_t defaultEffect, uint32_t allowedEffects, int32_t x, int32_t y,
                             const std::vector<std::string>& paths, const plat::DataObject& data,
                             uint32_t keyStateAtEnter)>;

  QonNDropFilename();
  ~QonNDropFilename() override;
  QonNDropFilename(const QonNDropFilename&) = delete;
  QonNDropFilename& operator=(const QonNDropFilename&) = delete;

  // The context of every callback.
  void* owner = nullptr;
  // Set: Shift alone does not turn the effect into move (cleared after
  // every drop).
  bool shiftMoveDisabled = false;
  EffectAtPoint effectAtPoint;
  TargetFolder targetFolder;
  AcceptFile acceptFile;
  Notice onLeave;
  Notice onEnter;
  DropHandler onDrop;
  // Where the outline rectangles are drawn; null: the top-level window of
  // the target's window.
  plat::WindowHandle feedbackWindow;

  // Registers for the window (the only window drops are taken over).
  bool Register(plat::WindowHandle window);
  void Revoke();
  plat::WindowHandle Window() const { return window_; }

  uint32_t DragEnter(plat::WindowHandle window, const plat::DataObject& data, uint32_t keyState, plat::Point screen,
                     uint32_t allowed) override;
  uint32_t DragOver(plat::WindowHandle window, uint32_t keyState, plat::Point screen, uint32_t allowed) override;
  void DragLeave(plat::WindowHandle window) override;
  uint32_t Drop(plat::WindowHandle window, const plat::DataObject& data, uint32_t keyState, plat::Point screen,
                uint32_t allowed) override;

  virtual bool CanAcceptFiles();
  // Reads the paths and effects; true when paths or "QON USERDEFINED" data
  // were found.
  bool ReadDropData(const plat::DataObject& data);
  // Shows or hides the feedback; true when the image was shown or hidden or
  // the rectangles were drawn.
  bool ShowFeedback(bool show);
  // Every dragged path on the mount of the folder under the point.
  bool IsSameDrive(int32_t x, int32_t y);
  // A dragged path already in the folder under the point (true without a
  // folder callback, false without paths).
  bool IsAnyInTargetFolder(int32_t x, int32_t y);
  // The drop menu (right button) or the default effect, carried out on the
  // folder under the point: the effect done, 0 for none.
  uint32_t DropWithMenu(const plat::DataObject& data, uint32_t defaultEffect, uint32_t allowedEffects, int32_t x,
                        int32_t y, uint32_t keyState);

  const std::vector<std::string>& Paths() const { return paths_; }
  uint32_t SourceEffect() const { return sourceEffect_; }
  uint32_t AllowedEffects() const { return allowedEffects_; }
  bool Accepted() const { return accepted_; }
  bool InDrag() const { return inDrag_; }
  bool FeedbackShown() const { return feedbackShown_; }
  const std::vector<QonZRect>& Rects() const { return rects_; }
  const QonZRect& DragBounds() const { return bounds_; }
  const std::string& UserDataName() const { return userName_; }
  const std::vector<uint8_t>& UserData() const { return userData_; }

  // The drop menu's commands (also the effects).
  static constexpr uint32_t kMoveHere = 2, kCopyHere = 1, kLinkHere = 4;

private:
  plat::Point ToClient(plat::Point screen) const;
  plat::WindowHandle FeedbackWindow() const;
  void DrawRects();
  void EndFeedback();

  plat::WindowHandle window_;
  plat::Point enterPoint_;
  uint32_t keyState_ = 0;
  bool accepted_ = false;
  uint32_t sourceEffect_ = 0;
  uint32_t allowedEffects_ = 0;
  std::vector<QonZRect> rects_;
  plat::Point feedbackOffset_;
  bool rectsDrawn_ = false;
  std::unique_ptr<plat::ImageList> dragImage_;
  bool imageDrag_ = false;
  bool inDrag_ = false;
  QonZRect bounds_{0, 0, 0, 0};
  bool feedbackShown_ = false;
  std::vector<std::string> paths_;
  std::vector<uint8_t> userData_;
  std::string userName_;
  uint32_t lastEffect_ = 0;
};

// The drag source of the browser's drags.
class QonNOleDropSource : public plat::DropSource {
public:
  plat::WindowHandle sourceWindow;
  bool started = false;
  void GiveFeedback(uint32_t effect) override;
};

// Runs a drag of data from the window (allowed effects, the start
// rectangle in screen coordinates or null); the effect carried out.
uint32_t StartOleDrag(const plat::DataObject& data, plat::WindowHandle sourceWindow, uint32_t allowed,
                      const plat::Rect* startRect, QonNOleDropSource* source);

// The drop of files on a folder (1 copy, 2 move, 4 link, with the transfer's
// 0x100 and 0x200 bits): the effect when the transfer ran, else 0. An empty
// folder or list does nothing. Relative paths and paths with "." or ".."
// parts are refused (0).
uint32_t DropFilesOnFolder(plat::WindowHandle owner, const std::vector<std::string>& paths,
                           const std::string& folder, uint32_t effect);
// The drop of a data object's items (its item-id array, else its file list,
// as GetDropFileList reads them) on the child of a folder (an absolute list;
// the root for the empty list): a folder, or a link to one, takes them
// through DropFilesOnFolder with one effect of effect and of what the data
// allows (Control + Shift link, Control copy, Shift move, without keys the
// only one offered, else move within one mount, else copy); an executable
// file is started with the paths as its arguments (copy). The effect carried
// out goes to outEffect; false (outEffect untouched) when the target takes
// no drop, the data names no plain absolute paths, no effect fits, or
// nothing arrived. The window owns any question the transfer asks (none:
// it has no owner); the point is not used.
bool DropDataOnShellItem(const plat::DataObject* data, const uint8_t* parentFolder, const uint8_t* child,
                         plat::WindowHandle window, uint32_t effect, uint32_t keyState, int32_t x, int32_t y,
                         uint32_t* outEffect);
// The drop of items on one item (DropDataOnShellItem of a file list of the
// paths, the left button held; effect 0 copies). True when done.
bool DropItemsOnShellItem(const std::vector<std::string>& paths, const std::string& item, uint32_t effect);
// Whether every path is absolute and free of "." and ".." parts and NUL.
bool QonNArePlainAbsolutePaths(const std::vector<std::string>& paths);
