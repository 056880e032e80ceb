/*
 * Answers the commands that set and read the detached state of signed data when the object holds
 * an SM type at some level, and leaves every other object to the library.
 */
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include "content_type.h"
#include "ext/pkcs7.h"

namespace ext {
namespace {

long set_detached(PKCS7* p7, long detached) {
  p7->detached = static_cast<int>(detached);
  PKCS7* content = p7->d.sign ? p7->d.sign->contents : nullptr;
  if (p7->detached && content != nullptr && pkcs7::is_data(content)) {
    // Detaching drops the content string for good; the pointer is cleared so that get_detached
    // sees it as missing.
    ASN1_OCTET_STRING_free(content->d.data);
    content->d.data = nullptr;
  }
  return p7->detached;
}

long get_detached(PKCS7* p7) {
  const PKCS7_SIGNED* sign = p7->d.sign;
  // The flag is worked out again from the content, whatever set_detached stored before.
  p7->detached = sign == nullptr || sign->contents == nullptr ||
                 sign->contents->d.ptr == nullptr;
  return p7->detached;
}

}  // namespace

long PKCS7_ctrl(PKCS7* p7, int cmd, long larg, char* parg) {
  if (!pkcs7::holds_sm_type(p7)) return ::PKCS7_ctrl(p7, cmd, larg, parg);
  const bool detached_command = cmd == PKCS7_OP_SET_DETACHED_SIGNATURE ||
                                cmd == PKCS7_OP_GET_DETACHED_SIGNATURE;
  if (!detached_command) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNKNOWN_OPERATION);
    return 0;
  }
  if (!pkcs7::is_signed(p7)) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_OPERATION_NOT_SUPPORTED_ON_THIS_TYPE);
    return 0;
  }
  return cmd == PKCS7_OP_SET_DETACHED_SIGNATURE ? set_detached(p7, larg)
                                                : get_detached(p7);
}

}  // namespace ext
