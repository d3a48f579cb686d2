/*
 * Collects benchmark samples into groups keyed by case and protocol; each group holds one row of
 * runs per client. Print reduces each row to its median run, writes counts with thousands
 * separators in fixed-width columns, and adds a ratio line when a group has exactly two rows.
 */
#include "ResultTable.h"

#include <algorithm>

namespace SumirelBench {

namespace {

// Takes the samples by value so it can sort its own copy. With 3 samples the middle one (index 1)
// is chosen; with 4, index 2, the upper of the two middle ones. Rows are never empty, because Add
// creates a row only to push a sample into it.
Sample Median(std::vector<Sample> samples) {
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    Sample median = samples[samples.size() / 2];
    // The median keeps its own counts but is marked failed if any run in the row failed.
    median.ok = std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.ok; });
    return median;
}

// 1234567 as "1,234,567".
std::string Grouped(std::int64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it. For 1234567
        // (7 digits) that is at i = 1 and i = 4. The '-' check keeps -123456 from becoming
        // -,123,456.
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string Ratio(double a, double b) {
    // A zero or negative divisor, such as no connections counted, prints "-" instead of dividing.
    if (b <= 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", a / b);
    return text;
}

// Nine columns; the header, every client line and every ratio line share these widths.
constexpr char kLine[] = "%-28s %-6s %-22s %9s %13s %11s %9s %7s %6s\n";

}  // namespace

void ResultTable::Add(const std::string& caseName, const std::string& protocol,
                      const std::string& client, const Sample& sample) {
    // Both searches are linear, and groups and rows keep the order in which they first appeared.
    auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
        return g.caseName == caseName && g.protocol == protocol;
    });
    if (group == groups_.end()) {
        groups_.push_back({caseName, protocol, {}});
        // The iterator is taken again after push_back, because the push may have moved the
        // elements.
        group = groups_.end() - 1;
    }
    auto row = std::find_if(group->rows.begin(), group->rows.end(),
                            [&](const Row& r) { return r.client == client; });
    if (row == group->rows.end()) {
        group->rows.push_back({client, {}});
        row = group->rows.end() - 1;
    }
    row->samples.push_back(sample);
}

void ResultTable::Print(std::FILE* out) const {
    std::fprintf(out, kLine, "case", "proto", "client", "time s", "bytes sent", "received",
                 "commands", "turns", "conns");
    for (const Group& group : groups_) {
        std::vector<Sample> medians;
        for (std::size_t i = 0; i < group.rows.size(); ++i) {
            const Row& row = group.rows[i];
            const Sample m = Median(row.samples);
            medians.push_back(m);
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f%s", m.seconds, m.ok ? "" : "!");
            // The case and protocol are printed only on a group's first row.
            std::fprintf(out, kLine, i == 0 ? group.caseName.c_str() : "",
                         i == 0 ? group.protocol.c_str() : "", row.client.c_str(), seconds,
                         Grouped(m.counts.bytesSent).c_str(),
                         Grouped(m.counts.bytesReceived).c_str(),
                         m.commandsSeen ? Grouped(m.counts.commands).c_str() : "-",
                         Grouped(m.counts.turns).c_str(), Grouped(m.counts.connections).c_str());
        }
        // The ratio line divides the first row's medians by the second's. With any other number of
        // rows it is left out.
        if (medians.size() == 2) {
            const ProxyCounts& a = medians[0].counts;
            const ProxyCounts& b = medians[1].counts;
            const std::string name = group.rows[0].client + " / " + group.rows[1].client;
            const auto ratio = [](std::int64_t x, std::int64_t y) {
                return Ratio(static_cast<double>(x), static_cast<double>(y));
            };
            std::fprintf(out, kLine, "", "", name.c_str(),
                         Ratio(medians[0].seconds, medians[1].seconds).c_str(),
                         ratio(a.bytesSent, b.bytesSent).c_str(),
                         ratio(a.bytesReceived, b.bytesReceived).c_str(),
                         medians[0].commandsSeen ? ratio(a.commands, b.commands).c_str() : "-",
                         ratio(a.turns, b.turns).c_str(),
                         ratio(a.connections, b.connections).c_str());
        }
    }
}

}  // namespace SumirelBench
