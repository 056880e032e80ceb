#ifndef VORN_PLUGIN_PLUGIN_NAMES_H
#define VORN_PLUGIN_PLUGIN_NAMES_H

namespace vorn {

// The MIME type the page embeds, with an empty extension list and its
// description, in the browser's "type:extensions:description" form.
inline constexpr const char kMimeDescription[] =
    "application/npVelquorine.WEXAN.x86::VORN";

}  // namespace vorn

#endif
