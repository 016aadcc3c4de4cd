#pragma once
// Runs a test program through the shell and returns what it printed; a non-zero exit status fails the
// calling test.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace norvex::sysml::testing {

inline std::string run_program(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  return output;
}

}  // namespace norvex::sysml::testing
