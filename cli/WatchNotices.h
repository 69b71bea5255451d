// What the watch says on standard error about how it sees the tree: that it
// checks the tree at an interval besides the changes the system reports
// (which parts, and why), and that an inotify limit keeps it from seeing
// changes (the cause, and the setting to raise). Each is said once
// when it begins, and again only after it went away and came back; a
// polled part that comes or goes makes another polling notice.
#pragma once

#include <string>
#include <vector>

#include "TreeWatch.h"

// How the watch sees the tree now.
struct WatchSight {
    bool polling = false;    // passes come at an interval besides the signals
    bool wholeTree = false;  // asked for the whole tree (--poll SECONDS)
    int pollSeconds = 0;
    std::vector<BlindPart> blindParts;  // what is polled when not the whole tree
    WatchLimit limit = WatchLimit::none;
    int limitError = 0;
    int limitSeconds = 1;  // how often the tree is checked under the limit
};

class WatchNotices {
public:
    // The lines to say now that the watch sees the tree so (none, one or two).
    std::vector<std::string> Update(const WatchSight& sight);

private:
    std::string m_polling;  // the polling notice in force, empty when none
    WatchLimit m_limit = WatchLimit::none;
    int m_limitSeconds = 0;
};

// The notices themselves, in the program's language.
std::string PollingNotice(const WatchSight& sight);
std::string LimitNotice(WatchLimit limit, int error, int seconds);
