// English in the source; the Japanese text is in i18n/quillmere_ja.ts, in
// the words of the command line's own.
#include "RefusalTexts.h"

#include <QCoreApplication>

#include "Texts.h"

namespace {

// The context the text is translated in.
class RefusalTexts {
    Q_DECLARE_TR_FUNCTIONS(RefusalTexts)
};

}  // namespace

QString RefusalText(const std::string& rule, const std::string& target, const std::string& result) {
    return RefusalTexts::tr("%1\n\nThe result directory '%2' lies in the tree of the target directory '%3'.")
        .arg(FromText(rule), FromPath(result), FromPath(target));
}
