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
// is a whole WAD is it written to the disk and renamed to the name given (to
// the entry the rule picks for that name, when one resolves), and the
// directory written to the disk after it. A link of that name is replaced,
// never written through. Exits with DeuTex's status, or ends by the signal
// that stopped it.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "deusf_command.h"

namespace {

// An operand that names a file DeuTex writes, and where it writes it first.
struct output {
    std::string name;       // as given
    std::string temporary;  // in a private directory beside it
};

// Where DeuTex writes OUTPUT_NAME first: a private directory in the same
// directory, so that the rename is atomic and nobody can put a link in the
// file's place before DeuTex opens it (DeuTex follows links).
output plan_output(const std::string& name) {
    std::string directory = directory_of(name);
    std::string made = make_private_directory(directory);
    if (made.empty())
        fail(status_failure, "cannot make a temporary directory in " + absolute(directory) + ": " +
                                 std::strerror(errno));
    return {name, made + "/" + base_of(name)};
}

// Puts what DeuTex wrote in its place: the entry the name rule picks for the
// name when one resolves, otherwise the name as given.
void install_output(const output& built, built_kind kind) {
    struct stat status;
    if (lstat(built.temporary.c_str(), &status) != 0) return;  // DeuTex wrote nothing
    std::string target;
    if (!resolve_name(built.name, &target))
        target = built.name;
    else if (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        fail(status_failure, absolute(target) + " is a directory: the built file is not kept");
    put_in_place(built.temporary, target, kind);
}

}  // namespace

int main(int argc, char** argv) {
    set_adapter_name("deusf");
    catch_stop_signals();
    const std::string caller_directory = current_directory();

    const std::string deutex = find_program("deutex");
    if (deutex.empty())
        fail(status_missing_program, "DeuTex is not installed: no 'deutex' on " + search_places() +
                                         " (on Debian: apt-get install deutex)");
    const std::string iwad = absolute(find_iwad());

    deusf_command command = read_deusf_command(argc, argv);
    std::vector<output> outputs;
    for (const deusf_operand& operand : command.operands) {
        std::string& argument = command.arguments[operand.index];
        if (operand.role == operand_input) {
            argument = resolve_input(argument);
        } else if (operand.role == operand_output) {
            outputs.push_back(plan_output(argument));
            argument = outputs.back().temporary;
        }
    }

    // DeuTex looks for doom.wad, doom2.wad, tnt.wad and a dozen more in its
    // current directory before the directory given with -doom2, and only by
    // those lower-case names. So it runs in a private scratch directory that
    // holds nothing but doom2.wad, a link to the IWAD; -dir keeps the
    // caller's directory as the one it reads and writes its other files in.
    const std::string scratch = make_scratch_directory();
    if (symlink(iwad.c_str(), (scratch + "/doom2.wad").c_str()) != 0)
        fail(status_failure, "cannot link the IWAD into " + scratch + ": " + std::strerror(errno));

    std::vector<std::string> line = {deutex, "-doom2", scratch};
    if (!command.has_dir) line.insert(line.end(), {"-dir", caller_directory});
    line.insert(line.end(), command.arguments.begin(), command.arguments.end());
    const int status = run_program(deutex, line, scratch);

    if (status == 0)
        for (const output& built : outputs) install_output(built, kind_of_output(command.mode));
    finish(status);
}
