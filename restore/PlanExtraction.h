// PlanExtraction: a restore's plan as the unzip command extracts it: each planned file's
// entry and staged name, exactly as the plan holds them (nothing computed again), and
// the extraction's progress handed to the run.
#pragma once

#include "host/utility/EUnzipCmd.h"
#include "restore/RestorePlan.h"

#include <functional>

class PlanExtraction : public EUnzipPlan {
public:
    // Each answers non-zero to stop the extraction.
    using FileReport = std::function<int(RestorePlan::File const& file, int percent)>;
    using OverallReport = std::function<int(int percent)>;

    PlanExtraction(RestorePlan const& plan, FileReport file, OverallReport overall)
        : plan_(plan), file_(std::move(file)), overall_(std::move(overall)) {}

    std::size_t FileCount() const override { return plan_.files.size(); }
    std::uint32_t EntryOf(std::size_t file) const override { return plan_.files[file].entry; }
    Chaine const& TargetOf(std::size_t file) const override { return plan_.files[file].staged; }
    int FileProgress(std::size_t file, int percent) override { return file_(plan_.files[file], percent); }
    int OverallProgress(int percent) override { return overall_(percent); }

private:
    RestorePlan const& plan_;
    FileReport file_;
    OverallReport overall_;
};
