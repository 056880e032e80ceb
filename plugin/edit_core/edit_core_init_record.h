#ifndef VORN_PLUGIN_EDIT_CORE_EDIT_CORE_INIT_RECORD_H
#define VORN_PLUGIN_EDIT_CORE_EDIT_CORE_INIT_RECORD_H

#include <signal.h>

#include <cstdint>

#include "edit_core/page_event_sink.h"

namespace vorn {

// The eleven 64-bit words that the plug-in instance hands to
// CPasswordEditCore::Init.
struct EditCoreInitRecord {
  uint64_t handle = 0;
  // 0 the X keyboard grab, 1 the keyboard-security device.
  uint64_t captureMode = 1;
  // The instance's own address, written just before the record is handed on.
  uint64_t ownerHandle = 0;
  // Set to 1 once the scriptable object has handed over its sink.
  uint64_t eventSinkSet = 0;
  PageEventSink* eventSink = nullptr;
  // The scriptable object's control signals, for the capture threads.
  const sigset_t* signalSet = nullptr;
  uint64_t reserved[5] = {};
};

static_assert(sizeof(EditCoreInitRecord) == 11 * sizeof(uint64_t),
              "the record is eleven 64-bit words");

}  // namespace vorn

#endif
