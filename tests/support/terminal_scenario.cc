#include "terminal_scenario.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

#include "read_file.h"
#include "terminal_pictures.h"

namespace scenario {

namespace {

// How the host's programs end their lines: Windows' with CR LF.
std::string line_end(host h) { return h == wine ? "\r\n" : "\n"; }

}  // namespace

std::vector<const row*> rows_played_on(host h) {
    std::vector<const row*> rows;
    for (const row& r : table())
        if (r.played_on(h)) rows.push_back(&r);
    return rows;
}

std::string name_of(const ::testing::TestParamInfo<const row*>& info) { return info.param->name; }

harness::Options terminal_options(const row& r, const harness::GameDirectory& dir) {
    harness::Options o;
    o.directory = dir.game();
    o.rows = r.rows;
    o.columns = r.columns;
    o.answers_queries = r.answers;
    o.prefill = terminal_prefill(r);
    if (r.output_to_file) {
        o.stdout_mode = harness::Options::Stream::file;
        o.stdout_file = dir.record("out.txt");
    }
    return o;
}

void make_earlier_build(const row& r, const harness::GameDirectory& dir) {
    if (r.earlier == earlier_build::whole) dir.make_files({"BALEM_FX.WAD"});
    if (r.earlier == earlier_build::broken) dir.make_files({"BALEM_FX.WAD"}, "");
}

std::string read_only_mount::make(const std::string& directory) {
    if (geteuid() != 0) return "needs root to mount";
    // A new bind mount does not take the read-only flag in the same call, so a second call
    // remounts it read-only.
    if (mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "this machine cannot make a bind mount";
    // Noted between the two calls, so that the destructor undoes the bind mount even when the
    // remount fails.
    mounted_ = directory;
    if (mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return "this machine cannot make a bind mount read-only";
    return "";
}

read_only_mount::~read_only_mount() {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
}

std::string make_directory(const row& r, host h, const harness::GameDirectory& dir,
                           read_only_mount* read_only, const std::function<void()>& as_nobody) {
    // Permission bits do not hold root back, so as root the launcher has to run as another user to
    // be refused; for an ordinary user, clearing the write bits is enough.
    const bool root = geteuid() == 0;
    switch (r.dir) {
        case directory::writable:
            break;
        case directory::not_the_users:
            if (root)
                as_nobody();  // root's 0755 game directory
            else
                chmod(dir.game().c_str(), 0555);
            break;
        case directory::mounted_read_only:
            return read_only->make(dir.game());
        case directory::null_not_the_users:
            // NULL has to be written before its mode is narrowed: without root, 0444 would refuse
            // this write as well.
            dir.make_files({"NULL"}, null_from_before + line_end(h));
            if (root) {
                as_nobody();
                chmod(dir.game().c_str(), 0777);        // nobody may make files there
                chmod(dir.file("NULL").c_str(), 0600);  // but not write root's NULL
            } else {
                chmod(dir.file("NULL").c_str(), 0444);
            }
            break;
    }
    return "";
}

namespace {

// play_on_terminal, which gives up with the first wait that runs out (an
// ASSERT, which returns from a function that returns nothing) or the first
// screen that differs; *TO_THE_END says whether it came to the end.
void play(const std::string& where, const row& r, const terminal_host& t,
          const harness::GameDirectory& dir, harness::Session& s, terminal_play* out,
          bool* to_the_end) {
    // The model, played again with the free space the launcher shows.
    model_start start;
    start.before = terminal_before(r);
    // A reference into OUT, so each replay of the model also updates what the caller gets.
    model_run& m = out->m;
    m = play_model(r, t.h, start);
    check_model(where, r, t.h, m);
    auto with_free_space_shown = [&](const harness::Session& shown_on) {
        const long long shown = free_bytes_shown(shown_on);
        // No figure on the screen (-1), or the one already played with, leaves the model as it is.
        if (shown < 0 || shown == start.free_bytes) return;
        start.free_bytes = shown;
        m = play_model(r, t.h, start);
    };

    s.start();
    if (m.reached[at_the_tool]) {
        // Both conditions count: the tool's file shows that it has started, and the free space
        // must be on the screen before the model can be replayed with it and compared.
        ASSERT_TRUE(s.wait_until([&](const harness::Session& now) {
            return exists(t.tool_started) && free_bytes_shown(now) >= 0;
        })) << where << ": the sprite tool did not start\n" << s.describe();
        with_free_space_shown(s);
        if (!expect_terminal(where, at_the_tool, m.pictures[at_the_tool], s, t.h)) return;
        std::ofstream(dir.record(let_tool_go)) << "";
        if (r.tool == tool_does::get_broken_off) {
            ASSERT_TRUE(s.wait_until([&](const harness::Session&) {
                return t.tool_began_its_file();
            })) << where << ": the tool did not begin its file\n" << s.describe();
            // Ctrl+C goes out only after the tool has begun its file, so the break cannot come
            // before the tool's work.
            s.send("\x03");
        }
    }
    if (m.reached[at_the_key_wait]) {
        ASSERT_TRUE(s.wait_until(t.waits_for_a_key)) << where << ": no key wait\n" << s.describe();
        if (!expect_terminal(where, at_the_key_wait, m.pictures[at_the_key_wait], s, t.h)) return;
        // Ctrl+2 sends a zero byte, which needs a string of explicit length: converted from a
        // literal, the string would end before that byte and be empty.
        s.send(r.pressed == key::ctrl_c ? "\x03" : r.pressed == key::ctrl_2 ? std::string(1, '\0')
                                                                          : "y");
    }
    if (m.reached[at_the_game]) {
        ASSERT_TRUE(s.wait_until([&](const harness::Session&) { return exists(t.game_started); }))
            << where << ": the game did not start\n" << s.describe();
        if (!expect_terminal(where, at_the_game, m.pictures[at_the_game], s, t.h)) return;
        std::ofstream(dir.record(let_game_go)) << "";
    }
    out->status = s.wait_exit(t.exit_limit);
    // A row that never reaches the tool gets its free space here for the first time, so this
    // replay has to come before the last picture is compared.
    with_free_space_shown(s);
    // A difference here fails the test, yet the play still counts as having come to the end,
    // unlike at the earlier screens.
    expect_terminal(where, at_the_end, m.pictures[at_the_end], s, t.h);
    *to_the_end = true;
}

}  // namespace

bool play_on_terminal(const std::string& where, const row& r, const terminal_host& t,
                      const harness::GameDirectory& dir, harness::Session& s, terminal_play* out) {
    bool to_the_end = false;
    play(where, r, t, dir, s, out, &to_the_end);
    return to_the_end;
}

void expect_runs_and_outputs(const std::string& where, const row& r, const terminal_host& t,
                              const harness::GameDirectory& dir, const harness::Options& o,
                              const terminal_play& played) {
    using harness::read_file;
    const std::string end = line_end(t.h);
    EXPECT_EQ(exists(t.tool_started), r.tool_runs) << where << ": the tool's run";
    if (r.dir == directory::null_not_the_users) {
        EXPECT_EQ(read_file(dir.file("NULL")), null_from_before + end)
            << where << ": NULL as it was";
    } else if (played.m.ran_tool()) {
        // For fail_halfway, NULL must hold three lines in this order: the usual message, the one
        // on output and the one on error. Both streams therefore have to end up in the one file.
        std::string said = tool_says + end;
        if (r.tool == tool_does::fail_halfway)
            said += tool_says_on_output + end + tool_says_on_error + end;
        EXPECT_EQ(read_file(dir.file("NULL")), said) << where << ": the tool's messages in NULL";
    }
    EXPECT_EQ(exists(t.game_started), r.game_runs) << where << ": the game's run";
    if (r.output_to_file) {
        EXPECT_EQ(read_file(o.stdout_file), expected::exit_line + end)
            << where << ": standard output";
    }
}

bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// LEFT_OUT must be in upper case, as names are looked up in it after the change of case. Names
// that differ only in case, such as a.txt and A.TXT, come out as one. A directory that cannot be
// opened gives an empty set, just as an empty directory does.
std::set<std::string> names_in(const std::string& directory,
                               const std::set<std::string>& left_out) {
    std::set<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (left_out.count(name) == 0) names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

}  // namespace scenario
