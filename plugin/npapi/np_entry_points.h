#ifndef VORN_PLUGIN_NPAPI_NP_ENTRY_POINTS_H
#define VORN_PLUGIN_NPAPI_NP_ENTRY_POINTS_H

// The shapes of the four functions a browser looks up in a plug-in
// library by name.

#include "npapi/np_function_tables.h"

extern "C" {
using NP_InitializeFunc = NPError (*)(NPNetscapeFuncs* browser,
                                      NPPluginFuncs* plugin);
using NP_ShutdownFunc = NPError (*)();
using NP_GetMIMEDescriptionFunc = const char* (*)();
using NP_GetValueFunc = NPError (*)(void* instance, NPPVariable variable,
                                    void* value);
}

#endif
