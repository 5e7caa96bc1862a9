// What the DOS build alone promises, in DOSBox without a display: the free
// space as DOSBox gives it, the interpreter as the run-time finds it, a
// status that comes back, keys read whole, video modes, memory and the
// processor. Each case runs BALEMIRE.COM with the DOS stand-ins for the
// sprite tool and the game, which dump the text screen and the cursor when
// they start, between two dumps by SCRDUMP.COM before and after the
// launcher (and KEYDUMP.COM at the key wait). The same case is run
// in-process against the fake host, and every dump must show, cell by cell
// (character and attribute, blink included), the screen from before the
// launcher with the cells that the program's screen model knows at that
// moment laid over it, and the model's cursor. The runs every host plays
// are the scenario table's (dosbox_scenario_test.cc).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dos_pictures.h"
#include "dosbox_session.h"
#include "expected_screens.h"
#include "fake_host.h"
#include "screen/text_screen.h"

namespace {

constexpr char tool_command[] = "command deusf -sprite -add bsprites.wad BALEM_fx.wad > NULL ";
constexpr char game_command[] = "command DOOM2 -FILE BALEM_FX.WAD BALEMIRE.WAD";
constexpr char exit_line_bytes[] = "The BALEMIRE for DOOM ][ exiting.....\r\n";

const std::vector<std::string> all_files = {"BALEMIRE.WAD", "BSPRITES.WAD", "DEUSF.EXE",
                                            "DOOM2.EXE", "DOOM2.WAD"};

// What the sprite tool does in a case, as the launcher sees it.
struct tool_outcome {
    int status_seen = 0;  // what run_command gives back for it
    bool builds = true;
    bool runs = true;     // false when no interpreter could be started
    // False when the tool is the interpreter itself: nobody redirects its
    // line to NULL, so it lands on the launcher's standard output.
    bool redirected = true;
    bool whole = true;    // false: the tool stops after the first 4 bytes
    int not_started_error = 2;  // the DOS error when it does not run
    int directory_error = 0;    // not 0: the drive cannot be written, this error number
};

constexpr char tool_line[] = "stand-in sprite tool\r\n";

// The same case in-process: the fake host scripted as DOSBox will behave.
void run_model(const dosbox::setup& how, const tool_outcome& tool,
               const dosbox::screen_dump& before) {
    fake::reset();
    fake::host_state& host = fake::host();
    host.cursor_start_row = before.cursor_row;
    host.cursor_start_column = before.cursor_column;
    start_text_screen();
    for (const std::string& name : how.files) fake::add_file(name);
    for (const std::string& name : how.directories) fake::add_file(name);
    host.free_bytes = dosbox::free_bytes_for(how.machine, how.free_megabytes);
    host.key = how.key.empty() ? -1 : static_cast<unsigned char>(how.key[0]);
    if (!how.typed_at_key_wait.empty())
        host.key = static_cast<int>(std::stoul(how.typed_at_key_wait.substr(0, 4), nullptr, 16) & 0xFF);
    for (const auto& file : how.contents) {
        fake::add_file(file.first);
        if (file.second != expected::whole_wad()) fake::host().not_whole.insert(file.first);
    }
    if (!tool.runs) {
        host.outcome = command_not_started;
        host.command_error = tool.not_started_error;
    }
    host.directory_error = tool.directory_error;
    host.on_command = [tool](const std::string& line) {
        if (line.rfind("deusf", 0) != 0) return 0;
        if (tool.builds) fake::add_file("BALEM_FX.WAD");
        if (tool.builds && !tool.whole) fake::host().not_whole.insert("BALEM_FX.WAD");
        if (tool.builds && tool.whole) fake::host().not_whole.erase("BALEM_FX.WAD");
        return tool.status_seen;
    };
    fake::run_program();
}

bool model_called(const std::string& call) {
    for (const std::string& made : fake::host().calls)
        if (made == call) return true;
    return false;
}

void expect_screen(const dosbox::screen_dump& actual, const dosbox::screen_dump& before,
                   const fake::terminal_update& model, const std::string& moment) {
    ASSERT_TRUE(actual.present) << "no dump " << moment;
    EXPECT_EQ(scenario::differences(dosbox::with_model(before, model), dosbox::picture_of(actual)),
              "")
        << moment << "; the screen in DOSBox:\n" << dosbox::shown(actual);
}

dosbox::screen_dump blank_screen() {
    dosbox::screen_dump blank;
    blank.present = true;
    blank.cursor_row = 1;
    blank.cursor_column = 1;
    for (auto& row : blank.cells)
        for (auto& cell : row) {
            cell[0] = ' ';
            cell[1] = 0x07;
        }
    return blank;
}

std::string with_dos_line_ends(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Runs the case in DOSBox and in-process, and checks every moment that a
// dump shows against the model: at the tool, at the key wait (where asked),
// at the game and after the end, the exit line's bytes, and the files left.
dosbox::result run_and_compare(const dosbox::setup& how, const tool_outcome& tool = {}) {
    dosbox::result got = dosbox::run(how);
    EXPECT_TRUE(got.finished) << "DOSBox did not end by itself:\n" << got.log;
    EXPECT_TRUE(got.before.present) << got.log;
    if (!got.before.present) return got;
    // Mode 3 set anew: a blank screen with the cursor at the top.
    if (!how.video_mode.empty()) got.before = blank_screen();
    run_model(how, tool, got.before);

    EXPECT_EQ(got.tool.present, model_called(tool_command) && tool.runs)
        << "the sprite tool's run";
    if (got.tool.present && model_called(tool_command))
        expect_screen(got.tool, got.before, fake::update_before(tool_command), "at the tool");
    if (how.dump_at_key_wait) {
        EXPECT_EQ(got.key_wait.present, model_called("key")) << "the key wait";
        if (got.key_wait.present && model_called("key"))
            expect_screen(got.key_wait, got.before, fake::update_before("key"),
                          "at the key wait");
    }
    EXPECT_EQ(got.game.present, model_called(game_command)) << "the game's run";
    if (got.game.present && model_called(game_command))
        expect_screen(got.game, got.before, fake::update_before(game_command), "at the game");
    if (how.redirect_output) {
        // The exit line went to the file; the cursor went where its line end
        // would have taken it on the screen.
        fake::terminal_update end = fake::host().updates.back();
        end.cursor_row = 25;
        end.cursor_column = 1;
        expect_screen(got.after, got.before, end, "at the end");
        const std::string tool_output = got.tool.present && !tool.redirected ? tool_line : "";
        EXPECT_EQ(got.output, tool_output + with_dos_line_ends(fake::host().standard_output));
        EXPECT_EQ(got.output, tool_output + exit_line_bytes);
    }

    // Nothing but what the model has, the launcher itself, and the NULL of
    // the interpreter's redirection when the tool ran through it.
    std::set<std::string> expected = {"BALEMIRE.COM"};
    for (const auto& file : fake::host().files)
        if (file.second == 0) expected.insert(file.first);
    if (got.game_files.count("NULL") != 0 && got.tool.present) expected.insert("NULL");
    std::vector<std::string> names = got.game_names();
    EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.end()), names);
    return got;
}


std::vector<std::string> without(std::vector<std::string> names, const std::string& name) {
    std::vector<std::string> kept;
    for (const std::string& each : names)
        if (each != name) kept.push_back(each);
    return kept;
}

TEST(DosLauncher, FourMegabytesFreeIsTooLittle) {
    dosbox::setup how;
    how.free_megabytes = 4;  // 4,161,536 bytes
    dosbox::result got = run_and_compare(how);
    EXPECT_FALSE(got.tool.present);
    EXPECT_EQ(got.after.row(12).substr(21, 35), "Current drive has 4161536 free.    ");
    EXPECT_EQ(got.after.row(18).substr(20, 35), "    !! FREE DISK SPACE < 4.5 MEG !!");
}

TEST(DosLauncher, FiveMegabytesFreeIsEnough) {
    dosbox::setup how;
    how.free_megabytes = 5;  // 5,201,920 bytes
    dosbox::result got = run_and_compare(how);
    ASSERT_TRUE(got.tool.present);
    EXPECT_EQ(got.tool.row(6).substr(21, 31), "Current drive has 5201920 free.");
    EXPECT_TRUE(got.game.present);
}

// The tool's output is empty, as a full disk leaves it, where a whole WAD
// built by the stand-in is 80 bytes: it goes, the panel says so, and the
// game does not start on it.
TEST(DosLauncher, AnEmptyBuildIsRemovedAndShownAsNoWholeWad) {
    dosbox::setup how;
    how.environment = {"TOOLMAKE=E"};
    tool_outcome tool;
    tool.whole = false;
    dosbox::result got = run_and_compare(how, tool);
    EXPECT_TRUE(got.tool.present);
    EXPECT_EQ(got.game_files.count("BALEM_FX.WAD"), 0u);
    EXPECT_FALSE(got.game.present);
    EXPECT_EQ(got.after.row(18).substr(20, 31), "   !! The sprite tool built no ");
    EXPECT_EQ(got.after.row(19).substr(20, 27), "      whole BALEM_FX.WAD !!");
}

// An interpreter that passes the status back (here the stand-in tool is
// the interpreter itself): the failure panel, and the half-built
// BALEM_FX.WAD removed, so that the next run installs again.
TEST(DosLauncher, AFailingStatusThatComesBackIsShownAndTheHalfBuiltFileRemoved) {
    dosbox::setup how;
    how.environment = {"TOOLSTAT=3", "COMSPEC=C:\\DEUSF.EXE"};
    dosbox::result got = run_and_compare(how, tool_outcome{3, true, true, false});
    EXPECT_EQ(got.game_files.count("BALEM_FX.WAD"), 0u);
    EXPECT_FALSE(got.game.present);
    EXPECT_EQ(got.after.row(18).substr(20, 34), "   !! The sprite tool failed with ");
    EXPECT_EQ(got.after.row(19).substr(20, 20), "      exit status 3 ");
}

// A directory that the failed tool left under the built file's name is
// not removed.
TEST(DosLauncher, AFailingToolsDirectoryIsNotRemoved) {
    dosbox::setup how;
    how.environment = {"TOOLSTAT=3", "TOOLMAKE=D", "COMSPEC=C:\\DEUSF.EXE"};
    dosbox::result got = dosbox::run(how);
    EXPECT_TRUE(got.finished) << got.log;
    EXPECT_EQ(got.game_files["BALEM_FX.WAD"], "<directory>");
    EXPECT_EQ(got.after.row(19).substr(20, 20), "      exit status 3 ");
}

// DOSBox's function 08h gives back at once at the end of a redirected input.
TEST(DosLauncher, AnEmptyStandardInputEndsTheKeyWait) {
    dosbox::setup how;
    how.key = "";
    how.dump_at_key_wait = true;
    dosbox::result got = run_and_compare(how);
    EXPECT_TRUE(got.key_wait.present);
    EXPECT_TRUE(got.game.present);
}

TEST(DosLauncher, ADirectoryOfARequiredNameIsPresent) {
    dosbox::setup how;
    how.files = without(all_files, "DOOM2.WAD");
    how.directories = {"DOOM2.WAD"};
    dosbox::result got = run_and_compare(how);
    EXPECT_TRUE(got.tool.present);
    EXPECT_TRUE(got.game.present);
}

struct interpreter_case {
    const char* name;
    std::vector<std::string> environment;
    tool_outcome tool;
    std::vector<std::string> more_files;
};

class DosInterpreter : public ::testing::TestWithParam<interpreter_case> {};

TEST_P(DosInterpreter, IsFoundAsTheRunTimeFoundIt) {
    dosbox::setup how;
    how.environment = GetParam().environment;
    for (const std::string& name : GetParam().more_files) how.files.push_back(name);
    run_and_compare(how, GetParam().tool);
}

INSTANTIATE_TEST_SUITE_P(
    Comspec, DosInterpreter,
    ::testing::Values(
        interpreter_case{"WithoutExtension", {"COMSPEC=Z:\\COMMAND"}, {}, {}},
        interpreter_case{"NotThereFallsBackToThePath", {"COMSPEC=C:\\NOWHERE\\COMMAND.COM"}, {}, {}},
        // Its text would be run as a program.
        interpreter_case{"ABatchFileIsPassedOver", {"COMSPEC=C:\\SHELL.BAT"}, {}, {"SHELL.BAT"}},
        // Nothing could be started: the tool's run gives -1, a failure.
        interpreter_case{"NowhereAtAll", {"COMSPEC=C:\\NOWHERE.COM", "PATH=C:\\NOWHERE"},
                         {-1, false, false}, {}}),
    [](const ::testing::TestParamInfo<interpreter_case>& info) { return info.param.name; });

// An .EXE header that asks for more memory than there is: EXEC fails with
// DOS error 8, insufficient memory.
std::string exe_too_big_to_load() {
    std::string header(32, '\0');
    header[0] = 'M';
    header[1] = 'Z';
    header[2] = 32;     // bytes in the last page
    header[4] = 1;      // pages
    header[8] = 2;      // header paragraphs
    header[10] = header[11] = header[12] = header[13] = '\xFF';  // min and max allocation
    return header;
}

struct interpreter_failure_case {
    const char* name;
    std::vector<std::string> environment;
    std::map<std::string, std::string> contents;
    int error_number;  // in the panel
};

class DosInterpreterNotStarted : public ::testing::TestWithParam<interpreter_failure_case> {};

TEST_P(DosInterpreterNotStarted, IsNamedWithItsDosErrorNumber) {
    dosbox::setup how;
    how.environment = GetParam().environment;
    how.contents = GetParam().contents;
    tool_outcome tool{-1, false, false};
    tool.not_started_error = GetParam().error_number;
    dosbox::result got = run_and_compare(how, tool);
    const std::string first = "   !! DOS error " + std::to_string(GetParam().error_number) +
                              " while starting ";
    EXPECT_EQ(got.after.row(18).substr(20, first.size()), first);
    EXPECT_EQ(got.after.row(19).substr(20, 33), "      the command interpreter !! ");
}

INSTANTIATE_TEST_SUITE_P(
    Comspec, DosInterpreterNotStarted,
    ::testing::Values(
        interpreter_failure_case{"TooBigToLoad", {"COMSPEC=C:\\BIG.EXE"},
                                 {{"BIG.EXE", exe_too_big_to_load()}}, 12},
        interpreter_failure_case{"MissingEverywhere", {"COMSPEC=C:\\NOWHERE.COM", "PATH=C:\\NOWHERE"},
                                 {}, 2}),
    [](const ::testing::TestParamInfo<interpreter_failure_case>& info) { return info.param.name; });

// The key wait with the keyboard as standard input: KEYDUMP.COM types the
// key when the wait has begun. Ctrl-C is never the key: the program ends
// there, the screen as it was with the cursor below the box, no game and
// no exit line; keys typed while the tool ran (TOOLKEYS:
// a Ctrl-C and an "x") are thrown away before the wait.
struct key_case {
    const char* name;
    std::string typed;  // at the key wait
    bool plays;
    std::vector<std::string> environment;
    std::string key_file = "";  // standard input from a file with these bytes instead
};

void PrintTo(const key_case& c, std::ostream* out) { *out << c.name; }

class DosKeyWait : public ::testing::TestWithParam<key_case> {};

void expect_ended_at_key_wait(const dosbox::result& got) {
    EXPECT_FALSE(got.game.present);
    EXPECT_EQ(got.output, "");
    EXPECT_EQ(got.error_level, "0");
    fake::terminal_update at_wait = fake::update_before("key");
    at_wait.cursor_row = ended_cursor_row;
    at_wait.cursor_column = ended_cursor_column;
    expect_screen(got.after, got.before, at_wait, "after the break");
}

TEST_P(DosKeyWait, TakesOneKeyWholeAndNeverABreak) {
    const key_case& c = GetParam();
    dosbox::setup how;
    how.environment = c.environment;
    if (c.key_file.empty()) {
        how.typed_at_key_wait = c.typed;
    } else {
        how.key = c.key_file;
        how.dump_at_key_wait = true;
    }
    dosbox::result got = dosbox::run(how);
    ASSERT_TRUE(got.finished) << got.log;
    ASSERT_TRUE(got.before.present && got.key_wait.present) << got.log;
    run_model(how, tool_outcome{}, got.before);
    expect_screen(got.key_wait, got.before, fake::update_before("key"), "at the key wait");
    if (!c.plays) {
        expect_ended_at_key_wait(got);
        return;
    }
    ASSERT_TRUE(got.game.present);
    // Nothing of the key is left for the game or the prompt.
    EXPECT_EQ(got.memory_report.find("waiting key"), std::string::npos) << got.memory_report;
    EXPECT_EQ(got.output, exit_line_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DosKeyWait,
    ::testing::Values(
        key_case{"F1ReadWhole", "3B00", true, {}},
        key_case{"TypedDuringTheToolIsThrownAway", "1579", true, {"TOOLKEYS=1"}},
        key_case{"CtrlCFromAFile", "", false, {}, std::string(1, '\x03')}),
    [](const ::testing::TestParamInfo<key_case>& info) { return info.param.name; });

// A mode other than 80-column text before the launcher: mode 3 is set, and
// the screen is drawn as on a blank one; 80x50 text is left as it is.
struct video_case {
    const char* name;
    const char* modes;   // for SETMODE.COM
    const char* screen;  // as the game finds it
};

void PrintTo(const video_case& c, std::ostream* out) { *out << c.name; }

class DosVideoMode : public ::testing::TestWithParam<video_case> {};

TEST_P(DosVideoMode, IsEightyColumnTextForTheLauncher) {
    dosbox::setup how;
    how.video_mode = GetParam().modes;
    how.dump_at_key_wait = true;
    dosbox::result got = run_and_compare(how);
    EXPECT_TRUE(got.key_wait.present && got.game.present);
    EXPECT_NE(got.memory_report.find(GetParam().screen), std::string::npos) << got.memory_report;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DosVideoMode,
    ::testing::Values(video_case{"FortyColumnText", "1", "screen 80 columns 25 rows"},
                      video_case{"Graphics320x200", "13", "screen 80 columns 25 rows"},
                      video_case{"EightyByFiftyIsLeft", "3 1112", "screen 80 columns 50 rows"}),
    [](const ::testing::TestParamInfo<video_case>& info) { return info.param.name; });

// With less free memory than the program, its .bss and its stack need,
// one line says how much it needs, and nothing is written past the block:
// the programs after it run as before, on the same screen.
TEST(DosLauncher, TooLittleMemoryIsSaidInOneLine) {
    dosbox::setup how;
    // Room for DOS to load the program (its image, the segment prefix and
    // the environment), and far less than it needs with .bss and the stack:
    // taken from the image's size, so that the case holds as the code grows.
    const long long image = dosbox::file_size(DOS_PROGRAMS "/BALEMIRE.COM");
    how.leave_kilobytes = static_cast<int>((image + 256) / 1024 + 2);
    dosbox::result got = dosbox::run(how);
    ASSERT_TRUE(got.finished) << got.log;
    long needed = 0;
    char rest[64] = "";
    ASSERT_EQ(std::sscanf(got.output.c_str(), "The BALEMIRE needs %ld bytes of free %63[^\r]",
                          &needed, rest), 2) << got.output << got.log;
    EXPECT_EQ(std::string(rest), "memory.");
    EXPECT_EQ(got.output, "The BALEMIRE needs " + std::to_string(needed) +
                              " bytes of free memory.\r\n");
    EXPECT_GT(needed, dosbox::file_size(DOS_PROGRAMS "/BALEMIRE.COM") + 256);
    EXPECT_LE(needed, 24 * 1024);
    EXPECT_EQ(got.error_level, "1");
    EXPECT_FALSE(got.tool.present);
    ASSERT_TRUE(got.after.present);
    scenario::picture unchanged = dosbox::picture_of(got.before);
    unchanged.cursor_row = got.after.cursor_row;
    unchanged.cursor_column = got.after.cursor_column;
    EXPECT_EQ(scenario::differences(unchanged, dosbox::picture_of(got.after)), "")
        << "the screen as it was";
}


// The same cases in DOSBox-X, whose DOS acts on Ctrl-C itself, driven from
// node: keys are pressed on its keyboard.
class DosboxX : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string missing;
        if (!dosbox::available(dosbox::dosbox_x, &missing)) GTEST_SKIP() << missing;
    }
    static dosbox::setup in_dosbox_x() {
        dosbox::setup how;
        how.machine = dosbox::dosbox_x;
        return how;
    }
};

// A key with a two-part code ends the wait and is read whole: F1 (0, 3Bh).
// (Ctrl+2, 0 and 03h, is the scenario table's.)
TEST_F(DosboxX, F1IsReadWholeAndStartsTheGame) {
    dosbox::setup how = in_dosbox_x();
    how.pressed_at_key_wait = "f1";
    dosbox::result got = run_and_compare(how);
    ASSERT_TRUE(got.game.present) << got.log;
    EXPECT_EQ(got.memory_report.find("waiting key"), std::string::npos) << got.memory_report;
}

// DOS writes "^C" to standard output before it calls the break handler:
// neither in the box nor in the file that standard output goes to.
TEST_F(DosboxX, CtrlCOrCtrlBreakAtTheKeyWaitEndsWithoutCaretCInTheBoxOrTheOutput) {
    for (const char* key : {"ctrl-c", "ctrl-break"})
    for (bool redirected : {false, true}) {
        SCOPED_TRACE(std::string(key) + (redirected ? ", standard output to a file"
                                                    : ", standard output on the screen"));
        dosbox::setup how = in_dosbox_x();
        how.pressed_at_key_wait = key;
        how.redirect_output = redirected;
        dosbox::result got = dosbox::run(how);
        ASSERT_TRUE(got.finished) << got.log;
        ASSERT_TRUE(got.before.present && got.key_wait.present) << got.log;
        run_model(how, tool_outcome{}, got.before);
        expect_ended_at_key_wait(got);
    }
}

// On an 8086 or a 286 the start-up's 8086 code finds no 386: one line and
// status 1. No screen dump here: the dump programs need a 386 too.
class DosboxXCpu : public DosboxX, public ::testing::WithParamInterface<const char*> {};

TEST_P(DosboxXCpu, BelowA386SaysSoInOneLine) {
    dosbox::setup how = in_dosbox_x();
    how.cpu_type = GetParam();
    how.dumps = false;
    dosbox::result got = dosbox::run(how);
    ASSERT_TRUE(got.finished) << got.log;
    EXPECT_EQ(got.output, "The BALEMIRE needs a 386 or later.\r\n");
    EXPECT_EQ(got.error_level, "1");
    EXPECT_EQ(got.game_names(), (std::vector<std::string>{"BALEMIRE.COM", "BALEMIRE.WAD",
                                                          "BSPRITES.WAD", "DEUSF.EXE",
                                                          "DOOM2.EXE", "DOOM2.WAD"}));
}

INSTANTIATE_TEST_SUITE_P(Processors, DosboxXCpu, ::testing::Values("8086", "286"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("Cpu") + info.param;
                         });

TEST_F(DosboxX, A386RunsTheLauncher) {
    dosbox::setup how = in_dosbox_x();
    how.cpu_type = "386";
    dosbox::result got = run_and_compare(how);
    EXPECT_TRUE(got.game.present) << got.log;
}

// Only the driver's mark of the engine's own crash, its status and its line
// together, runs a DOSBox-X case again; every other end is the test's.
TEST(DosboxXEngineCrash, IsToldByTheDriversStatusAndLineTogether) {
    const std::string line =
        "dosbox_x_driver: the engine crashed: RuntimeError: memory access out of bounds";
    const struct {
        const char* what;
        int status;  // as std::system gives it
        std::string log;
        std::string crash;
    } cases[] = {
        {"status and line", W_EXITCODE(75, 0),
         "C:\\GAME>BALEMIRE.COM\r\n" + line + "\n    at engine.wasm\n", line},
        {"the line first", W_EXITCODE(75, 0), line + "\n", line},
        {"the status alone", W_EXITCODE(75, 0), "dosbox_x_driver: Error: no such key: f2\n", ""},
        {"the line alone", W_EXITCODE(1, 0), line + "\n", ""},
        {"the line within another", W_EXITCODE(75, 0), "DOS printed " + line + "\n", ""},
        {"the time limit", W_EXITCODE(124, 0), line + "\n", ""},
        {"killed", SIGKILL, line + "\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dosbox::engine_crash(c.status, c.log), c.crash) << c.what;
}

TEST(DosBuild, TheLauncherFitsIn16KiB) {
    long long size = dosbox::file_size(DOS_PROGRAMS "/BALEMIRE.COM");
    std::printf("BALEMIRE.COM: %lld bytes\n", size);
    RecordProperty("bytes", static_cast<int>(size));
    EXPECT_GT(size, 0);
    EXPECT_LE(size, 16 * 1024);
}

// The paragraphs (16 bytes) of conventional memory that the blocks of this
// owner take while the stand-in game runs, their headers included.
long paragraphs_owned_by(const std::string& report, long owner) {
    std::istringstream lines(report);
    std::string line;
    long total = 0;
    while (std::getline(lines, line)) {
        long block = 0, block_owner = 0, size = 0;
        if (std::sscanf(line.c_str(), "block %ld owner %ld size %ld", &block, &block_owner,
                        &size) == 3 &&
            block_owner == owner)
            total += size + 1;
    }
    return total;
}

// The program segment prefixes from the game up: the game, its
// interpreter, the launcher, ...
std::vector<long> program_chain(const std::string& report) {
    std::istringstream lines(report);
    std::string line;
    std::vector<long> chain;
    while (std::getline(lines, line)) {
        long psp = 0, parent = 0, environment = 0;
        if (std::sscanf(line.c_str(), "psp %ld parent %ld environment %ld", &psp, &parent,
                        &environment) == 3)
            chain.push_back(psp);
    }
    return chain;
}

long largest_free(const std::string& report) {
    long largest = 0;
    std::sscanf(report.c_str(), "largest %ld", &largest);
    return largest;
}

TEST(DosBuild, KeepsAtMost24KiBOfConventionalMemoryWhileTheGameRuns) {
    dosbox::setup how;
    how.files.push_back("BALEM_FX.WAD");
    dosbox::result launched = dosbox::run(how);
    dosbox::setup prompt;
    prompt.program = "DOOM2.EXE";
    dosbox::result alone = dosbox::run(prompt);

    std::vector<long> chain = program_chain(launched.memory_report);
    ASSERT_GE(chain.size(), 3u) << launched.memory_report;
    const long launcher = paragraphs_owned_by(launched.memory_report, chain[2]);
    const long interpreter = paragraphs_owned_by(launched.memory_report, chain[1]);
    const long game_launched =
        paragraphs_owned_by(launched.memory_report, chain[0]) + largest_free(launched.memory_report);
    std::vector<long> alone_chain = program_chain(alone.memory_report);
    ASSERT_GE(alone_chain.size(), 1u) << alone.memory_report;
    const long game_alone =
        paragraphs_owned_by(alone.memory_report, alone_chain[0]) + largest_free(alone.memory_report);

    std::printf("launcher keeps %ld bytes, its interpreter %ld; the game gets %ld bytes, "
                "%ld from the prompt\n",
                launcher * 16, interpreter * 16, game_launched * 16, game_alone * 16);
    RecordProperty("launcher_bytes", static_cast<int>(launcher * 16));
    RecordProperty("interpreter_bytes", static_cast<int>(interpreter * 16));
    RecordProperty("game_bytes", static_cast<int>(game_launched * 16));
    RecordProperty("game_bytes_from_prompt", static_cast<int>(game_alone * 16));
    EXPECT_GT(launcher, 0);
    EXPECT_LE(launcher * 16, 24 * 1024);
}

}  // namespace
