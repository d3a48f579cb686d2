#include "diary/GeneratedFile.h"

#include <filesystem>
#include <fstream>

#include "platform/FileIO.h"

namespace Sumirel {

bool HoldsBytes(const std::string& fileName, std::string_view bytes) {
    std::error_code ec;
    const std::filesystem::path path = NativePath(fileName);
    // A FIFO or a device is never opened here: WriteFileAtomic refuses it with a message.
    if (!std::filesystem::is_regular_file(path, ec) ||
        std::filesystem::file_size(path, ec) != bytes.size() || ec) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // Compared piece by piece, so a large page never needs a second copy in memory.
    char buffer[1 << 16];
    std::size_t at = 0;
    while (in && at < bytes.size()) {
        in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, bytes.size() - at)));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 || bytes.substr(at, got) != std::string_view(buffer, got)) {
            return false;
        }
        at += got;
    }
    return at == bytes.size() && in.peek() == std::char_traits<char>::eof();
}

bool WriteGeneratedFile(const std::string& fileName, std::string_view bytes) {
    if (HoldsBytes(fileName, bytes)) {
        return false;
    }
    WriteFileAtomic(fileName, bytes);
    return true;
}

}  // namespace Sumirel
