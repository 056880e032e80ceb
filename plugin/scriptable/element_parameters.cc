/*
 * Fills an ElementParameters value from the attributes of the embedding element. Two constant
 * tables pair each parameter name with the member it sets, one for integers and one for strings.
 * ReadElementParameters starts from the struct's defaults and walks both tables, asking the
 * instance for each name. A new parameter needs a member, a row in the table of its type and a
 * higher total in the count assertion.
 */
#include "scriptable/element_parameters.h"

#include <cstdlib>
#include <iterator>

#include "instance/plugin_instance.h"

namespace vorn {
namespace {

// The pattern is two joined literals, 38 characters with the bar and 37 without; sizeof also
// counts the NUL, hence the 1 taken off.
static_assert(sizeof(kDefaultIntensityRegExp) - 1 == 75);

struct IntParameter {
  const char* name;
  int32_t ElementParameters::*field;
};

struct StringParameter {
  const char* name;
  std::string ElementParameters::*field;
};

constexpr IntParameter kIntParameters[] = {
    {"MinLength", &ElementParameters::minLength},
    {"MaxLength", &ElementParameters::maxLength},
    {"OutputValueType", &ElementParameters::outputValueType},
    {"CipherType", &ElementParameters::cipherType},
    {"CapsLockTip", &ElementParameters::capsLockTip},
    {"BorderWidth", &ElementParameters::borderWidth},
    {"OnScreenKeyboard", &ElementParameters::onScreenKeyboard},
    {"FontAttributes", &ElementParameters::fontAttributes},
    {"CursorOffset", &ElementParameters::cursorOffset},
    {"EncryptMode", &ElementParameters::encryptMode},
};

constexpr StringParameter kStringParameters[] = {
    {"ServerRandom", &ElementParameters::serverRandom},
    {"IntensityRegExp", &ElementParameters::intensityRegExp},
    {"RestrictRegExp", &ElementParameters::restrictRegExp},
    {"BorderColor", &ElementParameters::borderColor},
    {"BackgroundColor", &ElementParameters::backgroundColor},
    {"FontColor", &ElementParameters::fontColor},
    {"TextPrompt", &ElementParameters::textPrompt},
    {"ObjectID", &ElementParameters::objectId},
    {"ServerPublicKey", &ElementParameters::serverPublicKey},
    {"ServerPublicKeySig", &ElementParameters::serverPublicKeySig},
    {"PINPublicKey", &ElementParameters::pinPublicKey},
    {"EncryptPublicKey", &ElementParameters::encryptPublicKey},
    {"KeyName", &ElementParameters::keyName},
};

// 10 integer rows and 13 string rows. This counts rows only, so a name entered twice in place of
// another would still pass.
static_assert(std::size(kIntParameters) + std::size(kStringParameters) == 23);

}  // namespace

ElementParameters ReadElementParameters(const CPluginInstance& instance) {
  ElementParameters parameters;
  for (const IntParameter& parameter : kIntParameters) {
    // Null means the parameter is absent and the default stays. An empty MaxLength is present,
    // parses to 0 and so replaces the default 8.
    if (const char* text = instance.GetParam(parameter.name)) {
      parameters.*parameter.field = ParseIntParameter(text);
    }
  }
  for (const StringParameter& parameter : kStringParameters) {
    if (const char* text = instance.GetParam(parameter.name)) {
      parameters.*parameter.field = text;
    }
  }
  return parameters;
}

int32_t ParseIntParameter(const char* text) {
  // strtoll rather than strtol: the same digits give the same low 32 bits
  // whatever the width of long.
  const long long value = std::strtoll(text, nullptr, 10);
  // Going through uint32_t keeps the value modulo 2^32: "4294967297" gives 1. strtoll clamps
  // larger numbers to LLONG_MAX, whose low 32 bits are all ones, giving -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace vorn
