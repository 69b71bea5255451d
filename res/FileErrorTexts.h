// The texts of the file-error and memory reports, which the Windows program
// shows and the Linux programs show under a Japanese locale. Indexed by the
// file error's cause, in the order the causes are numbered; "%1" stands for
// the path.
#pragma once

#include "FileErrorCauses.h"

inline constexpr const char* kFileErrorTexts[] = {
    "%1 についてのｴﾗｰはありません。",                         // none
    "%1 へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。",           // generic
    "%1 が見つかりませんでした。",                            // fileNotFound
    "%1 のﾊﾟｽの全部または一部が無効です。",                   // badPath
    "%1 へのｱｸｾｽ中に開いているﾌｧｲﾙが多すぎました。",          // tooManyOpenFiles
    "%1 へのｱｸｾｽは拒否されました。",                          // accessDenied
    "%1 に無効なﾌｧｲﾙ ﾊﾝﾄﾞﾙが使われました。",                  // invalidFile
    "%1 は現在のﾃﾞｨﾚｸﾄﾘなので削除できません。",               // removeCurrentDir
    "%1 へのｱｸｾｽ中にﾃﾞｨﾚｸﾄﾘがいっぱいになりました。",         // directoryFull
    "%1 へのｱｸｾｽ中にｼｰｸ ｴﾗｰが発生しました。",                 // badSeek
    "%1 へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。",       // hardIO
    "%1 へのｱｸｾｽ中に共有違反が発生しました。",                // sharingViolation
    "%1 へのｱｸｾｽ中にﾛｯｸ違反が発生しました。",                 // lockViolation
    "%1 へのｱｸｾｽ中にﾃﾞｨｽｸの空き容量が不足しました。",         // diskFull
    "%1 へのｱｸｾｽ中にﾌｧｲﾙの終わりを越えて読もうとしました。",  // endOfFile
};
static_assert(sizeof kFileErrorTexts / sizeof kFileErrorTexts[0] == FileErrorCauses::endOfFile + 1,
              "one text for each cause");

inline constexpr char kUntitledFileName[] = "無題のﾌｧｲﾙ";
inline constexpr char kMemoryText[] = "ﾒﾓﾘが不足しています。";
