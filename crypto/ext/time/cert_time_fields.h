#ifndef VORN_CRYPTO_EXT_TIME_CERT_TIME_FIELDS_H
#define VORN_CRYPTO_EXT_TIME_CERT_TIME_FIELDS_H

#include <openssl/asn1.h>
#include <openssl/bio.h>

// The calendar fields of a certificate time, shared by the compact and the
// local-time printers.
namespace ext::cert_time {

enum class TimeKind { kUtc, kGeneralized };

struct Fields {
  int year, month, day, hour, minute, second;
  bool zulu;  // the stored value ends in 'Z'
};

// parse_time reads `tm` as a time of `kind` into `out`. It returns false
// for a bad value (a null `tm` included).
bool parse_time(const ASN1_STRING *tm, TimeKind kind, Fields *out);

// kind_of writes the kind of `tm` by its ASN.1 type (V_ASN1_UTCTIME or
// V_ASN1_GENERALIZEDTIME) and returns false for a null `tm` or any other
// type.
bool kind_of(const ASN1_STRING *tm, TimeKind *kind);

// write_bad_time writes "Bad time value" to `bp` and returns zero.
int write_bad_time(BIO *bp);

}  // namespace ext::cert_time

#endif
