/*
 * Checks how X.509 names, general names and distribution point names turn into text, and how two
 * string helpers cut out an XML element and reverse a DN. Small builders make the OpenSSL objects
 * from plain strings, and Convert runs a conversion and packs its result, text and length into one
 * value, so a single comparison covers all three. The conversions answer 1 for success and 0 for
 * failure, while the string helpers answer 0 and -1. Size limits are tested from both sides, with
 * the longest input that passes and the shortest that fails.
 */
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "ext/crl_text.h"
#include "test_certs.h"

namespace ext::test {
namespace {

using Name = X509NamePtr;
using GeneralNamePtr = OsslPtr<GENERAL_NAME, GENERAL_NAME_free>;
using GeneralNamesPtr = OsslPtr<GENERAL_NAMES, GENERAL_NAMES_free>;
using DpNamePtr = OsslPtr<DIST_POINT_NAME, DIST_POINT_NAME_free>;

// A conversion's answer: its result, and its text when it gave one.
struct Converted {
  int result;
  std::optional<std::string> text;
  int length;
  bool operator==(const Converted& o) const {
    return result == o.result && text == o.text && length == o.length;
  }
};

// GoogleTest prints both values through this when a comparison fails; "(no text)" keeps a null
// text distinct from an empty one.
std::ostream& operator<<(std::ostream& os, const Converted& c) {
  os << c.result << ' ' << (c.text ? '"' + *c.text + '"' : "(no text)") << ' '
     << c.length;
  return os;
}

// The starting values of text and length are ones no conversion should give, so the answer shows
// which outputs were written. A length still at -1 was left alone.
template <typename T>
Converted Convert(int (*convert)(const T*, char**, int*), const T* value) {
  char* text = reinterpret_cast<char*>(1);  // must be overwritten
  int length = -1;
  const int result = convert(value, &text, &length);
  Converted c{result, std::nullopt, length};
  if (text != nullptr) {
    c.text = text;
    // Text and length must agree, so a NUL inside the text would fail here.
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    std::free(text);
  }
  return c;
}

Converted Text(const std::string& text) {
  return {1, text, static_cast<int>(text.size())};
}
// A failure that leaves the length alone, and one that clears it.
const Converted kFailed{0, std::nullopt, -1};
// Seen with lists of names, where length is 0 even on failure.
const Converted kFailedWithoutLength{0, std::nullopt, 0};

// A general name of `type` (GEN_URI, GEN_DNS) holding `text`.
GENERAL_NAME* TextName(int type, const std::string& text) {
  // The explicit size lets a NUL inside `text` survive. The string then belongs to the general
  // name, and the caller owns the result.
  GENERAL_NAME* gn = GENERAL_NAME_new();
  ASN1_IA5STRING* s = ASN1_IA5STRING_new();
  ASN1_STRING_set(s, text.data(), static_cast<int>(text.size()));
  GENERAL_NAME_set0_value(gn, type, s);
  return gn;
}

GENERAL_NAME* Uri(const std::string& uri) { return TextName(GEN_URI, uri); }

GENERAL_NAME* DirName(const NameEntries& entries) {
  GENERAL_NAME* gn = GENERAL_NAME_new();
  GENERAL_NAME_set0_value(gn, GEN_DIRNAME, NameOf(entries));
  return gn;
}

// Takes ownership of `gn` and frees it on return, so each call needs a newly built name.
Converted OneName(GENERAL_NAME* gn) {
  const GeneralNamePtr owned(gn);
  return Convert(crl_general_name_to_text, gn);
}

// The stack takes over the pushed names and frees them with itself.
Converted Names(std::initializer_list<GENERAL_NAME*> names) {
  const GeneralNamesPtr gns(GENERAL_NAMES_new());
  for (GENERAL_NAME* gn : names) sk_GENERAL_NAME_push(gns.get(), gn);
  return Convert(crl_general_names_to_text, gns.get());
}

// `length` counts the 12 characters of the prefix, so 1024 gives the prefix and 1012 letters.
// Anything under 12 would cut the prefix.
std::string LdapUri(size_t length) {
  std::string uri = "ldap://h/CN=";
  uri.resize(length, 'a');
  return uri;
}

TEST(CrlNameToText, EntriesFromLastToFirst) {
  const Name name(NameOf({{"C", "CN"}, {"O", "Example"}, {"CN", "crl1"}}));
  EXPECT_EQ(Convert(crl_name_to_text, name.get()),
            Text("CN=crl1,O=Example,C=CN"));
  // Values are copied as they are: UTF-8 bytes stay raw, and '=' and ',' get no escape.
  const Name utf8(NameOf({{"CN", "\xE4\xB8\xAD"}, {"OU", "a=b,c"}}));
  EXPECT_EQ(Convert(crl_name_to_text, utf8.get()),
            Text("OU=a=b,c,CN=\xE4\xB8\xAD"));
}

TEST(CrlNameToText, BoundOf1023Characters) {
  // "CN=" takes 3 of the 1023 characters, leaving 1020 for the value; one more makes 1024 and
  // fails.
  const std::string fill(1023 - 3, 'x');
  const Name fits(NameOf({{"CN", fill}}));
  EXPECT_EQ(Convert(crl_name_to_text, fits.get()), Text("CN=" + fill));
  const Name too_long(NameOf({{"CN", fill + "x"}}));
  EXPECT_EQ(Convert(crl_name_to_text, too_long.get()), kFailed);
}

TEST(CrlNameToText, RefusesWhatItCannotName) {
  const Name empty(X509_NAME_new());
  EXPECT_EQ(Convert(crl_name_to_text, empty.get()), kFailed);
  // T can't be deduced from nullptr alone to fit the pointer parameter, so it is spelled out.
  EXPECT_EQ(Convert<X509_NAME>(crl_name_to_text, nullptr), kFailed);
  const Name unnamed_type(NameOf({{"1.2.3.4.5.6", "x"}}));
  EXPECT_EQ(Convert(crl_name_to_text, unnamed_type.get()), kFailed);
  // One empty value fails the whole name, although the O entry is valid.
  const Name empty_value(NameOf({{"O", "Example"}, {"CN", ""}}));
  EXPECT_EQ(Convert(crl_name_to_text, empty_value.get()), kFailed);
  // A NUL inside a value would cut the text short of its length.
  Name nul_value(X509_NAME_new());
  X509_NAME_add_entry_by_txt(nul_value.get(), "CN", V_ASN1_UTF8STRING,
                             reinterpret_cast<const unsigned char*>("a\0b"), 3,
                             -1, 0);
  EXPECT_EQ(Convert(crl_name_to_text, nul_value.get()), kFailed);
}

TEST(CrlGeneralNameToText, KindsOfName) {
  EXPECT_EQ(OneName(DirName({{"O", "Example"}, {"CN", "crl1"}})),
            Text("CN=crl1,O=Example"));
  EXPECT_EQ(OneName(Uri("ldap://h/CN=a?x")), Text("ldap://h/CN=a?x"));
  // The scheme is matched by case. Names of other kinds succeed with an empty text instead of
  // failing, which lets a list pass over them.
  EXPECT_EQ(OneName(Uri("LDAP://h/CN=a")), Text(""));
  EXPECT_EQ(OneName(Uri("http://crl.example.com/a.crl")), Text(""));
  EXPECT_EQ(OneName(TextName(GEN_DNS, "ldap.example.com")), Text(""));
  GENERAL_NAME* never_set_uri = GENERAL_NAME_new();  // its string has no data
  GENERAL_NAME_set0_value(never_set_uri, GEN_URI, ASN1_IA5STRING_new());
  EXPECT_EQ(OneName(never_set_uri), Text(""));
  EXPECT_EQ(OneName(DirName({})), kFailed);
  EXPECT_EQ(Convert<GENERAL_NAME>(crl_general_name_to_text, nullptr), kFailed);
}

TEST(CrlGeneralNameToText, UrisUpTo1024Characters) {
  EXPECT_EQ(OneName(Uri(LdapUri(1024))), Text(LdapUri(1024)));
  EXPECT_EQ(OneName(Uri(LdapUri(1025))), kFailed);
  // 7 + 1018 = 1025 characters: the length limit applies even to a URI that would otherwise give
  // an empty text.
  EXPECT_EQ(OneName(Uri("http://" + std::string(1018, 'a'))), kFailed);
  EXPECT_EQ(OneName(Uri(std::string("ldap://h/\0CN=a", 14))), kFailed);
}

TEST(CrlGeneralNamesToText, JoinsWithoutSeparator) {
  EXPECT_EQ(Names({Uri("http://x/a.crl"), DirName({{"CN", "crl1"}})}),
            Text("CN=crl1"));
  EXPECT_EQ(Names({Uri("ldap://a/CN=1"), Uri("ldap://b/CN=2")}),
            Text("ldap://a/CN=1ldap://b/CN=2"));
  EXPECT_EQ(Names({}), Text(""));
  // One bad name fails the list, and the text already gained from the first is not handed out.
  EXPECT_EQ(Names({Uri("ldap://a/CN=1"), DirName({})}), kFailedWithoutLength);
}

TEST(CrlGeneralNamesToText, TextLongerThan5118GivesNoText) {
  // 4 * 1024 + 1022 = 5118 just fits. With 1023 at the end the sum is 5119, which still counts as
  // success but gives a null text and length 0.
  EXPECT_EQ(Names({Uri(LdapUri(1024)), Uri(LdapUri(1024)), Uri(LdapUri(1024)),
                   Uri(LdapUri(1024)), Uri(LdapUri(1022))}),
            Text(LdapUri(1024) + LdapUri(1024) + LdapUri(1024) +
                 LdapUri(1024) + LdapUri(1022)));
  EXPECT_EQ(Names({Uri(LdapUri(1024)), Uri(LdapUri(1024)), Uri(LdapUri(1024)),
                   Uri(LdapUri(1024)), Uri(LdapUri(1023))}),
            (Converted{1, std::nullopt, 0}));
  EXPECT_EQ(Convert<GENERAL_NAMES>(crl_general_names_to_text, nullptr),
            kFailedWithoutLength);
}

TEST(CrlDpnameToText, FullAndRelativeNames) {
  const DpNamePtr full(DIST_POINT_NAME_new());
  // `type` selects the union member in use: 0 for fullname, 1 for relativename. Freeing the object
  // relies on it too, so it must match the member set.
  full->type = 0;
  full->name.fullname = GENERAL_NAMES_new();
  sk_GENERAL_NAME_push(full->name.fullname, DirName({{"CN", "crl1"}}));
  EXPECT_EQ(Convert(crl_dpname_to_text, full.get()), Text("CN=crl1"));

  const DpNamePtr relative(DIST_POINT_NAME_new());
  relative->type = 1;
  relative->name.relativename = sk_X509_NAME_ENTRY_new_null();
  // A relative name is no error, but it yields no text.
  EXPECT_EQ(Convert(crl_dpname_to_text, relative.get()),
            (Converted{1, std::nullopt, 0}));
}

TEST(CrlFreeTextArray, ReleasesAndClearsEverySetEntry) {
  // Entries between the first and the last stay null, so the call must cope with gaps.
  char* texts[CRL_TEXT_ARRAY_SIZE] = {};
  texts[0] = strdup("a");
  texts[CRL_TEXT_ARRAY_SIZE - 1] = strdup("b");
  crl_free_text_array(texts);
  for (char* text : texts) EXPECT_EQ(text, nullptr);
}

TEST(XmlGetElementText, FirstElementBetweenItsTags) {
  struct Case {
    const char* text;
    int result;
    const char* element;
  } cases[] = {
      {"<r><a>x</a></r>", 0, "x"},
      {"<a></a>", 0, ""},
      {"<a>1</a><a>2</a>", 0, "1"},
      {"</a>x<a>y</a>", 0, "y"},   // the closing tag must follow the opening
      {"</a><a>x", -1, nullptr},
      {"x</a>", -1, nullptr},
      {"", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char* out = nullptr;
    EXPECT_EQ(xml_get_element_text(c.text, "<a>", "</a>", &out), c.result);
    // A null `element` marks a case that must give no output.
    if (c.element) {
      ASSERT_NE(out, nullptr);
      EXPECT_STREQ(out, c.element);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    std::free(out);
  }
  char* out = nullptr;
  EXPECT_EQ(xml_get_element_text(nullptr, "<a>", "</a>", &out), -1);
  EXPECT_EQ(xml_get_element_text("<a></a>", nullptr, "</a>", &out), -1);
  EXPECT_EQ(xml_get_element_text("<a></a>", "<a>", nullptr, &out), -1);
  EXPECT_EQ(xml_get_element_text("<a></a>", "<a>", "</a>", nullptr), -1);
}

// `count` components of `length` letters ("aaa,bbb,..."), or the same in
// reverse order.
std::string Components(int count, size_t length, bool reversed = false) {
  // Components(3, 2) gives "aa,bb,cc", and reversed "cc,bb,aa". Distinct letters make a misplaced
  // component visible.
  std::string dn;
  for (int i = 0; i < count; ++i) {
    if (i) dn += ',';
    const int letter = reversed ? count - 1 - i : i;
    dn += std::string(length, static_cast<char>('a' + letter));
  }
  return dn;
}

// Empty components are dropped. At most 10 components of up to 511 characters are accepted, and a
// refused text stays unchanged.
TEST(DnReverseRdnOrder, ReversesComponents) {
  struct Case {
    std::string dn;
    int result;
    std::string reversed;  // the text afterwards
  } cases[] = {
      {"C=CN,O=Example,CN=crl1", 0, "CN=crl1,O=Example,C=CN"},
      {"O=b,,CN=a", 0, "CN=a,O=b"},
      {",a,,b,", 0, "b,a"},
      {"CN=a", 0, "CN=a"},
      {"O=x\\,y,CN=a", 0, "CN=a,y,O=x\\"},  // an escaped comma splits too
      {Components(10, 511), 0, Components(10, 511, true)},
      {"", -1, ""},
      {",,,", -1, ",,,"},
      {Components(11, 1), -1, Components(11, 1)},
      {"a," + std::string(512, 'b'), -1, "a," + std::string(512, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dn.substr(0, 40));
    // The reversal works in place, so each case needs a writable copy.
    std::string text = c.dn;
    EXPECT_EQ(dn_reverse_rdn_order(text.data()), c.result);
    // Reads up to the NUL, since the result can be shorter than the string's size: ",a,,b," has 6
    // characters, "b,a" only 3.
    EXPECT_EQ(std::string(text.c_str()), c.reversed);
  }
  EXPECT_EQ(dn_reverse_rdn_order(nullptr), -1);
}

}  // namespace
}  // namespace ext::test
