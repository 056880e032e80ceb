#include "gm/sm_objects.h"

#include <array>
#include <cstring>
#include <mutex>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

namespace gm {
namespace {

struct ObjectRow {
  SmObject object;
  const char *oid;
  const char *short_name;
  const char *long_name;
};

constexpr ObjectRow kObjectRows[] = {
    {SmObject::ChinaSM2256, "1.2.156.10197.1.301", "ChinaSM2256",
     "prime256v1SM2"},
    {SmObject::ChinaSM2TEST256, "1.2.156.10197.1.888", "ChinaSM2TEST256",
     "prime256v1SM2TEST"},
    {SmObject::sm3, "1.2.156.10197.1.401", "sm3", "ChinaSM3"},
    {SmObject::sm4_cbc, "1.2.156.10197.1.104", "sm4-cbc", "ChinaSM4-CBC"},
    {SmObject::sm2_sm3, "1.2.156.10197.1.501", "sm2-sm3", "ChinaSM2withSM3"},
    {SmObject::sm1_cbc, "1.2.156.10197.1.102", "sm1-cbc", "ChinaSM1-CBC"},
    {SmObject::zuc, "1.2.156.10197.1.105", "zuc", "ChinaZUC"},
    {SmObject::sm2_sm3_pkcs7, "1.2.156.10197.1.301.1", "sm2-sm3-pkcs7",
     "ChinaSM2withSM3PKCS7"},
    {SmObject::sm_pkcs7_data, "1.2.156.10197.6.1.4.2.1", "sm-pkcs7-data",
     "SM-pkcs7-data"},
    {SmObject::sm_pkcs7_signedData, "1.2.156.10197.6.1.4.2.2",
     "sm-pkcs7-signedData", "SM-pkcs7-signed"},
};
constexpr size_t kObjectCount = sizeof(kObjectRows) / sizeof(kObjectRows[0]);

// A name already known to the library keeps its stock meaning: `name` is
// usable only if no object answers to it yet, or `nid` already does.
bool NameIsFree(const char *name, int nid) {
  const int owner_sn = OBJ_sn2nid(name);
  const int owner_ln = OBJ_ln2nid(name);
  return (owner_sn == NID_undef || owner_sn == nid) &&
         (owner_ln == NID_undef || owner_ln == nid);
}

const char *FreeName(const char *name, int nid) {
  return NameIsFree(name, nid) ? name : nullptr;
}

// Gives the existing object `nid` our names as aliases. The library looks
// up its built-in names first, so an alias never shadows a stock answer.
bool AddAliases(int nid, const ObjectRow &row) {
  const char *sn = FreeName(row.short_name, nid);
  const char *ln = FreeName(row.long_name, nid);
  if ((sn == nullptr || OBJ_sn2nid(sn) == nid) &&
      (ln == nullptr || OBJ_ln2nid(ln) == nid))
    return true;
  ASN1_OBJECT *alias = ASN1_OBJECT_create(nid, nullptr, 0, sn, ln);
  if (alias == nullptr) return false;
  const bool added = OBJ_add_object(alias) != NID_undef;
  ASN1_OBJECT_free(alias);
  return added;
}

// Creates the object of a free identifier. A short name taken by another
// object falls back to the long name, so the object still has one.
int CreateObject(const ObjectRow &row) {
  const char *ln = FreeName(row.long_name, NID_undef);
  const char *sn = FreeName(row.short_name, NID_undef);
  if (sn == nullptr) sn = ln;
  return OBJ_create(row.oid, sn, ln);
}

int RegisterRow(const ObjectRow &row) {
  const int existing = OBJ_txt2nid(row.oid);
  if (existing == NID_undef) return CreateObject(row);
  return AddAliases(existing, row) ? existing : NID_undef;
}

class Registry {
 public:
  Registry() {
    nids_.fill(NID_undef);
    // Registration must leave the caller's error queue as it found it.
    ERR_set_mark();
    for (const ObjectRow &row : kObjectRows)
      nids_[static_cast<size_t>(row.object)] = RegisterRow(row);
    ERR_pop_to_mark();
  }
  int nid(SmObject object) const { return nids_[static_cast<size_t>(object)]; }

 private:
  std::array<int, kObjectCount> nids_;
};

const Registry &TheRegistry() {
  static const Registry registry;
  return registry;
}

}  // namespace

int sm_nid(SmObject object) { return TheRegistry().nid(object); }

}  // namespace gm
