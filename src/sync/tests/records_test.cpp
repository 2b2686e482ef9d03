// The records, the address rule, Base64 and the inbox: the parts of the service without threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base64.h"
#include "device_info.h"
#include "socket.h"
#include "sync_client.h"
#include "sync_frame.h"
#include "sync_inbox.h"
#include "sync_ports.h"

namespace quarvel::sync {
namespace {

// Calls the parsers, writers, sorters and limits of the sync service directly and compares each
// result with fixed values, with no server or connection involved. Most tests are tables of inputs
// with the expected verdict, and a failing entry prints its own text. The tests are independent of
// one another except through the process environment, which the last one changes and which later
// tests in the same process would see.
const DeviceInfo kDevice{"d-1", "Büro", "windows", "0.17.2", "192.168.1.20", 47811, ""};

TEST(DeviceInfoJson, WritesFieldOrderForResultsAndByteOrderForValues) {
  EXPECT_EQ(write_device_info_json(kDevice),
            R"({"id":"d-1","name":"Büro","platform":"windows","version":"0.17.2",)"
            R"("ip":"192.168.1.20","port":47811})");
  // The same record comes out in two orders: the writer above keeps its own field order, while the
  // JSON value sorts its keys, so "ip" moves ahead of "name".
  EXPECT_EQ(device_info_to_value(kDevice).dump(),
            R"({"id":"d-1","ip":"192.168.1.20","name":"Büro","platform":"windows",)"
            R"("port":47811,"version":"0.17.2"})");
  EXPECT_EQ(device_info_from_json(write_device_info_json(kDevice)), kDevice);
}

TEST(DeviceInfoJson, RequiresEveryFieldWithItsType) {
  // Has no braces and lacks version and port, so that each case can complete it with one
  // deviation.
  const std::string base = R"("id":"a","name":"n","platform":"windows","ip":"")";
  struct Case {
    std::string text;
    bool valid;
  };
  // Unknown members and trailing white space are accepted, but other text after the closing brace
  // is not. Port 70000 is refused because it exceeds 65535, the 16-bit limit.
  const Case cases[] = {
      {"{" + base + R"(,"version":"1","port":47811})", true},
      {"{" + base + R"(,"version":"1","port":47811,"extra":[1]})", true},
      {"{" + base +
           R"(,"version":"1","port":47811}   )"
           "\n",
       true},
      {"{" + base + R"(,"port":47811})", false},
      {"{" + base + R"(,"version":"1","port":70000})", false},
      {"{" + base + R"(,"version":"1","port":-1})", false},
      {"{" + base + R"(,"version":"1","port":1.5})", false},
      {"{" + base + R"(,"version":1,"port":47811})", false},
      {"{" + base + R"(,"version":"1","port":47811} x)", false},
      {"[1]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_info_from_json(c.text).has_value(), c.valid) << c.text;
  }
}

TEST(LocalInfoJson, WritesNullForAbsentValues) {
  EXPECT_EQ(local_info_to_json({std::nullopt, "werkbank", "windows", std::nullopt}),
            R"({"ip":null,"systemName":"werkbank","platform":"windows","port":null})");
  EXPECT_EQ(local_info_to_json({"10.0.0.5", "werkbank", "windows", 47812}),
            R"({"ip":"10.0.0.5","systemName":"werkbank","platform":"windows","port":47812})");
}

TEST(AddressRule, ServesOnlyPrivateIpv4Ranges) {
  struct Case {
    const char* ip;
    bool served;
  };
  const Case cases[] = {
      {"10.1.2.3", true},    {"127.0.0.1", true},    {"169.254.3.4", true},
      {"172.16.0.1", true},  {"172.20.1.1", true},   {"172.31.255.255", true},
      {"192.168.1.2", true}, {"172.15.0.1", false},  {"172.32.0.1", false},
      {"8.8.8.8", false},    {"169.253.1.1", false}, {"192.169.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_private_ipv4(*parse_ipv4(c.ip)), c.served) << c.ip;
}

TEST(AddressParsing, AcceptsOnlyStrictDottedQuads) {
  const char* valid[] = {"192.168.1.2:47811", "0.0.0.0:0", "255.255.255.255:65535"};
  // Octets above 255, leading zeros, a wrong number of octets, blanks, host names, IPv6 and a
  // missing or oversized port must all fail.
  const char* invalid[] = {"192.168.1.300:1", "192.168.1:1", "192.168.01.2:1", " 1.2.3.4:1",
                           "1.2.3.4:65536",   "1.2.3.4:",    "host:47811",     "[::1]:47811",
                           "1.2.3.4.5:1",     "1.2.3.4:1x"};
  for (const char* text : valid) EXPECT_TRUE(parse_socket_address(text).has_value()) << text;
  for (const char* text : invalid) EXPECT_FALSE(parse_socket_address(text).has_value()) << text;
  EXPECT_EQ(parse_socket_address("10.0.0.7:47811")->text(), "10.0.0.7:47811");
}

TEST(DeviceSort, OrdersNamesByUtf8BytesAndKeepsEqualNamesInOrder) {
  std::vector<DeviceInfo> devices;
  // Each id ends in the insertion index, so the two equal names stay distinguishable as id3 and
  // id4 after sorting.
  for (const char* name : {"zeichen", "Zeichen", "Büro 2", "Büro", "Büro"}) {
    devices.push_back(
        {std::string(name) + "-id" + std::to_string(devices.size()), name, "", "", "", 0, ""});
  }
  sort_devices_by_name(devices);
  std::vector<std::string> ids;
  for (const auto& d : devices) ids.push_back(d.id);
  // Byte order puts "Z" (0x5A) before "z" (0x7A), and "Büro" before "Büro 2" because a prefix
  // sorts first.
  EXPECT_EQ(ids, (std::vector<std::string>{"Büro-id3", "Büro-id4", "Büro 2-id2", "Zeichen-id1",
                                           "zeichen-id0"}));
}

TEST(SubnetScan, VisitsEveryOtherHostOfTheNetwork) {
  // Hosts 1 to 254 make 254 octets; leaving out the own octet 20 gives 253.
  const auto hosts = scan_host_octets(20);
  EXPECT_EQ(hosts.size(), 253u);
  EXPECT_EQ(hosts.front(), 1);
  EXPECT_EQ(hosts.back(), 254);
  EXPECT_EQ(std::count(hosts.begin(), hosts.end(), 20), 0);
}

TEST(Base64, RoundTripsAndRefusesFaultyText) {
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 250, 251, 252, 253};
  // Lengths 0 to 7 cover every remainder modulo 3, and so endings with no, one and two padding
  // characters.
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + n);
    const auto decoded = base64_decode(base64_encode(part));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(decoded));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(decoded), part);
  }
  EXPECT_EQ(base64_encode(as_bytes(std::string("Quarvel"))), "UXVhcnZlbA==");
  // Covers missing padding, a foreign character, misplaced padding and unused bits that are not
  // zero: "R" is 17, or 010001, and its low four bits belong to no byte.
  const char* faulty[] = {"UXVhcnZlbA", "UXVhcnZlbA=",  "UXVh*nZl",
                          "UX=hcnZl",   "UXVhcnZlbB==", "QR==" /* trailing bits */,
                          "=AAA"};
  for (const char* text : faulty) {
    const auto decoded = base64_decode(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << text;
    EXPECT_FALSE(std::get<std::string>(decoded).empty());
  }
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(base64_decode("")));
}

TEST(Inbox, DropsOldestByCountAndBytesButKeepsTheNewest) {
  SyncInbox by_count;
  // Ids 0 to 24 are one more than the default limit of 24, so only id 0 is pushed out.
  for (std::uint64_t id = 0; id < 25; ++id) by_count.store(id, {1});
  EXPECT_EQ(by_count.size(), 24u);
  EXPECT_FALSE(by_count.take(0).has_value());
  EXPECT_TRUE(by_count.take(1).has_value());
  // Taking an entry removes it, so a second take of the same id finds nothing.
  EXPECT_FALSE(by_count.take(1).has_value());

  // Two entries of 500 bytes make 1000, above the 768 allowed, so the older one goes although the
  // count limit is far off.
  SyncInbox by_bytes(24, 768);
  by_bytes.store(1, std::vector<std::uint8_t>(500));
  by_bytes.store(2, std::vector<std::uint8_t>(500));
  EXPECT_FALSE(by_bytes.take(1).has_value());
  EXPECT_EQ(by_bytes.take(2)->size(), 500u);
  by_bytes.store(3, std::vector<std::uint8_t>(1000));  // alone above the limit, still kept
  EXPECT_EQ(by_bytes.take(3)->size(), 1000u);
}

TEST(SyncPorts, TheSettingMovesThePortsInTestRunsOnly) {
  EXPECT_EQ(parse_sync_ports("20000,20001-20006").value().last_server, 20006);
  // Among these are port 0, a range that runs backwards, and a list without a range.
  for (const char* bad :
       {"", "20000", "20000,20001", "0,1-2", "1,3-2", "1,2-70000", "a,1-2", "1,2-3x", "1,-3"}) {
    EXPECT_FALSE(parse_sync_ports(bad).has_value()) << bad;
  }
  const char* was = std::getenv("QUARVEL_TEST");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  const std::string saved = was ? was : "";
  ::setenv("QUARVEL_SYNC_PORTS", "20000,20001-20006", 1);
  ::setenv("QUARVEL_TEST", "1", 1);
  EXPECT_EQ(sync_ports().first_server, 20001);
  ::unsetenv("QUARVEL_TEST");
  // The port setting is still in the environment here; without the test variable it is ignored and
  // the fixed ports apply.
  EXPECT_EQ(sync_ports().first_server, 47811);
  EXPECT_EQ(sync_ports().discovery, 47810);
  EXPECT_EQ(sync_ports().last_server, 47816);
  ::unsetenv("QUARVEL_SYNC_PORTS");
  if (was) ::setenv("QUARVEL_TEST", saved.c_str(), 1);
}

}  // namespace
}  // namespace quarvel::sync
