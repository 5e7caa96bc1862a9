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

#include <string>
#include <vector>

#include "adapter.h"
#include "deusf_command.h"
#include "wad/sprite_merge.h"
#include "windows/held.h"

namespace {

// The file the merge is written to, and the error of a write that failed.
struct handle_writer {
    HANDLE file;
    DWORD error = 0;
};

bool write_to_handle(void* out, const unsigned char* data, size_t size) {
    handle_writer* writer = static_cast<handle_writer*>(out);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(writer->file, data, static_cast<DWORD>(size), &written, nullptr) ||
            written == 0) {
            writer->error = GetLastError();
            if (writer->error == 0) writer->error = ERROR_WRITE_FAULT;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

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

    stop_if_signalled();
    // Made and written through the handles: another user may rename what
    // is in the game directory, never what the private folder holds. The
    // merge goes to the file as it is made, in pieces.
    HANDLE file = make_file_in(folder, base_of(target));
    handle_writer writer{file};
    std::string error;
    if (!write_sprite_merge(iwad, addon, write_to_handle, &writer, &error)) {
        CloseHandle(file);
        if (writer.error != 0)
            fail(status_failure, "cannot write " + made + "\\" + base_of(target) + ": " +
                                     error_text(writer.error));
        fail(status_failure, error);
    }
    put_in_place(folder, file, base_of(target), built_sprite_build);
    finish(0);
}
