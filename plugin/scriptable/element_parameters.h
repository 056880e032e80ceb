#ifndef VORN_PLUGIN_SCRIPTABLE_ELEMENT_PARAMETERS_H
#define VORN_PLUGIN_SCRIPTABLE_ELEMENT_PARAMETERS_H

#include <cstdint>
#include <string>

namespace vorn {

class CPluginInstance;

// Printable ASCII without the blank, with at least one letter and at least
// one digit, in either order.
inline constexpr const char kDefaultIntensityRegExp[] =
    "(^[!-~]*[A-Za-z]+[!-~]*[0-9]+[!-~]*$)|"
    "(^[!-~]*[0-9]+[!-~]*[A-Za-z]+[!-~]*$)";
inline constexpr const char kDefaultRestrictRegExp[] = "([!-~]+)";

// The embedding element's 23 parameters with their defaults. A parameter
// that is present replaces its default, even when it is empty.
struct ElementParameters {
  int32_t minLength = 6;
  int32_t maxLength = 8;
  // 1: the text, 2: Base64 of its SHA-1 digest.
  int32_t outputValueType = 1;
  // 1: SM2 with the key named by keyName; otherwise RSA.
  int32_t cipherType = 0;
  int32_t capsLockTip = 0;
  std::string serverRandom;
  std::string intensityRegExp = kDefaultIntensityRegExp;
  std::string restrictRegExp = kDefaultRestrictRegExp;
  int32_t borderWidth = 1;
  std::string borderColor;
  std::string backgroundColor;
  std::string fontColor;
  int32_t onScreenKeyboard = 0;
  std::string textPrompt;
  int32_t fontAttributes = 0;
  int32_t cursorOffset = 0;
  // The second argument of every page event.
  std::string objectId;
  std::string serverPublicKey;
  std::string serverPublicKeySig;
  std::string pinPublicKey;
  std::string encryptPublicKey;
  int32_t encryptMode = 0;
  std::string keyName;
};

// ReadElementParameters reads every parameter of `instance`.
ElementParameters ReadElementParameters(const CPluginInstance& instance);

// ParseIntParameter reads `text` as strtol does in base 10 (leading blanks
// and a sign accepted, parsing stops at the first non-digit, no digits give
// 0) and returns the low 32 bits of the value.
int32_t ParseIntParameter(const char* text);

}  // namespace vorn

#endif
