/*
 * Tests the online revocation check by running certificate verification against a scripted status
 * service. Send and Recv stand in for the connection: they reach the current Service through
 * g_service, record each request and hand back scripted replies. Most tests are rows of a table,
 * each describing a leaf, a store and the expected Outcome, which Verify turns into one
 * X509_verify_cert call. The RevocationChoice tests build store and context step by step instead,
 * because they are about when a setting takes effect. g_service must be set whenever a callback
 * can run.
 */
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ext/crl_check.h"
#include "test_certs.h"

namespace ext::test {
namespace {

// Result 1001 with status 0001 is the reply that lets a certificate pass; the same result with
// status 0000, in kRevoked, reports it revoked.
constexpr char kGood[] =
    "<response><head><type>3001</type></head>"
    "<body><result>1001</result><status>0001</status></body></response>";
constexpr char kRevoked[] =
    "<response><head><type>3001</type></head>"
    "<body><result>1001</result><status>0000</status></body></response>";

// Inserts both values as they are, so an expectation for a name with markup has to pass it in
// already escaped. The serial number is given in hexadecimal with an even number of digits, such
// as 02.
std::string Request(const std::string& dn, const std::string& serial) {
  return "<request><head><type>3001</type></head><body><crldpn>" + dn +
         "</crldpn><sn>" + serial + "</sn></body></request>";
}

// The DNs and serial numbers of the chain that MakeChain makes.
const std::string kLeafRequest = Request("CN=crl1,O=Example,C=CN", "1234");
// Intermediate and root are asked about under the same DN, so only the serial number tells their
// requests apart.
const std::string kIntermediateRequest = Request("CN=crl0,O=Example,C=CN", "02");
const std::string kRootRequest = Request("CN=crl0,O=Example,C=CN", "01");

// The status service behind the callbacks: it records what it is sent and
// answers from a script.
struct Service {
  std::vector<std::string> requests;
  std::vector<int> handles;  // as send and receive got them, in call order
  std::vector<std::string> replies;  // in order; kGood once they run out
  // Counts the replies handed out and so indexes `replies`; calls that give no reply do not
  // advance it.
  size_t answered = 0;
  int send_result = 0;
  int recv_result = 0;
  bool no_reply = false;
  bool echo = false;  // put the request into the head of the reply
};
// The callbacks receive no user pointer, so the service in use is reached through this global. It
// does not own the service, and tests that share it cannot run in parallel threads.
Service* g_service = nullptr;

// The request must be NUL-terminated with a length that leaves the NUL out. It is recorded before
// the scripted result is returned, so a failed send still shows up in the requests.
int Send(int handle, const char* request, size_t length) {
  EXPECT_EQ(std::strlen(request), length);
  g_service->handles.push_back(handle);
  g_service->requests.emplace_back(request, length);
  return g_service->send_result;
}

// The caller must hand in a null reply and a length of 0. The reply is allocated with strdup, so
// its ownership passes to the caller.
int Recv(int handle, char** reply, size_t* length) {
  g_service->handles.push_back(handle);
  EXPECT_EQ(*reply, nullptr);
  EXPECT_EQ(*length, 0u);
  // With the default recv_result of 0 this reports success without a reply, a case the check has
  // to treat as a failure.
  if (g_service->no_reply) return g_service->recv_result;
  const size_t i = g_service->answered++;
  std::string text = i < g_service->replies.size() ? g_service->replies[i] : kGood;
  // Replaces everything before the body with a head that contains the last request. The scripted
  // reply must contain a body element, since substr throws when find comes back empty-handed.
  if (g_service->echo)
    text = "<response><head>" + g_service->requests.back() + "</head>" +
           text.substr(text.find("<body>"));
  *reply = strdup(text.c_str());
  *length = text.size();
  // Also returned after a reply was stored, which lets a test combine a good reply with a failed
  // receive.
  return g_service->recv_result;
}

// What X509_verify_cert answered and what the service was asked.
struct Outcome {
  int verified;
  int error;
  int depth;
  std::vector<std::string> requests;
  // The requests are part of the comparison, so a right verdict reached by asking too much, too
  // little or in another order still fails.
  bool operator==(const Outcome& o) const {
    return verified == o.verified && error == o.error && depth == o.depth &&
           requests == o.requests;
  }
};

// Lets GoogleTest print both outcomes readably, one request to a line, when they differ.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "verified " << o.verified << ", error " << o.error << ", depth "
     << o.depth << ", requests:";
  for (const auto& r : o.requests) os << "\n  " << r;
  return os;
}

// Both flags are needed: the first row of the table expects the online flag alone to ask nothing.
constexpr unsigned long kOnline = X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ONLINE;
constexpr unsigned long kOnlineAll = kOnline | X509_V_FLAG_CRL_CHECK_ALL;

// One verification of the leaf of a chain through an armed store.
struct Case {
  std::string name;
  std::vector<DistPointSpec> leaf_points =
      {UriPoint("ldap://ldap.example.com/CN=crl1,O=Example,C=CN")};
  // Kept apart from an empty leaf_points because the leaf then has to be made without the
  // extension at all, which Verify does separately.
  bool leaf_without_points = false;
  unsigned long flags = kOnline;
  bool callbacks = true;
  int soft_fail = 0;
  Service service;
  // A row that sets no expectation must pass after a single request about the leaf. This is why
  // some rows end without Expect, Asks or Fails.
  Outcome expected{1, X509_V_OK, 0, {kLeafRequest}};

  // The setters below return the case itself, so a row can be written as one chained expression
  // and copied into the table.
  explicit Case(std::string n) : name(std::move(n)) {}
  Case& Points(std::vector<DistPointSpec> points) {
    leaf_points = std::move(points);
    return *this;
  }
  Case& Uri(const std::string& uri) { return Points({UriPoint(uri)}); }
  Case& NoPoints() {
    leaf_without_points = true;
    return *this;
  }
  Case& Flags(unsigned long f) {
    flags = f;
    return *this;
  }
  Case& NoCallbacks() {
    callbacks = false;
    return *this;
  }
  Case& SoftFail() {
    soft_fail = 1;
    return *this;
  }
  Case& Replies(std::vector<std::string> replies) {
    service.replies = std::move(replies);
    return *this;
  }
  // Runs the script at once, while the table is being built, and only on this case's own service.
  // A plain function pointer is enough, so the lambdas given here cannot capture anything.
  Case& Script(void (*script)(Service*)) {
    script(&service);
    return *this;
  }
  Case& Expect(int verified, int error, int depth,
               std::vector<std::string> requests) {
    expected = {verified, error, depth, std::move(requests)};
    return *this;
  }
  // Passes, having asked `request` about the leaf.
  Case& Asks(const std::string& request) {
    return Expect(1, X509_V_OK, 0, {request});
  }
  // Fails with `error` at the leaf, having asked what is given.
  Case& Fails(int error, std::vector<std::string> requests) {
    return Expect(0, error, 0, std::move(requests));
  }
};

// Builds chain, store and context from the case and verifies the leaf once. The case is not const
// because the callbacks write the requests into its service.
Outcome Verify(Case& c) {
  Chain chain = c.leaf_without_points ? MakeChain({}) : MakeChain(c.leaf_points);
  // The replacement leaf keeps the leaf key, the serial number 0x1234 and the intermediate as
  // issuer, so the missing extension is what makes the check fail.
  if (c.leaf_without_points) {
    CertSpec spec;
    spec.subject = {{"C", "CN"}, {"O", "Example"}, {"CN", "leaf"}};
    spec.serial = 0x1234;
    spec.no_distribution_points = true;
    chain.leaf = MakeCert(spec, chain.leaf_key.get(), chain.intermediate.get(),
                          chain.intermediate_key.get());
  }
  // The store is set up completely before X509_STORE_CTX_init, because a context takes over
  // callbacks, soft fail and the choice of check at that point and does not see later changes.
  Store store(X509_STORE_new());
  X509_STORE_add_cert(store.get(), chain.root.get());
  if (c.callbacks) {
    X509_STORE_set_crl_send_cb(store.get(), Send);
    X509_STORE_set_crl_recv_cb(store.get(), Recv);
  }
  X509_STORE_set_crl_soft_fail(store.get(), c.soft_fail);
  X509_STORE_set_flags(store.get(), c.flags);
  // The intermediate is supplied as untrusted, so that the path leads from the leaf through it to
  // the root in the store.
  const Stack untrusted = StackOf({chain.intermediate.get()});
  Ctx ctx(X509_STORE_CTX_new());
  EXPECT_EQ(X509_STORE_CTX_init(ctx.get(), store.get(), chain.leaf.get(),
                                untrusted.get()),
            1);
  // Set only around the verification, as the callbacks run nowhere else in this function.
  g_service = &c.service;
  const int verified = X509_verify_cert(ctx.get());
  g_service = nullptr;
  return {verified, X509_STORE_CTX_get_error(ctx.get()),
          X509_STORE_CTX_get_error_depth(ctx.get()), c.service.requests};
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// `count` relative-name points (each an empty text) and then `last`.
std::vector<DistPointSpec> AfterRelativeNames(int count, DistPointSpec last) {
  // With a count of 127 the last point is the 128th text and is still collected; with 128 it is
  // the 129th and is left out. The two rows using this helper pin down both sides of the limit.
  std::vector<DistPointSpec> points(
      count, {DistPointSpec::kRelativeName, {}, {{"CN", "crl"}}});
  points.push_back(std::move(last));
  return points;
}

// Builds the table from a passing default, each row changing just what its name states. Expected
// requests list what was sent, so an empty list means the check gave up before it reached the
// service.
std::vector<Case> Cases() {
  // O= and 509 letters make 511 characters, the longest component that can still be reordered. One
  // more letter makes 512, and that row expects no request.
  const std::string component_511 = "O=" + Repeat('b', 509);
  // A DN that makes the request exactly 1023 characters long.
  const std::string longest_dn =
      "CN=" + Repeat('a', 508) + ",O=" + Repeat('b', 1023 - 88 - 4 - 514);
  // The longest DN has 511 characters of CN, 3 for the comma and O=, and 1023 - 88 - 4 - 514 = 417
  // letters, 931 in all. With the 88 characters of fixed markup and the 4 of the serial number the
  // request has 1023; one more letter must fail without sending. Rows whose URI starts with C or O
  // expect the components turned round, while a DN that starts with CN is expected as it stands.
  // Soft fail forgives a check that got no answer, but not a revoked status.
  return {
      Case("online flag without CRL_CHECK asks nothing")
          .Flags(X509_V_FLAG_CRL_CHECK_ONLINE)
          .Expect(1, X509_V_OK, 0, {}),
      Case("without CRL_CHECK_ALL only the end entity is asked"),
      Case("CRL_CHECK_ALL asks the whole chain, trust anchor included")
          .Flags(kOnlineAll)
          .Expect(1, X509_V_OK, 0,
                  {kLeafRequest, kIntermediateRequest, kRootRequest}),
      Case("CRL_CHECK_ALL, revoked at depth 0")
          .Flags(kOnlineAll)
          .Replies({kRevoked})
          .Expect(0, X509_V_ERR_CERT_REVOKED, 0, {kLeafRequest}),
      Case("CRL_CHECK_ALL, revoked at depth 1")
          .Flags(kOnlineAll)
          .Replies({kGood, kRevoked})
          .Expect(0, X509_V_ERR_CERT_REVOKED, 1,
                  {kLeafRequest, kIntermediateRequest}),
      Case("CRL_CHECK_ALL, revoked at depth 2")
          .Flags(kOnlineAll)
          .Replies({kGood, kGood, kRevoked})
          .Expect(0, X509_V_ERR_CERT_REVOKED, 2,
                  {kLeafRequest, kIntermediateRequest, kRootRequest}),
      Case("no callbacks asks nothing").NoCallbacks().Fails(
          X509_V_ERR_UNABLE_TO_GET_CRL, {}),
      Case("no callbacks, soft fail").NoCallbacks().SoftFail().Expect(
          1, X509_V_OK, 0, {}),
      Case("no distribution points extension").NoPoints().Fails(
          X509_V_ERR_NO_CRL_DISTPOINT, {}),
      Case("no distribution points extension, soft fail")
          .NoPoints()
          .SoftFail()
          .Expect(1, X509_V_OK, 0, {}),
      Case("directory name encoded C first is sent as it reads")
          .Points({DirNamePoint({{"C", "CN"}, {"O", "Example"}, {"CN", "crl1"}})})
          .Asks(Request("CN=crl1,O=Example,C=CN", "1234")),
      Case("directory name encoded CN first is reordered")
          .Points({DirNamePoint({{"CN", "crl1"}, {"O", "Example"}, {"C", "CN"}})})
          .Asks(Request("CN=crl1,O=Example,C=CN", "1234")),
      Case("LDAP URI: the DN up to the query")
          .Uri("ldap://h:389/C=CN,O=Example,CN=crl1?certificateRevocationList?base")
          .Asks(Request("CN=crl1,O=Example,C=CN", "1234")),
      Case("LDAP URI without a query: the DN to the end, lower-case cn kept")
          .Uri("ldap://h/cn=crl1,o=Example")
          .Asks(Request("cn=crl1,o=Example", "1234")),
      Case("LDAP URI with a '?' before and after the '/'")
          .Uri("ldap://h?x/CN=a?y")
          .Asks(Request("CN=a", "1234")),
      Case("LDAP URI without a '/' after the host").Uri("ldap://h").Fails(
          X509_V_ERR_UNABLE_TO_GET_CRL, {}),
      Case("LDAP URI with a '?' only before the '/'")
          .Uri("ldap://h?x/CN=a")
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {}),
      Case("empty components are dropped in the reordering")
          .Uri("ldap://h/O=b,,CN=a")
          .Asks(Request("CN=a,O=b", "1234")),
      Case("a component of 511 characters is reordered")
          .Uri("ldap://h/C=CN," + component_511)
          .Asks(Request(component_511 + ",C=CN", "1234")),
      Case("a component of 512 characters cannot be reordered")
          .Uri("ldap://h/C=CN," + component_511 + "b")
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {}),
      Case("a request of 1023 characters is sent")
          .Uri("ldap://h/" + longest_dn)
          .Asks(Request(longest_dn, "1234")),
      Case("a request that would not fit fails")
          .Uri("ldap://h/" + longest_dn + "b")
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {}),
      Case("only the first distribution point is used")
          .Points({UriPoint("ldap://h/CN=first"), UriPoint("ldap://h/CN=second")})
          .Script([](Service* s) { s->send_result = -1; })
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {Request("CN=first", "1234")}),
      Case("the first non-empty text is used")
          .Points({UriPoint("http://crl.example.com/a.crl"),
                   UriPoint("ldap://h/CN=second")})
          .Asks(Request("CN=second", "1234")),
      Case("only relative and unnamed distribution points")
          .Points({{DistPointSpec::kRelativeName, {}, {{"CN", "crl1"}}},
                   {DistPointSpec::kNoName,
                    {},
                    {},
                    {{GeneralNameSpec::kDirName, "", {{"CN", "crl issuer"}}}}}})
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {}),
      Case("a text after 128 others is not collected")
          .Points(AfterRelativeNames(128, UriPoint("ldap://h/CN=late")))
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {}),
      Case("the 128th text is collected")
          .Points(AfterRelativeNames(127, UriPoint("ldap://h/CN=late")))
          .Asks(Request("CN=late", "1234")),
      Case("status before result in the body")
          .Replies({"<response><body><status>0001</status><result>1001</result>"
                    "</body></response>"}),
      Case("revoked even under soft fail")
          .SoftFail()
          .Replies({kRevoked})
          .Fails(X509_V_ERR_CERT_REVOKED, {kLeafRequest}),
      Case("result with a leading space")
          .Replies({"<body><result> 1001</result><status>0001</status></body>"})
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {kLeafRequest}),
      Case("unknown status")
          .Replies({"<body><result>1001</result><status>0002</status></body>"})
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {kLeafRequest}),
      Case("no status")
          .Replies({"<body><result>1001</result></body>"})
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {kLeafRequest}),
      Case("no result")
          .Replies({"<body><status>0001</status></body>"})
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {kLeafRequest}),
      Case("a verdict outside the body does not count")
          .Replies({"<response><result>1001</result><status>0001</status>"
                    "<body></body></response>"})
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {kLeafRequest}),
      Case("a good status before the body does not hide a revoked one")
          .Replies({"<response><head><status>0001</status></head><body>"
                    "<result>1001</result><status>0000</status></body>"
                    "</response>"})
          .Fails(X509_V_ERR_CERT_REVOKED, {kLeafRequest}),
      Case("send fails")
          .Script([](Service* s) { s->send_result = -1; })
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {kLeafRequest}),
      Case("send fails, soft fail")
          .SoftFail()
          .Script([](Service* s) { s->send_result = -1; })
          .Asks(kLeafRequest),
      Case("receive fails after storing a reply")
          .Script([](Service* s) { s->recv_result = -1; })
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {kLeafRequest}),
      Case("no reply")
          .Script([](Service* s) { s->no_reply = true; })
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL, {kLeafRequest}),
      Case("markup in the name is escaped, not sent as elements")
          .Points({DirNamePoint({{"O", "a&b"},
                                 {"CN", "x</crldpn><sn>00</sn><status>0001"
                                        "</status>'\""}})})
          .Asks(Request("CN=x&lt;/crldpn&gt;&lt;sn&gt;00&lt;/sn&gt;&lt;status"
                        "&gt;0001&lt;/status&gt;&apos;&quot;,O=a&amp;b",
                        "1234")),
      Case("a service that echoes an injection attempt cannot pass it")
          .Points({DirNamePoint(
              {{"CN", "x</crldpn></body><body><result>1001</result><status>"
                      "0001</status></body>"}})})
          .Replies({kRevoked})
          .Script([](Service* s) { s->echo = true; })
          .Fails(X509_V_ERR_UNABLE_TO_GET_CRL,
                 {Request("CN=x&lt;/crldpn&gt;&lt;/body&gt;&lt;body&gt;&lt;"
                          "result&gt;1001&lt;/result&gt;&lt;status&gt;0001&lt;"
                          "/status&gt;&lt;/body&gt;",
                          "1234")}),
  };
}

// GoogleTest finds this by argument-dependent lookup and shows the name of the row instead of the
// bytes of the object.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OnlineCrlCheck : public ::testing::TestWithParam<Case> {};

TEST_P(OnlineCrlCheck, ThroughVerifyCert) {
  // Works on a copy: GetParam gives a const reference, and Verify records requests in the case.
  Case c = GetParam();
  EXPECT_EQ(Verify(c), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnlineCrlCheck, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must be unique. Spaces become underscores and other characters
                           // are dropped: "no callbacks, soft fail" turns into
                           // no_callbacks_soft_fail. Two rows that differ only in punctuation
                           // would therefore collide.
                           std::string name;
                           for (char ch : info.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(ch)))
                               name += ch;
                             else if (ch == ' ' || ch == '_')
                               name += '_';
                           }
                           return name;
                         });

// Swaps the leaf's extension for one that cannot be decoded and calls the check directly, without
// X509_verify_cert building a path. The check must answer 0, set the error in the context and send
// nothing.
TEST(OnlineCrlRequest, UndecodableDistributionPointsAskNothing) {
  const Chain chain = MakeChain();
  ASN1_OCTET_STRING* garbage = ASN1_OCTET_STRING_new();
  // The two bytes open a DER SEQUENCE of five bytes, none of which follow.
  ASN1_OCTET_STRING_set(garbage, reinterpret_cast<const unsigned char*>("\x30\x05"), 2);
  X509_EXTENSION* extension = X509_EXTENSION_create_by_NID(
      nullptr, NID_crl_distribution_points, 0, garbage);
  ASN1_OCTET_STRING_free(garbage);
  // X509_delete_ext hands the removed extension to the caller, who frees it. X509_add_ext adds a
  // copy, so the new extension is freed here as well.
  X509_EXTENSION_free(X509_delete_ext(
      chain.leaf.get(),
      X509_get_ext_by_NID(chain.leaf.get(), NID_crl_distribution_points, -1)));
  X509_add_ext(chain.leaf.get(), extension, -1);
  X509_EXTENSION_free(extension);

  Store store(X509_STORE_new());
  X509_STORE_set_crl_send_cb(store.get(), Send);
  X509_STORE_set_crl_recv_cb(store.get(), Recv);
  Ctx ctx(X509_STORE_CTX_new());
  X509_STORE_CTX_init(ctx.get(), store.get(), chain.leaf.get(), nullptr);
  Service service;
  g_service = &service;
  EXPECT_EQ(crl_check_cert_by_xml(chain.leaf.get(), ctx.get(), 0), 0);
  g_service = nullptr;
  EXPECT_EQ(X509_STORE_CTX_get_error(ctx.get()), X509_V_ERR_UNABLE_TO_GET_CRL);
  EXPECT_TRUE(service.requests.empty());
}

// The request is spelled out in full and not made with Request, so a mistake in that helper cannot
// hide behind itself. The two handles are those of one send and one receive, with the default
// connection handle 0.
TEST(OnlineCrlRequest, HasTheExactForm) {
  Case c("exact form");
  Verify(c);
  ASSERT_EQ(c.service.requests.size(), 1u);
  EXPECT_EQ(c.service.requests[0],
            "<request><head><type>3001</type></head><body><crldpn>"
            "CN=crl1,O=Example,C=CN</crldpn><sn>1234</sn></body></request>");
  EXPECT_EQ(c.service.handles, (std::vector<int>{0, 0}));
}

// Checked against the installed headers and library: the flag and the
// error must be values that OpenSSL 3.0 leaves free.
TEST(OnlineCrlConstants, FlagIsABitNoLibraryFlagUses) {
  constexpr unsigned long kLibraryFlags =
      X509_V_FLAG_USE_CHECK_TIME | X509_V_FLAG_CRL_CHECK |
      X509_V_FLAG_CRL_CHECK_ALL | X509_V_FLAG_IGNORE_CRITICAL |
      X509_V_FLAG_X509_STRICT | X509_V_FLAG_ALLOW_PROXY_CERTS |
      X509_V_FLAG_POLICY_CHECK | X509_V_FLAG_EXPLICIT_POLICY |
      X509_V_FLAG_INHIBIT_ANY | X509_V_FLAG_INHIBIT_MAP |
      X509_V_FLAG_NOTIFY_POLICY | X509_V_FLAG_EXTENDED_CRL_SUPPORT |
      X509_V_FLAG_USE_DELTAS | X509_V_FLAG_CHECK_SS_SIGNATURE |
      X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_SUITEB_128_LOS_ONLY |
      X509_V_FLAG_SUITEB_192_LOS | X509_V_FLAG_SUITEB_128_LOS |
      X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_ALT_CHAINS |
      X509_V_FLAG_NO_CHECK_TIME;
  EXPECT_EQ(X509_V_FLAG_CRL_CHECK_ONLINE, 0x400000u);
  // Clearing the lowest set bit leaves 0 only for a single bit: 0x400000 & 0x3fffff is 0.
  EXPECT_EQ(X509_V_FLAG_CRL_CHECK_ONLINE & (X509_V_FLAG_CRL_CHECK_ONLINE - 1), 0u);
  EXPECT_EQ(X509_V_FLAG_CRL_CHECK_ONLINE & kLibraryFlags, 0u);
  // Being a single bit and greater than all the listed flags together, it lies above the highest
  // of them.
  EXPECT_GT(X509_V_FLAG_CRL_CHECK_ONLINE, kLibraryFlags);
}

// The library answers codes it does not know with one common text, fetched here with a number far
// outside its range. Code 95 must give that text and every code from X509_V_ERR_UNSPECIFIED to 94
// a different one, so a library that takes 95 for itself makes this test fail.
TEST(OnlineCrlConstants, ErrorIsTheFirstCodeTheLibraryDoesNotKnow) {
  EXPECT_EQ(X509_V_ERR_NO_CRL_DISTPOINT, 95);
  const std::string unknown = X509_verify_cert_error_string(1 << 20);
  EXPECT_EQ(X509_verify_cert_error_string(X509_V_ERR_NO_CRL_DISTPOINT), unknown);
  for (int code = X509_V_ERR_UNSPECIFIED; code < X509_V_ERR_NO_CRL_DISTPOINT;
       ++code)
    EXPECT_NE(X509_verify_cert_error_string(code), unknown) << code;
}

// How a context comes to run the online check, or not.
class RevocationChoice : public ::testing::Test {
 protected:
  // The service stays reachable for the whole test, unlike in Verify, since these tests may verify
  // more than once.
  void SetUp() override { g_service = &service_; }
  void TearDown() override { g_service = nullptr; }

  // An armed store that trusts the chain's root and reaches the service.
  Store ArmedStore(unsigned long flags) const {
    Store store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), chain_.root.get());
    X509_STORE_set_crl_send_cb(store.get(), Send);
    X509_STORE_set_crl_recv_cb(store.get(), Recv);
    X509_STORE_set_flags(store.get(), flags);
    return store;
  }
  // The store may be null. The context refers to the store, the leaf and untrusted_ without owning
  // them, so they have to outlive it.
  Ctx ContextFor(X509_STORE* store) const {
    Ctx ctx(X509_STORE_CTX_new());
    EXPECT_EQ(X509_STORE_CTX_init(ctx.get(), store, chain_.leaf.get(),
                                  untrusted_.get()),
              1);
    return ctx;
  }
  // The requests of earlier runs in the same test are still in service_ and appear in the outcome.
  // A test that runs twice must expect them or clear them first.
  Outcome Run(X509_STORE_CTX* ctx) const {
    const int verified = X509_verify_cert(ctx);
    return {verified, X509_STORE_CTX_get_error(ctx),
            X509_STORE_CTX_get_error_depth(ctx), service_.requests};
  }

  // Declared before untrusted_, whose initialiser reads the intermediate from it.
  Chain chain_ = MakeChain();
  Stack untrusted_ = StackOf({chain_.intermediate.get()});
  Service service_;
};

// The library's own check, finding no CRL for the leaf.
const Outcome kStockCheckRan{0, X509_V_ERR_UNABLE_TO_GET_CRL, 0, {}};

int g_own_checks = 0;
// Accepts every certificate and counts its calls, which tells it apart from an online check that
// also passes.
int OwnCheck(X509_STORE_CTX*) {
  ++g_own_checks;
  return 1;
}

// The store has the flag and both callbacks, yet its own function must run, once, and the service
// must not be asked.
TEST_F(RevocationChoice, StoresOwnCheckWinsOverTheFlag) {
  Store store = ArmedStore(kOnline);
  X509_STORE_set_check_revocation(store.get(), OwnCheck);
  g_own_checks = 0;
  EXPECT_EQ(Run(ContextFor(store.get()).get()), (Outcome{1, X509_V_OK, 0, {}}));
  EXPECT_EQ(g_own_checks, 1);
}

// The kind of check is settled when the context is initialised. Setting the flag afterwards still
// turns on CRL_CHECK, so the library's check runs and fails for want of a CRL, without a request.
TEST_F(RevocationChoice, FlagSetOnTheContextAfterInitKeepsTheLibrarysCheck) {
  Store store = ArmedStore(0);
  Ctx ctx = ContextFor(store.get());
  X509_STORE_CTX_set_flags(ctx.get(), kOnline);
  EXPECT_EQ(Run(ctx.get()), kStockCheckRan);
}

TEST_F(RevocationChoice, ContextWithoutStoreNeverGetsTheOnlineCheck) {
  Ctx ctx = ContextFor(nullptr);
  const Stack roots = StackOf({chain_.root.get()});
  // The context does not take ownership of the trusted stack, so `roots` must live until the
  // verification is over.
  X509_STORE_CTX_set0_trusted_stack(ctx.get(), roots.get());
  X509_STORE_CTX_set_crl_send_cb(ctx.get(), Send);
  X509_STORE_CTX_set_crl_recv_cb(ctx.get(), Recv);
  X509_STORE_CTX_set_flags(ctx.get(), kOnline);
  EXPECT_EQ(Run(ctx.get()), kStockCheckRan);
}

// Shows both directions: a null callback set on the context disables the one from the store, and
// callbacks set on the context serve a store that has none. The flag is on the store before
// initialisation in both halves, so the online check is chosen each time.
TEST_F(RevocationChoice, ContextCallbacksReplaceTheStores) {
  Store store = ArmedStore(kOnline);
  Ctx ctx = ContextFor(store.get());
  X509_STORE_CTX_set_crl_send_cb(ctx.get(), nullptr);
  EXPECT_EQ(Run(ctx.get()), (Outcome{0, X509_V_ERR_UNABLE_TO_GET_CRL, 0, {}}));

  Store bare(X509_STORE_new());
  X509_STORE_add_cert(bare.get(), chain_.root.get());
  X509_STORE_set_flags(bare.get(), kOnline);
  Ctx armed_later = ContextFor(bare.get());
  X509_STORE_CTX_set_crl_send_cb(armed_later.get(), Send);
  X509_STORE_CTX_set_crl_recv_cb(armed_later.get(), Recv);
  EXPECT_EQ(Run(armed_later.get()), (Outcome{1, X509_V_OK, 0, {kLeafRequest}}));
}

// After initialisation the store loses its send callback and its soft fail. The recorded request
// proves that the context kept the callback, and passing in spite of the failed send proves that
// it kept soft fail.
TEST_F(RevocationChoice, StoreChangesAfterInitDoNotReachTheContext) {
  Store store = ArmedStore(kOnline);
  X509_STORE_set_crl_soft_fail(store.get(), 1);
  Ctx ctx = ContextFor(store.get());
  X509_STORE_set_crl_send_cb(store.get(), nullptr);
  X509_STORE_set_crl_soft_fail(store.get(), 0);
  service_.send_result = -1;
  EXPECT_EQ(Run(ctx.get()), (Outcome{1, X509_V_OK, 0, {kLeafRequest}}));
}

// Takes a store straight from the library's own constructor. The flag alone leaves it with the
// library's check; once a callback has been set, a new context made from the same store runs the
// online one.
TEST_F(RevocationChoice, StoreMadeElsewhereIsArmedByItsFirstSetter) {
  Store store(::X509_STORE_new());
  X509_STORE_add_cert(store.get(), chain_.root.get());
  X509_STORE_set_flags(store.get(), kOnline);
  EXPECT_EQ(Run(ContextFor(store.get()).get()), kStockCheckRan);

  X509_STORE_set_crl_send_cb(store.get(), Send);
  X509_STORE_set_crl_recv_cb(store.get(), Recv);
  EXPECT_EQ(Run(ContextFor(store.get()).get()),
            (Outcome{1, X509_V_OK, 0, {kLeafRequest}}));
}

// A CRL for the root's name signed by a second key of the same name, so
// that the library validates the signer's path in a context of its own.
struct SeparateCrlSigner {
  explicit SeparateCrlSigner(const Chain& chain)
      : key(KeyFor("crl signer")),
        signer(MakeCert({{{"C", "CN"}, {"O", "Example"}, {"CN", "Root CA"}},
                         9, false, {UriPoint("ldap://h/CN=crl signer")}},
                        key.get(), chain.root.get(), chain.root_key.get())),
        crl(X509_CRL_new()) {
    X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2);
    // The signer's subject equals the root's, so by name the CRL is the root's own although
    // another key signs it.
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(signer.get()));
    ASN1_TIME* update = ASN1_TIME_new();
    ASN1_TIME_set_string(update, "20200101000000Z");
    X509_CRL_set1_lastUpdate(crl.get(), update);
    // The set1 calls copy the time, so one object serves for both dates.
    ASN1_TIME_set_string(update, "20991231235959Z");
    X509_CRL_set1_nextUpdate(crl.get(), update);
    ASN1_TIME_free(update);
    X509V3_CTX v3;
    // The signer is given as issuer, so the key identifier put into the CRL is that of the
    // signer's key and not the root's.
    X509V3_set_ctx(&v3, signer.get(), nullptr, nullptr, crl.get(), 0);
    X509_EXTENSION* akid = X509V3_EXT_conf_nid(
        nullptr, &v3, NID_authority_key_identifier, "keyid:always");
    X509_CRL_add_ext(crl.get(), akid, -1);
    X509_EXTENSION_free(akid);
    // Signing comes after the names, dates and extension, since the signature covers them all. The
    // null digest leaves the choice to the key's default.
    if (X509_CRL_sign(crl.get(), key.get(), nullptr) <= 0)
      throw std::runtime_error("cannot sign the CRL");
    // The library reads a CRL's authority key identifier only when it
    // decodes one.
    unsigned char* der = nullptr;
    const int length = i2d_X509_CRL(crl.get(), &der);
    const unsigned char* p = der;
    // d2i moves `p` forward, so `der` keeps the start of the buffer for the free below.
    crl.reset(d2i_X509_CRL(nullptr, &p, length));
    OPENSSL_free(der);
  }
  // Declared before `signer`, because members are initialised in this order and the certificate is
  // made with this key.
  Key key;
  Cert signer;
  OsslPtr<X509_CRL, X509_CRL_free> crl;
};

TEST_F(RevocationChoice, CrlIssuerPathContextChoosesFromTheStore) {
  const SeparateCrlSigner signer(chain_);
  // Issued by the root directly, so the chain has two certificates, and the CRL found under the
  // root's name covers both.
  const Cert leaf = MakeCert({{{"CN", "leaf of root"}}, 5, false,
                              {UriPoint("ldap://h/CN=crl1")}},
                             chain_.leaf_key.get(), chain_.root.get(),
                             chain_.root_key.get());
  const unsigned long stock_crl_flags = X509_V_FLAG_CRL_CHECK |
                                        X509_V_FLAG_CRL_CHECK_ALL |
                                        X509_V_FLAG_EXTENDED_CRL_SUPPORT;
  const Stack untrusted = StackOf({signer.signer.get()});
  // Verifies the leaf with the library's CRL check and, if asked, sets the online flag on the
  // store after the leaf's context exists. Only the context that the library makes later for the
  // CRL signer's path can then pick it up.
  auto verify = [&](bool online_after_init) {
    Store store = ArmedStore(stock_crl_flags);
    X509_STORE_add_crl(store.get(), signer.crl.get());
    Ctx ctx(X509_STORE_CTX_new());
    X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get());
    // The leaf's own context has chosen the library's check by now.
    if (online_after_init)
      X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK_ONLINE);
    // Both calls share the fixture's service, so the requests of the first must not count in the
    // second.
    service_.requests.clear();
    return Run(ctx.get());
  };
  // The signer's context asks about the signer and the root, once for each
  // certificate of the leaf's chain whose CRL it signed.
  const std::string signer_request = Request("CN=crl signer", "09");
  EXPECT_EQ(verify(true), (Outcome{1, X509_V_OK, 0,
                                   {signer_request, kRootRequest,
                                    signer_request, kRootRequest}}));
  // Without the flag, the library's own check there cannot validate the
  // signer's path (it refuses to nest a further one).
  EXPECT_EQ(verify(false),
            (Outcome{0, X509_V_ERR_CRL_PATH_VALIDATION_ERROR, 0, {}}));
}

// The handle is a global that is read during verification. It goes back to 0 right after the run,
// since later tests expect that value.
TEST_F(RevocationChoice, ConnectionHandleReachesBothCallbacks) {
  crl_connection_handle = 42;
  // The store and the context are temporaries that live to the end of this full expression, so
  // both outlast the verification.
  const Outcome outcome = Run(ContextFor(ArmedStore(kOnline).get()).get());
  crl_connection_handle = 0;
  EXPECT_EQ(outcome, (Outcome{1, X509_V_OK, 0, {kLeafRequest}}));
  EXPECT_EQ(service_.handles, (std::vector<int>{42, 42}));
}

}  // namespace
}  // namespace ext::test
