// Each object is written whole in one write, so that a script reading the
// pipe line by line never sees half of one. nlohmann::json writes the text;
// it takes UTF-8 only, so a string that is not is written with its
// unreadable bytes replaced and its exact bytes in base64 beside it.
#include "JsonLines.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A trial dump with the library's default strict handler throws type_error on invalid UTF-8, so
// this test agrees with the serializer that later writes the line.
bool IsUtf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// Three bytes become four digits of six bits each, and a shorter rest is padded with '='. The
// single byte "M" (77) gives 77 >> 2 = 19, 'T', then its two low bits shifted up, 16, 'Q': "TQ==".
std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Adding to i, rather than subtracting from the unsigned size, keeps inputs of fewer than two
    // bytes from wrapping around.
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts a byte from 0x80 up could be negative where char is signed, and its
        // sign bits would spoil the neighbouring digits.
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], '='};
    }
    return out;
}

std::string BareName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Collects the fields of one event. The setters return the object so that calls chain inside the
// argument of Put, and setting a key again replaces its value.
class JsonLines::Object {
public:
    explicit Object(const char* event) { m_value["event"] = event; }
    // Text from the file system or the user, which may be any bytes.
    Object& Text(const char* key, const std::string& text) {
        // The raw bytes are stored here; replacement happens only in Line, so the base64 copy is
        // made from the unaltered text.
        m_value[key] = text;
        if (!IsUtf8(text)) m_value[std::string(key) + "_base64"] = Base64(text);
        return *this;
    }
    Object& Null(const char* key) {
        m_value[key] = nullptr;
        return *this;
    }
    // For numbers, booleans and strings known to be UTF-8: nothing is checked here and no base64
    // key is added.
    template <typename T>
    Object& Value(const char* key, T value) {
        m_value[key] = value;
        return *this;
    }
    // Indent -1 keeps the object on one line, and line breaks inside strings are escaped, so the
    // newline added here is the only one. With the strict handler a path of invalid bytes would
    // throw instead.
    std::string Line() const { return m_value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

private:
    // Keys in the order they are given, as a person reading the line
    // expects them.
    nlohmann::ordered_json m_value;
};

void JsonLines::Put(const Object& object) { m_out.Write(object.Line()); }

void JsonLines::Watching(const std::string& target, const std::string& result, int64_t since) {
    Put(Object("watching").Text("target", target).Text("result", result).Value("since", Rfc3339LocalTime(since)));
}

void JsonLines::Copied(const std::string& source, const std::string& name, uint64_t bytes) {
    Put(Object("copied").Text("name", name).Text("source", source).Value("bytes", bytes));
}

void JsonLines::NotKept(const std::string& kept, const std::string& notKept) {
    Put(Object("not-kept").Text("name", BareName(notKept)).Text("source", notKept).Text("kept", kept));
}

// "path" is present even when there is none, as null, while "errno" is left out unless error is
// positive.
void JsonLines::Error(const char* kind, const std::string& path, int error, const std::string& reason) {
    Object object("error");
    object.Value("kind", kind);
    if (path.empty()) {
        object.Null("path");
    } else {
        object.Text("path", path);
    }
    object.Text("reason", reason);
    if (error > 0) {
        const char* name = strerrorname_np(error);
        // A number without a symbolic name is written as its digits in a string, so "errno" has
        // one type for the reader.
        object.Value("errno", name != nullptr ? std::string(name) : std::to_string(error));
    }
    Put(object);
}

namespace {
// The unreadable files a pass names: each once per change of it.
size_t Told(const std::vector<PassError>& unreadable) {
    return static_cast<size_t>(
        std::count_if(unreadable.begin(), unreadable.end(), [](const PassError& file) { return !file.repeated; }));
}
}  // namespace

// "errors" adds the pass's errors to the unreadable files not yet told: 2 errors and 3 unreadable
// files, one of them repeated, give 4.
void JsonLines::Pass(int64_t time, const PassOutcome& outcome) {
    Put(Object("pass")
            .Value("time", Rfc3339LocalTime(time))
            .Value("copied", outcome.copied)
            .Value("bytes", outcome.bytes)
            .Value("not_collected", outcome.NotCollected())
            .Value("errors", outcome.errors.size() + Told(outcome.unreadable))
            .Value("stopped", outcome.ending == PassOutcome::stopped));
}

void JsonLines::Stopped(const RunTotals& totals) {
    Put(Object("stopped")
            .Value("passes", totals.passes)
            .Value("copied", totals.copied)
            .Value("bytes", totals.bytes)
            .Value("not_collected", totals.notCollected));
}

std::string Rfc3339LocalTime(int64_t time) {
    int64_t seconds = time / 1000000000, nanoseconds = time % 1000000000;
    // Division truncates toward zero, so a time before 1970 leaves a negative rest. For -1 that is
    // 0 seconds and -1 ns, turned into -1 seconds and 999999999 ns.
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        --seconds;
    }
    const auto t = static_cast<time_t>(seconds);
    struct tm fields;
    if (localtime_r(&t, &fields) == nullptr) return "@" + std::to_string(seconds);
    char text[64];
    const size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
    const long offset = fields.tm_gmtoff / 60;
    // The sign is printed on its own, because an offset such as -00:30 has zero hours and would
    // lose it. An offset of -12600 seconds is -210 minutes, shown as -03:30.
    const long hours = (offset < 0 ? -offset : offset) / 60, minutes = (offset < 0 ? -offset : offset) % 60;
    snprintf(text + length, sizeof text - length, ".%09lld%c%02ld:%02ld", static_cast<long long>(nanoseconds),
             offset < 0 ? '-' : '+', hours, minutes);
    return text;
}
