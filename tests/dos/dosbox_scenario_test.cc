// The scenario table (scenarios.h) played by the DOS build in DOSBox 0.74
// and in DOSBox-X, with the DOS stand-ins for the sprite tool and the game.
// The stand-ins dump the text screen and the cursor when they start, as
// KEYDUMP.COM does at the key wait and SCRDUMP.COM before and after the
// launcher; every dump is compared cell by cell (character and attribute,
// blink included) and by its cursor with the fake host's model of the same
// row, laid over the screen DOSBox showed before.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "dos_pictures.h"
#include "dosbox_session.h"
#include "expected_screens.h"
#include "scenario_model.h"
#include "scenarios.h"

namespace {

using namespace scenario;

// What KEYDUMP.COM types in DOSBox 0.74 (scan code and character), and what
// node presses on DOSBox-X's keyboard.
std::string typed(key k) {
    switch (k) {
        case key::y: return "1579";
        case key::ctrl_2: return "0300";
        default: return "2E03";
    }
}
std::string pressed(key k) {
    switch (k) {
        case key::y: return "y";
        case key::ctrl_2: return "ctrl-2";
        default: return "ctrl-c";
    }
}

dosbox::setup setup_for(const row& r, host h) {
    dosbox::setup how;
    how.machine = h == dosbox_x ? dosbox::dosbox_x : dosbox::dosbox_074;
    how.files = r.files;
    if (r.earlier == earlier_build::whole) how.files.push_back("BALEM_FX.WAD");
    if (r.earlier == earlier_build::broken) how.contents["BALEM_FX.WAD"] = "";
    how.redirect_output = r.output_to_file;
    how.read_only_game = r.dir == directory::mounted_read_only;
    switch (r.tool) {
        case tool_does::build: break;
        case tool_does::fail_halfway: how.environment = {"TOOLSTAT=2"}; break;
        case tool_does::build_nothing: how.environment = {"TOOLMAKE=0"}; break;
        case tool_does::build_not_whole: how.environment = {"TOOLMAKE=H"}; break;
        case tool_does::get_broken_off:
            how.environment = {"TOOLWAIT=1"};
            how.pressed_at_tool = "ctrl-c";
            break;
    }
    // Standard input is the keyboard, typed on once the key wait begins: the
    // first time a program asks DOS for a key, which a tool that waits for
    // Ctrl-C does first.
    const bool tool_asks_for_keys = r.tool == tool_does::get_broken_off;
    if (!tool_asks_for_keys && how.machine == dosbox::dosbox_x)
        how.pressed_at_key_wait = pressed(r.pressed);
    else if (!tool_asks_for_keys)
        how.typed_at_key_wait = typed(r.pressed);
    return how;
}

struct played {
    const row* r;
    host h;
};
void PrintTo(const played& p, std::ostream* out) { *out << p.r->name << " in " << host_name(p.h); }

std::vector<played> dos_rows() {
    std::vector<played> rows;
    for (const row& r : table())
        for (host h : {dosbox_074, dosbox_x})
            if (r.played_on(h)) rows.push_back({&r, h});
    return rows;
}

class DosScenario : public ::testing::TestWithParam<played> {};

TEST_P(DosScenario, ShowsTheModelsScreensAndComesOutAsTheRowSays) {
    const row& r = *GetParam().r;
    const host h = GetParam().h;
    const std::string where = std::string(host_name(h)) + ", " + r.name;
    const dosbox::setup how = setup_for(r, h);
    std::string missing;
    if (!dosbox::available(how.machine, &missing)) GTEST_SKIP() << missing;

    const dosbox::result got = dosbox::run(how);
    ASSERT_TRUE(got.finished) << where << ": DOSBox did not end by itself:\n" << got.log;
    ASSERT_TRUE(got.before.present) << where << ": no screen before the launcher\n" << got.log;
    model_start start;
    start.before = dosbox::picture_of(got.before);
    start.cursor_row = got.before.cursor_row;
    start.cursor_column = got.before.cursor_column;
    start.free_bytes = dosbox::free_bytes_for(how.machine, how.free_megabytes);
    const model_run m = play_model(r, h, start);
    check_model(where, r, h, m);

    const dosbox::screen_dump* dumps[moments] = {&got.tool, &got.key_wait, &got.game, &got.after};
    for (int moment = 0; moment < moments; ++moment) {
        EXPECT_EQ(dumps[moment]->present, m.reached[moment])
            << where << ": a screen " << moment_name(moment) << "\n" << got.log;
        if (!dumps[moment]->present || !m.reached[moment]) continue;
        EXPECT_EQ(differences(m.pictures[moment], dosbox::picture_of(*dumps[moment])), "")
            << where << ", " << moment_name(moment) << "; the screen in DOSBox:\n"
            << dosbox::shown(*dumps[moment]);
    }

    // How it ended, and what it left.
    EXPECT_EQ(got.error_level, "0") << where;
    std::set<std::string> left;
    for (const auto& file : got.game_files)
        if (file.first != "BALEMIRE.COM") left.insert(file.first);
    EXPECT_EQ(left, files_afterwards(r, m)) << where << ": the game directory";
    if (r.whole_build_left) {
        EXPECT_EQ(got.game_files.count("BALEM_FX.WAD") ? got.game_files.at("BALEM_FX.WAD") : "",
                  expected::whole_wad())
            << where;
    }
    if (m.ran_tool()) {
        EXPECT_EQ(got.tool.tail, " -sprite -add bsprites.wad BALEM_fx.wad") << where;
        // The interpreter carried out the redirection: the tool's standard
        // output, which alone it redirects, and DOS's "^C" there when it
        // broke the tool off.
        EXPECT_EQ(got.game_files.count("NULL") ? got.game_files.at("NULL") : "",
                  std::string(tool_says) + "\r\n" +
                      (r.tool == tool_does::get_broken_off ? "^C\r\n" : ""))
            << where << ": the tool's messages in NULL";
    }
    if (m.reached[at_the_game]) {
        EXPECT_EQ(got.game.tail, " -FILE BALEM_FX.WAD BALEMIRE.WAD") << where;
        // The key wait took its key whole: nothing of it is left for the game.
        EXPECT_EQ(got.memory_report.find("waiting key"), std::string::npos)
            << where << "\n" << got.memory_report;
    }
    EXPECT_EQ(got.output, r.output_to_file ? std::string(expected::exit_line) + "\r\n" : "")
        << where << ": standard output";
}

INSTANTIATE_TEST_SUITE_P(Table, DosScenario, ::testing::ValuesIn(dos_rows()),
                         [](const ::testing::TestParamInfo<played>& info) {
                             return info.param.r->name +
                                    (info.param.h == dosbox_x ? "InDosboxX" : "InDosbox074");
                         });

}  // namespace
