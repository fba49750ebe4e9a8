// The built-in notices: the shipped document read strictly, its texts in
// range, every library of the program's link line listed; the About
// window's summary, filter, headings and FFmpeg licence sentence.
#include <gtest/gtest.h>

#include <regex>

#include "app/windows/about.hpp"
#include "test_support.hpp"

namespace {

using licenses::Component;
using licenses::Kind;

TEST(Notices, TheBuiltInDocumentIsTheShippedOneAndReadsStrictly) {
    EXPECT_EQ(licenses::document(), testing_support::read_file(SHIPPED_NOTICES));
    auto read = licenses::read_notices(licenses::document());
    ASSERT_TRUE(read) << read.error();
    const licenses::Notices& n = read.value();
    EXPECT_FALSE(n.components.empty());
    for (const Component& c : n.components) {
        EXPECT_FALSE(c.texts.empty()) << c.name;
        EXPECT_FALSE(c.targets.empty()) << c.name;
        for (const auto& ref : c.texts) {
            EXPECT_LT(ref.text, n.texts.size()) << c.name << ": " << ref.file;
            if (ref.text < n.texts.size()) {
                EXPECT_FALSE(n.texts[ref.text].empty()) << c.name;
            }
        }
    }
    // Grouped by kind, in the order toolchain, font, library.
    for (std::size_t i = 1; i < n.components.size(); ++i)
        EXPECT_LE(n.components[i - 1].kind, n.components[i].kind) << n.components[i].name;
    // The same document through the once-only reader.
    EXPECT_EQ(licenses::notices().components.size(), n.components.size());
    EXPECT_EQ(&licenses::notices(), &licenses::notices());
}

TEST(Notices, EveryPartTheBuildCarriesIsListed) {
    const auto& n = licenses::notices();
    auto has = [&](std::string_view name, std::string_view target) {
        for (const Component& c : n.components)
            if (c.name.find(name) != std::string::npos &&
                std::find(c.targets.begin(), c.targets.end(), target) != c.targets.end())
                return true;
        return false;
    };
    for (const char* part : {"GCC runtime", "SDL2", "Dear ImGui", "ProggyClean", "FreeType", "nlohmann-json", "fmt",
                             "stb_image", "Open Sans", "DejaVu Sans Mono", "Symbola", "MinGW-w64 runtime",
                             "winpthreads"})
        EXPECT_TRUE(has(part, "windows")) << part;
    for (const Component& c : n.components)
        if (c.name == "FreeType") {
            ASSERT_TRUE(c.note);
            EXPECT_NE(c.note->find("The FreeType Project (www.freetype.org)"), std::string::npos);
        }
}

#ifdef PROGRAM_LINK_LINE
TEST(Notices, EveryLibraryOfTheProgramsLinkLineHasAnEntry) {
    const std::string line = testing_support::read_file(PROGRAM_LINK_LINE);
    // What each library of the link line is in the notices; none for the
    // system's own libraries, which the program does not carry.
    const std::vector<std::pair<std::string, std::optional<std::string>>> known = {
        {"tolvanek_app_ui", std::nullopt}, {"tolvanek_app", std::nullopt},    {"tolvanek_toolkit", std::nullopt},
        {"tolvanek_engine", std::nullopt}, {"tolvanek_ports", std::nullopt},   {"tolvanek_platform", std::nullopt},
        {"tolvanek_base", std::nullopt},
        {"stb", "stb_image"},              {"imgui", "Dear ImGui"},           {"SDL2", "SDL2"},
        {"SDL2main", "SDL2"},              {"freetype", "FreeType"},          {"GL", std::nullopt},              {"fmt", "fmt"},
        {"OpenGL", std::nullopt},          {"GLX", std::nullopt},             {"dl", std::nullopt},
        {"pthread", std::nullopt},         {"m", std::nullopt},
    };
    const auto& n = licenses::notices();
    std::regex library(R"((?:^|\s)(?:-l(\S+)|(?:\S*/)?lib([^/\s]+?)\.(?:a|so)(?:\.\S*)?)(?=\s|$))");
    int libraries = 0;
    for (std::sregex_iterator it(line.begin(), line.end(), library), end; it != end; ++it) {
        const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        ++libraries;
        auto entry = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == name; });
        ASSERT_NE(entry, known.end()) << "a library the notices do not know: " << name;
        if (!entry->second) continue;
        const bool listed = std::any_of(n.components.begin(), n.components.end(),
                                        [&](const Component& c) { return c.name == *entry->second; });
        EXPECT_TRUE(listed) << name << " has no entry " << *entry->second;
    }
    EXPECT_GE(libraries, 4) << line;
}
#endif

TEST(Notices, DuplicateKeysMissingKeysAndUnknownKindsAreRefused) {
    const std::string component = R"({"kind":"font","name":"A","version":"","license":"MIT","targets":["windows"],"texts":[{"file":"L","text":0}]})";
    struct Case {
        const char* name;
        std::string document;
        bool ok;
        const char* error_part;
    };
    const Case cases[] = {
        {"plain", R"({"lock":"0123456789abcdef","components":[)" + component + R"(],"texts":["t"]})", true, ""},
        {"duplicate top-level key",
         R"({"lock":"0123456789abcdef","components":[],"components":[],"texts":[]})", false, "duplicate field"},
        {"duplicate key in a component",
         R"({"lock":"x","components":[{"kind":"font","name":"A","name":"B","version":"","license":"MIT","targets":[],"texts":[]}],"texts":[]})",
         false, "duplicate field `name`"},
        {"missing version",
         R"({"lock":"x","components":[{"kind":"font","name":"A","license":"MIT","targets":[],"texts":[]}],"texts":[]})",
         false, "missing field `version`"},
        {"unknown kind",
         R"({"lock":"x","components":[{"kind":"plugin","name":"A","version":"","license":"MIT","targets":[],"texts":[]}],"texts":[]})",
         false, "invalid value"},
        {"null note is no note",
         R"({"lock":"x","components":[{"kind":"library","name":"A","version":"1","license":"MIT","targets":[],"note":null,"texts":[]}],"texts":[]})",
         true, ""},
        {"something after the document", R"({"lock":"x","components":[],"texts":[]} [])", false, ""},
    };
    for (const Case& c : cases) {
        auto read = licenses::read_notices(c.document);
        EXPECT_EQ(read.ok(), c.ok) << c.name << (read ? "" : ": " + read.error());
        if (!read) {
            EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.name << ": " << read.error();
        }
    }
}

licenses::Notices sample() {
    licenses::Notices n;
    auto add = [&](Kind kind, std::string name, std::string version, std::string licence,
                   std::vector<std::string> targets) {
        n.components.push_back({kind, std::move(name), std::move(version), std::move(licence), std::move(targets),
                                std::nullopt, {}});
    };
    add(Kind::Toolchain, "GCC runtime", "12", "GPL-3.0-or-later WITH GCC-exception-3.1", {"windows", "linux"});
    add(Kind::Font, "Open Sans", "1.11", "Apache-2.0", {"windows", "linux"});
    add(Kind::Font, "Proggy", "", "MIT", {"windows"});
    add(Kind::Library, "fmt", "9.1.0", "MIT", {"windows"});
    add(Kind::Library, "LinuxOnly", "1", "MIT", {"linux"});
    add(Kind::Font, "Late Font", "2", "OFL-1.1", {"windows"});
    add(Kind::Library, "zlib-ish", "1", "Zlib", {"windows"});
    return n;
}

TEST(About, SummaryCoversTheWindowsBuildByCountThenText) {
    const auto n = sample();
    auto summary = licenses::summary(n.in_build("windows"));
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"MIT", 2}, {"Apache-2.0", 1}, {"GPL-3.0-or-later WITH GCC-exception-3.1", 1}, {"OFL-1.1", 1}, {"Zlib", 1}};
    EXPECT_EQ(summary, expected);
    EXPECT_EQ(n.in_build(std::nullopt).size(), 7u);
    EXPECT_EQ(n.in_build("linux").size(), 3u);
}

TEST(About, FilterHeadingsAndTitles) {
    const auto n = sample();
    struct Case {
        const char* filter;
        std::vector<std::string> titles;
        std::vector<bool> headings;
    };
    const Case cases[] = {
        {"   ",
         {"GCC runtime 12  \u2014  GPL-3.0-or-later WITH GCC-exception-3.1", "Open Sans 1.11  \u2014  Apache-2.0",
          "Proggy  \u2014  MIT", "fmt 9.1.0  \u2014  MIT", "Late Font 2  \u2014  OFL-1.1", "zlib-ish 1  \u2014  Zlib"},
         {true, true, false, true, true, true}},
        {"MIT", {"Proggy  \u2014  MIT", "fmt 9.1.0  \u2014  MIT"}, {true, true}},
        {" mit ", {"Proggy  \u2014  MIT", "fmt 9.1.0  \u2014  MIT"}, {true, true}},
        {"Mit", {"Proggy  \u2014  MIT", "fmt 9.1.0  \u2014  MIT"}, {true, true}},
        {"linuxonly", {}, {}},
        {"o", {"GCC runtime 12  \u2014  GPL-3.0-or-later WITH GCC-exception-3.1", "Open Sans 1.11  \u2014  Apache-2.0",
               "Proggy  \u2014  MIT", "Late Font 2  \u2014  OFL-1.1"},
         {true, true, false, false}},  // the library between the two fonts is filtered out: one run of fonts
    };
    for (const Case& c : cases) {
        app::VideoEditorApp app;
        app.windows.notices_filter = c.filter;
        auto v = app::windows::about::view(app, n);
        std::vector<std::string> titles;
        std::vector<bool> headings;
        for (const auto& s : v.sections) {
            titles.push_back(s.title);
            headings.push_back(s.heading);
        }
        EXPECT_EQ(titles, c.titles) << c.filter;
        EXPECT_EQ(headings, c.headings) << c.filter;
        EXPECT_EQ(v.parts, 6u) << "the count covers the whole build whatever the filter";
        EXPECT_EQ(v.summary.size(), 5u);
    }
}

TEST(About, FfmpegBuildLicenceSentence) {
    auto check = [](ToolVersion v, media::Licence l) {
        ToolCheck c;
        c.ffmpeg = std::move(v);
        c.ffmpeg_licence = l;
        return std::optional<ToolCheck>(std::move(c));
    };
    const ToolVersion debian{ToolVersion::Known{"5.1.8-0+deb12u1", 5, 1}};
    struct Case {
        std::optional<ToolCheck> check;
        std::string text;
        bool red;
    };
    const Case cases[] = {
        {std::nullopt, "Still checking the FFmpeg found here.", false},
        {check({ToolVersion::Missing{"gone"}}, media::Licence::Gpl2OrLater), "No FFmpeg found here.", false},
        {check(debian, media::Licence::NonFree),
         "The one found here (5.1.8) was built with --enable-nonfree: it can be used, but not passed on to anyone, "
         "with this app or without it.",
         true},
        {check(debian, media::Licence::Unknown), "The one found here (5.1.8) doesn't say which licence it was built under.",
         false},
        {check(debian, media::Licence::Lgpl2_1OrLater), "The one found here (5.1.8) comes under LGPL version 2.1 or later.",
         false},
        {check(debian, media::Licence::Lgpl3OrLater), "The one found here (5.1.8) comes under LGPL version 3 or later.",
         false},
        {check(debian, media::Licence::Gpl2OrLater), "The one found here (5.1.8) comes under GPL version 2 or later.",
         false},
        {check({ToolVersion::Unparsed{"N-1234"}}, media::Licence::Gpl3OrLater),
         "The one found here (N-1234) comes under GPL version 3 or later.", false},
    };
    for (const Case& c : cases) {
        auto s = app::windows::about::build_licence(c.check);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.colour.has_value(), c.red) << c.text;
        if (c.red) {
            EXPECT_EQ(*s.colour, app::panels::red);
        }
    }
}

}  // namespace
