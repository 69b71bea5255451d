// A reader of the resources and imports of a Windows executable, for PE32
// (the i686 release) and PE32+ (the x86_64 build) alike, that runs anywhere:
// it reads the file's bytes and walks the directories itself.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Bytes = std::vector<uint8_t>;

// A resource's name or type: a number, or a string (UTF-16).
struct Id {
    bool isNumber = true;
    uint16_t number = 0;
    std::u16string name;
};

struct Resource {
    Id type;
    Id name;
    uint16_t language;
    Bytes data;
};

// A function the executable takes from a library, by name.
struct Import {
    std::string library;
    std::string function;
};

class Image {
public:
    explicit Image(const std::string& path);

    uint16_t Machine() const { return m_machine; }
    bool IsPe32Plus() const { return m_pe32plus; }
    uint16_t Subsystem() const { return m_subsystem; }
    const std::vector<Resource>& Resources() const { return m_resources; }
    const std::vector<Import>& Imports() const { return m_imports; }
    // The one resource of this numeric type and name; throws when there is
    // none or more than one (in several languages).
    const Resource& Find(uint16_t type, uint16_t name) const;

private:
    size_t Offset(uint32_t rva, uint32_t size) const;
    void Walk(uint32_t dir, int depth, Id type, Id name);
    Id ReadId(uint32_t entryName) const;
    std::string ReadName(uint32_t rva) const;
    void ReadImports(uint32_t rva, uint32_t size);

    Bytes m_file;
    uint16_t m_machine = 0;
    bool m_pe32plus = false;
    uint16_t m_subsystem = 0;
    struct Section {
        uint32_t rva, size, raw, rawSize;
    };
    std::vector<Section> m_sections;
    size_t m_rsrc = 0;  // file offset of the resource directory
    std::vector<Resource> m_resources;
    std::vector<Import> m_imports;
};

// Little-endian reads with bounds checks.
class Reader {
public:
    explicit Reader(const Bytes& bytes, size_t pos = 0) : m_bytes(bytes), m_pos(pos) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int16_t S16() { return static_cast<int16_t>(U16()); }
    // A zero-terminated UTF-16 string.
    std::u16string Sz();
    // A dialog template's name-or-ordinal field.
    Id SzOrOrdinal();
    void Align(size_t n) { m_pos = (m_pos + n - 1) / n * n; }
    void Skip(size_t n);
    size_t Pos() const { return m_pos; }
    void Seek(size_t pos) { m_pos = pos; }
    bool AtEnd() const { return m_pos >= m_bytes.size(); }

private:
    const Bytes& m_bytes;
    size_t m_pos;
};

std::string Utf8(const std::u16string& s);
// The bytes of s in code page 932, as the program's ANSI calls see them.
std::string Cp932(const std::u16string& s);

}  // namespace pe
