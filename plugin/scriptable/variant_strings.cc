/*
 * Copies a C string and its NUL into browser memory and hands the variant a length without the
 * NUL; the failure path reuses this for an empty text and returns false.
 */
#include "scriptable/variant_strings.h"

#include <cstring>

#include "npapi/browser_functions.h"
#include "npapi/np_variant.h"

namespace vorn {

bool CopyStringToVariant(const char* text, NPVariant* result) {
  if (text == nullptr) return false;
  const auto length = static_cast<uint32_t>(std::strlen(text));
  auto* copy = static_cast<char*>(NPN_MemAlloc(length + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, text, length + 1);
  SetStringVariant(copy, length, result);
  return true;
}

bool FailWithEmptyString(NPVariant* result) {
  CopyStringToVariant("", result);
  return false;
}

}  // namespace vorn
