// The smallest sprite build, as DeuTex lays it out: a PWAD of S_START, one
// sprite of 1 by 1 pixels (18 bytes, padded to 20) and S_END, its directory
// after it; 80 bytes. What the stand-ins of the sprite tool build on every
// host, and what a test puts down for a BALEM_FX.WAD of an earlier run
// (expected::whole_wad()). It includes nothing, so that the DOS stand-ins,
// built freestanding, take it too.
#pragma once

constexpr char smallest_sprite_build[] =
    "PWAD\003\000\000\000\040\000\000\000"
    "\001\000\001\000\000\000\000\000\014\000\000\000\000\001\000\052\000\377\000\044"
    "\014\000\000\000\000\000\000\000S_START\000"
    "\014\000\000\000\022\000\000\000BALMA0\000\000"
    "\040\000\000\000\000\000\000\000S_END\000\000\000";
constexpr unsigned smallest_sprite_build_size = sizeof smallest_sprite_build - 1;
static_assert(smallest_sprite_build_size == 80, "the smallest sprite build is 80 bytes");
