/*
 * Plans an export and runs the plan, sharing one report between both steps; without a plan the
 * status is 1.
 */
#include "rectool/cli/export_command.h"

#include <optional>

#include "rectool/export/report.h"
#include "rectool/export/run/export_plan.h"

namespace rectool {

int runExport(const ExportOptions& options) {
    ExportReport standardError;
    std::optional<ExportPlan> plan = planExport(options, standardError);
    return plan ? runExportPlan(*plan, standardError) : 1;
}

}  // namespace rectool
