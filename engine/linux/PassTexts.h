// Texts of the Linux programs about what a pass could not do, in the style
// of the program's other texts.
#pragma once

#include "CString.h"
#include "Pass.h"

// Why a pass put nothing into the result directory.
CString ResultRefusalText(PassOutcome::Refusal refusal);
