#include "state_driver.h"

namespace qmbench {

// Ten one-file changes with 50,000 records, each pass's state kept by the
// journal and, in the same run, as the whole file every pass wrote before
// it. The start's whole state is shown apart: both ways write it once.
void MeasureStateJournal(const Options& o) {
    constexpr int kRecords = 50000, kChanges = 10;
    const std::string report = o.work + "/state-report";
    const Outcome run =
        Run({g_self, "statejournal", o.work, std::to_string(kRecords), std::to_string(kChanges), report});
    auto r = ReadReport(report);
    const bool sound = run.status == 0 && r["records"] == kRecords && r["copied"] == kChanges && r["same_state"] == 1;
    AddNote(std::string("state: ") +
            (sound ? "after the ten passes the journal reads as the same state as the whole file, " +
                         Format("%.0f records", r["records"])
                   : "THE JOURNAL DOES NOT READ AS THE WHOLE FILE, or a pass failed"));
    if (!sound) CountMissed();
    const double goal = 2.0 * 1024 * 1024;
    AddRow({"state: ten one-file changes with 50,000 records, bytes written",
            Format("%.1f KiB", r["journal_bytes"] / 1024) + Format(" (start %.1f MiB)", r["begin_bytes"] / 1048576),
            Format("%.1f MB", r["whole_bytes"] / 1e6) + " whole file each pass",
            Ratio(r["journal_bytes"] / r["whole_bytes"]), "<= 2 MiB", Met(sound && r["journal_bytes"] <= goal)});
    AddRow({"state: one pass's state kept, the median", Ms(r["journal_keep_s"]) + " appended and synced",
            Ms(r["whole_keep_s"]) + " whole file", Ratio(r["journal_keep_s"] / r["whole_keep_s"]), "-", "-"});
}

}  // namespace qmbench
