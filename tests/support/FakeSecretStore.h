/*
 * Keeps secrets in a std::map keyed by protocol, host, port and user. Read, Write and Remove each
 * call Check first, so `available` set to false makes all three throw SecretStoreError, while
 * Available() just reports the flag. Reading a missing account gives nullopt, and removing one
 * does nothing.
 */
#pragma once
// A keyring in memory for tests: what was filed, under which account, and switches that make
// it absent or refuse writes and removals.

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "secrets/SecretStore.h"

namespace SumirelTest {

class FakeSecretStore : public Sumirel::SecretStore {
public:
    using Key = std::tuple<std::string, std::string, std::int32_t, std::string>;
    // Only these four fields form the key, so accounts differing in any one of them are separate
    // entries.
    static Key KeyOf(const Sumirel::SecretAccount& a) {
        return {a.Protocol, a.Host, a.Port, a.User};
    }

    bool Available() override { return available; }
    std::optional<std::string> Read(const Sumirel::SecretAccount& account) override {
        Check(failReads);
        const auto found = secrets.find(KeyOf(account));
        if (found == secrets.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void Write(const Sumirel::SecretAccount& account, const std::string& secret) override {
        Check(failWrites);
        // Writing an account that is already stored replaces its secret.
        secrets[KeyOf(account)] = secret;
    }
    void Remove(const Sumirel::SecretAccount& account) override {
        Check(failRemovals);
        secrets.erase(KeyOf(account));
    }

    bool available = true;
    bool failReads = false;
    bool failWrites = false;
    bool failRemovals = false;
    std::map<Key, std::string> secrets;

private:
    // The refusal comes before any lookup, so a refused call leaves `secrets` unchanged.
    void Check(bool fail) const {
        if (!available || fail) {
            throw Sumirel::SecretStoreError("the fake keyring refused");
        }
    }
};

}  // namespace SumirelTest
