// The keep-alive block `_ControlBlock`.
#include "shared/refcount_block.hpp"

#include "binders.hpp"

namespace norvex::py {

nb::object make_refcount_block(Ref<AtomicIntrusiveBase> ref) {
  return nb::cast(RefcountBlock{std::move(ref)}, nb::rv_policy::move);
}

void bind_refcount_block(nb::module_& internal) { nb::class_<RefcountBlock>(internal, "_ControlBlock"); }

}  // namespace norvex::py
