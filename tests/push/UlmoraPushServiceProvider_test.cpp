// SPDX-License-Identifier: Apache-2.0
#include "platform/push/UlmoraPushServiceProvider.h"

#include <thread>

#include <gmock/gmock.h>

#include "tests/push/PushTesting.h"

namespace velto {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

class UlmoraPushServiceProviderTest : public PushTest {};

TEST_F(UlmoraPushServiceProviderTest, ANotificationIsARequest) {
  PushGateway gateway;
  setIdentity(gateway);
  provider().sendPushNotification(Data("{\"zel\":{}}"), Data("\xAB\x01 ok"),
                                  Data(std::string_view("\xDC\x05\0\0", 4)),
                                  Date(clock_.now().secondsSinceReference() + 2592000));
  provider().flush();
  const auto requests = gateway.requests();
  ASSERT_THAT(requests, SizeIs(1));
  const auto& request = requests[0];
  EXPECT_EQ(request.at("method"), "POST");
  EXPECT_EQ(request.at("path"), "/3/device/ab01206f6b");
  EXPECT_EQ(request.at("version"), "2.0");
  EXPECT_EQ(request.at("body"), "{\"zel\":{}}");
  EXPECT_EQ(request.at("client"), "client") << "the client's certificate was shown";
  const auto& headers = request.at("headers");
  EXPECT_EQ(headers.at("content-type"), "application/json");
  EXPECT_EQ(headers.at("ttl"), "2592000");
  EXPECT_EQ(headers.at("topic"), "3AUAAA");
}

TEST_F(UlmoraPushServiceProviderTest, AnExpiryInThePastHasNoTimeLeft) {
  PushGateway gateway;
  setIdentity(gateway);
  provider().sendPushNotification(Data("{}"), device("ok"), Data("1234"), Date(-1e300));
  provider().flush();
  EXPECT_EQ(gateway.requests()[0].at("headers").at("ttl"), "0");
}

TEST_F(UlmoraPushServiceProviderTest, WhatIsAcceptedIsNotReported) {
  PushGateway gateway;
  setIdentity(gateway);
  EXPECT_THAT(send({"status 200", "status 201", "status 299 fine"}).reports, IsEmpty());
}

TEST_F(UlmoraPushServiceProviderTest, AnyOtherStatusIsReportedWithItsText) {
  PushGateway gateway;
  setIdentity(gateway);
  EXPECT_THAT(
      send({"status 410 gone for good", "ok", "status 429 later", "status 503 down",
            "status 301 moved", "status 400"})
          .reports,
      UnorderedElementsAre("410 gone for good", "429 later", "503 down", "301 moved", "400 "));
}

TEST_F(UlmoraPushServiceProviderTest, ManyShareOneConnectionThatIsKept) {
  PushGateway gateway;
  setIdentity(gateway);
  EXPECT_THAT(send(devices("ok", 300)).reports, IsEmpty());
  EXPECT_THAT(send(devices("ok", 300)).reports, IsEmpty());
  EXPECT_THAT(gateway.requests(), SizeIs(600));
  EXPECT_EQ(gateway.sessions(), 1u);
}

TEST_F(UlmoraPushServiceProviderTest, AGatewayMayTakeOneAtATime) {
  PushGateway gateway(R"({"maxStreams": 1})");
  setIdentity(gateway);
  EXPECT_THAT(send(devices("ok", 50)).reports, IsEmpty());
  EXPECT_THAT(arrivals(gateway), AllOf(SizeIs(50), Each(Pair(HasSubstr("ok"), 1))));
  EXPECT_EQ(gateway.sessions(), 1u);
}

TEST_F(UlmoraPushServiceProviderTest, AnOldGatewayIsServedOneByOne) {
  PushGateway gateway(R"({"http1": true})");
  setIdentity(gateway);
  EXPECT_THAT(send({"ok 1", "status 410 gone", "ok 2"}).reports, ElementsAre("410 gone"));
  EXPECT_EQ(gateway.sessions(), 1u);
}

TEST_F(UlmoraPushServiceProviderTest, HandlersHearOfTheirOwnThreadOnly) {
  PushGateway gateway;
  setIdentity(gateway);
  provider();
  std::vector<Told> told(8);
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < told.size(); ++index) {
    threads.emplace_back([&, index] {
      const std::string own = std::to_string(400 + index);
      for (int round = 0; round < 3; ++round) {
        const auto reports = send(devices("status " + own, 40)).reports;
        told[index].reports.insert(told[index].reports.end(), reports.begin(), reports.end());
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (std::size_t index = 0; index < told.size(); ++index) {
    EXPECT_THAT(told[index].reports,
                AllOf(SizeIs(120), Each(HasSubstr(std::to_string(400 + index) + " "))));
  }
}

TEST_F(UlmoraPushServiceProviderTest, HandlersRunOnTheThreadThatSends) {
  PushGateway gateway;
  setIdentity(gateway);
  std::vector<std::thread::id> threads;
  provider().setErrorResponseHandler([&](std::uint64_t, const Data&, const Data&) {
    threads.push_back(std::this_thread::get_id());
  });
  for (const auto& name : devices("status 500", 20)) {
    provider().sendPushNotification(Data("{}"), device(name), Data("1"), Date(0));
  }
  provider().setErrorResponseHandler({});
  EXPECT_THAT(threads, AllOf(SizeIs(20), Each(std::this_thread::get_id())));
}

TEST_F(UlmoraPushServiceProviderTest, WhatNobodyHandlesIsSentAllTheSame) {
  PushGateway gateway;
  setIdentity(gateway);
  for (const char* name : {"status 500 unheard", "ok"}) {
    provider().sendPushNotification(Data("{}"), device(name), Data("1"), Date(0));
  }
  provider().flush();
  EXPECT_THAT(gateway.requests(), SizeIs(2));
  EXPECT_THAT(send({"ok"}).reports, IsEmpty()) << "an earlier report belongs to nobody";
}

TEST_F(UlmoraPushServiceProviderTest, AnotherIdentityCountsFromTheNextCall) {
  PushGateway first;
  PushGateway second;
  setIdentity(first);
  send({"ok"});
  setIdentity(second);
  EXPECT_THAT(send({"ok"}).reports, IsEmpty());
  EXPECT_THAT(first.requests(), SizeIs(1));
  EXPECT_THAT(second.requests(), SizeIs(1));
}

TEST_F(UlmoraPushServiceProviderTest, FilesReplacedUnderTheirNamesCountFromTheNextCall) {
  PushGateway gateway;
  setIdentity(gateway);
  EXPECT_THAT(send({"ok"}).reports, IsEmpty());
  setFile("client.pem", "other.pem");
  setFile("client.key", "other.key");
  EXPECT_THAT(send({"ok"}).reports, IsEmpty());
  EXPECT_THAT(send({"ok"}).reports, IsEmpty());
  setFile("ca.pem", "client.pem");
  EXPECT_THAT(send({"ok"}).reports,
              ElementsAre("error " + std::to_string(CURLE_PEER_FAILED_VERIFICATION)));
  setFile("ca.pem", "ca.pem");
  EXPECT_THAT(send({"ok"}).reports, IsEmpty());
  std::vector<std::string> clients;
  for (const auto& request : gateway.requests()) {
    clients.emplace_back(request.at("client").as_string());
  }
  EXPECT_THAT(clients, ElementsAre("client", "other", "other", "other"));
}

TEST_F(UlmoraPushServiceProviderTest, AnEndpointMayEndWithASlash) {
  PushGateway gateway;
  setIdentity(gateway);
  for (const char* slashes : {"/", "//"}) {
    setIdentity(gateway.endpoint() + slashes, "CertificateAuthority = \"/pki/ca.pem\";");
    EXPECT_THAT(send({"ok"}).reports, IsEmpty());
    EXPECT_EQ(gateway.requests().back().at("path"), "/3/device/6f6b");
  }
}

TEST_F(UlmoraPushServiceProviderTest, ThePasswordOfAnEndpointIsForTheGatewayAlone) {
  limits_.total = std::chrono::seconds(1);
  PushGateway gateway;
  setIdentity(gateway);
  const std::string place = "localhost:" + std::to_string(gateway.port()) + "/3/device";
  setIdentity("https://me:secret@" + place, "CertificateAuthority = \"/pki/ca.pem\";");
  EXPECT_THAT(send({"status 200"}).reports, IsEmpty());
  EXPECT_EQ(gateway.requests()[0].at("headers").at("authorization"), "Basic bWU6c2VjcmV0");
  auto errors = send({"hang", "reset", "refuse"}).errors;
  setIdentity("https://me:secret@gateway.invalid/");
  errors.push_back(send({"ok"}).errors.at(0));
  setIdentity("https://me:secret@127.0.0.1:1");
  errors.push_back(send({"ok"}).errors.at(0));
  ASSERT_THAT(errors, SizeIs(5));
  for (const Error& error : errors) {
    EXPECT_THAT(error.localizedDescription(),
                AllOf(testing::StartsWith("https://"), testing::Not(HasSubstr("secret"))));
  }
}

TEST_F(UlmoraPushServiceProviderTest, WithoutAnIdentityFileEveryNotificationFails) {
  const auto told = send({"ok 1", "ok 2"});
  ASSERT_THAT(told.errors, SizeIs(2));
  EXPECT_EQ(told.errors[0].domain, "UlmoraPushServiceProvider");
  EXPECT_EQ(told.errors[0].code, kPushIdentityErrorCode);
  EXPECT_EQ(told.errors[0].localizedDescription(),
            "Cannot read " + root_.path().string() + kIdentityFile + ": No such file or directory");
}

TEST_F(UlmoraPushServiceProviderTest, GoingAwayGivesUpWhatIsUnderWay) {
  PushGateway gateway;
  setIdentity(gateway);
  for (const auto& name : devices("hang", 200)) {
    provider().sendPushNotification(Data("{}"), device(name), Data("1"), Date(0));
  }
  provider_.reset();
  EXPECT_THAT(gateway.requests().size(), testing::Le(100u));
}

}  // namespace
}  // namespace velto
