/*
 * Defines the run-time class record that GetRuntimeClass and IsKindOf rely on.
 */
#include "AdditionDirectoryDialog.h"

IMPLEMENT_DYNAMIC(CAdditionDirectoryDialog, CObject)
