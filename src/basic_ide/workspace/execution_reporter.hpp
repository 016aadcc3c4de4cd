#pragma once
// ExecutionReporter: the receiver of the results of workspace builds (the language server publishes
// their diagnostics through it).

#include "basic_parser/execution_result.hpp"

namespace norvex::ide {

class WorkspaceManager;

class ExecutionReporter {
 public:
  virtual ~ExecutionReporter() = default;
  // The result of a finished workspace build, under the workspace's write mutex.
  virtual void report(ExecutionResult result) = 0;
  // Once, by the workspace manager after it was made and connected.
  virtual void initialize(WorkspaceManager& workspace) { static_cast<void>(workspace); }
};

}  // namespace norvex::ide
