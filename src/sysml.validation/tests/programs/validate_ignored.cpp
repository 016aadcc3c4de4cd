// Prints the switch NORVEX_VALIDATE_IGNORED as read on its first use, then again after the variable was
// set or removed ("set" when argument 1 is "set"): the second read must not see the change.

#include "sysml.validation/validate_ignored.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool first = norvex::sysml::validate_ignored();
  if (argc > 1 && std::strcmp(argv[1], "set") == 0) {
    setenv("NORVEX_VALIDATE_IGNORED", "1", 1);
  } else {
    unsetenv("NORVEX_VALIDATE_IGNORED");
  }
  const bool second = norvex::sysml::validate_ignored();
  norvex::sysml::set_validate_ignored(!second);
  std::printf("%d %d %d\n", first, second, norvex::sysml::validate_ignored());
  return 0;
}
