#include "plugin_names.h"
#include "vorn/export.h"

extern "C" VORN_EXPORT const char* NP_GetMIMEDescription() {
  return vorn::kMimeDescription;
}
