#include "ProgressLine.h"

#include <sys/ioctl.h>

#include "CollectTexts.h"

namespace {

// A line is drawn no sooner than this into a pass, and redrawn no more often
// than every kRedrawPeriod, so that a short pass shows none and a long one
// does not spend its time drawing.
constexpr std::chrono::seconds kFirstDraw{1};
constexpr std::chrono::milliseconds kRedrawPeriod{200};

// The code point of the UTF-8 sequence at text[pos] and its length; a
// byte that begins none counts as one character of one column.
uint32_t CodePointAt(const std::string& text, size_t pos, size_t& length) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (pos + length > text.size()) length = 1;
    if (length == 1) return lead;
    uint32_t c = lead & (0x3f >> (length - 1));
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3f);
    return c;
}

bool IsWide(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7a3) ||
           (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) ||
           (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x20000 && c <= 0x3fffd);
}

}  // namespace

size_t DisplayWidth(const std::string& text) {
    size_t width = 0, length = 1;
    for (size_t pos = 0; pos < text.size(); pos += length) width += IsWide(CodePointAt(text, pos, length)) ? 2 : 1;
    return width;
}

std::string CutToWidth(const std::string& text, size_t columns) {
    size_t width = 0, pos = 0;
    while (pos < text.size()) {
        size_t length = 1;
        const size_t w = IsWide(CodePointAt(text, pos, length)) ? 2 : 1;
        if (width + w > columns) break;
        width += w;
        pos += length;
    }
    return text.substr(0, pos);
}

void ProgressLine::Begin() {
    m_inPass = m_on;
    m_begun = Clock::now();
    m_listed = false;
    m_count = m_copied = 0;
    m_listedBytes = m_bytes = 0;
}

void ProgressLine::End() {
    Clear();
    m_inPass = false;
}

void ProgressLine::BeingWritten(int count) {
    const bool changed = count != m_beingWritten;
    m_beingWritten = count;
    if (!m_on || m_inPass) return;
    // Wiped by a line written since, or changed: drawn again.
    if (count > 0 && (changed || !IsShown()))
        Draw();
    else if (count == 0)
        Clear();
}

void ProgressLine::Listed(int count, uint64_t bytes) {
    m_listed = true;
    m_count = count;
    m_listedBytes = bytes;
    m_redrawNow = true;
    Update();
}

void ProgressLine::FileCopied() {
    ++m_copied;
    Update();
}

void ProgressLine::BytesCopied(uint64_t bytes) {
    m_bytes += bytes;
    Update();
}

void ProgressLine::Update() {
    if (!m_inPass) return;
    const Clock::time_point now = Clock::now();
    if (now - m_begun < kFirstDraw) return;
    if (IsShown() && !m_redrawNow && now - m_drawn < kRedrawPeriod) return;
    m_redrawNow = false;
    m_drawn = now;
    Draw();
}

void ProgressLine::Draw() {
    struct winsize size = {};
    const size_t columns = ioctl(m_terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    // One column short of the width: a line that fills it wraps on some
    // terminals, and a carriage return then goes back to the wrong line.
    std::string text;
    if (m_inPass)
        text = m_listed ? CopyingProgressText(m_copied, m_count, m_bytes, m_listedBytes) : ListingProgressText();
    if (m_beingWritten > 0) text += (text.empty() ? "" : "; ") + BeingWrittenProgressText(m_beingWritten);
    text = CutToWidth(text, columns - 1);
    const size_t width = DisplayWidth(text);
    // What is left of a longer line before is covered with spaces.
    std::string frame = "\r" + text;
    if (width < m_shownWidth) frame += std::string(m_shownWidth - width, ' ');
    m_output.Write(frame);
    m_shownWidth = width > m_shownWidth ? width : m_shownWidth;
    if (m_shownWidth > columns - 1) m_shownWidth = columns - 1;
}

void ProgressLine::Clear() {
    if (!IsShown()) return;
    m_output.Write("\r" + std::string(m_shownWidth, ' ') + "\r");
    m_shownWidth = 0;
}
