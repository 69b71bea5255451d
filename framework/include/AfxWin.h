// Everything a program of windows and dialogs needs from the framework.
#pragma once

#include "AfxTypes.h"

#include "CDC.h"
#include "CDataExchange.h"
#include "CDialog.h"
#include "CException.h"
#include "CMenu.h"
#include "CObject.h"
#include "CPaintDC.h"
#include "CString.h"
#include "CTime.h"
#include "CWinApp.h"
#include "CWnd.h"
