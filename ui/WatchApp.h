// The application: it runs the main dialog once and ends when it closes.
#pragma once

#include "AfxWin.h"

class CWatchApp : public CWinApp {
public:
    CWatchApp();
    ~CWatchApp() override = default;
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
