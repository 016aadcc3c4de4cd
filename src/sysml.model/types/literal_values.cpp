#include "sysml.model/types/literal_values.hpp"

#include "sysml.model/document.hpp"

namespace norvex::sysml {

LiteralString::LiteralString(GeneratedDocument& document, Types kind) noexcept
    : LiteralExpression{document, kind}, value_{document.memory_resource()} {}

}  // namespace norvex::sysml
