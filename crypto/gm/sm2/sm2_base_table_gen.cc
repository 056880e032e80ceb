// Writes sm2_base_table.cc, the table of sm2_base_table.h, from the base
// point of the recommended curve's row. The table is committed rather than
// generated in every build, so that a cross build needs no program for the
// build machine; a test checks that it matches this program's output.
// After changing the table's shape, regenerate it from the build tree:
//
//   build/crypto/gm/sm2/sm2_base_table_gen crypto/gm/sm2/sm2_base_table.cc
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdio>

#include "gm/sm_objects.h"
#include "ossl_ptr.h"
#include "sm2_base_table.h"

namespace gm::sm2 {
namespace {

bool BasePoint(AffinePoint* g) {
  GroupPtr group(SM2_group_new(sm_nid(SmObject::ChinaSM2256)));
  BnPtr x(BN_new()), y(BN_new());
  unsigned char bytes[64];
  return group && x && y &&
         EC_POINT_get_affine_coordinates(group.get(), EC_GROUP_get0_generator(group.get()),
                                         x.get(), y.get(), nullptr) &&
         BN_bn2binpad(x.get(), bytes, 32) == 32 && BN_bn2binpad(y.get(), bytes + 32, 32) == 32 &&
         FeFromBytes(bytes, &g->x) && FeFromBytes(bytes + 32, &g->y);
}

void PrintElement(std::FILE* out, const char* indent, const FieldElement& a, const char* end) {
  std::fprintf(out, "%s{{0x%016llX, 0x%016llX, 0x%016llX, 0x%016llX}}%s\n", indent,
               static_cast<unsigned long long>(a.limb[0]), static_cast<unsigned long long>(a.limb[1]),
               static_cast<unsigned long long>(a.limb[2]), static_cast<unsigned long long>(a.limb[3]),
               end);
}

bool WriteTable(std::FILE* out, const AffinePoint& g) {
  std::fprintf(out,
               "// Written by sm2_base_table_gen.cc: do not edit. [j 2^(%d i)]G in entry [i][j - 1].\n"
               "#include \"sm2_base_table.h\"\n\n"
               "namespace gm::sm2 {\n\n"
               "alignas(64) const AffinePoint kBaseTable[kBaseWindows][kBaseWindowEntries] = {\n",
               kBaseWindowBits);
  JacobianPoint window_base = ToJacobian(g);  // [2^(w i)]G
  for (int i = 0; i < kBaseWindows; ++i) {
    std::fprintf(out, "    // [j 2^%d]G\n    {\n", kBaseWindowBits * i);
    JacobianPoint multiple = window_base;
    for (int j = 1; j <= kBaseWindowEntries; ++j) {
      AffinePoint entry;
      if (!PointToAffine(multiple, &entry)) return false;
      PrintElement(out, "        {", entry.x, ",");
      PrintElement(out, "         ", entry.y, "},");
      multiple = PointAdd(multiple, window_base);
    }
    std::fprintf(out, "    },\n");
    for (int bit = 0; bit < kBaseWindowBits; ++bit) window_base = PointDouble(window_base);
  }
  std::fprintf(out, "};\n\n}  // namespace gm::sm2\n");
  return true;
}

}  // namespace
}  // namespace gm::sm2

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s sm2_base_table.cc\n", argv[0]);
    return 2;
  }
  gm::sm2::AffinePoint g;
  if (!gm::sm2::BasePoint(&g)) {
    std::fprintf(stderr, "no base point\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = gm::sm2::WriteTable(out, g);
  return std::fclose(out) == 0 && written ? 0 : 1;
}
