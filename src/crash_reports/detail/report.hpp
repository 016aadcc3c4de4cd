#pragma once

// The last step of every crash: the crash message on standard error and the crash logger, the
// report stored and (when an address is set and uploads are on) sent, then exit code 1.

#include <string_view>

#include "crash_reports/detail/handler_state.hpp"
#include "crash_reports/detail/message.hpp"

namespace norvex::crash_reports::detail {

// Takes the upload address from NORVEX_CRASH_REPORT_URL, once, when the handlers are installed.
void load_server_url_from_environment();

}  // namespace norvex::crash_reports::detail

namespace norvex::crash_reports {

// Writes the report of every context that `source` yields, stores and sends it, and ends the
// process with exit code 1 however that goes, within the report deadline.
[[noreturn]] void report_crash(detail::ContextSource source, detail::MessageOptions options) noexcept;

// The same with a context of the calling thread first whose description is `text` (followed by
// the active exception's, if any), then the published ones.
[[noreturn]] void report_crash_with_text(std::string_view text, detail::MessageOptions options) noexcept;

}  // namespace norvex::crash_reports
