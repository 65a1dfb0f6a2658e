#include <ostra/apps.h>

#include "apps/render_playlist.h"
#include "tests/rig/test.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char playlist_file[] = "/etc/mt-daapd.playlist";

struct Rule {
    const char *field;
    int op;
    const char *value = "";
    const char *arg = "";
};

SMART_PLAYLIST playlist(const char *name, int operation, std::initializer_list<Rule> rules) {
    SMART_PLAYLIST made{};
    std::strcpy(made.name, name);
    made.operation = operation;
    for (const Rule &rule : rules) {
        SMART_PLAYLIST_RULE &into = made.rules[made.count++];
        std::strcpy(into.field, rule.field);
        into.op = rule.op;
        std::strcpy(into.value, rule.value);
        std::strcpy(into.arg, rule.arg);
    }
    return made;
}

const SMART_PLAYLIST jazz = playlist("Jazz", 1, {{"Genre", 1, "Jazz"}, {"Year", 3, "1990"}});
constexpr char jazz_text[] = "\"Jazz\" {\n  Genre includes \"Jazz\" AND\n  Year = 1990 \n}\n\n";

std::string rendered(const SMART_PLAYLIST &one) {
    const auto text = ostra::render_playlists({&one, 1});
    return text.complete ? text.text : "refused: " + text.text;
}

/// The stored playlists, read back through an open stream.
std::vector<SMART_PLAYLIST> stored() {
    const auto sets = std::make_unique<SMART_PLAYLIST[]>(SMART_PLAYLISTS);
    FILE *stream = std::fopen(playlist_file, "r");
    EXPECT_NE(stream, nullptr);
    const int count = stream ? GetCriteriaSet(stream, sets.get()) : 0;
    if (stream)
        std::fclose(stream);
    return {sets.get(), sets.get() + std::max(count, 0)};
}

} // namespace

TEST(Playlist, EachOperatorIsWrittenInTheServersGrammar) {
    EXPECT_EQ(rendered(jazz), jazz_text);
    const struct {
        Rule rule;
        const char *line;
    } cases[] = {
        {{"Genre", 1, "Jazz"}, "  Genre includes \"Jazz\"\n"},
        {{"Genre", 2, "Pop"}, "  Genre not includes \"Pop\"\n"},
        {{"Rating", 3, "5"}, "  Rating IS \"5\"\n"},
        {{"Year", 3, "1990"}, "  Year = 1990\n"},
        {{"bitrate", 3, "128"}, "  bitrate = 128\n"},
        {{"Artist", 4, "Me & You"}, "  Artist !IS \"Me & You\"\n"},
        {{"Date", 5, "2010-01-01"}, "  Date after 2010-01-01\n"},
        {{"Year", 5, "1990"}, "  Year > 1990\n"},
        {{"Date", 6, "2010-01-01"}, "  Date before 2010-01-01\n"},
        {{"bitrate", 6, "64"}, "  bitrate < 64\n"},
        {{"Date", 7, "2", "weeks"}, "  Date after 2 weeks before today\n"},
        {{"Date", 8, "3", "days"}, "  Date before 3 days before today\n"},
    };
    for (const auto &[rule, line] : cases) {
        SCOPED_TRACE(line);
        const SMART_PLAYLIST one = playlist("P", 3, {rule});
        EXPECT_EQ(rendered(one), std::string{"\"P\" {\n"} + line + "}\n\n");
        // Read back, each gives the same rule.
        const auto read = ostra::parse_playlists(rendered(one));
        ASSERT_EQ(read.size(), 1U);
        EXPECT_EQ(read[0].operation, 3);
        EXPECT_EQ(read[0].count, 1);
        EXPECT_STREQ(read[0].rules[0].field, rule.field);
        EXPECT_EQ(read[0].rules[0].op, rule.op);
        EXPECT_STREQ(read[0].rules[0].value, rule.value);
        EXPECT_STREQ(read[0].rules[0].arg, rule.arg);
    }
}

TEST(Playlist, WhatTheGrammarCannotHoldStopsTheWriter) {
    for (const SMART_PLAYLIST &bad :
         {playlist("P", 3, {{"Genre", 0, "x"}}), playlist("P", 3, {{"Genre", 9, "x"}}),
          playlist("Say \"hi\"", 3, {{"Genre", 1, "x"}}), playlist("P", 3, {{"Genre", 1, "a\"b"}}),
          playlist("P", 3, {{"My Tag", 1, "x"}}), playlist("P", 3, {{"Year", 3, "19 90"}}),
          playlist("P", 3, {{"Date", 7, "2", "two weeks"}}), playlist("Two\nlines", 3, {{"Genre", 1, "x"}})})
        EXPECT_EQ(rendered(bad).substr(0, 9), "refused: ") << bad.name;
    EXPECT_EQ(rendered(playlist("P", 3, {{"Genre", 0, "x"}})), "refused: \"P\" {\n  Genre Unknown\n");
}

TEST(Playlist, ReadingTakesBothConnectivesAndTheLimits) {
    const auto read =
        ostra::parse_playlists("junk\n\"A\" {\n  Genre includes \"Rock\" ||\n  Year > 1990 \n}\n\n"
                               "\"B\" {\n  Genre IS Pop &&\n  Year < 2000 AND\n  bitrate = 1\n}\n"
                               "\"C\" {\n  Genre includes \"x\" OR\n}\n");
    ASSERT_EQ(read.size(), 3U);
    EXPECT_EQ(read[0].operation, 2);
    EXPECT_EQ(read[0].count, 2);
    EXPECT_STREQ(read[0].rules[0].line, "  Genre includes \"Rock\"");
    EXPECT_STREQ(read[0].rules[1].line, "  Year > 1990 ");
    EXPECT_EQ(read[1].operation, 1);
    EXPECT_STREQ(read[1].rules[0].value, "Pop");
    EXPECT_EQ(read[1].count, 3);
    EXPECT_EQ(read[2].operation, 2);

    std::string many;
    for (int n = 0; n < 105; ++n) {
        many += "\"P" + std::to_string(n) + "\" {\n";
        for (int r = 0; r < 12; ++r)
            many += "  Year > " + std::to_string(r) + " AND\n";
        many += "}\n";
    }
    const auto limited = ostra::parse_playlists(many);
    EXPECT_EQ(limited.size(), 100U);
    EXPECT_EQ(limited[99].count, 10);

    char field[16], value[128], arg[16];
    int op = -1;
    EXPECT_EQ(GetTypeOPSet("  Date after 2 weeks before today\n", field, sizeof field, &op, value,
                           sizeof value, arg),
              0);
    EXPECT_STREQ(field, "Date");
    EXPECT_EQ(op, 7);
    EXPECT_STREQ(value, "2");
    EXPECT_STREQ(arg, "weeks");
    EXPECT_EQ(GetTypeOPSet("  Genre sounds like x", field, sizeof field, &op, value, sizeof value, arg), 0);
    EXPECT_EQ(op, 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(GetTypeOPSet(nullptr, field, sizeof field, &op, value, sizeof value, arg), -1);
    char name[8];
    EXPECT_EQ(GetCriteriaName("\"Jazz Hits\" {", name, sizeof name), 0);
    EXPECT_STREQ(name, "Jazz Hi");
    EXPECT_EQ(GetCriteriaName("Jazz", name, sizeof name), -1);
}

TEST(Playlist, AValueThatLooksLikeGrammarReadsBackAsWritten) {
    for (const SMART_PLAYLIST &written :
         {playlist("One", 3, {{"Artist", 5, "BRAND"}}), playlist("Today", 3, {{"Date", 6, "today"}}),
          playlist("Two", 2, {{"Year", 6, "1990OR"}, {"Artist", 5, "x&&"}})}) {
        const auto read = ostra::parse_playlists(rendered(written));
        ASSERT_EQ(read.size(), 1U);
        ASSERT_EQ(read[0].count, written.count);
        for (int i = 0; i < written.count; ++i) {
            EXPECT_EQ(read[0].rules[i].op, written.rules[i].op) << written.name;
            EXPECT_STREQ(read[0].rules[i].value, written.rules[i].value) << written.name;
        }
    }
}

TEST(Playlist, TheFileIsReplacedWholeAndReadBack) {
    EXPECT_EQ(AddCrit(&jazz), -1); // the file must exist
    EXPECT_EQ(GeneratePlaylist(&jazz, 1), 0);
    EXPECT_EQ(rig::content(playlist_file), jazz_text);
    const auto read = stored();
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read[0].operation, 1);
    EXPECT_EQ(read[0].count, 2);
    EXPECT_STREQ(read[0].rules[1].value, "1990");

    const SMART_PLAYLIST rock = playlist("Rock", 3, {{"Genre", 1, "Rock"}});
    EXPECT_EQ(AddCrit(&rock), 0);
    const SMART_PLAYLIST old = playlist("Old", 3, {{"Year", 6, "1970"}});
    EXPECT_EQ(ModifyCritContent("Rock", &old), 1);
    EXPECT_EQ(ModifyCritContent("None", &old), -1);
    const SMART_PLAYLIST bad = playlist("Bad", 3, {{"Year", 0, "1"}});
    EXPECT_EQ(AddCrit(&bad), -1);
    EXPECT_EQ(ModifyCritContent("Jazz", &bad), -1);
    EXPECT_EQ(rig::content(playlist_file), std::string{jazz_text} + "\"Old\" {\n  Year < 1970\n}\n\n");

    char none[] = "None";
    char *missing[] = {none};
    EXPECT_EQ(RemoveCrit(missing, 1), 0);
    char jazz_name[] = "Jazz", old_name[] = "Old";
    char *both[] = {jazz_name, old_name};
    EXPECT_EQ(RemoveCrit(both, 2), 0);
    EXPECT_EQ(rig::content(playlist_file), "");
    EXPECT_EQ(RemoveCrit(nullptr, 1), -1);
    EXPECT_EQ(GeneratePlaylist(&jazz, 0), -1);

    // The hundred-and-first playlist is refused and the file stays as it was.
    std::vector<SMART_PLAYLIST> hundred(100, rock);
    EXPECT_EQ(GeneratePlaylist(hundred.data(), 100), 0);
    const std::string full = rig::content(playlist_file);
    EXPECT_EQ(AddCrit(&jazz), -1);
    EXPECT_EQ(rig::content(playlist_file), full);
}

TEST(Playlist, EditorsAtTheSameTimeLoseNoPlaylist) {
    ASSERT_EQ(GeneratePlaylist(nullptr, -1), 0);
    const auto adder = [](int who) {
        return [who] {
            for (int n = 0; n < 30; ++n) {
                const std::string name = "P" + std::to_string(who) + "-" + std::to_string(n);
                const SMART_PLAYLIST one = playlist(name.c_str(), 3, {{"Year", 5, "1"}});
                if (AddCrit(&one) != 0)
                    return 1;
            }
            return 0;
        };
    };
    for (const pid_t child : {rig::in_child(adder(1)), rig::in_child(adder(2)), rig::in_child(adder(3))})
        EXPECT_EQ(rig::exit_status_of(child), 0);
    EXPECT_EQ(stored().size(), 90U);
}

TEST(Playlist, XmlForTheAdministrationPages) {
    const SMART_PLAYLIST odd = playlist("Rock & <Roll>", 2, {{"Genre", 1, "R&B"}, {"Year", 5, "1990"}});
    const SMART_PLAYLIST both[] = {jazz, odd};
    EXPECT_EQ(GenerateCritNameXML(), -1);
    EXPECT_EQ(GeneratePlaylist(both, 2), 0);

    const std::string names = rig::printed_by([] { EXPECT_EQ(GenerateCritNameXML(), 0); });
    EXPECT_EQ(names, "<Criteria>\n  <CriteriaCount>2</CriteriaCount>\n  <CriteriaName>Jazz</CriteriaName>\n"
                     "  <CriteriaName>Rock &amp; &lt;Roll&gt;</CriteriaName>\n</Criteria>\n");
    const std::string rules = rig::printed_by([] { EXPECT_EQ(GenerateRuleXML("Rock & <Roll>"), 0); });
    EXPECT_EQ(rules, "<Criteria>\n  <CriteriaOperation>2</CriteriaOperation>\n  <RuleCnt>2</RuleCnt>\n"
                     "  <Rule>\n    <RuleType>Genre</RuleType>\n    <RuleOperation>1</RuleOperation>\n"
                     "    <RuleValue>R&amp;B</RuleValue>\n    <RuleArg></RuleArg>\n  </Rule>\n"
                     "  <Rule>\n    <RuleType>Year</RuleType>\n    <RuleOperation>5</RuleOperation>\n"
                     "    <RuleValue>1990</RuleValue>\n    <RuleArg></RuleArg>\n  </Rule>\n</Criteria>\n");
    EXPECT_EQ(GenerateRuleXML("Nothing"), -1);
    const std::string all = rig::printed_by([] { EXPECT_EQ(GeneratePlaylistXML(), 0); });
    EXPECT_HAS(all, "  <Criteria>\n    <CriteriaName>Jazz</CriteriaName>\n    <CriteriaOperation>1");
    for (const auto &[file, xml] :
         {std::pair{"/tmp/names.xml", names}, {"/tmp/rules.xml", rules}, {"/tmp/all.xml", all}}) {
        rig::put(file, xml);
        const rig::Ran lint = rig::shell(std::string{"xmllint --noout "} + file);
        EXPECT_EQ(lint.status, 0) << lint.output;
    }
    const rig::Ran name =
        rig::shell("xmllint --xpath 'string(/Playlists/Criteria[2]/CriteriaName)' /tmp/all.xml");
    EXPECT_EQ(name.output, "Rock & <Roll>\n");
}

TEST(Playlist, OnePlaylistForEachMusicFolder) {
    for (const char *folder : {"Jazz", "Rock & Roll", ".hidden", "A+B", "Blues"})
        rig::put_folder(std::string{"/share/Music/"} + folder);
    rig::put("/share/Music/file", "");
    rig::put_link("/share/Music/Linked", "/share/Music/Jazz");
    EXPECT_EQ(GeneratePlaylist(&jazz, 1), 0);
    const std::string printed = rig::printed_by([] { EXPECT_EQ(SmartGeneratePlaylist("/share/Music"), 0); });
    EXPECT_EQ(printed,
              "<GeneratedList>\n  <Dir>Blues</Dir>\n  <Dir>Jazz</Dir>\n<Count>2</Count>\n</GeneratedList>\n");
    EXPECT_EQ(rig::content(playlist_file), "\"Blues\" {\n  Path includes \"Blues\"\n}\n\n"
                                           "\"Jazz\" {\n  Path includes \"Jazz\"\n}\n\n");
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(SmartGeneratePlaylist("/nowhere"), -1); }), "<GeneratedList>\n");

    const SMART_PLAYLIST date = playlist("D", 3, {{"Date", 7, "2", "weeks"}});
    EXPECT_EQ(DebugCritSet(&date, 1), 0);
    EXPECT_EQ(rig::content("/debug"), "D\n\t3\n\tDate\n\t7\n\t2\n\tweeks\n");
    EXPECT_EQ(DebugCritSet(nullptr, 1), -1);

    FILE *stream = std::fopen(playlist_file, "r");
    ASSERT_NE(stream, nullptr);
    SMART_PLAYLIST found{};
    EXPECT_EQ(GetRuleByName(stream, &found, "Jazz"), 0);
    std::fclose(stream);
    EXPECT_STREQ(found.rules[0].value, "Jazz");
}

TEST(Playlist, EditorsInMemoryAndOnAStream) {
    std::vector<SMART_PLAYLIST> sets(SMART_PLAYLISTS);
    int count = 0;
    const SMART_PLAYLIST a = playlist("A", 3, {{"Year", 5, "1"}});
    const SMART_PLAYLIST b = playlist("B", 3, {{"Year", 5, "2"}});
    EXPECT_EQ(__AddCrit(sets.data(), &count, &a), 0);
    EXPECT_EQ(__AddCrit(sets.data(), &count, &b), 0);
    EXPECT_EQ(__AddCrit(sets.data(), &count, &a), 0);
    EXPECT_EQ(__ModifyCritContent(sets.data(), "B", count, &jazz), 1);
    EXPECT_EQ(__ModifyCritContent(sets.data(), "B", count, &jazz), -1);
    char a_name[] = "A";
    char *names[] = {a_name};
    EXPECT_EQ(__RemoveCrit(sets.data(), &count, names, 1), 0);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(sets[0].name, "Jazz");
    count = SMART_PLAYLISTS;
    EXPECT_EQ(__AddCrit(sets.data(), &count, &a), -1);

    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(GeneratePlaylistFp(stream, &jazz, 0), -1);
    EXPECT_EQ(GeneratePlaylistFp(stream, &jazz, -1), 0);
    EXPECT_EQ(GeneratePlaylistFp(stream, &jazz, 1), 0);
    std::rewind(stream);
    SMART_PLAYLIST names_only[SMART_PLAYLISTS];
    EXPECT_EQ(GetCriteriaNames(stream, names_only), 1);
    EXPECT_STREQ(names_only[0].name, "Jazz");
    std::fclose(stream);
    EXPECT_EQ(GeneratePlaylistFp(nullptr, &jazz, 1), -1);
}
