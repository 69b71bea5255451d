/*
 * Takes a scheduled pass through its steps in order, the lent tree watch before the collector, and
 * turns the collector's records into a sorted state and back.
 */
#include "PassRunner.h"

#include <algorithm>

void PassRunner::Prepare(ScheduledPass& pass) {
    if (pass.lentTree) pass.lentTree->WatchAgainIfLimited();
}

FinishedPass PassRunner::Finish(ScheduledPass&& pass, PassOutcome outcome) const {
    FinishedPass finished;
    finished.outcome = std::move(outcome);
    finished.notKeptNow = m_collector.NotKeptNow();
    finished.roomWaits = m_collector.RoomWaits();
    // Must go back however the pass ended: PassEnded moves it into m_tree, and a null one would
    // leave the watch dead.
    finished.lentTree = std::move(pass.lentTree);
    return finished;
}

FinishedPass PassRunner::Run(ScheduledPass pass, PassProgress* progress) {
    Prepare(pass);
    PassOutcome outcome = RunPass(pass.request, progress);
    return Finish(std::move(pass), std::move(outcome));
}

SavedWatch PassRunner::StateToKeep(const std::string& target, const std::string& result, int64_t since) const {
    SavedWatch saved;
    saved.target = target;
    saved.result = result;
    saved.resultIdentity = m_collector.ResultIdentity();
    saved.since = since;
    saved.records.assign(m_collector.Records().begin(), m_collector.Records().end());
    // Ordered by key, whatever order the collector iterates in.
    std::sort(saved.records.begin(), saved.records.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return saved;
}

void PassRunner::RestoreState(const SavedWatch& saved, int64_t since) {
    // Nothing here compares saved.target, saved.result or saved.since; the caller must have
    // matched them.
    m_collector.RestoreRecords(saved.resultIdentity, since, saved.records);
}
