// Runs as its own process so that the threads below make the registry's
// very first call.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <openssl/objects.h>

#include "gm/sm3.h"
#include "gm/sm_objects.h"

namespace {

// Ten objects are asked for but seven new NIDs are expected below, so adding an entry here can
// change that count.
constexpr gm::SmObject kAll[] = {
    gm::SmObject::ChinaSM2256,   gm::SmObject::ChinaSM2TEST256, gm::SmObject::sm3,
    gm::SmObject::sm4_cbc,       gm::SmObject::sm2_sm3,         gm::SmObject::sm1_cbc,
    gm::SmObject::zuc,           gm::SmObject::sm2_sm3_pkcs7,   gm::SmObject::sm_pkcs7_data,
    gm::SmObject::sm_pkcs7_signedData};

TEST(RegistryFirstUse, EightRacingThreadsRegisterOnce) {
  // OBJ_new_nid(0) reserves nothing and returns the next free NID, so the difference between two
  // such calls is the number of NIDs created between them.
  const int first_free_nid = OBJ_new_nid(0);
  std::atomic<bool> go{false};
  std::vector<std::vector<int>> seen(8);
  std::vector<const EVP_MD *> digests(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    // t is captured by value because the loop goes on changing it. Each thread writes only its own
    // slot of the presized vectors, so they need no lock.
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (gm::SmObject object : kAll) seen[t].push_back(gm::sm_nid(object));
      digests[t] = gm::EVP_sm3();
    });
  }
  // Opened only once all eight threads exist, so that their first calls overlap.
  go = true;
  for (auto &thread : threads) thread.join();

  for (size_t t = 0; t < seen.size(); ++t) {
    EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    EXPECT_EQ(digests[t], digests[0]);
  }
  for (int nid : seen[0]) EXPECT_NE(nid, NID_undef);
  EXPECT_NE(digests[0], nullptr);
  // Exactly the seven free identifiers were created, once.
  EXPECT_EQ(OBJ_new_nid(0) - first_free_nid, 7);
  // A later pass must find the registered NIDs again and create none.
  for (gm::SmObject object : kAll) gm::sm_nid(object);
  EXPECT_EQ(OBJ_new_nid(0) - first_free_nid, 7);
}

}  // namespace
