// DeuSF's command line (deusf_command.h).

#include "deusf_command.h"

#include <string>
#include <vector>

#include "adapter.h"

namespace {

// Compares contents, exactly and with regard to case: "-ADD" does not match "-add".
bool is_one_of(const std::string& argument, const std::vector<const char*>& options) {
    for (const char* option : options)
        if (argument == option) return true;
    return false;
}

// The roles of the operands of MODE, in order. Operands past these are
// inputs.
std::vector<operand_role> operand_roles(const std::string& mode, std::size_t count) {
    if (is_one_of(mode, {"-add", "-extract", "-xtract", "-pkgfx", "-pknormal"}))
        return {operand_input, operand_output};
    // The count settles what a single operand means: with one name it is the file to write, with
    // two the first is read and the second written.
    if (is_one_of(mode, {"-build", "-create", "-make"}))
        return count >= 2 ? std::vector<operand_role>{operand_input, operand_output}
                          : std::vector<operand_role>{operand_output};
    if (mode == "-debug") return {operand_output};
    if (mode == "-get") return {operand_entry, operand_input};
    // With no roles listed, as for -merge or no mode at all, read_deusf_command makes each operand
    // an input.
    return {};
}

}  // namespace

deusf_command read_deusf_command(int argc, char** argv) {
    deusf_command command;
    command.arguments.assign(argv + 1, argv + argc);
    std::vector<std::string>& args = command.arguments;
    // Indexes, not roles, are gathered here, because the mode may come after an operand and the
    // roles also depend on how many operands there are.
    std::vector<std::size_t> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (is_one_of(arg, {"-dir", "-doom", "-doom2", "-doom02", "-doom04", "-doom05", "-doompr",
                            "-heretic", "-hexen", "-strife", "-strife10"})) {
            command.has_dir = command.has_dir || arg == "-dir";
            // An option at the very end has no value to make absolute. Assigning in place never
            // resizes the vector, so the reference arg stays valid.
            if (i + 1 < args.size()) args[i + 1] = absolute(args[i + 1]);
            ++i;
        } else if (arg == "-rgb") {
            // Skips three values, and the loop's own step moves past the option: -rgb at index 2
            // takes 3 to 5, and reading goes on at 6.
            i += 3;
        } else if (is_one_of(arg, {"-ipf", "-itf", "-itl", "-otf", "-tf", "-rate", "-di"})) {
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // The last mode given wins. An option in none of these lists, such as -sprite, passes
            // through without a value: "-sprite -add a.wad b.wad" gives mode -add and operands at
            // 2 and 3.
            if (is_one_of(arg, {"-add", "-af", "-append", "-as", "-build", "-create", "-make",
                                "-check", "-test", "-debug", "-extract", "-xtract", "-get", "-join",
                                "-merge", "-pkgfx", "-pknormal", "-restore", "-unused", "-usedidx",
                                "-usedtex", "-wadir"}))
                command.mode = arg;
        } else {
            // A lone "-" and an empty argument land here too.
            operands.push_back(i);
        }
    }
    const std::vector<operand_role> roles = operand_roles(command.mode, operands.size());
    for (std::size_t k = 0; k < operands.size(); ++k)
        command.operands.push_back({operands[k], k < roles.size() ? roles[k] : operand_input});
    return command;
}

// What -extract, -debug and the other remaining modes write may have any content, so it gets the
// kind that put_in_place does not check as a WAD.
built_kind kind_of_output(const std::string& mode) {
    if (mode == "-add") return built_sprite_build;
    return is_one_of(mode, {"-build", "-create", "-make"}) ? built_wad : built_file;
}

std::string resolve_input(const std::string& name) {
    std::string entry;
    if (!resolve_name(name, &entry))
        fail(status_missing_file, name + ": no such file (in any case) in " + current_directory());
    // fail ends the process, so entry is set by the time it is checked.
    check_input(entry, has_wad_extension(entry));
    return absolute(entry);
}
