#include <memory>
#include <variant>

#include "rectool/export/run/export_plan.h"
#include "rectool/export/run/walk_job.h"
#include "rectool/export/walk.h"

// The run of a plan: it refuses nothing that the plan could have refused.

namespace rectool {

namespace {

struct PlanRun {
    ExportReport& report;

    int operator()(TxtPlan& plan) const {
        return writeTxtExport(plan.recording, plan.job, plan.count);
    }
    int operator()(WalkPlan& plan) const { return runWalkPlan(plan, report); }
};

}  // namespace

int runWalkPlan(WalkPlan& plan, ExportReport& report) {
    const std::unique_ptr<FormatWriter> format = makeFormatWriter(plan);
    return runExportWalk(plan.set, jobOf(plan, *format, report));
}

int runExportPlan(ExportPlan& plan, ExportReport& report) {
    return std::visit(PlanRun{report}, plan);
}

}  // namespace rectool
