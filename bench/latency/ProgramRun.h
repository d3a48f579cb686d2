#pragma once
// Runs one client program for the benchmark and times it from start to exit.

#include <chrono>
#include <string>
#include <vector>

namespace SumirelBench {

struct ProgramResult {
    int status = -1;  // exit status; -1 when it did not exit by itself
    double seconds = 0;
    bool timedOut = false;
};

// Runs `args` (args[0] found on PATH) with standard input from /dev/null, standard output and
// error to `logFile`, and the environment `environment` ("NAME=value" each). Past `limit` the
// program and its process group are killed.
ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, const std::string& logFile,
                         std::chrono::seconds limit);

// This process's environment with `replaced` set ("NAME=value") and the `removed` names gone.
std::vector<std::string> Environment(const std::vector<std::string>& replaced,
                                     const std::vector<std::string>& removed);

}  // namespace SumirelBench
