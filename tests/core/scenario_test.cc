// The scenario table (scenarios.h) played in-process against the fake host,
// row by row as each host plays it, and held to what the row says is to come
// of it: the runs reached, the panel, what is left, the exit line and the
// game's lines as the end's screen shows them. The host runners check the
// same before they compare their screens with these models.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scenario_model.h"
#include "scenarios.h"

namespace {

using namespace scenario;

struct played {
    const row* r;
    host h;
};

const char* short_name(host h) {
    switch (h) {
        case posix: return "Posix";
        case wine: return "Wine";
        case dosbox_074: return "Dosbox074";
        default: return "DosboxX";
    }
}

std::vector<played> every_row_on_every_host() {
    std::vector<played> cases;
    for (const row& r : table())
        for (host h : {posix, wine, dosbox_074, dosbox_x})
            if (r.played_on(h)) cases.push_back({&r, h});
    return cases;
}

void PrintTo(const played& p, std::ostream* out) { *out << p.r->name << " on " << host_name(p.h); }

class Scenario : public ::testing::TestWithParam<played> {};

TEST_P(Scenario, ComesOutAsTheRowSays) {
    const row& r = *GetParam().r;
    const host h = GetParam().h;
    model_start start;
    if (h & terminal_hosts) {
        start.before = terminal_before(r);
    } else {
        // The DOS screen before the launcher: blank, light grey on black.
        for (picture::cell& cell : start.before.cells) cell.attribute = 0x07;
    }
    const model_run m = play_model(r, h, start);
    check_model(std::string(host_name(h)) + ", " + r.name, r, h, m);
}

INSTANTIATE_TEST_SUITE_P(Table, Scenario, ::testing::ValuesIn(every_row_on_every_host()),
                         [](const ::testing::TestParamInfo<played>& info) {
                             return info.param.r->name + "On" + short_name(info.param.h);
                         });

}  // namespace
