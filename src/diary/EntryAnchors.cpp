#include "diary/EntryAnchors.h"

#include <cstdio>
#include <unordered_map>

#include "diary/EntryId.h"

namespace Sumirel {

std::string AnchorBase(std::string_view block, const std::optional<CivilDate>& date) {
    char text[24];
    if (date) {
        std::snprintf(text, sizeof text, "d%04d%02d%02d", date->Year, date->Month, date->Day);
    } else {
        std::snprintf(text, sizeof text, "x%012llx",
                      static_cast<unsigned long long>(BlockHash(block) >> 16));
    }
    return text;
}

void NumberRepeatedAnchors(std::vector<std::string>& anchors) {
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = anchors.size(); i-- > 0;) {
        const std::size_t n = ++seen[anchors[i]];
        if (n > 1) {
            anchors[i] += "-" + std::to_string(n);
        }
    }
}

std::string MonthKey(const std::optional<CivilDate>& date) {
    if (!date) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d", date->Year, date->Month);
    return text;
}

}  // namespace Sumirel
