#include "codecs/jpeg/PictRead.h"

CMacPictDecoder::CMacPictDecoder() = default;
CMacPictDecoder::~CMacPictDecoder() = default;
void CMacPictDecoder::Progress(int32_t, int32_t) {}
uint8_t CMacPictDecoder::ReadByte() { return 0; }
uint16_t CMacPictDecoder::ReadWord() { return 0; }
uint32_t CMacPictDecoder::ReadLong() { return 0; }
int16_t CMacPictDecoder::GetInfo(PictRect* out) { return out ? 6 : 1; }
int16_t CMacPictDecoder::Decode() { return 6; }

PictStream::~PictStream() = default;
PictProgressSink::~PictProgressSink() = default;
PictRead::PictRead() = default;
PictRead::~PictRead() = default;
QonZDIB* PictRead::CreateBitmap(int32_t, int32_t) { return nullptr; }
void PictRead::Progress(int32_t, int32_t) {}
void PictRead::SetResolution(int32_t) {}
void PictRead::PutRow48(const uint16_t*, int32_t, int32_t, int32_t) {}
void PictRead::PutRow8(const uint8_t*, int32_t, int32_t, int32_t) {}
void PictRead::SetPaletteEntry(int32_t, const PictColor&) {}
void PictRead::Begin() {}
void PictRead::Read(int32_t, uint8_t*) { error_ = 1; }
void PictRead::AlignWord() {}
void PictRead::End() {}
