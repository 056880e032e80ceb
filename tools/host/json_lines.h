#ifndef VORN_TOOLS_HOST_JSON_LINES_H
#define VORN_TOOLS_HOST_JSON_LINES_H

// The host's output: one JSON object per line, each with a "kind".

#include <string>
#include <string_view>
#include <vector>

#include "browser.h"
#include "npapi/np_runtime.h"
#include "page.h"

namespace vorn::host {

// JsonString quotes `text` as a JSON string. Quotes, backslashes and
// control characters are escaped; bytes that are not well-formed UTF-8
// become U+FFFD.
std::string JsonString(std::string_view text);

// VariantJson gives {"type":...,"value":...}; an Int32 also carries its
// bits as "hex", the form in which result codes are written.
std::string VariantJson(const NPVariant& variant);

// CallLine reports one method call, with the `reason` of a failure when the
// host knows it. String arguments show only their length: what is typed
// into a password field is not echoed.
std::string CallLine(const std::string& method,
                     const std::vector<ScriptArg>& args,
                     const ScriptResult& result, std::string_view reason = {});
// ElementNotCreatedLine reports an element that was never created, and why.
std::string ElementNotCreatedLine(std::string_view reason);
std::string PageEventLine(const UrlRequest& request);
// StepLine reports a plug-in entry point or callback and its NPError.
std::string StepLine(const char* step, NPError result);
// SummaryLine reports what the browser still holds and every call the
// plug-in should not have made.
std::string SummaryLine(const Browser& browser);

}  // namespace vorn::host

#endif
