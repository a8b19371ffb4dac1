#include "codecs/jpeg/TargaDecoder.h"

void TargaWriter::PutRow(int32_t, const uint8_t*, int32_t, bool) {}
TargaWriter::~TargaWriter() = default;
TargaDIBWriter::TargaDIBWriter(const JDIBHeader*, uint8_t* bits, void* owner) : owner_(owner), bits_(bits) {}
void TargaDIBWriter::PutRow(int32_t, const uint8_t*, int32_t, bool) {}

TargaDecoder::TargaDecoder() = default;
TargaDecoder::~TargaDecoder() = default;
bool TargaDecoder::Progress(int32_t) { return true; }
int32_t TargaDecoder::GetInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return 1; }
int32_t TargaDecoder::Decode(TargaWriter*) { return 1; }
void TargaDecoder::ReadHeader() {}
void TargaDecoder::SkipImageID() {}
void TargaDecoder::ReadColorMap() {}
void TargaDecoder::DecodePixels() {}
void TargaDecoder::ReadExactly(uint8_t*, int64_t) {}
void TargaDecoder::ReadPixels(uint8_t*, uint32_t, uint32_t) {}
void TargaDecoder::AdvanceProgress(uint32_t) {}
