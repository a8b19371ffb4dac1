#include "codecs/jpeg/JPEGDecoder.h"

#include "codecs/jpeg/JDIBWriter.h"

JReadBuffer::JReadBuffer() : capacity_(1) { buffer_.reset(new uint8_t[1]); }
JReadBuffer::JReadBuffer(JReadBuffer* source) : source_(source), capacity_(8192) { buffer_.reset(new uint8_t[8192]); }
JReadBuffer::~JReadBuffer() = default;
int32_t JReadBuffer::Read(uint8_t*, int32_t) { return 0; }
uint8_t JReadBuffer::ReadByte() { throw JXPROBLEM(5); }
uint16_t JReadBuffer::ReadWord() { throw JXPROBLEM(5); }
void JReadBuffer::PushBackMarker(uint8_t marker) { pushed_ = marker; }
void JReadBuffer::Refill() {}

struct JPEGDecoder::State {};
JPEGDecoder::JPEGDecoder() = default;
JPEGDecoder::~JPEGDecoder() = default;
bool JPEGDecoder::Progress(int32_t) { return true; }
bool JPEGDecoder::ReadHeader(JImageInfo*) { throw JXERR(0); }
bool JPEGDecoder::Decode(JImageWriter*, bool) { return false; }

JImageWriter::~JImageWriter() = default;
JDIBWriter::JDIBWriter(const JImageInfo* info, const JDIBHeader*, uint8_t* bits) : info_(info), bits_(bits) {
  throw JXERR(1);
}
void JDIBWriter::WriteRect(int32_t, int32_t, int32_t, int32_t, int32_t* const*) {}
