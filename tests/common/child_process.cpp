#include "common/child_process.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvr_test {
namespace {

std::vector<std::string> child_environment(const std::vector<env_var>& env) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "QVR_", 4) == 0) continue;
        out.emplace_back(*e);
    }
    for (const auto& [name, value] : env) {
        std::string prefix = name + "=";
        for (auto it = out.begin(); it != out.end();) {
            if (it->compare(0, prefix.size(), prefix) == 0)
                it = out.erase(it);
            else
                ++it;
        }
        if (value) out.push_back(prefix + *value);
    }
    return out;
}

}  // namespace

probe_result run_program(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<env_var>& env, int timeout_s) {
    probe_result r{"", "", -1000};
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return r;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return r;
    }

    std::vector<std::string> envs = child_environment(env);
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        r.err = "cannot start " + path + ": " + std::strerror(rc);
        return r;
    }

    // Read both streams until the child closes them, so that neither pipe
    // fills up and blocks it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    bool timed_out = false;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        int n = poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    if (timed_out) kill(pid, SIGKILL);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out)
        r.exit_code = -1000;
    else if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.exit_code = -WTERMSIG(status);
    return r;
}

probe_result run_probe(const std::string& name, const std::vector<std::string>& args,
                       const std::vector<env_var>& env, int timeout_s) {
    return run_program(std::string(QVR_PROBE_DIR) + "/probe_" + name, args, env, timeout_s);
}

}  // namespace qvr_test
