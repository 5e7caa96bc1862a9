// A 16-bit DOS program as the add-on ships DEUSF.EXE and DOOM2.EXE, for the
// Windows tests.
#pragma once

#include <string>

// An MZ header whose new-header field points at no "PE\0\0" signature.
inline std::string dos_program_image() {
    std::string image(64, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[8] = 4;  // the header's size in paragraphs
    return image;
}
