// The message box's text for a refused choice of directory: the rule's own
// words, as the Windows program says them, and the two directories it met,
// as the command line names them.
#pragma once

#include <QString>
#include <string>

// A result directory in the target's tree, or a target whose tree holds the
// result directory: rule is the engine's text of the refusal
// (ResultInTreeText or TargetHoldsResultText), the paths as the user chose
// them.
QString RefusalText(const std::string& rule, const std::string& target, const std::string& result);
