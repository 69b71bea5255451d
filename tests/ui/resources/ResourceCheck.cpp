// Holds the resources of the built executables against the program's
// tables: dialog templates control by control, the string table, the icon
// images and the version record. Run with the executables as arguments; every
// case runs once per executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "PeResources.h"

namespace {

using pe::Id;
using pe::Reader;

// Filled by main before Google Test starts, because the instantiation at the end of the file reads
// it at that moment. A path added later would get no test cases.
std::vector<std::string> g_executables;

constexpr uint16_t RT_ICON = 3, RT_DIALOG = 5, RT_STRING = 6, RT_GROUP_ICON = 14, RT_VERSION = 16;
constexpr uint16_t kJapanese = 0x0411;

// Window and control styles, as the Windows headers define them.
constexpr uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000,
                   WS_SYSMENU = 0x00080000, WS_MINIMIZEBOX = 0x00020000, WS_GROUP = 0x00020000,
                   WS_TABSTOP = 0x00010000, WS_BORDER = 0x00800000, DS_MODALFRAME = 0x80, DS_SETFONT = 0x40,
                   WS_EX_APPWINDOW = 0x00040000, WS_EX_STATICEDGE = 0x00020000, BS_PUSHBUTTON = 0,
                   BS_DEFPUSHBUTTON = 1, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800, SS_LEFT = 0, SS_ICON = 3,
                   SS_NOPREFIX = 0x80;
// The ordinals by which a template names the predefined control classes instead of spelling them
// out.
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82;
constexpr uint32_t kStaticId = 0xFFFFFFFF;  // IDC_STATIC, -1

const std::u16string kFont = u"ＭＳ Ｐゴシック";

// Puts a space after each byte, the last one too, so the expected strings end in a space. The
// buffer holds two digits, the space and the terminator; the loop variable is unsigned so that
// bytes from 80 up do not widen to negative numbers.
std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof(buf), "%02X ", c);
        out += buf;
    }
    return out;
}

// The expected tables fill this by position, so the order of the fields is part of every row.
// Moving or adding a field means changing the tables as well.
struct Control {
    uint16_t cls;
    uint32_t id;
    std::u16string text;  // empty with iconText for an icon by number
    uint16_t iconText;
    int16_t x, y, cx, cy;
    uint32_t style, exStyle;
};

// Holds either template format. Weight, italic and charset exist only in the extended one and stay
// 0 for a classic template.
struct Dialog {
    uint32_t style = 0, exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    Id menu, cls;
    std::u16string title;
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 0;
    std::u16string face;
    bool extended = false;
    std::vector<Control> controls;
};

// Reads one control record and leaves the cursor just behind it, ready for the next call. The two
// formats store style and extended style in opposite order, and only the extended one has a help
// id and a 32-bit control id.
Control ReadControl(Reader& r, bool extended) {
    Control c{};
    // Records start on four-byte boundaries counted from the start of the template. This works
    // because ReadDialog's reader begins at position 0 of the resource data.
    r.Align(4);
    if (extended) {
        r.U32();  // help id
        c.exStyle = r.U32();
        c.style = r.U32();
    } else {
        c.style = r.U32();
        c.exStyle = r.U32();
    }
    c.x = r.S16();
    c.y = r.S16();
    c.cx = r.S16();
    c.cy = r.S16();
    // A classic template's id is a word; -1 widens to the same value.
    c.id = extended ? r.U32() : static_cast<uint32_t>(static_cast<int32_t>(r.S16()));
    Id cls = r.SzOrOrdinal();
    // A class given by its name becomes 0, which equals none of the three ordinals the tables use,
    // so such a control fails the comparison.
    c.cls = cls.isNumber ? cls.number : 0;
    Id text = r.SzOrOrdinal();
    // A missing text also arrives as the number 0. It leaves text empty and iconText 0, which is
    // how the tables write a control without text.
    if (text.isNumber)
        c.iconText = text.number;
    else
        c.text = text.name;
    // The record ends with a byte count and that many bytes of creation data. They are skipped so
    // that the next control is read from the right place.
    uint16_t extra = r.U16();
    r.Skip(extra);
    return c;
}

Dialog ReadDialog(const pe::Bytes& data) {
    Reader r(data);
    Dialog d;
    uint16_t n;
    // An extended template starts with a version word and then 0xFFFF. In a classic one the same
    // two bytes are the upper half of the style, so this value tells the formats apart before
    // anything is read.
    if (data.size() >= 4 && data[2] == 0xFF && data[3] == 0xFF) {
        d.extended = true;
        EXPECT_EQ(r.U16(), 1);  // version
        r.U16();
        EXPECT_EQ(r.U32(), 0u) << "help id";
        d.exStyle = r.U32();
        d.style = r.U32();
    } else {
        d.style = r.U32();
        d.exStyle = r.U32();
    }
    // From the control count on, both formats run alike until the font.
    n = r.U16();
    d.x = r.S16();
    d.y = r.S16();
    d.cx = r.S16();
    d.cy = r.S16();
    d.menu = r.SzOrOrdinal();
    d.cls = r.SzOrOrdinal();
    d.title = r.Sz();
    // The font fields are present only when this style bit is set. Reading them without it would
    // eat the start of the first control. In the extended format weight, italic and charset stand
    // between the size and the face name.
    if (d.style & DS_SETFONT) {
        d.pointSize = r.U16();
        if (d.extended) {
            d.weight = r.U16();
            d.italic = r.U8();
            d.charset = r.U8();
        }
        d.face = r.Sz();
    }
    for (uint16_t i = 0; i < n; ++i) d.controls.push_back(ReadControl(r, d.extended));
    return d;
}

// Compares by position, so the order of the controls counts. The text of the control at
// freeTextIndex is left out; the default matches no index, so then all texts are compared. A wrong
// count returns from this function only, and the calling test goes on.
void ExpectControls(const Dialog& d, const std::vector<Control>& expected, size_t freeTextIndex = SIZE_MAX) {
    ASSERT_EQ(d.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const Control& a = d.controls[i];
        const Control& e = expected[i];
        EXPECT_EQ(a.cls, e.cls);
        EXPECT_EQ(a.id, e.id);
        if (i != freeTextIndex) {
            // Compared as UTF-8 so that a mismatch prints as readable text.
            EXPECT_EQ(pe::Utf8(a.text), pe::Utf8(e.text));
        }
        EXPECT_EQ(a.iconText, e.iconText);
        EXPECT_EQ(a.x, e.x);
        EXPECT_EQ(a.y, e.y);
        EXPECT_EQ(a.cx, e.cx);
        EXPECT_EQ(a.cy, e.cy);
        EXPECT_EQ(a.style, e.style) << std::hex << a.style << " vs " << e.style;
        EXPECT_EQ(a.exStyle, e.exStyle) << std::hex << a.exStyle;
    }
}

// Loads the executable named by the test parameter afresh for each case, so no case depends on
// what another one did.
class Executable : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        try {
            // The constructor throws on a file it cannot read. Turning that into a fatal failure
            // here names the file and keeps Google Test from running the test body, which would
            // otherwise use a null image.
            m_image = std::make_unique<pe::Image>(GetParam());
        } catch (const pe::Error& e) {
            FAIL() << GetParam() << ": " << e.what();
        }
    }
    const pe::Image& Image() const { return *m_image; }
    std::unique_ptr<pe::Image> m_image;
};

TEST_P(Executable, IsAWindowsProgramWithJapaneseResourcesOnly) {
    EXPECT_EQ(Image().Subsystem(), 2) << "not a GUI program";
    // The i686 release is PE32; the 64-bit build that runs under wine is PE32+.
    EXPECT_EQ(Image().Machine(), Image().IsPe32Plus() ? 0x8664 : 0x014C);
    std::vector<uint16_t> types;
    // The resources were collected by walking the tree one type at a time, so those of one type
    // are neighbours. Noting a type only when it differs from the last one turns 3, 3, 5, 5, 6
    // into 3, 5, 6, and the check below covers the order as well as the set.
    for (const pe::Resource& res : Image().Resources()) {
        EXPECT_EQ(res.language, kJapanese) << "resource type " << res.type.number << " name " << res.name.number;
        EXPECT_TRUE(res.type.isNumber && res.name.isNumber);
        if (types.empty() || types.back() != res.type.number) types.push_back(res.type.number);
    }
    EXPECT_EQ(types, (std::vector<uint16_t>{RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION}));
}

// Files written from January 2038 on must still count as later than the
// start: no time may pass through the C run time's 32-bit time functions.
// In the 32-bit run time the plain names (time, localtime ...) are those;
// in the 64-bit one only the names ending in 32 are.
TEST_P(Executable, ImportsNo32BitTimeFunction) {
    const std::set<std::string> plain = {"time",   "localtime", "gmtime", "mktime", "ctime",     "difftime",
                                         "_ftime", "_utime",    "_futime", "_stat", "_fstat",    "_findfirst",
                                         "_findnext", "_wstat", "_wutime", "_wfindfirst", "_wfindnext", "_mkgmtime"};
    // With an empty import list the loop below would check nothing and the test would pass, so
    // that counts as a failure.
    ASSERT_FALSE(Image().Imports().empty());
    for (const pe::Import& import : Image().Imports()) {
        const std::string& f = import.function;
        const bool named32 = f.size() > 2 && f.compare(f.size() - 2, 2, "32") == 0 &&
                             plain.count(f.substr(0, f.size() - 2)) != 0;
        const bool plain32 = !Image().IsPe32Plus() && plain.count(f) != 0;
        EXPECT_FALSE(named32 || plain32) << import.library << "!" << f << " takes a 32-bit time";
    }
}

TEST_P(Executable, MainDialogTemplate) {
    // Find throws when the template is missing or present in several languages, and Google Test
    // reports the exception as a failure of this case.
    Dialog d = ReadDialog(Image().Find(RT_DIALOG, 102).data);
    EXPECT_TRUE(d.extended) << "IDD_WATCH_DIALOG is not in the extended format";
    // The whole style is compared, so an extra bit fails just as a missing one does.
    // WS_MINIMIZEBOX has the same value as WS_GROUP; on a window with a caption it means the
    // minimize box, on a control the start of a group.
    EXPECT_EQ(d.style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT)
        << std::hex << d.style;
    EXPECT_EQ(d.exStyle, WS_EX_APPWINDOW);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, 185);
    EXPECT_EQ(d.cy, 92);
    EXPECT_TRUE(d.menu.isNumber && d.menu.number == 0) << "a menu";
    EXPECT_TRUE(d.cls.isNumber && d.cls.number == 0) << "a window class";
    EXPECT_EQ(pe::Utf8(d.title), "Quillmere");
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(d.weight, 0);
    EXPECT_EQ(d.italic, 0);
    EXPECT_EQ(d.charset, 1);
    EXPECT_EQ(pe::Utf8(d.face), pe::Utf8(kFont));
    // The face name must survive the conversion to code page 932: the full-width letters and the
    // katakana take two bytes each, the plain space between them is 20.
    EXPECT_EQ(Hex(pe::Cp932(d.face)), "82 6C 82 72 20 82 6F 83 53 83 56 83 62 83 4E ");

    const uint32_t child = WS_CHILD | WS_VISIBLE;
    const uint32_t edit = child | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY;
    // The rows follow the template's order, which is also the tab order. The exit button therefore
    // comes first although it lies at the bottom right.
    ExpectControls(d, {
                          {kButton, 1, u"&Exit", 0, 128, 71, 50, 14, child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
                          {kEdit, 1000, u"", 0, 7, 17, 153, 14, edit, WS_EX_STATICEDGE},
                          {kStatic, kStaticId, u"TargetDirectory:", 0, 7, 7, 53, 8, child | WS_GROUP | SS_LEFT, 0},
                          {kButton, 1001, u".....", 0, 165, 17, 13, 14, child | WS_TABSTOP | BS_PUSHBUTTON, 0},
                          {kStatic, kStaticId, u"ResultDirectory:", 0, 7, 34, 52, 8, child | WS_GROUP | SS_LEFT, 0},
                          {kEdit, 1002, u"", 0, 7, 44, 153, 14, edit, WS_EX_STATICEDGE},
                          {kButton, 1003, u".....", 0, 165, 44, 13, 14, child | WS_TABSTOP | BS_PUSHBUTTON, 0},
                      });
    // This loop runs even when ExpectControls stopped at a wrong count.
    for (const Control& c : d.controls) EXPECT_FALSE(c.style & WS_BORDER);
}

TEST_P(Executable, AboutDialogTemplate) {
    Dialog d = ReadDialog(Image().Find(RT_DIALOG, 100).data);
    EXPECT_FALSE(d.extended) << "IDD_ABOUT_DIALOG is not in the classic format";
    EXPECT_EQ(d.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT) << std::hex << d.style;
    EXPECT_EQ(d.exStyle, 0u);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, 217);
    EXPECT_EQ(d.cy, 55);
    EXPECT_TRUE(d.menu.isNumber && d.menu.number == 0);
    EXPECT_TRUE(d.cls.isNumber && d.cls.number == 0);
    EXPECT_EQ(pe::Utf8(d.title), "ﾊﾞｰｼﾞｮﾝ情報 Quillmere");
    EXPECT_EQ(Hex(pe::Cp932(d.title)), "CA DE B0 BC DE AE DD 8F EE 95 F1 20 51 75 69 6C 6C 6D 65 72 65 ");
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(pe::Utf8(d.face), pe::Utf8(kFont));

    const uint32_t child = WS_CHILD | WS_VISIBLE;
    // The third control, index 2, may hold any text, so its row leaves the text empty and the
    // comparison skips it. The icon in the first row is given by number, 128, the same group the
    // icon test reads.
    ExpectControls(d,
                   {
                       {kStatic, kStaticId, u"", 128, 11, 17, 20, 20, child | SS_ICON, 0},
                       {kStatic, kStaticId, u"Quillmere Version 1.0", 0, 40, 10, 119, 8,
                        child | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0},
                       {kStatic, kStaticId, u"", 0, 40, 25, 119, 8, child | WS_GROUP | SS_LEFT, 0},
                       {kButton, 1, u"OK", 0, 178, 7, 32, 14, child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0},
                   },
                   2);
    // The size is tested first because ExpectControls may have returned on a wrong count, and the
    // index would then reach past the end.
    EXPECT_FALSE(d.controls.size() > 2 && d.controls[2].text.empty()) << "the About box's second line is empty";
}

TEST_P(Executable, AboutMenuString) {
    // Strings come in blocks of sixteen; 101 is the sixth of block 7.
    Reader r(Image().Find(RT_STRING, 101 / 16 + 1).data);
    std::u16string text;
    // The strings have no index: each is a length word and that many characters, without a
    // terminator, and an unused slot is a single 0. Reaching one means reading those before it,
    // and Sz would not fit.
    for (int i = 0; i < 16; ++i) {
        uint16_t n = r.U16();
        std::u16string s;
        for (uint16_t k = 0; k < n; ++k) s += static_cast<char16_t>(r.U16());
        if (i == 101 % 16) text = s;
    }
    EXPECT_EQ(pe::Utf8(text), "ﾊﾞｰｼﾞｮﾝ情報(Quillmere) (&A)...");
    // As the program loads it: the half-width katakana are single bytes.
    EXPECT_EQ(Hex(pe::Cp932(text)),
              "CA DE B0 BC DE AE DD 8F EE 95 F1 28 51 75 69 6C 6C 6D 65 72 65 29 20 28 26 41 29 2E 2E 2E ");
}

TEST_P(Executable, IconHasSixteenColourImagesOf32And16Pixels) {
    Reader g(Image().Find(RT_GROUP_ICON, 128).data);
    EXPECT_EQ(g.U16(), 0);
    EXPECT_EQ(g.U16(), 1);  // icons, not cursors
    uint16_t n = g.U16();
    ASSERT_EQ(n, 2);
    std::vector<int> sizes;
    // Each group entry describes one image and ends with the number of the RT_ICON resource that
    // holds its pixels. Two sizes the entry carries, the 4 bits per pixel and the 16 colours,
    // agree: 2 to the 4th is 16.
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t w = g.U8(), h = g.U8(), colours = g.U8();
        g.U8();
        uint16_t planes = g.U16(), bits = g.U16();
        g.U32();
        uint16_t id = g.U16();
        SCOPED_TRACE("image " + std::to_string(w) + "x" + std::to_string(h));
        EXPECT_EQ(w, h);
        EXPECT_EQ(colours, 16);
        EXPECT_EQ(planes, 1);
        EXPECT_EQ(bits, 4);
        // The image itself says the same.
        Reader b(Image().Find(RT_ICON, id).data);
        EXPECT_EQ(b.U32(), 40u) << "not a bitmap header";
        EXPECT_EQ(static_cast<int32_t>(b.U32()), w);
        // An icon's bitmap header counts the colour rows and the mask rows together, so the image
        // of 32 pixels says 64.
        EXPECT_EQ(static_cast<int32_t>(b.U32()), 2 * h);  // colour rows and mask rows
        EXPECT_EQ(b.U16(), 1);
        EXPECT_EQ(b.U16(), 4);
        sizes.push_back(w);
    }
    EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
}

// A node of the version record's tree. A node without a value leaves both text and binary empty.
struct Block {
    std::u16string key;
    std::u16string text;  // for a text value
    pe::Bytes binary;     // for a binary value
    std::vector<Block> children;
};

// Reads the block at pos and, by recursion, the blocks inside it. The length word covers the whole
// block with its children. Readers work on the full data rather than a slice, so that alignment
// counts from the start of the record at every depth.
Block ReadBlock(const pe::Bytes& data, size_t pos) {
    Reader r(data, pos);
    uint16_t length = r.U16();
    uint16_t valueLength = r.U16();
    uint16_t type = r.U16();
    Block b;
    b.key = r.Sz();
    r.Align(4);
    if (valueLength) {
        // The value length counts characters for text and bytes for binary. Text stops at its
        // first zero, but the cursor then moves over the full declared length: a length of 10 for
        // "Quillmere" and its zero means 20 bytes.
        if (type == 1) {
            size_t start = r.Pos();
            for (uint16_t i = 0; i < valueLength; ++i) {
                char16_t c = static_cast<char16_t>(r.U16());
                if (c == 0) break;
                b.text += c;
            }
            r.Seek(start + valueLength * 2);
        } else {
            for (uint16_t i = 0; i < valueLength; ++i) b.binary.push_back(r.U8());
        }
    }
    r.Align(4);
    while (r.Pos() < pos + length) {
        // The child is read with a reader of its own, so this cursor still stands at the child's
        // start. The child's length word is read once more to step over it, and the padding behind
        // it is skipped before the next child.
        Block child = ReadBlock(data, r.Pos());
        Reader len(data, r.Pos());
        r.Seek(r.Pos() + len.U16());
        r.Align(4);
        b.children.push_back(child);
    }
    return b;
}

TEST_P(Executable, VersionRecord) {
    const pe::Bytes& data = Image().Find(RT_VERSION, 1).data;
    Block root = ReadBlock(data, 0);
    EXPECT_EQ(pe::Utf8(root.key), "VS_VERSION_INFO");
    // 52 bytes are 13 values of 32 bits: the signature, the structure version, which is read but
    // not compared, and the eleven checked in the loop below. Too short a block would make the
    // reads throw.
    ASSERT_EQ(root.binary.size(), 52u);
    Reader f(root.binary);
    EXPECT_EQ(f.U32(), 0xFEEF04BDu);
    f.U32();
    // A version is split over two values of two 16-bit parts each: 0x00010000 and 0x00000001 are
    // 1.0 and 0.1, that is 1, 0, 0, 1 as in the text entries.
    const uint32_t fixed[] = {0x00010000, 0x00000001, 0x00010000, 0x00000001, 0x3F, 0, 0x00000004, 1, 0, 0, 0};
    const char* names[] = {"file version MS", "file version LS", "product version MS", "product version LS",
                           "flags mask",      "flags",           "operating system",   "file type",
                           "subtype",         "date MS",         "date LS"};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(f.U32(), fixed[i]) << names[i];

    ASSERT_EQ(root.children.size(), 2u);
    const Block& strings = root.children[0];
    EXPECT_EQ(pe::Utf8(strings.key), "StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    const Block& table = strings.children[0];
    // The key spells the language and the code page in hex, 0411 and 04B0. The Translation value
    // at the end must hold the same pair, there as little-endian bytes 11 04 B0 04.
    EXPECT_EQ(pe::Utf8(table.key), "041104B0");
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Block& v : table.children) entries.emplace_back(pe::Utf8(v.key), pe::Utf8(v.text));
    // Fatal, because the table below takes entry 4 from the list and the loop reads nine.
    ASSERT_EQ(entries.size(), 9u);
    const std::pair<std::string, std::string> expected[] = {
        {"CompanyName", ""},
        {"FileDescription", "Quillmere MFC ｱﾌﾟﾘｹｰｼｮﾝ"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "Quillmere"},
        {"LegalCopyright", entries[4].second},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Quillmere.EXE"},
        {"ProductName", "Quillmere ｱﾌﾟﾘｹｰｼｮﾝ"},
        {"ProductVersion", "1, 0, 0, 1"},
    };
    // The legal notice is compared with itself, so for that entry only the key and the place are
    // fixed here; the next check asks that it is not empty.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(entries[i], expected[i]) << "entry " << i + 1;
    EXPECT_FALSE(entries[4].second.empty()) << "no legal notice";

    const Block& vars = root.children[1];
    EXPECT_EQ(pe::Utf8(vars.key), "VarFileInfo");
    ASSERT_EQ(vars.children.size(), 1u);
    EXPECT_EQ(pe::Utf8(vars.children[0].key), "Translation");
    EXPECT_EQ(vars.children[0].binary, (pe::Bytes{0x11, 0x04, 0xB0, 0x04}));
}

// Google Test allows only letters, digits and underscores in a case name, so the path cannot serve
// as one. Names must also be unique, so one run can take one path with "win32" and one with
// "win64"; others are told apart by their index.
std::string NameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.find("win32") != std::string::npos   ? "i686"
                       : info.param.find("win64") != std::string::npos ? "x86_64"
                                                                       : "exe" + std::to_string(info.index);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Built, Executable, ::testing::ValuesIn(g_executables), NameOf);

}  // namespace

int main(int argc, char** argv) {
    // The cases are made from the arguments when Google Test starts up.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--gtest", 0) != 0) g_executables.push_back(argv[i]);
    ::testing::InitGoogleTest(&argc, argv);
    // Without a path no executable would be checked, so the run ends with status 2 instead of
    // passing.
    if (g_executables.empty()) {
        std::fprintf(stderr, "usage: %s Quillmere.exe...\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
