#include "PassTexts.h"

#include <cstring>
#include <string>

#include "DirectoryRules.h"

CString ResultRefusalText(PassOutcome::Refusal refusal) {
    switch (refusal) {
    case PassOutcome::throughLink:
        return "Resultディレクトリのパスに 後から作られたリンクはたどりません";
    case PassOutcome::inTree:
        break;
    }
    return RESULT_REFUSAL_MESSAGE;
}

CString PollingText(const std::vector<BlindPart>& parts, int nSeconds, bool bWholeTree) {
    const std::string seconds = std::to_string(nSeconds);
    if (bWholeTree) return ("監視ﾃﾞｨﾚｸﾄﾘ ﾂﾘｰ全体を " + seconds + " 秒ごとに調べます").c_str();
    std::string where;
    for (const BlindPart& part : parts) {
        if (!where.empty()) where += ", ";
        where += part.path + " (" + part.type + ")";
    }
    return (where + " は変更が通知されないﾌｧｲﾙ ｼｽﾃﾑのため " + seconds + " 秒ごとに調べます").c_str();
}

CString LimitText(ChangeWatchLimit limit, int nError) {
    const char* setting = limit == ChangeWatchLimit::instances ? "fs.inotify.max_user_instances"
                                                               : "fs.inotify.max_user_watches";
    const std::string cause = nError != 0 ? std::string(" (") + std::strerror(nError) + ")" : std::string();
    const char* what = limit == ChangeWatchLimit::instances ? "inotify のｲﾝｽﾀﾝｽが足りない" : "inotify の監視数が足りない";
    return (std::string(what) + cause + "ため 1 秒ごとにすべてを調べます。" + setting + " を増やしてください").c_str();
}
