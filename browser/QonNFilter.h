// The base of every node of the thumbnail chain, and the chain holder.
//
// A node is a line source that pulls its lines from one upstream line
// source (its source), knows the geometry of its input and of its output
// and counts the lines it has delivered. As a holder, a QonNFilter builds a
// chain over an image file or a tiled image (source, a resizing node,
// optional filter nodes, and a node that turns 16-bit linear lines back
// into 8-bit lines) and answers the data operations from the chain's last
// node, so that the holder is read like one line source.
//
// A chain is built and pulled by one thread.
#pragma once

#include <cstdint>
#include <string>

#include "browser/QonNIO.h"

class QonNFltZoom;
class QonNFlt16to8;
class QonZTccb;
struct QonZRect;

// Five geometry values; -1 means unknown.
struct QonNGeometry {
  int32_t width = -1;
  int32_t height = -1;
  int32_t bitsPerPixel = -1;
  int32_t bytesPerPixel = -1;
  int32_t bytesPerLine = -1;
};

// Bytes per line x lines in 64 bits, 0 for a negative factor.
int64_t QonNImageBytes(int32_t bytesPerLine, int32_t height);

// The lines of one band of QonNFilter::LoadImageIntoTccb over lines of
// 4-byte pixels: as many as fit in 4 MiB, at least 1, at most the height.
// 0 (the load is refused) for a non-positive size, a stride that is not
// the width's pixels, or one line above 4 MiB.
int32_t QonNLoadBandLines(int32_t width, int32_t stride, int32_t height);

class QonNFilter : public QonNIO {
public:
  QonNFilter();
  ~QonNFilter() override;

  // Forwarded to the chain end when there is one, else to the upstream
  // when there is one, else the file IO's behaviour.
  int32_t GetInfoSize() override;
  int16_t GetInfo(plat::BitmapInfo* out) override;
  // Forwarded as above; the line counter advances by the lines read.
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  // Forwarded as above, then the line counter is 0.
  int16_t Rewind() override;
  int64_t GetImageBytes() override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetStride() override;
  // Reads the upstream's geometry into the input and the output geometry:
  // 1 without an upstream, else the status of the upstream's GetInfo.
  int16_t Prepare() override;
  // Forgets the geometry; 0.
  int16_t Release() override;
  // "QonNFilter"; 0.
  int16_t GetClassName(char* out) override;
  // Null choosers are replaced by the process-wide ones.
  int16_t OpenWrite(const std::string& name, QonBGIOWAccess* writers, QonBMDeviceAccess* devices) override;

  // Releases the filter nodes (1 when every entry was present, else 0) and
  // frees the nodes the holder made.
  virtual int32_t ReleaseChain();
  virtual int16_t SetParamText(std::string text);
  // A node-specific parameter block; the base does nothing.
  virtual int16_t SetParams(const void* block);
  // Skips up to n lines (cut to the lines left); the lines skipped.
  virtual int32_t SkipLines(int32_t n);
  virtual void SetZoomMode(int32_t mode) { zoomMode_ = mode; }
  virtual int32_t GetZoomMode() { return zoomMode_; }
  // SetSource, then Prepare when that returned 0.
  virtual int16_t Connect(QonNGIOR* source);
  virtual int16_t SetSource(QonNGIOR* source);
  virtual QonNGIOR* GetSource();
  virtual int32_t IsNode() { return 1; }
  virtual void SetLine(int32_t line) { line_ = line; }
  virtual int32_t GetLine() { return line_; }
  virtual void AdvanceLine(int32_t count) { line_ += count; }

  // 1 when the chain stands, 0 on failure (what was made stays owned by the
  // holder and is freed by ReleaseChain or the destructor). filters and
  // params are the caller's and must outlive the chain.
  int32_t BuildChain(QonNGIOR* source, int32_t width, int32_t height, QonNFilter** filters,
                     const void* const* params, int32_t count, const void* conversionParams, int32_t alpha);
  // A given chooser replaces the process-wide one.
  int32_t BuildChainFromFile(const std::string& name, int32_t width, int32_t height, QonNFilter** filters,
                             const void* const* params, int32_t count, const void* conversionParams, int32_t alpha,
                             QonBGIORAccess* readers, QonBMDeviceAccess* devices);
  // rect null: the image's valid rectangle.
  int32_t BuildChainFromTccb(QonZTccb* tccb, int32_t width, int32_t height, QonNFilter** filters,
                             const void* const* params, int32_t count, const void* conversionParams, int32_t alpha,
                             const QonZRect* rect);
  // Reads a file through a chain with 32-bit output into the tiled image at
  // (0, 0), band by band with every byte count in 64 bits. 1 when every
  // line arrived, else 0 (also for a line or band that does not fit).
  static int32_t LoadImageIntoTccb(const std::string& name, QonZTccb* tccb, int32_t width, int32_t height,
                                   uint32_t openOptionFlag, QonBGIORAccess* readers, QonBMDeviceAccess* devices);

  bool IsChainBuilt() const { return chainBuilt_ != 0; }
  QonNGIOR* GetChainEnd() const { return chainEnd_; }
  QonNFltZoom* GetZoomNode() const { return zoomNode_; }
  QonNFlt16to8* GetConversionNode() const { return conversionNode_; }
  QonNIO* GetFileIO() const { return fileIO_; }
  const QonNGeometry& GetInputGeometry() const { return in_; }
  const QonNGeometry& GetOutputGeometry() const { return out_; }

protected:
  // The line source the data operations go to: chain end, else upstream,
  // else null.
  QonNGIOR* Forward() const;

  QonNGeometry in_;
  QonNGeometry out_;

private:
  int32_t chainBuilt_ = 0;
  QonNIO* fileIO_ = nullptr;
  QonNFilter* sourceNode_ = nullptr;
  QonNFilter** filters_ = nullptr;
  const void* const* filterParams_ = nullptr;
  int32_t filterCount_ = 0;
  QonNFltZoom* zoomNode_ = nullptr;
  QonNFlt16to8* conversionNode_ = nullptr;
  int32_t line_ = 0;
  int32_t zoomMode_ = 0;
  QonNGIOR* chainEnd_ = nullptr;
};
