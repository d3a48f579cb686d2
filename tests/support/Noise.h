#pragma once
// Fixed pseudo-random bytes for uploads in tests and benchmarks: no line-end conversion or
// text handling leaves them alone, and nothing on the way gains from the data being regular.
// The same seed gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace SumirelTest {

inline std::string Noise(std::size_t size, std::uint32_t seed = 4711) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace SumirelTest
