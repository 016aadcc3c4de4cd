#include "basic_parser/pipeline_stages.hpp"

#include <algorithm>

#include "core/contract.hpp"

namespace norvex {

void PipelineStage::check_model_type(const BasicDocument& document) const {
  NORVEX_POSTCONDITION(document.model_type() == this->model_type());
}

void SemaStage::resolve(std::span<const Ref<BasicDocument>> documents, SemaReporter reporter,
                        std::stop_token stop) {
  // clang-format off
  NORVEX_POSTCONDITION(std::ranges::all_of( documents, [model = this->model_type()](Ref<BasicDocument> const &doc) -> bool { return doc->model_type() == model; }));
  // clang-format on
  vresolve(documents, reporter, std::move(stop));
}

ValidationDataRef ValidationStage::data() const {
  static const int no_data = 0;
  return ValidationDataRef(no_data);
}

}  // namespace norvex
