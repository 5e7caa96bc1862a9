// deusf: DeuSF's command line on top of DeuTex.
//
// Takes DeuSF's arguments (e.g. `deusf -sprite -add bsprites.wad out.wad`),
// gives DeuTex the DOOM2.WAD of the current directory as the Doom II IWAD and
// finds the files it reads by the one name rule (names.h), as DOS did. An
// input that is not a regular file (a FIFO, a device) or a *.wad that is not
// a whole WAD is refused before DeuTex opens it.
//
// The file it writes never appears half-built: DeuTex writes it in a private
// directory beside it, and only when DeuTex has succeeded and what it wrote
// is what the mode makes (a whole sprite build for -add, a whole WAD for the
// modes that compose one) is it written to the disk and renamed to the name
// given (to the entry the rule picks for that name as DOS spells it, when
// one resolves: the file the launcher means), and the directory written to
// the disk after it. A link of that name is replaced, never written through.
//
// DeuTex follows links, and another user who may rename entries in the game
// directory can move the private directory aside and put a link in its
// place. So DeuTex gets no path through a name in the game directory: it
// works in the private directory, entered through the descriptor that holds
// it, writes the output there by its bare name, and reads the IWAD and the
// inputs through descriptors the adapter opened and checked (/dev/fd). A
// private directory that was moved aside or replaced meanwhile keeps its
// file from its place.
//
// Exits with DeuTex's status, or ends by the signal that stopped it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "common/ascii.h"
#include "deusf_command.h"
#include "posix/held.h"

namespace {

// The name as DOS spells it: the file part in upper case. The launcher looks
// its files up by those names, and the rule picks the same entry for the
// same name.
std::string dos_name(const std::string& name) {
    std::string spelled = name;
    for (size_t i = directory_of(name) == "." ? 0 : name.rfind('/') + 1; i < spelled.size(); ++i)
        spelled[i] = ascii_upper(spelled[i]);
    return spelled;
}

// Puts what DeuTex wrote as BUILT in the private directory BUILT_IN in its
// place: the entry the name rule picks for NAME as DOS spells it when one
// resolves, otherwise NAME as given.
void install_output(const held_directory& built_in, const std::string& name, built_kind kind) {
    struct stat status;
    const std::string built = base_of(name);
    if (fstatat(built_in.descriptor, built.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;  // DeuTex wrote nothing
    std::string target;
    if (!resolve_name(dos_name(name), &target))
        target = name;
    else if (fstatat(built_in.parent, base_of(target).c_str(), &status, 0) == 0 &&
             S_ISDIR(status.st_mode))
        fail(status_failure, absolute(target) + " is a directory: the built file is not kept");
    put_in_place(built_in, built, base_of(target), kind);
}

// The directory DeuTex works in: the private directory beside OUTPUT, or a
// scratch directory when the command writes none ("").
held_directory work_directory(const std::string& output) {
    if (output.empty()) return held_private_directory(make_scratch_directory());
    const std::string directory = directory_of(output);
    const std::string made = make_private_directory(directory);
    if (made.empty())
        fail(status_failure, "cannot make a temporary directory in " + absolute(directory) + ": " +
                                 std::strerror(errno));
    return held_private_directory(made);
}

// DeuTex looks for doom.wad, doom2.wad, tnt.wad and a dozen more in its
// current directory before the directory given with -doom2, and only by
// those lower-case names. So the IWAD is a link doom2.wad, to the IWAD's
// descriptor, alone in a directory of its own in the work directory, by a
// name that is not the output's. Returns that name.
std::string link_iwad(const held_directory& work, const std::string& output, int iwad) {
    const std::string name = output == "iwad" ? "iwad2" : "iwad";
    const int directory = make_directory_at(work.descriptor, name);
    if (directory < 0 || symlinkat(descriptor_path(iwad).c_str(), directory, "doom2.wad") != 0)
        fail(status_failure, "cannot link the IWAD into " + work.path + ": " + std::strerror(errno));
    close(directory);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    set_adapter_name("deusf");
    catch_stop_signals();

    const std::string deutex = find_program("deutex");
    if (deutex.empty())
        fail(status_missing_program, "DeuTex is not installed: no 'deutex' on " + search_places() +
                                         " (on Debian: apt-get install deutex)");
    const int iwad = open_input(find_iwad(), true);
    std::vector<int> passed = {iwad};

    // A mode writes one file at most (deusf_command.cc).
    deusf_command command = read_deusf_command(argc, argv);
    std::string output;
    for (const deusf_operand& operand : command.operands) {
        std::string& argument = command.arguments[operand.index];
        if (operand.role == operand_input) {
            const std::string entry = resolve_input(argument);
            passed.push_back(open_input(entry, has_wad_extension(entry)));
            argument = descriptor_path(passed.back());
        } else if (operand.role == operand_output) {
            output = argument;
            argument = base_of(argument);
        }
    }

    const held_directory work = work_directory(output);
    std::vector<std::string> line = {deutex, "-doom2", link_iwad(work, base_of(output), iwad)};
    if (!command.has_dir) {
        // The caller's directory, where DeuTex reads and writes its other
        // files (extracted lumps, for one), through a descriptor as well.
        const int caller = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (caller < 0)
            fail(status_failure, "cannot open " + current_directory() + ": " + std::strerror(errno));
        passed.push_back(caller);
        line.insert(line.end(), {"-dir", descriptor_path(caller)});
    }
    line.insert(line.end(), command.arguments.begin(), command.arguments.end());
    const int status = run_program_in(deutex, line, work.descriptor, passed);
    // DeuTex's alone: the clean-up needs descriptors of its own, which a
    // small limit of open files may not leave otherwise.
    for (int descriptor : passed) close(descriptor);

    if (status == 0 && !output.empty()) install_output(work, output, kind_of_output(command.mode));
    finish(status);
}
