// Raw information record: copies.
#include "QonE/chain/QonERawInfo.h"

#include <new>

QonERawInfo* QonERawInfo::Clone() const { return new (std::nothrow) QonERawInfo(*this); }
