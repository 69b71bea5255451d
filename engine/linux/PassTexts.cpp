#include "PassTexts.h"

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
