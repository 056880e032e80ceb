/*
 * Drives one plug-in instance through its function table and calls its scriptable object as a
 * page's script would. Arguments become NPVariants just before a call, and what the call writes
 * back belongs to a ScriptResult, which hands it to the browser for release. New has to come
 * before the first Object, Invoke or HasMethod, because the object is asked for once and the
 * answer is kept, even a refusal. The object reference is separate from the instance and can
 * outlast it.
 */
#include "page.h"

#include "npapi/np_variant.h"

namespace vorn::host {
namespace {

constexpr uint16_t kEmbedMode = 1;
char kMimeType[] = "application/npVelquorine.WEXAN.x86";

}  // namespace

ScriptArg::ScriptArg() { SetVoidVariant(&variant_); }

ScriptArg ScriptArg::Void() { return ScriptArg(); }

ScriptArg ScriptArg::Null() {
  ScriptArg arg;
  SetNullVariant(&arg.variant_);
  return arg;
}

ScriptArg ScriptArg::Bool(bool value) {
  ScriptArg arg;
  SetBoolVariant(value, &arg.variant_);
  return arg;
}

ScriptArg ScriptArg::Int32(int32_t value) {
  ScriptArg arg;
  SetInt32Variant(value, &arg.variant_);
  return arg;
}

ScriptArg ScriptArg::Double(double value) {
  ScriptArg arg;
  SetDoubleVariant(value, &arg.variant_);
  return arg;
}

ScriptArg ScriptArg::String(std::string text) {
  ScriptArg arg;
  arg.variant_.type = NPVariantType_String;
  arg.text_ = std::move(text);
  return arg;
}

NPVariant ScriptArg::ToVariant() const {
  NPVariant variant = variant_;
  if (variant.type == NPVariantType_String) {
    // The pointer is set here, not in String(), because moving or copying a ScriptArg can relocate
    // its characters.
    SetStringVariant(text_.data(), static_cast<uint32_t>(text_.size()),
                     &variant);
  }
  return variant;
}

ScriptResult::ScriptResult(ScriptResult&& other) noexcept
    : browser_(other.browser_), ok_(other.ok_), value_(other.value_) {
  // The moved-from result still runs its destructor, so it is left void; otherwise one string
  // would be released twice.
  SetVoidVariant(&other.value_);
}

ScriptResult::~ScriptResult() { browser_->ReleaseVariantValue(&value_); }

std::string ScriptResult::text() const {
  if (value_.type != NPVariantType_String) return {};
  const NPString& text = value_.value.stringValue;
  return std::string(text.UTF8Characters, text.UTF8Length);
}

Page::Page(Browser& browser, const NPPluginFuncs& plugin, ElementParams params)
    : browser_(browser), plugin_(plugin), params_(std::move(params)) {}

Page::~Page() {
  Destroy();
  ReleaseObject();
}

NPError Page::New() {
  std::vector<char*> names;
  std::vector<char*> values;
  // Binding by reference makes the pointers lead into params_, not into copies that die with each
  // pass.
  for (auto& [name, value] : params_) {
    names.push_back(name.data());
    values.push_back(value.data());
  }
  return plugin_.newp(kMimeType, npp_.get(), kEmbedMode,
                      static_cast<int16_t>(params_.size()), names.data(),
                      values.data(), nullptr);
}

NPObject* Page::Object() {
  if (!queried_) {
    // Set before the query, so a failure also counts as the answer and later calls return null
    // without asking again.
    queried_ = true;
    NPObject* object = nullptr;
    if (npp_ &&
        plugin_.getvalue(npp_.get(), NPPVpluginScriptableNPObject, &object) ==
        NPERR_NO_ERROR) {
      object_ = object;
    }
  }
  return object_;
}

ScriptResult Page::Invoke(const std::string& method,
                          const std::vector<ScriptArg>& args) {
  NPVariant result;
  // If invoke fails without writing a result, ScriptResult then releases a void value, not an
  // uninitialised one.
  SetVoidVariant(&result);
  NPObject* object = Object();
  if (object == nullptr) return ScriptResult(browser_, false, result);
  std::vector<NPVariant> variants;
  for (const ScriptArg& arg : args) variants.push_back(arg.ToVariant());
  const bool ok = object->_class->invoke(
      object, browser_.Identifier(method.c_str()), variants.data(),
      static_cast<uint32_t>(variants.size()), &result);
  return ScriptResult(browser_, ok, result);
}

bool Page::HasMethod(const std::string& method) {
  NPObject* object = Object();
  return object != nullptr &&
         object->_class->hasMethod(object, browser_.Identifier(method.c_str()));
}

ScriptResult Page::InvokeDefault() {
  NPVariant result;
  SetVoidVariant(&result);
  NPObject* object = Object();
  const bool ok = object != nullptr &&
                  object->_class->invokeDefault(object, nullptr, 0, &result);
  return ScriptResult(browser_, ok, result);
}

NPError Page::Destroy() {
  // A repeated call, such as the destructor's after an explicit Destroy, stops here and does not
  // reach the plug-in.
  if (!npp_) return NPERR_NO_ERROR;
  const NPError error = plugin_.destroy(npp_.get(), nullptr);
  // Queued calls are looked up by the NPP, so they go before reset() frees it.
  browser_.DropAsyncCalls(npp_.get());
  npp_.reset();
  return error;
}

void Page::ReleaseObject() {
  if (object_ == nullptr) return;
  browser_.ReleaseObject(object_);
  object_ = nullptr;
}

}  // namespace vorn::host
