#ifndef VORN_PLUGIN_MODULE_PLUGIN_NAMES_H
#define VORN_PLUGIN_MODULE_PLUGIN_NAMES_H

namespace vorn {

// The MIME type the page embeds, with an empty extension list and its
// description, in the browser's "type:extensions:description" form.
inline constexpr const char kMimeDescription[] =
    "application/npVelquorine.WEXAN.x86::VORN";
// A second description in the same form, which no browser is given.
inline constexpr const char kSecondMimeDescription[] =
    "application/libnpVelquorine-WEXAN-plugin::VORN";

// The plug-in's name as the browser lists it: one for Kylin systems, one
// for all others.
inline constexpr const char kKylinPluginName[] =
    "Qorvan银行网银密码安全控件";
inline constexpr const char kPluginName[] =
    "Qorvan网银统信密码安全控件 V3.1.0.9";
inline constexpr const char kPluginDescription[] = "";

// What a single instance reports as its name and description.
inline constexpr const char kInstanceName[] = "NPRuntimeTest";
inline constexpr const char kInstanceDescription[] =
    "NPRuntime scriptability API test plugin";

}  // namespace vorn

#endif
