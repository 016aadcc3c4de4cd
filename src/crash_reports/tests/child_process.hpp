#pragma once

// Runs a test program of this component (tests/programs/<name>.cpp) as a child process and
// collects its exit code, standard output and standard error. Children never see the outer
// environment's crash-report settings: their reports go to a folder of the test's own, and no
// upload address is set unless a test sets one.

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/build_paths.hpp"

extern char** environ;

namespace norvex::crash_reports::testing {

struct Outcome {
  int exit_code = -1;  // -1 when a signal ended the child
  int signal = 0;
  std::string out;
  std::string err;
  std::chrono::milliseconds elapsed{};
};

// Variables set (a value) or removed (no value) in the child's environment.
using Environment = std::map<std::string, std::optional<std::string>>;

// The environment of every child: these variables are removed unless a test sets them.
inline const std::vector<std::string>& isolated_variables() {
  static const std::vector<std::string> names{"LOCALAPPDATA", "XDG_DATA_HOME", "NORVEX_CRASH_REPORT_URL",
                                              "NORVEX_TELEMETRY_CONTEXT"};
  return names;
}

inline Outcome run_program(const std::string& program, std::vector<std::string> arguments,
                           const Environment& changes = {}) {
  arguments.insert(arguments.begin(),
                   std::string(NORVEX_TEST_PROGRAM_DIR) + "/norvex_crash_reports_" + program);
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  std::map<std::string, std::optional<std::string>> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t equals = text.find('=');
    variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
  }
  for (const auto& name : isolated_variables()) {
    variables.erase(name);
  }
  for (const auto& [name, value] : changes) {
    variables[name] = value;
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) {
    if (value) {
      entries.push_back(name + "=" + *value);
    }
  }
  std::vector<char*> envp;
  for (auto& entry : entries) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  EXPECT_EQ(pipe(out_pipe.data()), 0);
  EXPECT_EQ(pipe(err_pipe.data()), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  EXPECT_EQ(spawned, 0) << argv[0];

  std::array<pollfd, 2> streams{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  std::array<std::string*, 2> targets{&outcome.out, &outcome.err};
  int open_streams = 2;
  while (spawned == 0 && open_streams > 0) {
    if (poll(streams.data(), streams.size(), -1) < 0) {
      break;
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t count = read(streams[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(count));
      } else {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  if (spawned == 0) {
    waitpid(child, &status, 0);
  }
  outcome.elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace norvex::crash_reports::testing
