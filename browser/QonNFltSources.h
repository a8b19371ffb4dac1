// The source nodes of the thumbnail chain: line sources that read their
// lines not from an upstream node but from an image held elsewhere.
//
// QonNFltStorage reads an image file held in a byte storage through the
// general format layer; QonNFltTccb a rectangle of a tiled image;
// QonNFltImageServer the output of an image pipeline node; QonNFltJpegRead
// decodes a JPEG held in a storage with the program's own decoder;
// QonNFltJpegReadYCbCr delivers the Y, Cb and Cr planes of each line
// without colour conversion; QonNFltJpegRead2 resamples the three planes
// separately to a wanted size and then turns them into colour. Lines are
// top-down in Windows byte order (blue, green, red); every info block is one
// 40-byte bitmap header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "browser/QonNFilter.h"
#include "imaging/filters/QonFZoom.h"

class QonBGIOR24;
class QonBHJDIBWriter;
class QonBHJImageWriter;
class QonBHJYCbCrWriter;
class QonBHJpegReadStorage;
class QonEImageServer;
class QonZStorage;
class QonZTccb;
class QonZTccbSequential;
struct QonBHJImageInfo;

// The block cache a slow storage may get: 2 MB blocks, at most 4.
constexpr int32_t kQonNStorageCacheBlockSize = 2 << 20;
constexpr int32_t kQonNStorageCacheBlocks = 4;

class QonNFltStorage : public QonNFilter {
public:
  QonNFltStorage();
  ~QonNFltStorage() override;

  int32_t GetInfoSize() override { return 40; }
  int16_t GetInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int64_t GetImageBytes() override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetStride() override;
  int16_t Release() override;

  // -1 when already open; otherwise the inner reader's status of opening
  // the storage (with cached, through a block cache the node owns) with the
  // format code and the process-wide reader chooser; 0 opens the node.
  int16_t Open(QonZStorage* storage, int32_t formatCode, bool cached);
  // 1 for a JPEG extension, 18 for TIFF, 0 for BMP, else -2.
  static int32_t GetFormatCode(const std::string& fileName);

  bool IsNodeOpen() const { return open_ != 0; }

private:
  QonBGIOR24* reader_ = nullptr;
  uint8_t ownsReader_ = 0;
  QonZStorage* storage_ = nullptr;
  uint8_t ownsStorage_ = 0;
  int32_t open_ = 0;
};

// The common part of the two nodes over a rectangle of an image held
// elsewhere: the rectangle, an owned 40-byte info block and the open byte.
class QonNFltRectSource : public QonNFilter {
public:
  int32_t GetInfoSize() override { return 40; }
  // Copies the info block; 0xFFFF without one.
  int16_t GetInfo(plat::BitmapInfo* out) override;
  int64_t GetImageBytes() override { return QonNImageBytes(GetStride(), GetHeight()); }
  int32_t GetHeight() override { return rect_.bottom - rect_.top; }
  int32_t GetWidth() override { return rect_.right - rect_.left; }
  bool IsOpen() override { return open_ != 0; }
  QonNGIOR* GetSource() override { return nullptr; }

protected:
  // A top-down header of the rectangle at the bits into the info block.
  bool MakeInfo(int32_t bits);

  QonZRect rect_{0, 0, 0, 0};
  QonZBuffer<uint8_t> info_;
  uint8_t open_ = 0;
};

class QonNFltTccb : public QonNFltRectSource {
public:
  QonNFltTccb();
  ~QonNFltTccb() override;

  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  // Closes and opens again on the same image and rectangle.
  int16_t Rewind() override;
  int32_t GetStride() override { return GetWidth() * 4; }
  // -1 when not open, -4 without image or line reader, else 0.
  int16_t Release() override;
  int16_t GetClassName(char* out) override;
  int32_t SkipLines(int32_t n) override;

  // Stores the image and the rectangle (null: the image's valid rectangle)
  // and makes the info block a 32-bit top-down header of its size.
  void SetTccb(QonZTccb* tccb, const QonZRect* rect);
  // -1 when open, -2 without image or with an empty rectangle, -3 without a
  // line reader, else 0. Two nulls reopen the stored image and rectangle.
  int16_t Open(QonZTccb* tccb, const QonZRect* rect);

private:
  QonZTccb* tccb_ = nullptr;
  QonZTccbSequential* lines_ = nullptr;
};

class QonNFltImageServer : public QonNFltRectSource {
public:
  QonNFltImageServer();
  ~QonNFltImageServer() override;

  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  // Closes and opens again over the same server with the same output bits.
  int16_t Rewind() override;
  int32_t GetStride() override;
  // -1 when not open, -4 without a server, else the server's EndRect.
  int16_t Release() override;
  int16_t GetClassName(char* out) override;
  int32_t SkipLines(int32_t n) override;

  // -1 when open, for output bits other than 24 and 32, a server that will
  // not begin or of other than 32 or 64 bits; -2 without a server; else 0.
  int16_t Open(QonEImageServer* server, int32_t outputBits);

private:
  QonEImageServer* server_ = nullptr;
  int32_t outputBits_ = 24;
  QonZBuffer<uint8_t> conversion_;
  int32_t serverBits_ = 32;
};

// The common part of the two JPEG nodes over the program's decoder.
class QonNFltJpegBase : public QonNFilter {
public:
  QonNFltJpegBase();
  ~QonNFltJpegBase() override;

  int32_t GetInfoSize() override { return 40; }
  // A 24-bit top-down header of the frame's size.
  int16_t GetInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int64_t GetImageBytes() override { return QonNImageBytes(bytesPerLine_, GetHeight()); }
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetStride() override { return bytesPerLine_; }
  // -1 when not open, else 0.
  int16_t Release() override;

  // -1 when open or for a header that cannot be read or is not of the
  // accepted kind (nothing is then held); 0.
  int16_t Open(QonZStorage* storage);
  bool IsNodeOpen() const { return open_ != 0; }
  // Whether a decoder, sink or header record is held (none after a failed
  // open or a release).
  bool HoldsDecoder() const { return decoder_ || sink_ || header_; }
  // Decodes the next line into line; false at the end or on failure.
  bool DecodeLine(uint8_t* line);

protected:
  // The sink over the header and the bytes per line; null on failure.
  virtual QonBHJImageWriter* MakeSink(const QonBHJImageInfo* header, int32_t* bytesPerLine) = 0;
  QonBHJImageWriter* GetSink() const { return sink_.get(); }

private:
  void Drop();

  std::unique_ptr<QonBHJpegReadStorage> decoder_;
  std::unique_ptr<QonBHJImageWriter> sink_;
  std::unique_ptr<QonBHJImageInfo> header_;
  int32_t bytesPerLine_ = 0;
  int32_t open_ = 0;
};

class QonNFltJpegRead : public QonNFltJpegBase {
protected:
  QonBHJImageWriter* MakeSink(const QonBHJImageInfo* header, int32_t* bytesPerLine) override;
};

class QonNFltJpegReadYCbCr : public QonNFltJpegBase {
public:
  // The sink's chroma steps (source lines or pixels per chroma line or
  // pixel, 1 or 2). The sink keeps each line's own chroma, so the vertical
  // steps are 1.
  void GetSampling(int32_t* cbVertical, int32_t* cbHorizontal, int32_t* crVertical, int32_t* crHorizontal) const;
  // Byte offsets of the Cb and Cr planes within one line (Y starts at 0).
  int32_t GetCbOffset() const;
  int32_t GetCrOffset() const;

protected:
  QonBHJImageWriter* MakeSink(const QonBHJImageInfo* header, int32_t* bytesPerLine) override;
};

class QonNFltJpegRead2 : public QonNFilter {
public:
  QonNFltJpegRead2();
  ~QonNFltJpegRead2() override;

  int32_t GetInfoSize() override { return 40; }
  // A 24-bit top-down header of the output size (image size stride x height).
  int16_t GetInfo(plat::BitmapInfo* out) override;
  // The lines are GetStride = 3 x (width + 1) bytes apart.
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int64_t GetImageBytes() override { return QonNImageBytes(outStride_, outHeight_); }
  int32_t GetHeight() override { return outHeight_; }
  int32_t GetWidth() override { return outWidth_; }
  int32_t GetStride() override { return outStride_; }
  // -1 when not open, else 0.
  int16_t Release() override;

  // -1 when open, for a target of width or height 0 (or below -1), a plane
  // zoom that will not start, or memory; the YCbCr reader's status when it
  // does not open. -1 in a dimension keeps the source's.
  int16_t Open(QonZStorage* storage, int32_t width, int32_t height);
  bool IsNodeOpen() const { return open_ != 0; }
  bool IsResampling() const { return resample_ != 0; }
  int32_t GetRingSize() const { return ringSize_; }

private:
  enum Plane { kY = 0, kCb = 1, kCr = 2 };
  static int16_t SupplyY(void* context, void* buffer);
  static int16_t SupplyCb(void* context, void* buffer);
  static int16_t SupplyCr(void* context, void* buffer);
  int16_t Supply(Plane plane, uint8_t* destination);
  void Drop();
  // The 14-bit fixed-point YCbCr to blue, green, red of outWidth pixels.
  void ConvertLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out) const;

  QonNFltJpegReadYCbCr* reader_ = nullptr;
  int32_t cbVertical_ = 1, cbHorizontal_ = 1, crVertical_ = 1, crHorizontal_ = 1;
  int32_t sourceWidth_ = 0, sourceHeight_ = 0;
  int32_t chromaWidth_ = 0, chromaHeight_ = 0;
  int32_t cbOffset_ = 0, crOffset_ = 0;
  int32_t open_ = 0;
  int32_t resample_ = 0;
  QonFZoom* zooms_[3] = {nullptr, nullptr, nullptr};
  FilterRunDescription planes_[3] = {};
  AreaParam params_{};
  int32_t outWidth_ = 0, outHeight_ = 0, outStride_ = 0;
  int32_t ringSize_ = 0;
  int32_t lineSize_ = 0;
  QonZBuffer<uint8_t> ring_;
  int32_t ringWrite_ = -1;
  int32_t decoded_ = -1;
  int32_t requests_[3] = {0, 0, 0};
  QonZBuffer<uint8_t> planeLines_[3];
};
