#include "WatchNotices.h"

#include "CollectTexts.h"
#include "WatchTexts.h"

std::vector<std::string> WatchNotices::Update(const WatchSight& sight) {
    std::vector<std::string> lines;
    const std::string polling = sight.polling ? PollingNotice(sight) : std::string();
    if (!polling.empty() && polling != m_polling) lines.push_back(polling);
    m_polling = polling;
    // Said again when the interval grows or shrinks with the passes' cost.
    if (sight.limit != WatchLimit::none && (sight.limit != m_limit || sight.limitSeconds != m_limitSeconds))
        lines.push_back(LimitNotice(sight.limit, sight.limitError, sight.limitSeconds));
    m_limit = sight.limit;
    m_limitSeconds = sight.limitSeconds;
    return lines;
}

// The engine's texts, in the program's language; the command line adds
// where to turn the poll on or off.
std::string PollingNotice(const WatchSight& sight) {
    const std::string notice = PollingText(sight.blindParts, sight.pollSeconds, sight.wholeTree);
    return sight.wholeTree ? notice : WithPollOptionText(notice);
}

std::string LimitNotice(WatchLimit limit, int error, int seconds) { return LimitText(limit, error, seconds); }
