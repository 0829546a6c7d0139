// Runs a probe program (one of <build>/probes/probe_<name>) in a child process
// with a chosen environment and returns what it printed and how it ended.
// Behaviour that is decided once per process (settings read from the
// environment, the code-path index, fatal exits) is tested this way.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvr_test {

struct probe_result {
    std::string out;   // everything the child wrote to standard output
    std::string err;   // everything it wrote to standard error
    int exit_code;     // exit status; -signal when a signal ended it; -1000 when it could not start or timed out
};

// One environment change: a value sets the variable, nullopt removes it.
using env_var = std::pair<std::string, std::optional<std::string>>;

// Runs QVR_PROBE_DIR/probe_<name> with `args`. The child inherits this
// process's environment without any QVR_* variable, then `env` is applied, so
// the outcome does not depend on the shell that ran the tests. A child that
// runs longer than `timeout_s` seconds is killed.
probe_result run_probe(const std::string& name, const std::vector<std::string>& args = {},
                       const std::vector<env_var>& env = {}, int timeout_s = 120);

// The same for any program given by path.
probe_result run_program(const std::string& path, const std::vector<std::string>& args = {},
                         const std::vector<env_var>& env = {}, int timeout_s = 120);

}  // namespace qvr_test
