// Throwing the codec's error objects.
#include "codecs/jpeg/QonBHError.h"

void ThrowJpegError(const QonBHError& error) { throw QonBHError(error.code, error.kind); }
