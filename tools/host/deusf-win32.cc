// deusf.exe: DeuSF's command line on Windows, without DeuTex.
//
// Takes the command line the launcher gives (`deusf -sprite -add
// bsprites.wad BALEM_fx.wad`) and builds the output with the project's own
// sprite merge (wad/sprite_merge.h): the sprites of the DOOM2.WAD of the
// current directory, with the add-on's in place of those of the same name,
// and the add-on's flats, as DeuTex builds it on Linux. Inputs that are no
// regular files or no whole WADs are refused. The output is written in a
// private folder beside it, checked whole, flushed to the disk and only then
// moved into place.

#include <string>
#include <vector>

#include "adapter.h"
#include "deusf_command.h"
#include "wad/sprite_merge.h"

int main(int argc, char** argv) {
    set_adapter_name("deusf");
    catch_stop_signals();
    const std::string iwad = absolute(find_iwad());

    const deusf_command command = read_deusf_command(argc, argv);
    std::vector<std::string> inputs, outputs;
    for (const deusf_operand& operand : command.operands) {
        if (operand.role == operand_input) inputs.push_back(command.arguments[operand.index]);
        if (operand.role == operand_output) outputs.push_back(command.arguments[operand.index]);
    }
    if (command.mode != "-add" || inputs.size() != 1 || outputs.size() != 1)
        fail(status_failure, "only `deusf -sprite -add ADDON.WAD OUT.WAD` can be done here "
                             "(the sprites of DOOM2.WAD with the add-on's)");
    const std::string addon = resolve_input(inputs[0]);

    std::string target;
    if (!resolve_name(outputs[0], &target)) target = outputs[0];
    const std::string folder = make_private_directory(directory_of(target));
    if (folder.empty())
        fail(status_failure, "cannot make a temporary folder in " + absolute(directory_of(target)));
    const std::string built_path = folder + "\\" + base_of(target);

    std::string error;
    if (!save_sprite_merge(iwad, addon, built_path, &error)) fail(status_failure, error);
    stop_if_signalled();
    put_in_place(built_path, target, built_sprite_build);
    finish(0);
}
