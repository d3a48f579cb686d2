#pragma once
// Runs an operation that is expected to fail and hands back the error it threw, so a test
// can look at the error's fields; nothing when it did not throw one of that kind.

#include <functional>
#include <optional>

namespace SumirelTest {

template <typename Error>
std::optional<Error> Caught(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace SumirelTest
