#ifndef VORN_PLUGIN_NPAPI_NP_VARIANT_H
#define VORN_PLUGIN_NPAPI_NP_VARIANT_H

// Setters for the variant kinds the plug-in hands back, shared by the
// plug-in and the test host so both read one definition of each kind.

#include <cstdint>

#include "npapi/np_runtime.h"

namespace vorn {

inline void SetVoidVariant(NPVariant* variant) {
  variant->type = NPVariantType_Void;
  variant->value.objectValue = nullptr;
}

inline void SetNullVariant(NPVariant* variant) {
  variant->type = NPVariantType_Null;
  variant->value.objectValue = nullptr;
}

inline void SetBoolVariant(bool value, NPVariant* variant) {
  variant->type = NPVariantType_Bool;
  variant->value.boolValue = value;
}

inline void SetInt32Variant(int32_t value, NPVariant* variant) {
  variant->type = NPVariantType_Int32;
  variant->value.intValue = value;
}

inline void SetDoubleVariant(double value, NPVariant* variant) {
  variant->type = NPVariantType_Double;
  variant->value.doubleValue = value;
}

inline void SetStringVariant(const NPUTF8* chars, uint32_t length,
                             NPVariant* variant) {
  variant->type = NPVariantType_String;
  variant->value.stringValue = NPString{chars, length};
}

}  // namespace vorn

#endif
