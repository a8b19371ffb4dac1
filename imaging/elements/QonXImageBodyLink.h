// The application's link bodies: they reach the files their links name
// through the tile store's loaders, follow shortcut files to their targets,
// turn disc paths into drive paths, and remember whether a file could be
// reached, so that a missing file is not tried again until the link is set
// again or its information is refreshed by force. The cache body (type 4)
// and the thumbnail body (type 3) are link bodies that point at a reduced
// copy or a thumbnail file of the element's picture.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/elements/QonFImageBodyLink.h"

class QonZTccb;

// The path to open for a descriptor: a disc path's drive path (asking for
// the disc), a shortcut's target when following shortcuts (the shortcut
// itself when it names none), else the resolved path; empty without one.
void ResolveLinkPath(std::string* out, const QonFImageLinkDescriptor* link, bool followShortcut);
// A new empty 32-bit image of the default section (white, transparent
// fill), or null. The store makes images without size: a and b are unused.
QonZTccb* CreateDefaultSectionTccb(int32_t a, int32_t b);
// The picture of a file as a new 32-bit image of the default section.
QonZTccb* LoadBodyFileTccb(const std::string& path, QonZProgress* progress);

class QonXImageBodyLink : public QonFImageBodyLink {
public:
  QonXImageBodyLink() = default;
  QonXImageBodyLink(const QonXImageBodyLink& other) = default;

  QonFImageBody* Clone() const override;
  bool IsOnDisc() const override;
  bool IsOnPhotoCD() const override;
  bool IsOnFlashPixCD() const override;
  bool IsOnFujiColorCD() const override;

  bool IsLinkAccessible(const QonFImageLinkDescriptor& link) override;
  // The file's own time: a shortcut is not followed.
  int16_t GetLinkFileTime(QonZTime* out, const QonFImageLinkDescriptor& link) override;
  int32_t GetLinkFileSize(const QonFImageLinkDescriptor& link) override;
  QonZTccb* LoadLinkTccb(const QonFImageLinkDescriptor& link, QonZProgress* progress) override;
  int16_t GetLinkImageSize(QonZRect* out, const QonFImageLinkDescriptor& link) override;
  int16_t WriteLinkTccb(QonZTccb* image, const QonFImageLinkDescriptor& link) override;
  QonZTccb* CreateTccb(int32_t a, int32_t b) override;
  int16_t SetLink(const QonFImageLinkDescriptor* link, bool refreshInfo, bool refreshTime) override;
  int16_t UpdateImageInfo(bool force) override;

  bool IsAccessChecked() const { return m_AccessChecked != 0; }
  bool IsAccessible() const { return m_Accessible != 0; }

protected:
  // The file is known to be out of reach.
  bool KnownUnreachable() const { return m_AccessChecked && !m_Accessible; }
  void Note(bool reached) {
    m_AccessChecked = 1;
    m_Accessible = reached ? 1 : 0;
  }
  bool DiscTest(bool (*test)(const char*)) const;

  uint8_t m_AccessChecked = 0;
  uint8_t m_Accessible = 0;
};

class QonXImageBodyCache : public QonXImageBodyLink {
public:
  QonXImageBodyCache() = default;
  QonXImageBodyCache(const QonXImageBodyCache& other) = default;
  QonFImageBody* Clone() const override;
  int32_t GetBodyType() const override { return kBodyCache; }
};

class QonXImageBodyThumbnail : public QonXImageBodyCache {
public:
  QonXImageBodyThumbnail() = default;
  QonXImageBodyThumbnail(const QonXImageBodyThumbnail& other) = default;
  QonFImageBody* Clone() const override;
  int32_t GetBodyType() const override { return kBodyThumbnail; }
};
