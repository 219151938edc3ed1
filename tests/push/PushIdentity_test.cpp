// SPDX-License-Identifier: Apache-2.0
#include "platform/push/PushIdentity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/push/PushErrors.h"
#include "tests/foundation/ScopedEnvironment.h"
#include "tests/support/TemporaryDirectory.h"

namespace velto {
namespace {

using ::testing::HasSubstr;

class PushIdentityTest : public ::testing::Test {
 protected:
  std::shared_ptr<const PushIdentity> read(std::string_view text, unsigned mode = 0600) {
    const auto path = directory_.write("identity.plist", text);
    std::filesystem::permissions(path, std::filesystem::perms(mode));
    error_.reset();
    return PushIdentity::read(path.string(), &error_);
  }

  std::string problem(std::string_view text, unsigned mode = 0600) {
    EXPECT_EQ(read(text, mode), nullptr) << text;
    EXPECT_TRUE(error_ && error_->domain == kPushServiceErrorDomain &&
                error_->code == kPushIdentityErrorCode);
    const std::string description = error_ ? error_->localizedDescription() : "";
    EXPECT_THAT(description, HasSubstr("identity.plist"));
    return description;
  }

  TemporaryDirectory directory_;
  std::optional<Error> error_;
};

TEST_F(PushIdentityTest, HasTheEndpointAndThePaths) {
  ScopedEnvironment environment;
  environment.set("VELTO_ROOT", directory_.path().string() + "/");
  const auto file = [&](const std::string& path, const std::string& content) {
    std::filesystem::permissions(directory_.write(path, content), std::filesystem::perms(0600));
    return PushIdentityFile{directory_.path().string() + "/" + path, content};
  };
  const PushIdentity expected{"https://gateway.example:8443/3/device", file("a/c.pem", "one"),
                              file("a/k.pem", "two"), file("a/ca.pem", "three")};
  const auto identity = read(R"({ Endpoint = "https://gateway.example:8443/3/device";
      Certificate = "/a/c.pem"; PrivateKey = "/a/k.pem"; CertificateAuthority = "/a/ca.pem"; })");
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(*identity, expected);
}

TEST_F(PushIdentityTest, NobodyElseMayReadAPrivateKey) {
  ScopedEnvironment environment;
  environment.set("VELTO_ROOT", directory_.path().string());
  const auto certificate = directory_.write("c.pem", "certificate");
  const auto key = directory_.write("k.pem", "key");
  std::filesystem::permissions(certificate, std::filesystem::perms(0644));
  for (const auto& [entries, secret] :
       {std::pair(R"(Certificate = "/c.pem"; PrivateKey = "/k.pem";)", key),
        std::pair(R"(Certificate = "/c.pem";)", certificate)}) {
    const std::string text = std::string("{ Endpoint = \"https://x.org\"; ") + entries + " }";
    for (const unsigned mode : {0640u, 0604u, 0620u, 0602u}) {
      std::filesystem::permissions(secret, std::filesystem::perms(mode));
      EXPECT_EQ(read(text), nullptr);
      EXPECT_EQ(error_, makeError(kPushServiceErrorDomain, kPushIdentityErrorCode,
                                  "Cannot read " + secret.string() +
                                      ": others than its owner can read or write it"));
    }
    std::filesystem::permissions(secret, std::filesystem::perms(0400));
    EXPECT_NE(read(text), nullptr);
    std::filesystem::permissions(certificate, std::filesystem::perms(0644));
  }
}

TEST_F(PushIdentityTest, AFileThatIsReplacedMakesAnotherIdentity) {
  ScopedEnvironment environment;
  environment.set("VELTO_ROOT", directory_.path().string());
  constexpr const char* kText =
      R"({ Endpoint = "https://x.org"; CertificateAuthority = "/ca.pem"; })";
  directory_.write("ca.pem", "one");
  const auto before = read(kText);
  EXPECT_EQ(*before, *read(kText));
  directory_.write("ca.pem", "two");
  EXPECT_FALSE(*before == *read(kText));
}

TEST_F(PushIdentityTest, NoPasswordIsShown) {
  for (const char* endpoint :
       {"http://me:secret@x.org/d", "https://me:secret@x.org:port/d", "me:secret@x.org/d",
        "https://me:secret@x.org/d?a=b", "https://me:sec/secret@x.org",
        "https://me:a@secret@x.org?a", "https://me:secret@", "me:secret@://x.org"}) {
    EXPECT_THAT(problem(std::string("{ Endpoint = \"") + endpoint + "\"; }"),
                testing::Not(HasSubstr("secret")));
  }
  EXPECT_EQ((PushIdentity{"https://me:secret@x.org/d", {}, {}, {}}).shownEndpoint(),
            "https://x.org/d");
}

TEST_F(PushIdentityTest, ThePathsAreOptional) {
  const auto identity = read(R"({ Endpoint = "https://gateway.example/"; })");
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(*identity, (PushIdentity{"https://gateway.example/", {}, {}, {}}));
}

TEST_F(PushIdentityTest, SaysWhatIsWrongWithTheFile) {
  EXPECT_THAT(problem(""), HasSubstr("identity.plist: "));
  EXPECT_THAT(problem("(list)"), HasSubstr("it is no dictionary"));
  EXPECT_THAT(problem("{ a = "), HasSubstr("identity.plist: "));
  EXPECT_THAT(problem("{ }"), HasSubstr("it has no Endpoint"));
  EXPECT_THAT(problem("{ Endpoint = (a); }"), HasSubstr("it has no Endpoint"));
  EXPECT_THAT(problem(R"({ Endpoint = "https://x.org"; Certificate = (a); })"),
              HasSubstr("Certificate is no absolute path"));
  EXPECT_THAT(problem(R"({ Endpoint = "https://x.org"; PrivateKey = "k.pem"; })"),
              HasSubstr("PrivateKey is no absolute path"));
}

TEST_F(PushIdentityTest, TheEndpointIsHTTPSAndTakesAPath) {
  EXPECT_THAT(problem(R"({ Endpoint = "http://x.org/d"; })"),
              HasSubstr("\"http://x.org/d\" does not begin with https://"));
  EXPECT_THAT(problem(R"({ Endpoint = "x.org/d"; })"), HasSubstr("is no URL"));
  EXPECT_THAT(problem(R"({ Endpoint = "https://"; })"), HasSubstr("is no URL"));
  EXPECT_THAT(problem(R"({ Endpoint = "file:///etc/passwd"; })"), HasSubstr("https://"));
  EXPECT_THAT(problem(R"({ Endpoint = "https://x.org/d?a=b"; })"), HasSubstr("a query"));
  EXPECT_THAT(problem(R"({ Endpoint = "https://x.org/d#a"; })"), HasSubstr("a fragment"));
}

TEST_F(PushIdentityTest, NobodyElseMayReadOrWriteTheFile) {
  constexpr std::string_view kText = R"({ Endpoint = "https://x.org"; })";
  EXPECT_NE(read(kText, 0400), nullptr);
  for (const unsigned mode : {0640u, 0604u, 0620u, 0602u}) {
    EXPECT_THAT(problem(kText, mode), HasSubstr("others than its owner can read or write it"));
  }
}

}  // namespace
}  // namespace velto
