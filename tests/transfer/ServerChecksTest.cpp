/*
 * Table-driven checks of two guards used before and during connecting. CheckedServerPort turns a
 * requested port into the one to use, or throws a Final UploadError. SettleTrust decides whether a
 * server identity is accepted, asking a callback only when it has to. Each row runs under
 * SCOPED_TRACE so a failure names its case. Refusals are caught through Caught, which gives back
 * an optional-like error instead of letting the exception escape.
 */
#include "transfer/ServerChecks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Caught.h"

namespace {

using namespace Sumirel;
using SumirelTest::Caught;

// The table traces the rule: port 0 becomes the default passed as the second argument (22 here),
// and 2222 or 65535 pass through unchanged. -1, 65536 or an empty host are refused.
TEST(CheckedServerPort, TakesTheDefaultForZeroAndRefusesTheRest) {
    struct Case {
        std::string host;
        std::int32_t port;
        std::optional<std::uint16_t> used;  // nothing: refused
    };
    const std::vector<Case> cases = {
        {"example.org", 0, 22},
        {"example.org", 2222, 2222},
        {"example.org", 65535, 65535},
        {"example.org", -1, std::nullopt},
        {"example.org", 65536, std::nullopt},
        {"", 22, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        ConnectionOptions options;
        options.Host = c.host;
        options.Port = c.port;
        if (c.used) {
            EXPECT_EQ(CheckedServerPort(options, 22, "SFTP"), *c.used);
        } else {
            const auto error = Caught<UploadError>([&] { CheckedServerPort(options, 22, "SFTP"); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->GetKind(), UploadError::Kind::Final);
            // rfind with start position 0 can only match at offset 0, so this checks that the
            // message begins with the protocol label passed in ("SFTP") and a space.
            EXPECT_EQ(std::string(error->what()).rfind("SFTP ", 0), 0u) << error->what();
        }
    }
}

// A trusted identity passes without asking. A changed one is refused as "changed" without asking,
// even when an answer is available. Otherwise the callback decides, and with no callback the
// identity is refused as "untrusted".
TEST(SettleTrust, AsksOnlyAboutAnIdentityNeitherTrustedNorChanged) {
    struct Case {
        const char* name;
        bool trusted;
        bool changed;
        std::optional<bool> answer;  // nothing: no one to ask
        bool asked;
        const char* refusal;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"trusted", true, false, false, false, nullptr},
        {"changed", false, true, true, false, "changed"},
        {"accepted", false, false, true, true, nullptr},
        {"declined", false, false, false, true, "untrusted"},
        {"no one to ask", false, false, std::nullopt, false, "untrusted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerIdentity identity;
        identity.Fingerprint = "AB:CD";
        identity.Trusted = c.trusted;
        identity.Changed = c.changed;
        bool asked = false;
        // Left empty when the case has no answer, so SettleTrust receives a std::function with no
        // target.
        std::function<bool(const ServerIdentity&)> ask;
        if (c.answer) {
            ask = [&](const ServerIdentity&) {
                asked = true;
                return *c.answer;
            };
        }
        const auto error = Caught<UploadError>([&] {
            // The last argument supplies the refusal texts: the cases show the first used for a
            // changed identity and the second for one that is untrusted or declined.
            SettleTrust(identity, ask, {"changed", "untrusted"});
        });
        EXPECT_EQ(asked, c.asked);
        ASSERT_EQ(error.has_value(), c.refusal != nullptr);
        if (error) {
            EXPECT_EQ(error->GetKind(), UploadError::Kind::Trust);
            EXPECT_STREQ(error->what(), c.refusal);
            // The refusal carries the identity it refused, so the fingerprint is still at hand for
            // whoever shows the error.
            EXPECT_EQ(error->Identity().Fingerprint, "AB:CD");
        }
    }
}

}  // namespace
