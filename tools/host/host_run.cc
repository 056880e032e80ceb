/*
 * Runs a parsed command line against the plug-in and reports each step as a JSON line. RunHost
 * loads and initialises the plug-in, passes the actions to a Session, ends it, shuts down and then
 * prints a summary of the browser's state. The Session collects parameters, creates the page when
 * the first call needs it and sends typing, backspace and calls alike through Call.
 */
#include "host_run.h"

#include <memory>

#include "browser_host.h"
#include "json_lines.h"
#include "utf8.h"

namespace vorn::host {
namespace {

constexpr char kBackspace[] = "\b";

// Runs the actions against one element, created on the first action that
// needs it, and prints each result after the page events it caused.
class Session {
 public:
  Session(BrowserHost& host, std::ostream& out) : host_(host), out_(out) {}

  void Run(const HostAction& action) {
    if (const auto* param = std::get_if<ParamAction>(&action)) {
      // Parameters are only collected here; they take effect when EnsurePage creates the element,
      // so they have to come before the first call.
      params_.emplace_back(param->name, param->value);
    } else if (const auto* type = std::get_if<TypeAction>(&action)) {
      for (const std::string& character : SplitCharacters(type->text)) {
        // One plug-in call per character, each with its own output line.
        Call("SetInputChar", {ScriptArg::String(character)});
      }
    } else if (std::holds_alternative<BackspaceAction>(action)) {
      Call("SetInputChar", {ScriptArg::String(kBackspace)});
    } else {
      const auto& call = std::get<CallAction>(action);
      Call(call.method, call.args);
    }
  }

  // Must run before the plug-in is shut down, since no page may outlive that. With parameters but
  // no action, no element was ever made, and a line says so.
  void End() {
    if (!page_ && !params_.empty()) {
      Print(ElementNotCreatedLine(
          "no action followed the parameters: the first --type, --backspace "
          "or --call creates the element"));
    }
    if (!page_) return;
    Print(StepLine("NPP_Destroy", page_->Destroy()));
    page_.reset();
  }

 private:
  void Call(const std::string& method, const std::vector<ScriptArg>& args) {
    Page& page = EnsurePage();
    const ScriptResult result = page.Invoke(method, args);
    // URL requests made during the call are printed before the call's own line, so the output
    // shows causes ahead of the result.
    PrintPageEvents();
    Print(CallLine(method, args, result,
                   result.ok() ? "" : KnownFailureReason(page, method)));
  }

  // Why a call failed, where the page can tell; empty otherwise.
  static const char* KnownFailureReason(Page& page, const std::string& method) {
    // Asked only after a failure, with the missing object first, because without it there is no
    // method to look up.
    if (page.Object() == nullptr) return "the element has no scriptable object";
    if (!page.HasMethod(method)) return "unknown method";
    return "";
  }

  Page& EnsurePage() {
    if (!page_) {
      NPError error = NPERR_NO_ERROR;
      // The page is kept even if NPP_New fails, so creation is tried once and later actions use
      // the same page.
      page_ = host_.NewPage(params_, &error);
      PrintPageEvents();
      Print(StepLine("NPP_New", error));
    }
    return *page_;
  }

  void PrintPageEvents() {
    const auto& requests = host_.browser().url_requests();
    // The browser's list only grows, and printedEvents_ remembers how far it has been printed.
    // With 2 printed and 3 present, just index 2 is written.
    for (; printedEvents_ < requests.size(); ++printedEvents_) {
      Print(PageEventLine(requests[printedEvents_]));
    }
  }

  void Print(const std::string& line) { out_ << line << '\n'; }

  BrowserHost& host_;
  std::ostream& out_;
  ElementParams params_;
  std::unique_ptr<Page> page_;
  size_t printedEvents_ = 0;
};

bool BrowserIsClean(const Browser& browser) {
  return browser.live_allocations() == 0 && browser.live_objects() == 0 &&
         browser.unexpected_calls().empty() && browser.misuse().empty();
}

}  // namespace

int RunHost(const HostOptions& options, const std::string& pluginPath,
            std::ostream& out, std::ostream& err) {
  std::string error;
  std::unique_ptr<BrowserHost> host = BrowserHost::Load(pluginPath, &error);
  if (!host) {
    err << "npvorn-host: cannot load " << pluginPath << ": " << error << '\n';
    return 1;
  }
  const NPError initialized = host->Initialize();
  out << StepLine("NP_Initialize", initialized) << '\n';
  // No shutdown is due after a failed initialisation; the host's destructor leaves it out as well
  // and only unloads.
  if (initialized != NPERR_NO_ERROR) return 1;

  Session session(*host, out);
  for (const HostAction& action : options.actions) session.Run(action);
  session.End();
  // Shut down before the summary, so that what the plug-in frees in NP_Shutdown no longer counts
  // as live.
  out << StepLine("NP_Shutdown", host->Shutdown()) << '\n';
  out << SummaryLine(host->browser()) << '\n';
  return BrowserIsClean(host->browser()) ? 0 : 1;
}

}  // namespace vorn::host
