#pragma once
// The bytes both upload benchmarks send: fixed pseudo-random noise, so neither the server
// nor anything on the way can gain from the data being regular.

#include <cstddef>
#include <cstdint>
#include <string>

namespace SumirelBench {

inline std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 4711;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace SumirelBench
