/*
 * Reads a Windows executable whole into memory, checks its headers and turns its resource tree and
 * import tables into flat lists. The constructor drives the parsing in a fixed order: headers,
 * section table, resources, imports. The sections must come before the last two because Offset
 * finds a virtual address through them. Reader is the cursor under the parsing and keeps only a
 * reference to its bytes, so those must outlive it. A failed check throws Error out of the
 * constructor, so a caller never holds a half-read Image.
 */
#include "PeResources.h"

#include <iconv.h>

#include <fstream>
#include <iterator>

namespace pe {

uint8_t Reader::U8() {
    if (m_pos + 1 > m_bytes.size()) throw Error("read past the end");
    return m_bytes[m_pos++];
}
// The low byte is taken in a statement of its own, so it is sure to be read before the high one:
// bytes 4D 5A give 0x5A4D.
uint16_t Reader::U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
}
uint32_t Reader::U32() {
    uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
}
std::u16string Reader::Sz() {
    std::u16string s;
    for (char16_t c; (c = U16()) != 0;) s += c;
    return s;
}
Id Reader::SzOrOrdinal() {
    Id id;
    uint16_t first = U16();
    if (first == 0) return id;  // none: the number 0
    if (first == 0xFFFF) {
        id.number = U16();
        return id;
    }
    // The first word is already the first character here, so the loop starts from it: words 0x0041
    // 0x0000 give the name "A".
    id.isNumber = false;
    for (char16_t c = first; c != 0; c = U16()) id.name += c;
    return id;
}
void Reader::Skip(size_t n) {
    if (m_pos + n > m_bytes.size()) throw Error("skip past the end");
    m_pos += n;
}

Image::Image(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path);
    m_file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

    Reader r(m_file);
    if (r.U16() != 0x5A4D) throw Error("no MZ header");
    r.Seek(0x3C);
    r.Seek(r.U32());
    if (r.U32() != 0x00004550) throw Error("no PE signature");
    m_machine = r.U16();
    uint16_t nSections = r.U16();
    r.Skip(12);
    uint16_t optSize = r.U16();
    r.Skip(2);
    size_t opt = r.Pos();
    uint16_t magic = r.U16();
    if (magic != 0x10B && magic != 0x20B) throw Error("unknown optional header");
    m_pe32plus = magic == 0x20B;
    // The subsystem sits at the same place in both formats: PE32+ drops a 4-byte field before it
    // but widens the image base by 4 bytes.
    r.Seek(opt + 68);
    m_subsystem = r.U16();
    // The data directories follow the fixed fields, whose size differs.
    const size_t directories = opt + (m_pe32plus ? 112 : 96);
    // A directory entry is 8 bytes, an address and a size. Entry 1 is the imports and entry 2 the
    // resources, hence four reads in a row.
    r.Seek(directories + 1 * 8);
    uint32_t importRva = r.U32();
    uint32_t importSize = r.U32();
    uint32_t rsrcRva = r.U32();
    uint32_t rsrcSize = r.U32();
    // The section table starts where the optional header's declared size ends, however many
    // directories that header holds.
    r.Seek(opt + optSize);
    for (int i = 0; i < nSections; ++i) {
        size_t s = r.Pos();
        r.Seek(s + 8);
        Section sec;
        sec.size = r.U32();
        sec.rva = r.U32();
        sec.rawSize = r.U32();
        sec.raw = r.U32();
        m_sections.push_back(sec);
        r.Seek(s + 40);
    }
    if (rsrcRva == 0) throw Error("no resources");
    m_rsrc = Offset(rsrcRva, rsrcSize);
    Walk(0, 0, Id{}, Id{});
    if (importRva != 0) ReadImports(importRva, importSize);
}

std::string Image::ReadName(uint32_t rva) const {
    std::string name;
    for (size_t off = Offset(rva, 1); off < m_file.size() && m_file[off] != 0; ++off)
        name += static_cast<char>(m_file[off]);
    return name;
}

// One descriptor per library, ended by one of zeros; each names its lookup
// table of functions, whose entries are 32 or 64 bits wide and name a
// function by a hint and its name, or by an ordinal (top bit set).
void Image::ReadImports(uint32_t rva, uint32_t size) {
    Reader r(m_file, Offset(rva, size));
    for (;;) {
        uint32_t lookup = r.U32();
        r.Skip(8);
        uint32_t nameRva = r.U32();
        uint32_t addresses = r.U32();
        if (lookup == 0 && nameRva == 0 && addresses == 0) break;
        const std::string library = ReadName(nameRva);
        // The lookup table may be absent; the address table then serves, since on disk it holds
        // the same kind of entries.
        Reader t(m_file, Offset(lookup != 0 ? lookup : addresses, 4));
        for (;;) {
            uint64_t entry = m_pe32plus ? (t.U32() | (static_cast<uint64_t>(t.U32()) << 32)) : t.U32();
            if (entry == 0) break;
            const uint64_t byOrdinal = m_pe32plus ? (1ULL << 63) : (1ULL << 31);
            if (entry & byOrdinal)
                m_imports.push_back({library, "#" + std::to_string(entry & 0xFFFF)});
            else
                m_imports.push_back({library, ReadName(static_cast<uint32_t>(entry) + 2)});
        }
    }
}

// Turns a virtual address into a file offset through the section that holds the whole range: with
// a section at address 0x1000 and raw offset 0x400, address 0x1010 gives 0x410. A range in no
// section, or one that runs past the file, throws.
size_t Image::Offset(uint32_t rva, uint32_t size) const {
    for (const Section& s : m_sections) {
        if (rva >= s.rva && rva + size <= s.rva + std::max(s.size, s.rawSize)) {
            size_t off = s.raw + (rva - s.rva);
            if (off + size > m_file.size()) throw Error("data outside the file");
            return off;
        }
    }
    throw Error("address in no section");
}

Id Image::ReadId(uint32_t entryName) const {
    Id id;
    if (!(entryName & 0x80000000u)) {
        id.number = static_cast<uint16_t>(entryName);
        return id;
    }
    id.isNumber = false;
    Reader r(m_file, m_rsrc + (entryName & 0x7FFFFFFFu));
    uint16_t n = r.U16();
    for (uint16_t i = 0; i < n; ++i) id.name += static_cast<char16_t>(r.U16());
    return id;
}

// Goes down the levels type, name and language, handing the ids found above on to the leaf, whose
// own id is the language. Directory and entry offsets count from the resource root, but a leaf's
// data is given by virtual address and so goes through Offset.
void Image::Walk(uint32_t dir, int depth, Id type, Id name) {
    if (depth > 2) throw Error("resource directory too deep");
    Reader r(m_file, m_rsrc + dir + 12);
    uint16_t n = static_cast<uint16_t>(r.U16() + r.U16());
    for (uint16_t i = 0; i < n; ++i) {
        uint32_t entryName = r.U32();
        uint32_t target = r.U32();
        Id id = ReadId(entryName);
        if (target & 0x80000000u) {
            if (depth == 0) Walk(target & 0x7FFFFFFFu, 1, id, Id{});
            else Walk(target & 0x7FFFFFFFu, 2, type, id);
        } else {
            if (depth != 2) throw Error("resource data above the language level");
            Reader d(m_file, m_rsrc + target);
            uint32_t rva = d.U32();
            uint32_t size = d.U32();
            size_t off = Offset(rva, size);
            m_resources.push_back({type, name, id.number, Bytes(m_file.begin() + off, m_file.begin() + off + size)});
        }
    }
}

const Resource& Image::Find(uint16_t type, uint16_t name) const {
    const Resource* found = nullptr;
    for (const Resource& res : m_resources) {
        if (!res.type.isNumber || res.type.number != type || !res.name.isNumber || res.name.number != name) continue;
        if (found) throw Error("resource " + std::to_string(type) + "/" + std::to_string(name) + " more than once");
        found = &res;
    }
    if (!found) throw Error("no resource " + std::to_string(type) + "/" + std::to_string(name));
    return *found;
}

namespace {
std::string Convert(const std::u16string& s, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw Error(std::string("no conversion to ") + to);
    std::string in;
    for (char16_t c : s) {
        in += static_cast<char>(c & 0xFF);
        in += static_cast<char>(c >> 8);
    }
    // A UTF-16 unit is two input bytes and needs at most three bytes in UTF-8 or two in code page
    // 932, so four per unit is enough. The extra four keep the buffer non-empty for an empty
    // string.
    std::string out(in.size() * 2 + 4, '\0');
    char* pin = &in[0];
    char* pout = &out[0];
    size_t nin = in.size(), nout = out.size();
    size_t rc = iconv(cd, &pin, &nin, &pout, &nout);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) throw Error(std::string("text not representable in ") + to);
    out.resize(out.size() - nout);
    return out;
}
}  // namespace

std::string Utf8(const std::u16string& s) { return Convert(s, "UTF-8"); }
std::string Cp932(const std::u16string& s) { return Convert(s, "CP932"); }

}  // namespace pe
