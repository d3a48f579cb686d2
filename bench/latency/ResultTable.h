#pragma once
// The benchmark's figures: for each case and protocol, Sumirel's median run beside the other
// client's, and their ratios, printed as a table.

#include <cstdio>
#include <string>
#include <vector>

#include "DelayProxy.h"

namespace SumirelBench {

struct Sample {
    double seconds = 0;
    ProxyCounts counts;
    bool commandsSeen = true;  // false when the commands are encrypted (SFTP)
    bool ok = true;
};

class ResultTable {
public:
    // Adds one run; rows keep the order in which their case and protocol first came.
    void Add(const std::string& caseName, const std::string& protocol, const std::string& client,
             const Sample& sample);

    // Prints every group: one line per client (the median run by time), then the first
    // client's figures divided by the second's.
    void Print(std::FILE* out) const;

private:
    struct Row {
        std::string client;
        std::vector<Sample> samples;
    };
    struct Group {
        std::string caseName, protocol;
        std::vector<Row> rows;
    };
    std::vector<Group> groups_;
};

}  // namespace SumirelBench
