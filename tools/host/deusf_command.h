// DeuSF's command line, as both deusf adapters read it: options with their
// values, the mode, and the operands with the role each has in that mode.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "adapter.h"

enum operand_role {
    operand_input,   // an existing file the tool reads
    operand_output,  // a file the tool writes
    operand_entry,   // a lump name
};

struct deusf_operand {
    std::size_t index;  // in deusf_command::arguments
    operand_role role;
};

struct deusf_command {
    // The arguments as given, save that the paths in the options' values are
    // made absolute (the tool may run in a directory of its own).
    std::vector<std::string> arguments;
    std::string mode;      // "-add", "-build", ...; "" when none is given
    bool has_dir = false;  // -dir is among the options
    std::vector<deusf_operand> operands;
};

deusf_command read_deusf_command(int argc, char** argv);

// What the files MODE writes must be: the sprite build of -add, the WADs of
// the modes that compose one, anything otherwise.
built_kind kind_of_output(const std::string& mode);

// The entry an input operand NAME means by the name rule, as an absolute
// path, checked (a regular file; a whole WAD when it is named *.wad). Fails
// with a message when there is none.
std::string resolve_input(const std::string& name);
