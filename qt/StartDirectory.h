// A directory named on the command line, made into what the picker would
// have handed back: an absolute path to a directory that exists. The
// picker cannot return anything else; an argument can, and a target that
// is missing, not a directory or unreadable would be watched as an empty
// tree, so nothing would ever be collected, without a word. Such a target
// is refused with a text for the window's message box. A result that does
// not exist yet is accepted, as the watch waits for it; one that exists
// and is no directory is refused.
#pragma once

#include <QString>
#include <string>

struct StartDirectory {
    std::string path;  // absolute, links and dots resolved; empty when refused
    QString refusal;   // the message box's text when refused
};

StartDirectory CheckStartTarget(const std::string& arg);
StartDirectory CheckStartResult(const std::string& arg);
