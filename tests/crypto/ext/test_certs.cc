/*
 * Builds X.509 certificates in memory from plain descriptions, so that tests can choose names,
 * serial numbers and distribution points. MakeCert does the main work: it fills in the fields,
 * adds the extensions through the helpers and signs last. MakeChain calls it from root to leaf,
 * because a certificate takes its issuer name and authority key identifier from an issuer that is
 * already complete. A step that fails inside Check throws std::runtime_error.
 */
#include "test_certs.h"

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace ext::test {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("cannot make ") + what);
}

// The caller owns the result. GENERAL_NAME_set0_value takes over the value it is given, so neither
// the directory name nor the string is freed here.
GENERAL_NAME* MakeGeneralName(const GeneralNameSpec& spec) {
  GENERAL_NAME* gn = GENERAL_NAME_new();
  Check(gn != nullptr, "a general name");
  if (spec.kind == GeneralNameSpec::kDirName) {
    GENERAL_NAME_set0_value(gn, GEN_DIRNAME, NameOf(spec.name));
    return gn;
  }
  ASN1_IA5STRING* text = ASN1_IA5STRING_new();
  Check(text && ASN1_STRING_set(text, spec.text.data(),
                                static_cast<int>(spec.text.size())),
        "a URI");
  GENERAL_NAME_set0_value(
      gn, spec.kind == GeneralNameSpec::kUri ? GEN_URI : GEN_DNS, text);
  return gn;
}

DIST_POINT* MakeDistPoint(const DistPointSpec& spec) {
  DIST_POINT* dp = DIST_POINT_new();
  Check(dp != nullptr, "a distribution point");
  if (!spec.crl_issuer.empty()) {
    dp->CRLissuer = GENERAL_NAMES_new();
    for (const auto& gn : spec.crl_issuer)
      sk_GENERAL_NAME_push(dp->CRLissuer, MakeGeneralName(gn));
  }
  // Leaves distpoint null, so the encoded point has no name and holds just the CRL issuer, if one
  // was given.
  if (spec.kind == DistPointSpec::kNoName) return dp;
  dp->distpoint = DIST_POINT_NAME_new();
  if (spec.kind == DistPointSpec::kFullName) {
    // The type says which union member is encoded, 0 for fullname and 1 for relativename, so it
    // must match the member filled in.
    dp->distpoint->type = 0;
    dp->distpoint->name.fullname = GENERAL_NAMES_new();
    for (const auto& gn : spec.full_name)
      sk_GENERAL_NAME_push(dp->distpoint->name.fullname, MakeGeneralName(gn));
  } else {
    dp->distpoint->type = 1;
    dp->distpoint->name.relativename = sk_X509_NAME_ENTRY_new_null();
    for (const auto& [field, value] : spec.relative_name)
      sk_X509_NAME_ENTRY_push(
          dp->distpoint->name.relativename,
          X509_NAME_ENTRY_create_by_txt(
              nullptr, field.c_str(), MBSTRING_UTF8,
              reinterpret_cast<const unsigned char*>(value.c_str()), -1));
  }
  return dp;
}

void AddDistributionPoints(X509* x, const std::vector<DistPointSpec>& points) {
  CRL_DIST_POINTS* dps = CRL_DIST_POINTS_new();
  for (const auto& p : points) sk_DIST_POINT_push(dps, MakeDistPoint(p));
  // The list is encoded into a non-critical extension and not kept, so it is freed here, before
  // Check can throw. X509V3_ADD_DEFAULT makes the call fail if the certificate already has this
  // extension.
  const int ok =
      X509_add1_ext_i2d(x, NID_crl_distribution_points, dps, 0, X509V3_ADD_DEFAULT);
  CRL_DIST_POINTS_free(dps);
  Check(ok == 1, "a crlDistributionPoints extension");
}

void AddExtension(X509* x, X509* issuer, int nid, const char* value) {
  X509V3_CTX v3;
  // A null issuer makes the certificate its own issuer. The value "hash" reads the subject's
  // public key and "keyid:always" the issuer's key identifier, so these must already be set.
  X509V3_set_ctx(&v3, issuer ? issuer : x, x, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
  Check(ext && X509_add_ext(x, ext, -1), "an extension");
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// The label's own name entries: the subject of the chain certificates.
NameEntries ChainName(const std::string& cn) {
  return {{"C", "CN"}, {"O", "Example"}, {"CN", cn}};
}

}  // namespace

// The caller must free the result or hand it to a function that takes ownership, as
// MakeGeneralName does.
X509_NAME* NameOf(const NameEntries& entries) {
  X509_NAME* name = X509_NAME_new();
  Check(name != nullptr, "a name");
  // As UTF8String values, which the library takes without its length
  // limits, so that tests can make names as long as they need.
  for (const auto& [field, value] : entries)
    Check(X509_NAME_add_entry_by_txt(
              name, field.c_str(), V_ASN1_UTF8STRING,
              reinterpret_cast<const unsigned char*>(value.data()),
              static_cast<int>(value.size()), -1, 0),
          "a name entry");
  return name;
}

DistPointSpec UriPoint(const std::string& uri) {
  return {DistPointSpec::kFullName, {{GeneralNameSpec::kUri, uri, {}}}, {}};
}

DistPointSpec DirNamePoint(const NameEntries& name) {
  return {DistPointSpec::kFullName, {{GeneralNameSpec::kDirName, "", name}}, {}};
}

// Repeats the label over 32 bytes and adds each byte's index, modulo 256. For "leaf", byte 0 is
// 'l' + 0 = 108 and byte 4 is 'l' + 4 = 112. The label must not be empty, since its size is the
// divisor.
Key KeyFor(const std::string& label) {
  unsigned char seed[32];
  for (size_t i = 0; i < sizeof(seed); ++i)
    seed[i] = static_cast<unsigned char>(label[i % label.size()] + i);
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed,
                                       sizeof(seed)));
  Check(key != nullptr, "a key");
  return key;
}

Cert MakeCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer,
              EVP_PKEY* issuer_key) {
  Cert x(X509_new());
  Check(x && X509_set_version(x.get(), X509_VERSION_3), "a certificate");
  Check(ASN1_INTEGER_set(X509_get_serialNumber(x.get()), spec.serial),
        "a serial number");
  X509_NAME* subject = NameOf(spec.subject);
  // Both setters copy the name, so one object serves as subject and issuer of a self-issued
  // certificate and is freed afterwards.
  X509_set_subject_name(x.get(), subject);
  X509_set_issuer_name(x.get(),
                       issuer ? X509_get_subject_name(issuer) : subject);
  X509_NAME_free(subject);
  Check(ASN1_TIME_set_string(X509_getm_notBefore(x.get()), "20200101000000Z") &&
            ASN1_TIME_set_string(X509_getm_notAfter(x.get()), "20991231235959Z"),
        "the validity");
  Check(X509_set_pubkey(x.get(), key), "the public key");
  if (spec.ca)
    AddExtension(x.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(x.get(), issuer, NID_subject_key_identifier, "hash");
  if (issuer)
    AddExtension(x.get(), issuer, NID_authority_key_identifier, "keyid:always");
  // An empty list still adds the extension, with no points in it; the flag alone leaves it out.
  if (!spec.no_distribution_points)
    AddDistributionPoints(x.get(), spec.distribution_points);
  // Signing comes last because the signature covers every field and extension set above. Ed25519
  // hashes internally, so the digest must be null.
  Check(X509_sign(x.get(), issuer ? issuer_key : key, nullptr) > 0,
        "the signature");
  return x;
}

Chain MakeChain() {
  return MakeChain({UriPoint("ldap://ldap.example.com/CN=crl1,O=Example,C=CN")});
}

Chain MakeChain(const std::vector<DistPointSpec>& leaf_points) {
  const std::vector<DistPointSpec> ca_points{
      UriPoint("ldap://ldap.example.com/CN=crl0,O=Example,C=CN")};
  Chain c{KeyFor("root"), KeyFor("intermediate"), KeyFor("leaf"), {}, {}, {}};
  // The caller's points go to the leaf alone; the root and the intermediate share ca_points.
  c.root = MakeCert({ChainName("Root CA"), 1, true, ca_points},
                    c.root_key.get(), nullptr, nullptr);
  c.intermediate = MakeCert({ChainName("Intermediate CA"), 2, true, ca_points},
                            c.intermediate_key.get(), c.root.get(),
                            c.root_key.get());
  c.leaf = MakeCert({ChainName("leaf"), 0x1234, false, leaf_points},
                    c.leaf_key.get(), c.intermediate.get(),
                    c.intermediate_key.get());
  return c;
}

Stack StackOf(std::initializer_list<X509*> certs) {
  Stack sk(sk_X509_new_null());
  Check(sk != nullptr, "a stack");
  // The push returns the new number of elements, or 0 on failure. The certificates must outlive
  // the stack, which holds plain pointers to them.
  for (X509* x : certs) Check(sk_X509_push(sk.get(), x) > 0, "a stack");
  return sk;
}

}  // namespace ext::test
