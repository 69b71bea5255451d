// The progress line of a pass on a terminal, as rsync and curl draw theirs:
// once a pass has gone on for a second, one line on standard error with the
// files and bytes copied of those listed, rewritten in place after a
// carriage return, and wiped before any other line is written, so that it
// never mixes with one. Files still being written, which are copied once
// they are whole, are said on it too, and between passes on a line of
// their own. Never drawn into anything but a terminal: a log or a pipe
// gets no carriage returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Output.h"

class ProgressLine {
public:
    // output writes to terminal, whose width the line keeps within; off
    // draws nothing at all.
    ProgressLine(Output& output, int terminal, bool on) : m_output(output), m_terminal(terminal), m_on(on) {}

    // A pass begins, or has ended (the line is wiped).
    void Begin();
    void End();
    // What the pass tells.
    void Listed(int count, uint64_t bytes);
    void FileCopied();
    void BytesCopied(uint64_t bytes);
    // How many files are still being written; between passes, said at once,
    // and again after any line that wiped it.
    void BeingWritten(int count);
    // Draws the line if it is due: asked often by the pass.
    void Update();
    // Wipes the line if it is shown, so that another can be written.
    void Clear();

    bool IsShown() const { return m_shownWidth != 0; }

private:
    using Clock = std::chrono::steady_clock;
    void Draw();

    Output& m_output;
    int m_terminal;
    bool m_on;
    bool m_inPass = false;
    Clock::time_point m_begun;
    Clock::time_point m_drawn;
    bool m_redrawNow = false;  // something changed that the next update shows at once
    bool m_listed = false;
    int m_count = 0;
    int m_copied = 0;
    uint64_t m_listedBytes = 0;
    uint64_t m_bytes = 0;
    int m_beingWritten = 0;
    size_t m_shownWidth = 0;  // columns of the line on screen; 0 when none is
};

// The columns text takes on a terminal: two for a wide East Asian
// character, one for the rest (half-width katakana included).
size_t DisplayWidth(const std::string& text);
// text cut to at most columns, at a character's boundary.
std::string CutToWidth(const std::string& text, size_t columns);
