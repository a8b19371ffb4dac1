// An element for the tests: bodies by kind (the application's bodies), a
// thumbnail and cache lookup answered from tables that count their calls,
// and a clock the test sets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/elements/QonFImageElement.h"
#include "imaging/elements/QonXImageBodyInline.h"
#include "imaging/elements/QonXImageBodyLink.h"

// Its lookups read public members, so a test fills thumbnails or cache, moves now, and then checks
// the two counters to see whether a body really searched or used what it already had.
class TestElement : public QonFImageElement {
public:
  struct Thumbnail {
    std::string path;
    int32_t quality;
  };

  TestElement() = default;
  TestElement(const TestElement& other) = default;

  // The copy takes the tables, the clock and the current counts along; from then on the two
  // objects count separately.
  QonFImageElement* Clone() const override { return new TestElement(*this); }
  QonFImageBody* CreateBody(int32_t kind) override {
    switch (kind) {
      case kBodyLink: return new QonXImageBodyLink();
      case kBodyInline: return new QonXImageBodyInline(QonZTime(), "z:/QonBasicLibs/ImageBodyInline", 1);
      case kBodyThumbnail: return new QonXImageBodyThumbnail();
      case kBodyCache: return new QonXImageBodyCache();
      default: return QonFImageElement::CreateBody(kind);
    }
  }
  int16_t SearchThumbnail(const char* source, std::string* path, int32_t* quality) override {
    ++thumbnailSearches;
    // A null source is looked up as the empty string, since a std::string cannot be built from
    // null.
    auto it = thumbnails.find(source ? source : "");
    if (it == thumbnails.end()) return kFailure;
    *path = it->second.path;
    *quality = it->second.quality;
    return 0;
  }
  int16_t SearchCache(QonFImageBody*, std::vector<CacheImageRecord>* records) override {
    ++cacheSearches;
    // An empty table means a failed search and leaves the caller's list untouched. The search has
    // been counted by then, as failed ones count too.
    if (cache.empty()) return kFailure;
    *records = cache;
    return 0;
  }
  int64_t CurrentSeconds() const override { return now; }

  std::map<std::string, Thumbnail> thumbnails;
  std::vector<CacheImageRecord> cache;
  int64_t now = 1000000;
  int thumbnailSearches = 0;
  int cacheSearches = 0;
};
