// A menu handle that the framework does not own: the menus the program
// touches (the window's system menu) belong to their window.
#pragma once

#include "AfxTypes.h"

class CMenu {
public:
    CMenu() = default;
    explicit CMenu(HMENU hMenu) : m_hMenu(hMenu) {}

    // Adds an item at the end: a separator for MF_SEPARATOR, otherwise a
    // text entry that sends nIDNewItem when chosen.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const char* lpszNewItem = nullptr);
    HMENU GetSafeHmenu() const { return m_hMenu; }

    HMENU m_hMenu = nullptr;
};
