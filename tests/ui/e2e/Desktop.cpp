/*
 * Drives a program from outside, the way a person at the desktop would, and reads back what its
 * windows show. A Program starts the process, and its id is what the window searches filter on;
 * the handles they return feed the text, focus and click functions. Keys and clicks go into the
 * system's input queue and reach whatever has the focus, so a window has to be brought to the
 * front before keys are sent. Since the other process answers in its own time, results are polled
 * for through one waiting loop with a deadline.
 */
#include "Desktop.h"

#include <thread>

namespace desktop {

namespace {

constexpr milliseconds kPoll{50};

// Passed through EnumWindows as its LPARAM: pid goes in, the matching windows come out.
struct FindState {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND hWnd, LPARAM lParam) {
    auto* state = reinterpret_cast<FindState*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pid == state->pid && IsWindowVisible(hWnd)) state->found.push_back(hWnd);
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}

void SendKey(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    // These keys share their scan codes with the numeric keypad; the extended flag marks the
    // separate keys.
    if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END)
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    SendInput(1, &in, sizeof(in));
}

// Input is handled asynchronously; giving the receiver a moment to take
// each event keeps key sequences in order across the modal loops they open.
void Settle() { std::this_thread::sleep_for(milliseconds(60)); }

}  // namespace

// Tests done() before the clock, so even a zero deadline gets one try. The time done() itself
// takes is not cut short, so a slow check can overrun the deadline.
bool WaitFor(const std::function<bool()>& done, milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

bool Program::Start(const std::string& exe) {
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    // The quotes keep a path with spaces together as the first argument. The string is a local
    // copy because CreateProcess takes a writable buffer.
    std::string commandLine = "\"" + exe + "\"";
    return CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi) != 0;
}

bool Program::WaitForExit(milliseconds deadline) {
    return m_pi.hProcess != nullptr &&
           WaitForSingleObject(m_pi.hProcess, static_cast<DWORD>(deadline.count())) == WAIT_OBJECT_0;
}

bool Program::Running() const {
    return m_pi.hProcess != nullptr && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
}

// Also run by the destructor. Clearing m_pi at the end makes a second call return at once instead
// of closing the handles twice.
void Program::Kill() {
    if (m_pi.hProcess == nullptr) return;
    if (Running()) {
        TerminateProcess(m_pi.hProcess, 1);
        // TerminateProcess only starts the ending, so wait until the process is really gone.
        WaitForSingleObject(m_pi.hProcess, 5000);
    }
    CloseHandle(m_pi.hProcess);
    CloseHandle(m_pi.hThread);
    m_pi = PROCESS_INFORMATION{};
}

std::vector<HWND> TopWindows(DWORD pid) {
    FindState state{pid, {}};
    EnumWindows(&CollectTop, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

HWND FindTop(DWORD pid, const char* className, const std::string& caption) {
    for (HWND h : TopWindows(pid))
        if (ClassOf(h) == className && TextOf(h) == caption) return h;
    return nullptr;
}

HWND WaitForTop(DWORD pid, const char* className, const std::string& caption, milliseconds deadline) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindTop(pid, className, caption)) != nullptr; }, deadline);
    return found;
}

bool WaitGone(HWND hWnd, milliseconds deadline) {
    return WaitFor([&] { return !IsWindow(hWnd) || !IsWindowVisible(hWnd); }, deadline);
}

std::string ClassOf(HWND hWnd) {
    char name[256] = "";
    GetClassNameA(hWnd, name, sizeof(name));
    return name;
}

// The length leaves out the terminator, hence one byte more: "Exit" gives 4, a buffer of 5 and 4
// copied. If the second message times out, copied stays 0 and the text is empty.
std::string TextOf(HWND hWnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return "<no answer>";
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 5000,
                        &copied);
    text.resize(copied);
    return text;
}

std::string ItemText(HWND hDlg, int id) {
    HWND hItem = GetDlgItem(hDlg, id);
    return hItem != nullptr ? TextOf(hItem) : "<no control>";
}

// Compares each child before going into its own children; hWnd itself is not compared.
HWND FindChildByText(HWND hWnd, const std::string& text) {
    for (HWND h = GetWindow(hWnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        if (TextOf(h) == text) return h;
        if (HWND inner = FindChildByText(h, text)) return inner;
    }
    return nullptr;
}

// Nests brackets as the windows nest, such as [#32770 "Quillmere" [Button "&Exit"]].
std::string Describe(HWND hWnd) {
    std::string out = "[" + ClassOf(hWnd) + " \"" + TextOf(hWnd) + "\"";
    for (HWND h = GetWindow(hWnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) out += " " + Describe(h);
    return out + "]";
}

// Asks about the window's own thread, since GetFocus sees only the calling thread's queue.
HWND FocusOf(HWND hTop) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    DWORD tid = GetWindowThreadProcessId(hTop, nullptr);
    return GetGUIThreadInfo(tid, &info) ? info.hwndFocus : nullptr;
}

// Returns after about three seconds even if the window has not come forward.
void BringToFront(HWND hWnd) {
    SetForegroundWindow(hWnd);
    WaitFor([&] { return GetForegroundWindow() == hWnd; }, milliseconds(3000));
    Settle();
}

void Key(WORD vk) {
    SendKey(vk, false);
    SendKey(vk, true);
    Settle();
}

// The modifier goes up last, so the receiver sees vk pressed and released while it is held.
void KeyChord(WORD modifier, WORD vk) {
    SendKey(modifier, false);
    SendKey(vk, false);
    SendKey(vk, true);
    SendKey(modifier, true);
    Settle();
}

void ClickAt(POINT screen) {
    const int cx = GetSystemMetrics(SM_CXSCREEN);
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3]{};
    in[0].type = INPUT_MOUSE;
    // Absolute moves run from 0 to 65535 across the screen. With a width of 1024, x = 512 becomes
    // (512 * 65535 + 512) / 1023 = 32800. The LL keeps the product from overflowing 32 bits.
    in[0].mi.dx = static_cast<LONG>((screen.x * 65535LL + cx / 2) / (cx - 1));
    in[0].mi.dy = static_cast<LONG>((screen.y * 65535LL + cy / 2) / (cy - 1));
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // The button events carry the position too: without MOUSEEVENTF_MOVE
    // they would press wherever the cursor was before the move was taken.
    in[1] = in[0];
    in[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2] = in[0];
    in[2].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in[0], sizeof(INPUT));
    // Lets the cursor arrive before the button goes down; after three seconds the click is sent
    // anyway.
    WaitFor(
        [&] {
            POINT cur;
            return GetCursorPos(&cur) && cur.x == screen.x && cur.y == screen.y;
        },
        milliseconds(3000));
    SendInput(2, &in[1], sizeof(INPUT));
    Settle();
}

void Click(HWND hWnd) {
    RECT rc;
    GetWindowRect(hWnd, &rc);
    ClickAt(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
}

bool CloseBoxPoint(HWND hWnd, POINT* pt) {
    RECT rc;
    GetWindowRect(hWnd, &rc);
    // Scans rows downwards from the top edge, each from the right edge to the middle, in steps of
    // two pixels. A query that times out leaves hit at 0, which counts as a miss.
    for (int y = rc.top + 2; y < rc.top + 40 && y < rc.bottom; y += 2) {
        for (int x = rc.right - 3; x > rc.left + (rc.right - rc.left) / 2; x -= 2) {
            DWORD_PTR hit = 0;
            SendMessageTimeoutA(hWnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit);
            if (hit == HTCLOSE) {
                // Aim at the middle of the box, not its edge.
                int x0 = x;
                // The scan came from the right, so x lies near the box's right edge; walk to its
                // left edge. A hit at 95 in a box starting at 80 gives x0 = 80 and a middle of 87.
                while (x0 > rc.left) {
                    DWORD_PTR h2 = 0;
                    SendMessageTimeoutA(hWnd, WM_NCHITTEST, 0, MAKELPARAM(x0 - 1, y), SMTO_ABORTIFHUNG, 2000, &h2);
                    if (h2 != HTCLOSE) break;
                    --x0;
                }
                *pt = POINT{(x0 + x) / 2, y + 4};
                return true;
            }
        }
    }
    return false;
}

}  // namespace desktop
