#pragma once

// The binders of the model API that the module entry calls after the parsing API.

#include <nanobind/nanobind.h>

#include <cstdint>

namespace norvex::sysml {
// TEMPORARY until the pipeline lands.
enum class ModelLanguage : std::uint8_t { SysML = 0, KerML = 1 };
}  // namespace norvex::sysml

namespace norvex::py {

namespace nb = nanobind;

// `ModelLanguage` and `Document` (based on the `BasicDocument` class) with its factories.
void bind_model_document(nb::module_& core, nb::handle basic_document);

}  // namespace norvex::py
