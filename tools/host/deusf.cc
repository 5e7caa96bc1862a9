// deusf: DeuSF's command line on top of DeuTex.
//
// Takes DeuSF's arguments (e.g. `deusf -sprite -add bsprites.wad out.wad`),
// gives DeuTex the DOOM2.WAD of the current directory as the Doom II IWAD and
// finds the files it reads by the one name rule (names.h), as DOS did.
//
// The file it writes never appears half-built: DeuTex writes it in a private
// directory beside it, and only when DeuTex has succeeded is it renamed to the
// name given (to the entry the rule picks for that name, when one resolves).
// A link of that name is replaced, never written through. Exits with
// DeuTex's status, or ends by the signal that stopped it.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "platform/posix/names.h"

namespace {

// An operand that names a file DeuTex writes, and where it writes it first.
struct output {
    std::string name;       // as given
    std::string temporary;  // in a private directory beside it
};

bool is_one_of(const std::string& argument, const std::vector<const char*>& options) {
    for (const char* option : options)
        if (argument == option) return true;
    return false;
}

// The roles of the operands of MODE, in order: "in" names an existing file,
// "out" a file to write, "entry" a lump name. Operands past these are "in".
std::vector<std::string> operand_roles(const std::string& mode, size_t count) {
    if (is_one_of(mode, {"-add", "-extract", "-xtract", "-pkgfx", "-pknormal"})) return {"in", "out"};
    if (is_one_of(mode, {"-build", "-create", "-make"}))
        return count >= 2 ? std::vector<std::string>{"in", "out"} : std::vector<std::string>{"out"};
    if (mode == "-debug") return {"out"};
    if (mode == "-get") return {"entry", "in"};
    return {};
}

std::string resolve_input(const std::string& name) {
    std::string entry;
    int error = 0;
    if (look_up_name(name.c_str(), &entry, &error) != name_found)
        fail(status_missing_file, name + ": no such file (in any case) in " + current_directory());
    return absolute(entry);
}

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
void install_output(const output& built) {
    struct stat status;
    if (lstat(built.temporary.c_str(), &status) != 0) return;  // DeuTex wrote nothing
    std::string target;
    int error = 0;
    if (look_up_name(built.name.c_str(), &target, &error) != name_found)
        target = built.name;
    else if (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        fail(status_failure, absolute(target) + " is a directory: the built file is not kept");
    stop_if_signalled();
    if (rename(built.temporary.c_str(), target.c_str()) != 0)
        fail(status_failure, "cannot put the built file in place as " + absolute(target) + ": " +
                                 std::strerror(errno));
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

    // Options (with their own values) pass as they are, save that paths
    // become absolute, because DeuTex runs in a directory of its own (below);
    // the operands get a role each once the mode is known.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<size_t> operands;
    std::string mode;
    bool have_dir = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (is_one_of(arg, {"-dir", "-doom", "-doom2", "-doom02", "-doom04", "-doom05", "-doompr",
                            "-heretic", "-hexen", "-strife", "-strife10"})) {
            have_dir = have_dir || arg == "-dir";
            if (i + 1 < args.size()) args[i + 1] = absolute(args[i + 1]);
            ++i;
        } else if (arg == "-rgb") {
            i += 3;
        } else if (is_one_of(arg, {"-ipf", "-itf", "-itl", "-otf", "-tf", "-rate", "-di"})) {
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            if (is_one_of(arg, {"-add", "-af", "-append", "-as", "-build", "-create", "-make",
                                "-check", "-test", "-debug", "-extract", "-xtract", "-get", "-join",
                                "-merge", "-pkgfx", "-pknormal", "-restore", "-unused", "-usedidx",
                                "-usedtex", "-wadir"}))
                mode = arg;
        } else {
            operands.push_back(i);
        }
    }

    const std::vector<std::string> roles = operand_roles(mode, operands.size());
    std::vector<output> outputs;
    for (size_t k = 0; k < operands.size(); ++k) {
        const std::string role = k < roles.size() ? roles[k] : "in";
        std::string& operand = args[operands[k]];
        if (role == "in") {
            operand = resolve_input(operand);
        } else if (role == "out") {
            outputs.push_back(plan_output(operand));
            operand = outputs.back().temporary;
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

    std::vector<std::string> command = {deutex, "-doom2", scratch};
    if (!have_dir) command.insert(command.end(), {"-dir", caller_directory});
    command.insert(command.end(), args.begin(), args.end());
    const int status = run_program(deutex, command, scratch);

    if (status == 0)
        for (const output& built : outputs) install_output(built);
    finish(status);
}
