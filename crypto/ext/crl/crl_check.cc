/*
 * Judges revocation by asking an online service through send and receive callbacks instead of
 * loading CRLs. check_revocation_xml picks the certificates of the chain and passes them in turn
 * to crl_check_cert_by_xml, which reads the transport from the context and turns the verdict of
 * ask_service into a return value and a context error. The callbacks must be in the context before
 * the check runs; with either one missing the verdict is kUnavailable.
 */
#include <openssl/bio.h>
#include <openssl/x509v3.h>

#include "crl_hooks.h"
#include "crl_request.h"
#include "ext/crl_check.h"
#include "ext/crl_text.h"
#include "ossl_ptr.h"

namespace ext {

int crl_connection_handle = 0;

namespace {

using DistPointsPtr = OsslPtr<CRL_DIST_POINTS, CRL_DIST_POINTS_free>;
using crl::TextPtr;

// The first non-empty text among the first CRL_TEXT_ARRAY_SIZE texts of
// named distribution points; a point whose name does not convert gives no
// text and is passed over.
TextPtr first_distribution_point_text(const CRL_DIST_POINTS* dps) {
  int texts = 0;
  for (int i = 0; i < sk_DIST_POINT_num(dps) && texts < CRL_TEXT_ARRAY_SIZE;
       ++i) {
    const DIST_POINT* dp = sk_DIST_POINT_value(dps, i);
    char* text = nullptr;
    if (dp == nullptr || dp->distpoint == nullptr ||
        !crl_dpname_to_text(dp->distpoint, &text, nullptr))
      continue;
    // A point that converts to null or empty text still uses up one of the allowed texts; one that
    // fails to convert does not.
    ++texts;
    TextPtr owned(text);
    if (text != nullptr && text[0] != '\0') return owned;
  }
  return nullptr;
}

enum class Verdict {
  kGood,
  kRevoked,
  kNoDistributionPoint,
  kUnavailable,  // no request could be made, or no verdict came back
};

Verdict ask_service(X509* x, const crl::Transport& transport, int handle) {
  if (x == nullptr || transport.send == nullptr || transport.recv == nullptr)
    return Verdict::kUnavailable;
  const BioPtr serial(BIO_new(BIO_s_mem()));
  if (!serial) return Verdict::kUnavailable;
  const int position = X509_get_ext_by_NID(x, NID_crl_distribution_points, -1);
  X509_EXTENSION* extension = position >= 0 ? X509_get_ext(x, position) : nullptr;
  if (extension == nullptr || X509V3_EXT_get(extension) == nullptr)
    return Verdict::kNoDistributionPoint;
  // If the extension does not parse, points is null, sk_DIST_POINT_num gives -1 and the verdict
  // becomes kUnavailable, not kNoDistributionPoint.
  const DistPointsPtr points(
      static_cast<CRL_DIST_POINTS*>(X509V3_EXT_d2i(extension)));
  const TextPtr entry = first_distribution_point_text(points.get());
  if (!entry || i2a_ASN1_INTEGER(serial.get(), X509_get0_serialNumber(x)) <= 0)
    return Verdict::kUnavailable;
  // The BIO owns this text and adds no NUL, so it is passed on with its length. It is hexadecimal:
  // serial 255 reads FF.
  char* serial_text = nullptr;
  const long serial_length = BIO_get_mem_data(serial.get(), &serial_text);
  crl::RequestText request;
  if (serial_length <= 0 ||
      !crl::build_request(
          entry.get(), {serial_text, static_cast<size_t>(serial_length)},
          &request))
    return Verdict::kUnavailable;

  if (transport.send(handle, request.c_str(), request.size()) < 0)
    return Verdict::kUnavailable;
  char* reply = nullptr;
  size_t reply_length = 0;
  const int received = transport.recv(handle, &reply, &reply_length);
  // Owned before received is tested, so a buffer from a failing recv is released too. It goes to
  // free(), so recv must allocate with malloc or its kin.
  const TextPtr owned_reply(reply);
  if (received < 0 || reply == nullptr) return Verdict::kUnavailable;
  switch (crl::reply_status(reply)) {
    case crl::ReplyStatus::kGood:
      return Verdict::kGood;
    case crl::ReplyStatus::kRevoked:
      return Verdict::kRevoked;
    case crl::ReplyStatus::kUnusable:
      break;
  }
  return Verdict::kUnavailable;
}

}  // namespace

int crl_check_cert_by_xml(X509* x, X509_STORE_CTX* ctx, int handle) {
  if (ctx == nullptr) return 0;
  const crl::Transport transport = crl::transport_of(ctx);
  int error = X509_V_ERR_UNABLE_TO_GET_CRL;
  switch (ask_service(x, transport, handle)) {
    case Verdict::kGood:
      return 1;
    case Verdict::kRevoked:  // soft fail does not cover a revocation
      X509_STORE_CTX_set_error(ctx, X509_V_ERR_CERT_REVOKED);
      return 0;
    case Verdict::kNoDistributionPoint:
      error = X509_V_ERR_NO_CRL_DISTPOINT;
      break;
    case Verdict::kUnavailable:
      break;
  }
  // Exactly 1 turns on soft fail, which accepts a missing distribution point or an unavailable
  // verdict without setting an error.
  if (transport.soft_fail == 1) return 1;
  X509_STORE_CTX_set_error(ctx, error);
  return 0;
}

int check_revocation_xml(X509_STORE_CTX* ctx) {
  if (ctx == nullptr) return 0;
  const unsigned long flags =
      X509_VERIFY_PARAM_get_flags(X509_STORE_CTX_get0_param(ctx));
  if ((flags & X509_V_FLAG_CRL_CHECK) == 0) return 1;
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
  int last = 0;
  if (flags & X509_V_FLAG_CRL_CHECK_ALL) {
    last = sk_X509_num(chain) - 1;
  } else if (X509_STORE_CTX_get0_parent_ctx(ctx) != nullptr) {
    // A context with a parent validates the path of a CRL's issuer; unless CRL_CHECK_ALL is set,
    // nothing is checked there.
    return 1;
  }
  for (int i = 0; i <= last; ++i) {
    // Set before the check, which stores an error code but no depth.
    X509_STORE_CTX_set_error_depth(ctx, i);
    if (!crl_check_cert_by_xml(sk_X509_value(chain, i), ctx,
                               crl_connection_handle))
      return 0;
  }
  return 1;
}

}  // namespace ext
