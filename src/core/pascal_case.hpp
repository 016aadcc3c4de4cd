#pragma once

// The conversion of enumeration literals as a metamodel or protocol writes them ("as-needed",
// "typeParameter") into the member names that Python enumerations show ("AsNeeded", "TypeParameter").

#include <string>
#include <string_view>

namespace norvex {

// In place: upper-cases an ASCII first letter; removes every run of '-' and '_' and upper-cases the ASCII
// letter that follows it; a trailing separator is dropped. Other characters keep their case. Throws
// std::out_of_range for an empty string.
void to_pascal_case(std::string& text);

// The Python member name of an enumeration literal into `out`: exactly "none" or "None" give "none" (a
// member may not be called None), every other literal goes through `to_pascal_case`.
void enum_member_name(std::string_view literal, std::string& out);

}  // namespace norvex
