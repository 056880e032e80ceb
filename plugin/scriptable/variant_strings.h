#ifndef VORN_PLUGIN_SCRIPTABLE_VARIANT_STRINGS_H
#define VORN_PLUGIN_SCRIPTABLE_VARIANT_STRINGS_H

#include "npapi/np_runtime.h"

namespace vorn {

// CopyStringToVariant makes `*result` a String holding a copy of `text` in
// browser memory, which the browser frees. It returns false, leaving
// `result` untouched, for a null text or when the memory cannot be had.
bool CopyStringToVariant(const char* text, NPVariant* result);

// FailWithEmptyString makes `*result` an empty String where it can and
// returns false: how a method that returns a string reports a failure.
bool FailWithEmptyString(NPVariant* result);

}  // namespace vorn

#endif
