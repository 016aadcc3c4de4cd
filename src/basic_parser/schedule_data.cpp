#include "basic_parser/schedule_data.hpp"

#include <algorithm>

#include "basic_parser/detail/pipeline_support.hpp"
#include "basic_parser/pipeline.hpp"
#include "core/contract.hpp"

namespace norvex {

LanguageStages& WorkerData::stages_of(const BasicDocument& document) {
  auto found = stages.find(document.language_key());
  if (found == stages.end()) throw MissingLanguageStages();
  return found->second;
}

WorkerStorage::WorkerStorage() : records_(1), index_([] { return std::size_t{0}; }) {}

WorkerData& WorkerStorage::local() {
  const std::size_t i = index_();
  if (i >= records_.size()) throw std::out_of_range("invalid vector subscript");
  return records_[i];
}

void WorkerStorage::resize(std::size_t n, std::function<std::size_t()> index) {
  records_.resize(n);
  index_ = std::move(index);
}

norvex::Task& ScheduleData::Task::operator*() {
  const bool self = !task.empty();
  NORVEX_POSTCONDITION(self, "Accessing empty task!");
  return task;
}

ScheduleData::ScheduleData() = default;

// Members go in reverse order, so everything allocated from `pool` is gone before it.
ScheduleData::~ScheduleData() = default;

void ScheduleData::init_tls(std::size_t n, std::function<std::size_t()> index,
                            const LanguageRegistry& languages) {
  tls.resize(n, std::move(index));
  for (WorkerData& record : tls) {
    for (auto& list : record.diagnostics) list.clear();
    record.diagnostics.resize(documents.size());
    if (record.stages.empty()) {
      for (const auto& [language, generator] : languages) {
        record.stages.emplace(language, generator());
      }
    }
  }
}

void ScheduleData::gather_validation_reports(std::size_t i) {
  std::vector<Diagnostic>& list = diagnostics.at(i).validation;
  if (!list.empty()) return;
  for (WorkerData& record : tls) {
    if (i >= record.diagnostics.size()) continue;
    std::vector<Diagnostic>& reports = record.diagnostics[i];
    std::move(reports.begin(), reports.end(), std::back_inserter(list));
    std::vector<Diagnostic>().swap(reports);
  }
  detail::sort_by_segment_start(list);
}

}  // namespace norvex
