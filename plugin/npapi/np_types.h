#ifndef VORN_PLUGIN_NPAPI_NP_TYPES_H
#define VORN_PLUGIN_NPAPI_NP_TYPES_H

// The plain NPAPI types that cross the browser boundary, laid out as a
// browser on 64-bit Linux lays them out. They stay C structs: the browser
// reads and writes them directly.

#include <cstddef>
#include <cstdint>

using NPError = int16_t;
using NPReason = int16_t;
using NPBool = unsigned char;
using NPUTF8 = char;
using NPMIMEType = char*;

inline constexpr NPError NPERR_NO_ERROR = 0;
inline constexpr NPError NPERR_GENERIC_ERROR = 1;
inline constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
inline constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
inline constexpr NPError NPERR_MODULE_LOAD_FAILED_ERROR = 4;
inline constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
inline constexpr NPError NPERR_INVALID_PLUGIN_ERROR = 6;
inline constexpr NPError NPERR_INVALID_PLUGIN_DIR_ERROR = 7;
inline constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;
inline constexpr NPError NPERR_INVALID_PARAM = 9;
inline constexpr NPError NPERR_INVALID_URL = 10;
inline constexpr NPError NPERR_FILE_NOT_FOUND = 11;
inline constexpr NPError NPERR_NO_DATA = 12;
inline constexpr NPError NPERR_STREAM_NOT_SEEKABLE = 13;

// What the browser may ask the plug-in (NP_GetValue, NPP_GetValue). Only
// the values this plug-in answers are named; others arrive as plain ints.
enum NPPVariable : int {
  NPPVpluginNameString = 1,
  NPPVpluginDescriptionString = 2,
  NPPVpluginNeedsXEmbed = 14,
  NPPVpluginScriptableNPObject = 15,
};

// What the plug-in may ask the browser. The plug-in asks nothing, so no
// value is named; the type only gives the browser functions their shape.
enum NPNVariable : int {};
enum NPNURLVariable : int {};

// The browser's handle of one embedding element. `pdata` belongs to the
// plug-in, `ndata` to the browser.
struct NPP_t {
  void* pdata;
  void* ndata;
};
using NPP = NPP_t*;

struct NPRect {
  uint16_t top;
  uint16_t left;
  uint16_t bottom;
  uint16_t right;
};
using NPRegion = void*;

enum NPWindowType : int {
  NPWindowTypeWindow = 1,
  NPWindowTypeDrawable = 2,
};

struct NPWindow {
  void* window;  // the native handle; 0 while the element has no window
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
  NPRect clipRect;
  void* ws_info;
  NPWindowType type;
};

struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
};

struct NPByteRange {
  int32_t offset;
  uint32_t length;
  NPByteRange* next;
};

struct NPSavedData {
  int32_t len;
  void* buf;
};

// Printing is never looked at; only pointers to it pass.
struct NPPrint;

static_assert(sizeof(NPP_t) == 16, "NPP_t is two pointers");
static_assert(offsetof(NPWindow, clipRect) == 24 &&
                  offsetof(NPWindow, ws_info) == 32 &&
                  sizeof(NPWindow) == 48,
              "NPWindow must match the browser's layout");
static_assert(sizeof(NPStream) == 48, "NPStream must match the browser's");

#endif
