#include "dosbox_session.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "expected_screens.h"
#include "game_directory.h"
#include "read_file.h"

namespace dosbox {

namespace {

using harness::read_file;

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

screen_dump read_dump(const std::string& path) {
    screen_dump dump;
    std::string bytes = read_file(path);
    if (bytes.size() != 128 + 2 + 4000) return dump;
    dump.present = true;
    unsigned length = static_cast<unsigned char>(bytes[0]);
    dump.tail = bytes.substr(1, std::min(length, 126u));
    dump.cursor_row = static_cast<unsigned char>(bytes[128]) + 1;
    dump.cursor_column = static_cast<unsigned char>(bytes[129]) + 1;
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            for (int part = 0; part < 2; ++part)
                dump.cells[row][column][part] =
                    static_cast<unsigned char>(bytes[130 + (row * 80 + column) * 2 + part]);
    return dump;
}

std::map<std::string, std::string> contents_of(const std::string& directory) {
    std::map<std::string, std::string> files;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat status;
            std::string path = directory + "/" + name;
            bool is_directory = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
            files[name] = is_directory ? "<directory>" : read_file(path);
        }
        closedir(dir);
    }
    return files;
}

bool copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

// The directories as the emulator sees them: DOSBox 0.74 mounts the
// host's own; the DOSBox-X driver copies them into its file system under
// these names, and the results back.
std::string configuration(const setup& how, const std::string& game, const std::string& programs,
                          const std::string& out) {
    std::string autoexec;
    auto line = [&](const std::string& text) { autoexec += text + "\r\n"; };
    line("@echo off");
    line("mount c " + game + " -freesize " + std::to_string(how.free_megabytes) +
         (how.read_only_game ? " -ro" : ""));
    line("mount d " + programs);
    line("mount e " + out);
    line("c:");
    for (const std::string& variable : how.environment) line("set " + variable);
    if (how.dumps) line("d:\\SCRDUMP.COM E:\\BEFORE.DMP");
    if (!how.video_mode.empty()) line("d:\\SETMODE.COM " + how.video_mode);
    if (how.dump_at_key_wait || !how.typed_at_key_wait.empty() ||
        !how.pressed_at_key_wait.empty())
        line("d:\\KEYDUMP.COM " + how.typed_at_key_wait);
    if (how.leave_kilobytes > 0)
        line("d:\\LEAVEMEM.COM " + std::to_string(how.leave_kilobytes));
    const bool from_keyboard = !how.typed_at_key_wait.empty() ||
                               !how.pressed_at_key_wait.empty() || !how.pressed_at_tool.empty();
    line(how.program + (from_keyboard ? "" : " < E:\\KEY.TXT") +
         (how.redirect_output ? " > E:\\OUT.TXT" : ""));
    // A redirection opens its file whether the condition holds or not.
    line("if errorlevel 1 echo errorlevel 1 > E:\\LEVEL1.TXT");
    line("if not errorlevel 1 echo errorlevel 0 > E:\\LEVEL0.TXT");
    if (how.dumps) line("d:\\SCRDUMP.COM E:\\AFTER.DMP");
    line("echo done > E:\\DONE.TXT");
    // The DOSBox-X driver sees this line on the console, so that it need
    // not look at the engine's files while DOS works on them.
    if (how.machine == dosbox_x) line("echo BALEMIRE-TESTS-DONE");
    // DOSBox 0.74 ends when the batch does. DOSBox-X's engine is stopped by
    // its driver once it has read the files back: an engine that quit by
    // itself meanwhile would crash the driver's next look at its files.
    if (how.machine == dosbox_074) line("exit");
    const std::string cpu =
        how.machine == dosbox_x && !how.cpu_type.empty() ? "cputype=" + how.cpu_type + "\n" : "";
    // No sound of any kind, and the fastest the machine can go.
    return "[sdl]\nfullscreen=false\n"
           "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
           "[cpu]\ncore=normal\ncycles=max\n" + cpu +
           "[mixer]\nnosound=true\n"
           "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[midi]\nmpu401=none\n"
           "[sblaster]\nsbtype=none\n"
           "[gus]\ngus=false\n"
           "[autoexec]\n" + autoexec;
}

}  // namespace

std::string screen_dump::row(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column)
        text += static_cast<char>(cells[row - 1][column][0]);
    return text;
}

std::vector<std::string> result::game_names() const {
    std::vector<std::string> names;
    for (const auto& file : game_files) names.push_back(file.first);
    return names;
}

long long free_bytes_for(emulator machine, int megabytes) {
    if (machine == dosbox_x) return megabytes * 1024LL * 1024;
    const long long cluster = 127 * 512;
    return megabytes * 1024LL * 1024 / cluster * cluster;
}

long long file_size(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

bool available(emulator machine, std::string* missing) {
    if (machine == dosbox_074) return true;
    if (file_size(NODE_PROGRAM) < 0) {
        *missing = "node is not installed (scripts/setup-dos-deps installs it)";
        return false;
    }
    if (file_size(DOSBOX_X_PACKAGE "/package.json") < 0) {
        *missing = "the npm package emulators is not in " DOSBOX_X_PACKAGE
                   " (scripts/setup-dos-deps installs it)";
        return false;
    }
    return true;
}

namespace {

// On a machine loaded with twenty test suites at once about one DOSBox-X
// run in three crashed by itself, always just after the launcher had
// ended; ten runs make a case that fails by the engine alone unlikely.
constexpr int dosbox_x_attempts = 10;

// One run of the case, from a game directory made afresh; *STATUS is what
// std::system gave for the emulator.
result run_once(const setup& how, int* status) {
    result got;
    char pattern[] = "/tmp/balemire-dosbox-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return got;
    const std::string root = pattern;
    const std::string game = root + "/game", out = root + "/out";
    mkdir(game.c_str(), 0755);
    mkdir(out.c_str(), 0755);

    if (how.program == "BALEMIRE.COM")
        copy_file(DOS_PROGRAMS "/BALEMIRE.COM", game + "/BALEMIRE.COM");
    for (const std::string& name : how.files) {
        if (name == "DOOM2.EXE")
            copy_file(DOS_PROGRAMS "/GAME.COM", game + "/" + name);
        else if (name == "DEUSF.EXE")
            copy_file(DOS_PROGRAMS "/TOOL.COM", game + "/" + name);
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".WAD") == 0)
            write_file(game + "/" + name, expected::whole_wad());
        else
            write_file(game + "/" + name, "data");
    }
    for (const std::string& name : how.directories) mkdir((game + "/" + name).c_str(), 0755);
    for (const auto& file : how.contents) write_file(game + "/" + file.first, file.second);
    write_file(out + "/KEY.TXT", how.key);

    std::string command;
    if (how.machine == dosbox_074) {
        write_file(root + "/dosbox.conf", configuration(how, game, DOS_PROGRAMS, out));
        // HOME is the case's own, so that DOSBox's settings of the user count
        // for nothing and two runs never share them. A generous limit, in case
        // the program waits for a keyboard that nobody types on.
        command = "cd '" + root + "' && HOME='" + root +
                  "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 '" +
                  DOSBOX_PROGRAM "' -conf '" + root + "/dosbox.conf' > '" + root +
                  "/dosbox.log' 2>&1";
    } else {
        write_file(root + "/dosbox.conf", configuration(how, "game", "programs", "out"));
        command = "timeout 300 '" NODE_PROGRAM "' '" DOSBOX_X_DRIVER "' '" DOSBOX_X_PACKAGE
                  "' '" + root + "' '" DOS_PROGRAMS "' '" + how.pressed_at_key_wait + "' '" +
                  how.pressed_at_tool + "' > '" + root + "/dosbox.log' 2>&1";
    }
    *status = std::system(command.c_str());
    got.finished = *status == 0;
    got.log = read_file(root + "/dosbox.log");

    got.before = read_dump(out + "/BEFORE.DMP");
    got.tool = read_dump(out + "/DEUSF.DMP");
    got.key_wait = read_dump(out + "/KEYWAIT.DMP");
    got.game = read_dump(out + "/DOOM2.DMP");
    got.after = read_dump(out + "/AFTER.DMP");
    got.output = read_file(out + "/OUT.TXT");
    got.memory_report = read_file(out + "/MEMORY.TXT");
    got.error_level = read_file(out + "/LEVEL1.TXT") + read_file(out + "/LEVEL0.TXT");
    if (got.error_level.rfind("errorlevel ", 0) == 0) got.error_level.erase(0, 11);
    while (!got.error_level.empty() &&
           (got.error_level.back() == '\n' || got.error_level.back() == '\r' ||
            got.error_level.back() == ' '))
        got.error_level.pop_back();
    got.game_files = contents_of(game);
    harness::remove_all_below(root);
    return got;
}

}  // namespace

std::string engine_crash(int status, const std::string& log) {
    // The driver's exit status and line for a WebAssembly runtime error
    // inside the engine, whatever the DOS programs did.
    const int crashed = 75;
    const std::string line = "dosbox_x_driver: the engine crashed: ";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != crashed) return "";
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        if (at == 0 || log[at - 1] == '\n') return log.substr(at, log.find('\n', at) - at);
    return "";
}

result run(const setup& how) {
    for (int attempt = 1;; ++attempt) {
        int status = 0;
        result got = run_once(how, &status);
        got.engine_crashes = attempt - 1;
        const std::string crash = how.machine == dosbox_x ? engine_crash(status, got.log) : "";
        if (crash.empty() || attempt == dosbox_x_attempts) return got;
        const size_t shown = got.log.size() > 2000 ? got.log.size() - 2000 : 0;
        std::fprintf(stderr,
                     "dosbox: DOSBox-X ended with status 75 and \"%s\"; run again, %d of at "
                     "most %d. The end of its log:\n%s\n",
                     crash.c_str(), attempt, dosbox_x_attempts - 1, got.log.c_str() + shown);
    }
}

}  // namespace dosbox
