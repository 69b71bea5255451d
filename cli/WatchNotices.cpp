#include "WatchNotices.h"

#include <cstring>

#include "WatchTimer.h"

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

std::string PollingNotice(const WatchSight& sight) {
    const std::string every = std::to_string(sight.nPollSeconds) + (sight.nPollSeconds == 1 ? " second" : " seconds");
    if (sight.bWholeTree)
        return "the whole tree is passed over every " + every + ", besides the changes the system reports";
    std::string where;
    for (const BlindPart& part : sight.blindParts) {
        if (!where.empty()) where += ", ";
        where += part.path + " (" + part.type + ")";
    }
    const bool bOne = sight.blindParts.size() == 1;
    return "the system does not report every change on " + where + (bOne ? ", so it is" : ", so they are") +
           " passed over every " + every + " (see --poll)";
}

std::string LimitNotice(ChangeWatchLimit limit, int nError) {
    const bool bInstances = limit == ChangeWatchLimit::instances;
    const std::string cause = nError != 0 ? std::string(" (") + std::strerror(nError) + ")" : std::string();
    const unsigned nTickSeconds = WATCH_TIMER_PERIOD / 1000;
    const std::string every = nTickSeconds == 1 ? "second" : std::to_string(nTickSeconds) + " seconds";
    return std::string(bInstances ? "no inotify instance is left for this user"
                                  : "inotify has no watch left for this user") +
           cause + (bInstances ? ", so changes are not seen" : ", so changes in some directories are not seen") +
           " and the whole tree is passed over every " + every + "; raise " +
           (bInstances ? "fs.inotify.max_user_instances" : "fs.inotify.max_user_watches") + " to watch it";
}
