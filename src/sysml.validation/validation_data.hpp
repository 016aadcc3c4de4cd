#pragma once
// ValidationData: what a SysML validation run hands every check through its context, the run's
// standard-library cache and static index of exported names.

#include "sysml.model/types/element.hpp"
#include "sysml.stdlib/cached.hpp"

// The static index of exported names (declared with the document store).
namespace norvex {
template <class Traits>
class StaticIndex;
}  // namespace norvex

namespace norvex::sysml {

struct ValidationData {
  // The run's standard-library cache: checks compare with the library elements it holds and fall back on
  // qualified names where it lacks one.
  const stdlib::Cached* cache = nullptr;
  // The exported names of every document of the store, for the rules that look across documents.
  const StaticIndex<SysMLTraits>* static_index = nullptr;
};

}  // namespace norvex::sysml
