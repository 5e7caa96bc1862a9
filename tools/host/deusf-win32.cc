// deusf.exe: DeuSF's command line on Windows, without DeuTex.
//
// Takes the command line the launcher gives (`deusf -sprite -add
// bsprites.wad BALEM_fx.wad`) and builds the output with the project's own
// sprite merge (wad/sprite_merge.h): the sprites of the DOOM2.WAD of the
// current directory, with the add-on's in place of those of the same name,
// and the add-on's flats, as DeuTex builds it on Linux. Inputs that are no
// regular files or no whole WADs are refused. The output is written in a
// private folder beside it, checked whole, flushed to the disk and only then
// renamed into place, all through handles: the folder's, made and opened at
// once, the file's, made relative to it, and the game directory's.

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter-win32.h"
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
    const std::string made = make_private_directory(directory_of(target));
    if (made.empty())
        fail(status_failure, "cannot make a temporary folder in " + absolute(directory_of(target)));
    const held_folder folder = held_private_folder(made);

    std::vector<unsigned char> built;
    std::string error;
    if (!build_sprite_merge(iwad, addon, &built, &error)) fail(status_failure, error);
    stop_if_signalled();
    // Made and written through the handles: another user may rename what
    // is in the game directory, never what the private folder holds.
    HANDLE file = make_file_in(folder, base_of(target));
    for (size_t at = 0; at < built.size();) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(built.size() - at, 1 << 20));
        if (!WriteFile(file, built.data() + at, piece, &written, nullptr) || written == 0) {
            const DWORD write_error = GetLastError();
            CloseHandle(file);
            fail(status_failure, "cannot write " + made + "\\" + base_of(target) + ": " +
                                     error_text(write_error));
        }
        at += written;
    }
    put_in_place(folder, file, base_of(target), true);
    finish(0);
}
