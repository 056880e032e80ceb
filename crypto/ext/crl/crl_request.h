#ifndef VORN_CRYPTO_EXT_CRL_CRL_REQUEST_H
#define VORN_CRYPTO_EXT_CRL_CRL_REQUEST_H

#include <string_view>

#include "bounded_text.h"

// The XML request of the online check and the verdict of its reply.
namespace ext::crl {

inline constexpr size_t kMaxRequestLength = 1023;
using RequestText = BoundedText<kMaxRequestLength>;

// build_request fills `request` for the distribution-point text `entry` and
// the serial-number text `serial`. The DN is the DN part of an LDAP URI in
// `entry`, or `entry` itself, put in CN-first order by reversing its
// components; both fields are XML-escaped. It returns false when the entry
// is an LDAP URI without a DN part, the DN cannot be reordered, or the
// request would be longer than kMaxRequestLength.
bool build_request(const char* entry, std::string_view serial,
                   RequestText* request);

enum class ReplyStatus {
  kGood,      // result 1001, status 0001
  kRevoked,   // result 1001, status 0000
  kUnusable,  // anything else
};

// reply_status reads the verdict of `reply` from inside its first <body>
// element only, so that nothing outside the body (such as an echo of the
// request) can supply it.
ReplyStatus reply_status(const char* reply);

}  // namespace ext::crl

#endif
