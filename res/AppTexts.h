// The program's own texts that the Windows resources and code share with the
// Linux programs. The source is UTF-8; the Windows build compiles them to
// code page 932, where the half-width katakana stay single bytes.
#pragma once

#define QM_TEXT_APP_TITLE "Quillmere"
#define QM_TEXT_TARGET_LABEL "TargetDirectory:"
#define QM_TEXT_RESULT_LABEL "ResultDirectory:"
#define QM_TEXT_BROWSE "....."
#define QM_TEXT_EXIT "&Exit"
#define QM_TEXT_PICKER_TITLE "Chose Directory..."

#define QM_TEXT_ABOUT_MENU "ﾊﾞｰｼﾞｮﾝ情報(Quillmere) (&A)..."
#define QM_TEXT_ABOUT_CAPTION "ﾊﾞｰｼﾞｮﾝ情報 Quillmere"
#define QM_TEXT_VERSION_LINE "Quillmere Version 1.0"
#define QM_TEXT_COPYRIGHT_LINE "Copyright (C) 2024 Quillmere"

// The refusals of a directory choice.
#define QM_TEXT_RESULT_REFUSAL "監視ディレクトリツリーの中のディレクトリは 指定できません"
#define QM_TEXT_TARGET_REFUSAL "監視ディレクトリツリーの中に Resultディレクトリが含まれています"
