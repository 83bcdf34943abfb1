// The reader of the Windows build (message/ini/) against iniparser, the Linux build's: the same
// files give the same keys and values, the same refusals and the same messages.
#include <gtest/gtest.h>
#include <iniparser.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "message/ini/IniReader.h"
#include "tests/support/Workspace.h"

namespace {

// The callbacks get no context argument, so both readers' text gathers here. Each helper empties
// it before loading, or one reader's messages would run into the other's.
std::string g_messages;

// Appends with no separator, so order and line ends are compared too. Text beyond 4095 characters
// is cut, though the returned count is still that of the full text.
int collect(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_messages += text;
    return n;
}

struct Read {
    bool loaded = false;
    std::vector<std::pair<std::string, std::string>> entries;  // key, value ("<null>": none)
    std::string messages;
};

// Building a std::string from a null pointer is undefined. The marker also keeps a key without a
// value, such as a section's own entry, apart from one whose value is empty.
std::string shown(const char* value) {
    return value == nullptr ? "<null>" : value;
}

Read byIniparser(const std::string& path) {
    Read r;
    g_messages.clear();
    iniparser_set_error_callback(collect);
    dictionary* d = iniparser_load(path.c_str());
    iniparser_set_error_callback(nullptr);
    r.messages = g_messages;
    r.loaded = d != nullptr;
    if (d == nullptr) return r;
    // size counts the allocated slots, used or not, so free ones, with a null key, are passed
    // over. Both strings are copied into the entries, which therefore outlive iniparser_freedict.
    for (ssize_t i = 0; i < d->size; ++i)
        if (d->key[i] != nullptr) r.entries.emplace_back(d->key[i], shown(d->val[i]));
    iniparser_freedict(d);
    return r;
}

// The other reader, asked for each key iniparser found.
Read byReader(const std::string& path, const Read& expected, bool skipMark = false) {
    Read r;
    g_messages.clear();
    ini::SetErrorCallback(collect);
    std::unique_ptr<ini::Dictionary> d = ini::Load(path.c_str(), skipMark);
    ini::SetErrorCallback(nullptr);
    r.messages = g_messages;
    r.loaded = d != nullptr;
    if (!d) return r;
    // Pushing in iniparser's order lets the two vectors be compared directly, whatever order the
    // reader keeps. This loop alone would miss keys that iniparser lacks, hence the count after
    // it.
    for (const auto& [key, value] : expected.entries)
        r.entries.emplace_back(key, shown(ini::GetString(d.get(), key.c_str(), "<missing>")));
    EXPECT_EQ(d->size(), expected.entries.size()) << "the reader holds other keys too";
    return r;
}

struct Case {
    const char* name;
    std::string text;
};

// Must stay above kCases, whose initialiser uses it: objects in one source file are initialised in
// the order of their definitions. With "k = " in front the line has 1104 characters, past
// iniparser's 1024-character line buffer.
const std::string kLong(1100, 'x');

const Case kCases[] = {
    {"sections and keys in any case", "[RS232]\nBaudRate = 9600\n[Trace]\ntrcMode=255\n"},
    {"quotes keep spaces", "[a]\nq = \"  two  words \"\ns = '  single '\nopen = \"unclosed\n"},
    {"comments", "; first\n# second\n[a]\nk = v ; after\nh = v # after\n  ; indented\n"},
    {"empty values", "[a]\ne1 =\ne2 = ;c\ne3 = #c\ne4 = \"\"\ne5 = ''\ne6=   \n"},
    {"continued lines", "[a]\nk = one \\\n  two\\\nthree\nafter = x\n"},
    {"CRLF line ends", "[a]\r\nk = v\r\nq = \"w\"\r\n\r\n"},
    {"keys before any section", "top = 1\n[a]\nk = 2\n"},
    {"the last of a repeated key", "[a]\nk = 1\nk = 2\n[A]\nk = 3\n"},
    {"an empty section name keeps the last", "[a]\n[]\nk = v\n[ b ]\nk = w\n"},
    {"equals signs in values", "[a]\nk = b=c\nurl = x=y;z\n"},
    {"one character on the last line", "[a]\nk = v\nx"},
    {"tabs and spaces", "\t[a]\t\n\tk\t=\tv\t\n"},
    {"eight-bit bytes", "[a]\nname = caf\xc3\xa9 \xe9t\xe9\n"},
    {"a syntax error", "[a]\nk = v\nno equals here\nok = 1\n"},
    {"an equals sign first", "[a]\n= v\n"},
    {"a line too long", "[a]\nk = " + kLong + "\n"},
    {"a long line at the end", "[a]\nk = " + kLong},
    {"nothing", ""},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class IniReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(IniReaderTest, ReadsAsIniparser) {
    testing_support::Workspace ws(false, false);
    const std::string path = ws.dir() + "/file.ini";
    testing_support::WriteFile(path, GetParam().text);
    // iniparser goes first, since its keys are the ones the reader is then asked for.
    const Read expected = byIniparser(path);
    const Read got = byReader(path, expected);
    EXPECT_EQ(got.loaded, expected.loaded);
    EXPECT_EQ(got.messages, expected.messages);
    EXPECT_EQ(got.entries, expected.entries);
}

INSTANTIATE_TEST_SUITE_P(Files, IniReaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // googletest takes only letters, digits and underscores here, so
                             // "CRLF line ends" becomes "CRLF_line_ends"; names must still differ
                             // after that. The cast is needed because isalnum is undefined for
                             // negative char values.
                             std::string name;
                             for (char c : std::string(param.param.name))
                                 name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c
                                                                                            : '_');
                             return name;
                         });

TEST(IniReader, NumbersReadAsIniparserReadsThem) {
    testing_support::Workspace ws(false, false);
    const std::string path = ws.dir() + "/numbers.ini";
    testing_support::WriteFile(path,
                               "[n]\nhex = 0x10\noctal = 010\nneg = -5\nbig = 4294967296\n"
                               "huge = 99999999999999999999\nword = abc\nlead = 12ab\nempty =\n");
    dictionary* d = iniparser_load(path.c_str());
    std::unique_ptr<ini::Dictionary> mine = ini::Load(path.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(mine);
    // The fallback -7 is no value in the file, so a key taken as missing stands apart from text
    // that reads as 0, such as abc. Prefixes set the base: 0x10 is 16 and 010 is 8.
    for (const char* key : {"n:hex", "n:octal", "n:neg", "n:big", "n:huge", "n:word", "n:lead",
                            "n:empty", "n:missing", "N:HEX"})
        EXPECT_EQ(ini::GetInt(mine.get(), key, -7), iniparser_getint(d, key, -7)) << key;
    iniparser_freedict(d);
}

// The library reads a file with a UTF-8 mark from a copy without it on Linux; the reader skips
// the mark itself, to the same keys and line numbers.
TEST(IniReader, SkipsAByteOrderMarkAsTheLinuxLibraryDoes) {
    testing_support::Workspace ws(false, false);
    const std::string body = "[RS232]\nbaudRate = 9600\nbad line\n";
    testing_support::WriteFile(ws.dir() + "/marked.ini", "\xEF\xBB\xBF" + body);
    testing_support::WriteFile(ws.dir() + "/plain.ini", body);
    const Read expected = byIniparser(ws.dir() + "/plain.ini");
    Read got = byReader(ws.dir() + "/marked.ini", expected, true);
    EXPECT_EQ(got.loaded, expected.loaded);
    // The mark is three bytes without a line end, so the bad line is still the third. The full
    // texts are not compared, as the two files have different names.
    ASSERT_NE(got.messages.find("(3)"), std::string::npos) << got.messages;
    // A refused file yields no entries to compare, so the pair is written again without the bad
    // line.
    testing_support::WriteFile(ws.dir() + "/plain.ini", "[RS232]\nbaudRate = 9600\n");
    testing_support::WriteFile(ws.dir() + "/marked.ini", "\xEF\xBB\xBF[RS232]\nbaudRate = 9600\n");
    const Read expectedGood = byIniparser(ws.dir() + "/plain.ini");
    got = byReader(ws.dir() + "/marked.ini", expectedGood, true);
    EXPECT_TRUE(got.loaded);
    EXPECT_EQ(got.entries, expectedGood.entries);
}

}  // namespace
