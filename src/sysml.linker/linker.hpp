#pragma once
// sysml::Linker: the KerML/SysML rules of linking, plugged into BasicLinker.
//
// A first segment is looked up from the lexical scope of the relationship that holds the reference:
// a global reference only among the top-level names of the static index; a members-only scope among
// the public members of that namespace (`Base::Anything` when it has none); otherwise, after the
// redefinition pre-pass (a redefined feature is looked up among the general types of the redefining
// feature's owning type first), each enclosing namespace outward, then, where the owner chain ends
// early, the scopes found by walking the syntax tree upwards, and finally the top-level names of the
// static index. A later segment is looked up among the public members of the namespace that the
// previous segment's membership names. A segment that is not the last must name a namespace. The
// resolved membership is then applied to the relationship through the model's reference application.
//
// Every failure is a "reference-error" diagnostic at the segment:
//   "No {} named '{}' found."  (the reference's expected metaclass for the last segment, else Namespace)
//   "Cannot resolve reference to '{}' in a non-namespace scope ({})."
//   "Expected {} element but found {} ({})"  (the model's kind-mismatch text)
//   "Internal error: {}"  around the model's "Cannot set reference to {}, reference is already set to {}"
//   "Internal error: applying reference to a type that cannot hold references: {}!"
//
// Threads: one thread at a time (the member lookup is shared by all lookups). The static index is read
// concurrently with others; the standard-library cache is only read.

#include <memory>
#include <optional>
#include <vector>

#include "basic_parser/linker.hpp"
#include "sysml.linker/member_lookup.hpp"
#include "sysml.model/reference_application.hpp"

namespace norvex {
class StaticIndex;
}

namespace norvex::sysml {

namespace stdlib {
class Cached;
}

class Linker final : public ::norvex::Linker<sysml::Linker, SysMLTraits> {
 public:
  // Either may be null: without an index no global name is found, without a cache a members-only
  // scope that names no namespace finds nothing.
  Linker(std::shared_ptr<const StaticIndex> index, std::shared_ptr<const stdlib::Cached> cache);
  ~Linker() override;

  std::optional<ResolvedSegment> resolve_in_element_scope(TypedNode scope,
                                                          const LinkContext& context) override;
  std::optional<ResolvedSegment> resolve_in_membership_scope(TypedNode scope,
                                                             const LinkContext& context) override;
  std::optional<AppliedReference> apply_reference(const ReferenceTarget& target, const ApplyInfo& info,
                                                  const LinkContext& context) override;

  // Whether elements of the metaclass hold references: the concrete relationship metaclasses.
  static bool holds_references(Types kind) noexcept;

  const std::shared_ptr<const StaticIndex>& index() const noexcept { return index_; }
  const std::shared_ptr<const stdlib::Cached>& cache() const noexcept { return cache_; }

 private:
  // Looks the segment up among the members of `ns` (public ones, and with `skip_own` only inherited ones).
  std::optional<ResolvedSegment> resolve_member(const Namespace& ns, const LinkContext& context,
                                                bool skip_own);
  // Looks the segment up among the top-level names of the static index.
  std::optional<ResolvedSegment> resolve_global(const LinkContext& context);
  // Walks the enclosing scopes outward from `start`.
  std::optional<ResolvedSegment> resolve_outward(const Element& holder, const Namespace* start,
                                                 const LinkContext& context);
  // The namespace around the syntax node of `anchor`, skipping those in `reached`.
  const Namespace* syntax_scope(const Element& anchor, std::vector<const Namespace*>& reached) const;
  // Checks a found membership against the segment's position and makes the lookup's answer.
  std::optional<ResolvedSegment> accept(Relationship& membership, const LinkContext& context);
  void report_not_found(const LinkContext& context);
  std::optional<AppliedReference> finish_application(const ReferenceResult& result,
                                                     const LinkContext& context);

  std::shared_ptr<const StaticIndex> index_;
  std::shared_ptr<const stdlib::Cached> cache_;
  MemberLookup lookup_;
};

}  // namespace norvex::sysml
