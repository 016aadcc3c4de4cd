// The registration of one slice of the method table; the slices are apart so that each unit
// instantiates a quarter of the typed methods.
#include "languageserver/detail/method_table.hpp"

namespace norvex::detail::method_table {

void register_slice_3(SharedLanguageServer& server) { register_slice<slice_ends[2], slice_ends[3]>(server); }

}  // namespace norvex::detail::method_table
