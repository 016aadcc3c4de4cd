#pragma once

// What the schedule classes share with the executor's binding: the error of a schedule that a run
// consumed, and the registration of `IOSchedule`.

#include <nanobind/nanobind.h>

#include <stdexcept>
#include <string_view>

namespace norvex::py {

namespace nb = nanobind;

// `RuntimeError` for any use of a schedule object whose schedule `Executor.run` took.
std::runtime_error consumed_schedule_error(std::string_view what);

void bind_io_schedule(nb::module_& core);

}  // namespace norvex::py
