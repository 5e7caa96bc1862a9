#include "dosbox_session.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

std::string configuration(const setup& how, const std::string& game, const std::string& out) {
    std::string autoexec;
    auto line = [&](const std::string& text) { autoexec += text + "\r\n"; };
    line("@echo off");
    line("mount c " + game + " -freesize " + std::to_string(how.free_megabytes));
    line("mount d " DOS_PROGRAMS);
    line("mount e " + out);
    line("c:");
    for (const std::string& variable : how.environment) line("set " + variable);
    line("d:\\SCRDUMP.COM E:\\BEFORE.DMP");
    if (how.dump_at_key_wait) line("d:\\KEYDUMP.COM");
    line(how.program + " < E:\\KEY.TXT" + (how.redirect_output ? " > E:\\OUT.TXT" : ""));
    line("d:\\SCRDUMP.COM E:\\AFTER.DMP");
    line("exit");
    // No sound of any kind, and the fastest the machine can go.
    return "[sdl]\nfullscreen=false\n"
           "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
           "[cpu]\ncore=normal\ncycles=max\n"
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

long long free_bytes_for(int megabytes) {
    const long long cluster = 127 * 512;
    return megabytes * 1024LL * 1024 / cluster * cluster;
}

long long file_size(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

result run(const setup& how) {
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
    write_file(out + "/KEY.TXT", how.key);
    write_file(root + "/dosbox.conf", configuration(how, game, out));

    // HOME is the case's own, so that DOSBox's settings of the user count
    // for nothing and two runs never share them. A generous limit, in case
    // the program waits for a keyboard that nobody types on.
    const std::string command = "cd '" + root + "' && HOME='" + root +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 '" +
                                DOSBOX_PROGRAM "' -conf '" + root +
                                "/dosbox.conf' > '" + root + "/dosbox.log' 2>&1";
    got.finished = std::system(command.c_str()) == 0;
    got.log = read_file(root + "/dosbox.log");

    got.before = read_dump(out + "/BEFORE.DMP");
    got.tool = read_dump(out + "/DEUSF.DMP");
    got.key_wait = read_dump(out + "/KEYWAIT.DMP");
    got.game = read_dump(out + "/DOOM2.DMP");
    got.after = read_dump(out + "/AFTER.DMP");
    got.output = read_file(out + "/OUT.TXT");
    got.memory_report = read_file(out + "/MEMORY.TXT");
    got.game_files = contents_of(game);
    harness::remove_all_below(root);
    return got;
}

}  // namespace dosbox
