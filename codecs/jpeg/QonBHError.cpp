// Throwing the codec's error objects; see QonBHError.h.
#include "codecs/jpeg/QonBHError.h"

void ThrowJpegError(const QonBHError& error) { throw QonBHError(error.code, error.kind); }
