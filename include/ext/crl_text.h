#ifndef VORN_EXT_CRL_TEXT_H
#define VORN_EXT_CRL_TEXT_H

#include <openssl/x509.h>
#include <openssl/x509v3.h>

// The text functions of the online CRL check: names and distribution
// points as texts, elements of the XML reply, and the order of a DN's
// components. Each result text is allocated with calloc and released by
// the receiver with free; a length out-parameter may be null. Nothing in a
// name's values is escaped here: the request escapes what it carries.
namespace ext {

// CRL_TEXT_ARRAY_SIZE is the number of distribution-point texts the check
// collects for one certificate, and the size of the array that
// crl_free_text_array releases.
inline constexpr int CRL_TEXT_ARRAY_SIZE = 128;

// crl_name_to_text writes to `*text` the entries of `name` from the last to
// the first as "SN=value" joined by "," (SN being the attribute's short
// name, such as "CN", and the value converted to UTF-8), at most 1023
// characters, and its length to `*length`. It returns one, or zero with
// `*text` null when `name` is null or has no entries, an attribute has no
// short name, a value converts to nothing or holds a NUL, or the text would
// be longer.
int crl_name_to_text(const X509_NAME *name, char **text, int *length);

// crl_general_name_to_text writes the text of `gn` to `*text`: the
// crl_name_to_text text of a directory name; a URI of at most 1024
// characters that starts with "ldap" as it stands; an empty text for any
// other URI and any other kind of name. It returns one, or zero with
// `*text` null for a directory name whose text fails, a URI longer than
// 1024 characters or holding a NUL, or a null `gn`.
int crl_general_name_to_text(const GENERAL_NAME *gn, char **text,
                             int *length);

// crl_general_names_to_text writes to `*text` the texts of the names of
// `gns` in order, joined without a separator. It returns one with the text;
// one with `*text` null and `*length` 0 when the text would be longer than
// 5118 characters; zero with `*text` null when one of the names fails.
int crl_general_names_to_text(const GENERAL_NAMES *gns, char **text,
                              int *length);

// crl_dpname_to_text gives the result and text of crl_general_names_to_text
// for the full name of `dpn`, and one with `*text` null for a relative name
// (`*length` is 0 whenever there is no text). A null `dpn` gives zero.
int crl_dpname_to_text(const DIST_POINT_NAME *dpn, char **text, int *length);

// crl_free_text_array releases every text set in the CRL_TEXT_ARRAY_SIZE
// entries of `texts` and clears them.
void crl_free_text_array(char **texts);

// xml_get_element_text writes to `*out` a new copy of the characters of
// `text` between the first `open` tag and the first `close` tag after it,
// and returns 0. It returns -1, leaving `*out` untouched, when an argument
// is null, either tag is missing, or the copy cannot be allocated.
int xml_get_element_text(const char *text, const char *open,
                         const char *close, char **out);

// dn_reverse_rdn_order reverses, in place, the order of the comma-separated
// components of `dn` (empty components are dropped; a comma inside a value
// splits too) and returns 0. It returns -1 and leaves `dn` unchanged when
// `dn` is null, has no component or more than 10, or a component has 512
// characters or more.
int dn_reverse_rdn_order(char *dn);

}  // namespace ext

#endif  // VORN_EXT_CRL_TEXT_H
