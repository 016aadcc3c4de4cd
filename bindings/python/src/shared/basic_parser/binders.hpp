#pragma once

// The steps of the parsing API's binder, each registering one group of classes into `core`, called by
// `bind_basic_parser` in the order in which later groups find the classes they name.

#include <nanobind/nanobind.h>

#include "basic_parser/document.hpp"
#include "core/string_id.hpp"

namespace norvex::py {

namespace nb = nanobind;

// `DocumentID`, `LibraryID`.
void bind_ids(nb::module_& core);
// `DiagnosticSeverity` to `Diagnostic`, with the formatting classes and `format_diagnostics`.
void bind_diagnostics(nb::module_& core);
// `ScheduleError`, `Schedule`, `ValidationTiming`, `ScheduleOptions`, `IOSchedule`, `Pipeline`.
void bind_schedules(nb::module_& core);
// `DiagnosticResults`, `DocumentTimes`, `StageTimes`, `ExecutionResult`, `Executor`.
void bind_results(nb::module_& core);
void bind_executor(nb::module_& core);
// `BasicDocument` first without members, so the value classes may name it, then its members.
nb::class_<BasicDocument> declare_basic_document(nb::module_& core);
void bind_document_values(nb::module_& core);
void bind_basic_document_members(nb::class_<BasicDocument>& cls);

// The interned "plaintext" language identifier.
const StringID& plaintext_language_id();

}  // namespace norvex::py
