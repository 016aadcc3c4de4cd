// The parsing API's binder: identifiers, diagnostics, schedules, results, the executor and basic
// documents, in the order in which each group finds the classes that it names.
#include "binders.hpp"
#include "shared/basic_parser/binders.hpp"
#include "shared/basic_parser/schedules.hpp"

namespace norvex::py {

nb::object bind_basic_parser(nb::module_& core) {
  bind_ids(core);
  bind_diagnostics(core);
  bind_schedules(core);
  bind_results(core);
  bind_executor(core);
  nb::class_<BasicDocument> basic_document = declare_basic_document(core);
  bind_document_values(core);
  bind_basic_document_members(basic_document);
  return basic_document;
}

}  // namespace norvex::py
