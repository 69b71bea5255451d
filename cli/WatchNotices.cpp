#include "WatchNotices.h"

#include "Language.h"
#include "PassTexts.h"

std::vector<std::string> CWatchNotices::Update(const WatchSight& sight) {
    std::vector<std::string> lines;
    const std::string polling = sight.bPolling ? PollingNotice(sight) : std::string();
    if (!polling.empty() && polling != m_strPolling) lines.push_back(polling);
    m_strPolling = polling;
    if (sight.limit != ChangeWatchLimit::none && sight.limit != m_limit)
        lines.push_back(LimitNotice(sight.limit, sight.nLimitError));
    m_limit = sight.limit;
    return lines;
}

// The engine's texts, in the program's language; the command line adds
// where to turn the poll on or off.
std::string PollingNotice(const WatchSight& sight) {
    std::string notice = PollingText(sight.blindParts, sight.nPollSeconds, sight.bWholeTree).GetString();
    if (!sight.bWholeTree && ProgramLanguage() == Language::english) notice += " (see --poll)";
    return notice;
}

std::string LimitNotice(ChangeWatchLimit limit, int nError) { return LimitText(limit, nError).GetString(); }
