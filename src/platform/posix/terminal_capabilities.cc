#include "platform/posix/terminal_capabilities.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/ascii.h"

namespace {

// Whether the locale's code set is UTF-8, read from the environment as the
// C library would choose the locale: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty. The process locale is never changed: it would
// change what other calls do (how names compare), and loading it costs
// more than the rest of the start.
bool locale_is_utf8() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && name[0] != '\0') break;
        name = nullptr;
    }
    if (name == nullptr) return false;
    // language_TERRITORY.CODESET@modifier
    const char* codeset = std::strchr(name, '.');
    if (codeset == nullptr) return false;
    ++codeset;
    const char* end = std::strchr(codeset, '@');
    const size_t length = end != nullptr ? static_cast<size_t>(end - codeset)
                                         : std::strlen(codeset);
    return (length == 5 && equal_ignoring_ascii_case(codeset, "UTF-8", 5)) ||
           (length == 4 && equal_ignoring_ascii_case(codeset, "utf8", 4));
}

}  // namespace

terminal_capabilities terminal_capabilities_from_environment() {
    terminal_capabilities capabilities;
    capabilities.utf8_glyphs = locale_is_utf8();
    const char* colorterm = std::getenv("COLORTERM");
    capabilities.true_color = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                       std::strcmp(colorterm, "24bit") == 0);
    // Without a terminal type nothing says the terminal can place the
    // cursor; "dumb" says it cannot.
    const char* type = std::getenv("TERM");
    capabilities.line_mode = type == nullptr || type[0] == '\0' || std::strcmp(type, "dumb") == 0;
    const char* colourless = std::getenv("NO_COLOR");
    capabilities.no_color = colourless != nullptr && colourless[0] != '\0';
    return capabilities;
}
