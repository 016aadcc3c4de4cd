#pragma once
// ValidationData: what a SysML validation run hands every check through its context, the run's
// standard-library cache and static index of exported names.

#include "basic_parser/static_index.hpp"
#include "sysml.model/types/element.hpp"

namespace norvex::sysml::stdlib {
class Cached;
}  // namespace norvex::sysml::stdlib

namespace norvex::sysml {

struct ValidationData {
  // The run's standard-library cache: checks compare with the library elements it holds and fall back on
  // qualified names where it lacks one.
  const stdlib::Cached* cache = nullptr;
  // The exported names of every document of the store, for the rules that look across documents.
  const StaticIndex* static_index = nullptr;
};

}  // namespace norvex::sysml
