#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "testing/build_paths.hpp"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs a shell command line and collects its standard output and exit status.
Outcome run(const std::string& command) {
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) outcome.out += buffer.data();
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

const std::string program_dir = NORVEX_TEST_PROGRAM_DIR;

TEST(ValidateIgnored, TheEnvironmentIsReadOnceAndAnEmptyValueCounts) {
  const std::string program = program_dir + "/norvex_sysml_validation_validate_ignored";
  // Set (even empty) at the first read, then removed: stays on. Unset, then set: stays off. The setter
  // replaces the state either way.
  EXPECT_EQ(run("NORVEX_VALIDATE_IGNORED= " + program).out, "1 1 0\n");
  EXPECT_EQ(run("NORVEX_VALIDATE_IGNORED=yes " + program).out, "1 1 0\n");
  EXPECT_EQ(run("env -u NORVEX_VALIDATE_IGNORED " + program + " set").out, "0 0 1\n");
}

TEST(CatalogueStatics, AreReleasedBeforeTheInternTable) {
  const Outcome outcome = run(program_dir + "/norvex_sysml_validation_catalogue_at_exit 2>&1");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(outcome.out.substr(0, 4), "133 ");
}

}  // namespace
