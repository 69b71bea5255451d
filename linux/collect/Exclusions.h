// The parts of the tree the user leaves out: shell patterns (fnmatch). A
// pattern without a '/' is matched against the bare name of every file
// and directory; one with a '/' against the path below the tree's root
// (a leading '/' or './' only anchors it there, and '*' never crosses a
// '/'). A pattern that ends in '/' matches directories only. An excluded
// directory is neither walked nor watched, so nothing below it counts.
#pragma once

#include <string>
#include <vector>

class Exclusions {
public:
    // Why a pattern is not taken: one that leaves nothing out would let a
    // typing slip pass as an exclusion.
    enum class Fault {
        none,
        matchesNothing,  // empty, or '/' and './' alone
        dotComponent,    // a '.' or '..' between slashes, which no path below the root has
    };
    // The fault of pattern, or none when Add would take it.
    static Fault FaultOf(const std::string& pattern);

    Exclusions() = default;
    // False, with the pattern in bad, for a pattern FaultOf finds fault with.
    // A leading "./" is the root, and slashes in a row are one.
    bool Add(const std::string& pattern, std::string* bad = nullptr);
    bool IsEmpty() const { return m_patterns.empty(); }
    const std::vector<std::string>& Given() const { return m_given; }

    // relative is the path below the root, '/' between names, never empty.
    bool Excludes(const std::string& relative, bool isDirectory) const;

    bool operator==(const Exclusions& other) const { return m_given == other.m_given; }
    bool operator!=(const Exclusions& other) const { return !(*this == other); }

private:
    struct Pattern {
        std::string text;
        bool againstPath = false;
        bool directoriesOnly = false;
    };
    static Fault Normalise(const std::string& pattern, Pattern& normal);

    std::vector<Pattern> m_patterns;
    std::vector<std::string> m_given;
};
