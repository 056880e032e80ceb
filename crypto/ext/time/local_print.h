#ifndef VORN_CRYPTO_EXT_TIME_LOCAL_PRINT_H
#define VORN_CRYPTO_EXT_TIME_LOCAL_PRINT_H

#include <openssl/asn1.h>
#include <openssl/bio.h>

#include <ctime>

#include "cert_time_fields.h"

// The local-time printers with the source of the zone offset as a
// parameter. The public printers pass system_local_offset; only tests, which
// must run zones no machine is set to, pass anything else. Nothing outside
// crypto/ext/time/ and tests/ includes this header.
namespace ext::cert_time {

// A LocalOffsetSource writes to `seconds_east` how far local time is ahead
// of UTC at the instant `utc` and returns true, or returns false when it
// cannot tell.
using LocalOffsetSource = bool (*)(std::time_t utc, long *seconds_east);

// system_local_offset answers from the machine's time zone (localtime_r),
// so that the offset is the one in force at that instant, summer time
// included.
bool system_local_offset(std::time_t utc, long *seconds_east);

// print_local is the local-time printer for a time of `kind`, with the
// offset taken from `offset_at`. A source that cannot tell gives zero with
// nothing written.
int print_local(BIO *bp, const ASN1_STRING *tm, TimeKind kind,
                LocalOffsetSource offset_at);

}  // namespace ext::cert_time

#endif
