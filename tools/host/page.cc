#include "page.h"

#include "npapi/np_variant.h"

namespace vorn::host {
namespace {

constexpr uint16_t kEmbedMode = 1;
char kMimeType[] = "application/npVelquorine.WEXAN.x86";

}  // namespace

ScriptArg ScriptArg::Void() { return ScriptArg(); }

ScriptArg ScriptArg::Null() {
  ScriptArg arg;
  arg.type = NPVariantType_Null;
  return arg;
}

ScriptArg ScriptArg::Bool(bool value) {
  ScriptArg arg;
  arg.type = NPVariantType_Bool;
  arg.boolValue = value;
  return arg;
}

ScriptArg ScriptArg::Double(double value) {
  ScriptArg arg;
  arg.type = NPVariantType_Double;
  arg.doubleValue = value;
  return arg;
}

ScriptArg ScriptArg::String(std::string text) {
  ScriptArg arg;
  arg.type = NPVariantType_String;
  arg.text = std::move(text);
  return arg;
}

ScriptArg ScriptArg::Int32(int32_t value) {
  ScriptArg arg;
  arg.type = NPVariantType_Int32;
  arg.intValue = value;
  return arg;
}

NPVariant ScriptArg::ToVariant() const {
  NPVariant variant;
  SetVoidVariant(&variant);
  variant.type = type;
  switch (type) {
    case NPVariantType_Bool:
      variant.value.boolValue = boolValue;
      break;
    case NPVariantType_Int32:
      variant.value.intValue = intValue;
      break;
    case NPVariantType_Double:
      variant.value.doubleValue = doubleValue;
      break;
    case NPVariantType_String:
      SetStringVariant(text.data(), static_cast<uint32_t>(text.size()),
                       &variant);
      break;
    default:
      break;
  }
  return variant;
}

ScriptResult::ScriptResult(ScriptResult&& other) noexcept
    : browser_(other.browser_), ok_(other.ok_), value_(other.value_) {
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
  for (auto& [name, value] : params_) {
    names.push_back(name.data());
    values.push_back(value.data());
  }
  created_ = true;
  return plugin_.newp(kMimeType, &npp_, kEmbedMode,
                      static_cast<int16_t>(params_.size()), names.data(),
                      values.data(), nullptr);
}

NPObject* Page::Object() {
  if (!queried_) {
    queried_ = true;
    NPObject* object = nullptr;
    if (plugin_.getvalue(&npp_, NPPVpluginScriptableNPObject, &object) ==
        NPERR_NO_ERROR) {
      object_ = object;
    }
  }
  return object_;
}

ScriptResult Page::Invoke(const std::string& method,
                          const std::vector<ScriptArg>& args) {
  NPVariant result;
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

ScriptResult Page::InvokeDefault() {
  NPVariant result;
  SetVoidVariant(&result);
  NPObject* object = Object();
  const bool ok = object != nullptr &&
                  object->_class->invokeDefault(object, nullptr, 0, &result);
  return ScriptResult(browser_, ok, result);
}

NPError Page::Destroy() {
  if (!created_) return NPERR_NO_ERROR;
  created_ = false;
  return plugin_.destroy(&npp_, nullptr);
}

void Page::ReleaseObject() {
  if (object_ == nullptr) return;
  browser_.ReleaseObject(object_);
  object_ = nullptr;
}

}  // namespace vorn::host
