// The registration of one slice of the method table; the slices are apart so that each unit
// instantiates a quarter of the typed methods.
#include "languageserver/detail/method_table.hpp"

namespace norvex::detail::method_table {

void register_slice_1(SharedLanguageServer& server) { register_slice<slice_ends[0], slice_ends[1]>(server); }

}  // namespace norvex::detail::method_table
