// The fifteen scriptable methods and their dispatch.

#include <openssl/crypto.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "copy_to_new_buffer.h"
#include "encoding/base64.h"
#include "envelope/builtin_key.h"
#include "envelope/envelope.h"
#include "keys/builtin_keys.h"
#include "machine_info/machine_info.h"
#include "npapi/browser_functions.h"
#include "npapi/np_variant.h"
#include "result_codes.h"
#include "scriptable/scriptable_object.h"
#include "scriptable/variant_strings.h"

namespace vorn {
namespace {

// Returned as a plain Int32, so the script sees the decimal number 50397193.
constexpr int32_t kVersion = 0x03010009;
constexpr char kDefaultMethodText[] = "default method return val";

// The String answer of a method that produced `text` with `code`: the text,
// or an empty String and a failed call.
bool TextResult(int32_t code, const WipingBuffer& text, NPVariant* result) {
  // The code is tested first, so text that a failed step may have left behind never reaches the
  // page.
  if (code != result::kOk) return FailWithEmptyString(result);
  return CopyStringToVariant(text.chars(), result) ||
         FailWithEmptyString(result);
}

}  // namespace

using Object = CScriptablePluginObject;

// In the order in which Invoke compares the names.
const Object::Method Object::kMethods[] = {
    {"GetVersion", &Object::GetVersion},
    {"Clear", &Object::Clear},
    {"SetInputChar", &Object::SetInputChar},
    {"GetLengthIntensity", &Object::GetLengthIntensity},
    {"GetComplexIntensity", &Object::GetComplexIntensity},
    {"GetValue", &Object::GetValue},
    {"GetClientRandom", &Object::GetClientRandom},
    {"GetPasswordHash", &Object::GetPasswordHash},
    {"GetPasswordLength", &Object::GetPasswordLength},
    {"GetPasswordStrength", &Object::GetPasswordStrength},
    {"IsWeakPassword", &Object::IsWeakPassword},
    {"machineIP", &Object::MachineInfo<1>},
    {"machineMAC", &Object::MachineInfo<2>},
    {"machineBIO", &Object::MachineInfo<3>},
    {"machineHARD", &Object::MachineInfo<4>},
};

// A linear search over the static table; the pointer returned stays valid for the life of the
// module.
const Object::Method* Object::FindMethod(NPIdentifier name) const {
  // The browser's identifiers are fetched afresh for each comparison: they
  // are the browser's to keep, not ours to cache.
  for (const Method& method : kMethods) {
    // The browser gives equal strings the same identifier, so comparing the handles compares the
    // names.
    if (NPN_GetStringIdentifier(method.name) == name) return &method;
  }
  return nullptr;
}

// Looks only at the attachment and the name. Invoke also needs an edit core, so a name reported
// here can still be refused there.
bool Object::HasMethod(NPIdentifier name) {
  return IsAttached() && FindMethod(name) != nullptr;
}

// The core and the name are both checked before the gate is taken, which leaves the result
// untouched on either refusal. Handlers therefore receive a live core and run with its gate held.
bool Object::Invoke(NPIdentifier name, const NPVariant* args,
                    uint32_t argCount, NPVariant* result) {
  CPasswordEditCore* core = EditCore();
  if (core == nullptr) return false;
  const Method* method = FindMethod(name);
  if (method == nullptr) return false;
  // A capture thread may be feeding the core; the copy keeps the gate alive
  // should the page's script destroy the instance from inside the call.
  const std::shared_ptr<CoreGate> gate = core->gate();
  // Declared after the shared pointer and so destroyed before it: the gate is unlocked while this
  // copy still keeps it alive.
  std::lock_guard<CoreGate> entry(*gate);
  return (this->*method->handler)(*core, args, argCount, result);
}

// Takes no gate, since the answer is a constant and the core is not involved.
bool Object::InvokeDefault(const NPVariant*, uint32_t, NPVariant* result) {
  return IsAttached() && CopyStringToVariant(kDefaultMethodText, result);
}

bool Object::GetVersion(CPasswordEditCore&, const NPVariant*, uint32_t,
                        NPVariant* result) {
  SetInt32Variant(kVersion, result);
  return true;
}

bool Object::Clear(CPasswordEditCore& core, const NPVariant*, uint32_t,
                   NPVariant* result) {
  core.Clear();
  SetBoolVariant(true, result);
  return true;
}

// The outcome travels in the result, not in the return value: the call succeeds even for bad
// arguments, and the script reads a code. One missing argument, for example, gives kNotReady,
// which the script sees as -2147483640.
bool Object::SetInputChar(CPasswordEditCore& core, const NPVariant* args,
                          uint32_t argCount, NPVariant* result) {
  if (argCount != 1 || args[0].type != NPVariantType_String) {
    SetInt32Variant(result::kNotReady, result);
    return true;
  }
  const NPString& text = args[0].value.stringValue;
  std::unique_ptr<char[]> copy;
  // An NPString carries a length and need not end in a NUL, while SetInputChar is given only a
  // pointer, so it works on a copy.
  int32_t code = CopyToNewBuffer(text.UTF8Characters, text.UTF8Length, copy);
  if (code == result::kOk) {
    code = core.SetInputChar(copy.get());
    // The copy holds typed input and is wiped before its memory is released, whether or not the
    // core accepted it. The added 1 covers the terminator: a one-character text wipes 2 bytes.
    OPENSSL_cleanse(copy.get(), static_cast<size_t>(text.UTF8Length) + 1);
  }
  SetInt32Variant(code, result);
  return true;
}

// The bounds come from the element's parameters, 6 and 8 unless the page sets others.
bool Object::GetLengthIntensity(CPasswordEditCore& core, const NPVariant*,
                                uint32_t, NPVariant* result) {
  SetBoolVariant(core.CheckLength(parameters_.minLength,
                                  parameters_.maxLength),
                 result);
  return true;
}

bool Object::GetComplexIntensity(CPasswordEditCore& core, const NPVariant*,
                                 uint32_t, NPVariant* result) {
  // The code of MatchIntensity is not looked at. Starting from 0 makes the answer false whenever
  // the call leaves the value alone.
  int32_t matched = 0;
  core.MatchIntensity(parameters_.intensityRegExp.c_str(), &matched);
  SetBoolVariant(matched != 0, result);
  return true;
}

int32_t Object::DecodeEncryptionKey(WipingBuffer* out) const {
  return DecodeBuiltinPublicKey(parameters_.cipherType,
                                parameters_.keyName.c_str(), out);
}

// Decodes the public key first, then lets the core produce the value with EnvelopeValueCallback,
// which receives the key and server random through the context. Without a key the core is not
// asked at all.
bool Object::GetValue(CPasswordEditCore& core, const NPVariant*, uint32_t,
                      NPVariant* result) {
  WipingBuffer key;
  if (DecodeEncryptionKey(&key) != result::kOk) {
    return FailWithEmptyString(result);
  }
  const std::string& serverRandom = parameters_.serverRandom;
  // Built from raw pointers into parameters_ and key, so neither may change or go away before
  // core.GetValue returns.
  EnvelopeContext context{parameters_.cipherType, serverRandom.c_str(),
                          static_cast<int32_t>(serverRandom.size()),
                          key.data(), key.length()};
  // The page can set neither a raw server random nor a PIN key.
  WipingBuffer text;
  const int32_t code = core.GetValue(
      serverRandom.c_str(), static_cast<int32_t>(serverRandom.size()), 0,
      parameters_.outputValueType, parameters_.cipherType, nullptr, 0, &text,
      EnvelopeValueCallback, &context, nullptr, nullptr, 0);
  return TextResult(code, text, result);
}

// A key that cannot be decoded skips the core, and its code goes on to TextResult, which fails the
// call with an empty String.
bool Object::GetClientRandom(CPasswordEditCore& core, const NPVariant*,
                             uint32_t, NPVariant* result) {
  WipingBuffer key;
  WipingBuffer text;
  int32_t code = DecodeEncryptionKey(&key);
  if (code == result::kOk) {
    code = core.GetClientRandom(key.data(), key.length(),
                                parameters_.cipherType, &text);
  }
  return TextResult(code, text, result);
}

// Answers the SHA-1 digest as text. The 20 digest bytes are binary and may contain zeros, so they
// are encoded before TextResult copies them as a C string; Base64 makes them 28 characters.
bool Object::GetPasswordHash(CPasswordEditCore& core, const NPVariant*,
                             uint32_t, NPVariant* result) {
  WipingBuffer digest;
  WipingBuffer text;
  int32_t code = core.GetPasswordHash(&digest, NID_sha1);
  if (code == result::kOk) {
    code = Base64EncodeAlloc(digest.data(), digest.length(), &text,
                             kBase64NoLineBreaks);
  }
  return TextResult(code, text, result);
}

bool Object::GetPasswordLength(CPasswordEditCore& core, const NPVariant*,
                               uint32_t, NPVariant* result) {
  SetInt32Variant(core.GetPasswordLength(), result);
  return true;
}

bool Object::GetPasswordStrength(CPasswordEditCore& core, const NPVariant*,
                                 uint32_t, NPVariant* result) {
  // The answer when the core does not set a strength, as its result code is not looked at.
  int32_t strength = 1;
  core.GetPasswordStrength(&strength);
  SetInt32Variant(strength, result);
  return true;
}

bool Object::IsWeakPassword(CPasswordEditCore& core, const NPVariant*,
                            uint32_t, NPVariant* result) {
  // Stays 0, and so answers false, unless the core sets it.
  int32_t weak = 0;
  core.IsWeakPassword(&weak);
  SetBoolVariant(weak != 0, result);
  return true;
}

// Making the kind of information a template argument gives each of the four names its own function
// with the common Handler signature, so they fit the method table without an extra parameter.
template <int32_t kInfoType>
bool Object::MachineInfo(CPasswordEditCore&, const NPVariant*, uint32_t,
                         NPVariant* result) {
  WipingBuffer text;
  // Encrypts with the built-in RSA key whatever "CipherType" says; the page's parameters play no
  // part.
  GetEncryptedMachineInfo(kRsaPublicKey, kInfoType, &text);
  // When nothing was produced the script gets an empty String from a call that still succeeds,
  // unlike the methods that end in TextResult.
  CopyStringToVariant(text ? text.chars() : "", result);
  return true;
}

}  // namespace vorn
