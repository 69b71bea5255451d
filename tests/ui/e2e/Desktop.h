// What the end-to-end tests see and do on the wine desktop: they find the
// program's windows as a person would see them (top-level, visible, by
// caption), read texts through the controls' own messages, and act through
// the system's input queue (keys and mouse clicks), never by calling into
// the program.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "AfxTypes.h"

namespace desktop {

using std::chrono::milliseconds;
constexpr milliseconds kDeadline{15000};

// Polls until done() or the deadline; true when done.
bool WaitFor(const std::function<bool()>& done, milliseconds deadline = kDeadline);

// A running program that the test started and stops again.
class Program {
public:
    Program() = default;
    ~Program() { Kill(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Start(const std::string& exe);
    bool WaitForExit(milliseconds deadline = kDeadline);
    bool Running() const;
    void Kill();
    DWORD Id() const { return m_pi.dwProcessId; }

private:
    PROCESS_INFORMATION m_pi{};
};

// Visible top-level windows of process pid, in z-order.
std::vector<HWND> TopWindows(DWORD pid);
// The visible top-level window of pid with this class and caption, or null.
HWND FindTop(DWORD pid, const char* className, const std::string& caption);
// Waits for such a window; null when none came before the deadline.
HWND WaitForTop(DWORD pid, const char* className, const std::string& caption, milliseconds deadline = kDeadline);
bool WaitGone(HWND hWnd, milliseconds deadline = kDeadline);

std::string ClassOf(HWND hWnd);
// The window's text, asked of the window itself (so an edit answers with its
// content); bytes in the ANSI code page.
std::string TextOf(HWND hWnd);
std::string ItemText(HWND hDlg, int id);
// The child of hWnd whose text is text, searched depth first; null if none.
HWND FindChildByText(HWND hWnd, const std::string& text);
// Every child's text, depth first, for messages on failure.
std::string Describe(HWND hWnd);
HWND FocusOf(HWND hTop);

// Keyboard and mouse through the input queue, to whatever has the focus.
void BringToFront(HWND hWnd);
void Key(WORD vk);
void KeyChord(WORD modifier, WORD vk);
void Click(HWND hWnd);
void ClickAt(POINT screen);
// The screen point inside hWnd's caption that the window reports as its
// close box, found by asking the window itself (WM_NCHITTEST).
bool CloseBoxPoint(HWND hWnd, POINT* pt);

}  // namespace desktop
