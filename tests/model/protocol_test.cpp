// The structure that the consumers of a surgery protocol rely on.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "bdd/protocol.h"
#include "test_support.h"

namespace
{

TEST(Protocol, HerniaIsSoundAndFaultsAreNamed)
{
    const bdd::Protocol& hernia = bdd::hernia_protocol();
    expect_error([&] { bdd::check_protocol(hernia); }, "", "hernia");
    ASSERT_EQ(hernia.reference_times.size(), 39u);

    const std::string self = "ERROR: protocol \"unilateral hernia repair\": ";
    const struct {
        std::function<void(bdd::Protocol&)> change;
        std::string message;
    } cases[] = {
        {[](bdd::Protocol& p) { p.reference_times.clear(); }, "no reference time line"},
        {[](bdd::Protocol& p) { p.placements[0].anchor.index = 39; },
         "the landmark \"insci01\" at index 39 is outside indices 0 to 38"},
        {[](bdd::Protocol& p) { p.adjustments.back().landmark.index = 40; },
         "the landmark \"mppro01\" at index 40 is outside indices 0 to 38"},
        {[](bdd::Protocol& p) { p.closing_steps[0].landmark.index = 0; },
         "the landmark \"depne01\" at index 0 is outside indices 1 to 38"},
        {[](bdd::Protocol& p) { p.adjustments[0].high_minutes = 5; },
         "the range of the landmark \"preox01\" at index 8 runs from 6 down to 5 minutes"},
        {[](bdd::Protocol& p) { p.closing_steps.back().low_minutes = 9; },
         "the range of the landmark \"\" at index 38 runs from 9 down to 8 minutes"},
        {[](bdd::Protocol& p) { p.dressing_id.clear(); }, "no dressing id"},
        {[](bdd::Protocol& p) { p.sevoflurane_stop.id.clear(); }, "no id for the sevoflurane stop marker"},
    };
    for (const auto& c : cases) {
        bdd::Protocol broken = hernia;
        c.change(broken);
        expect_error([&] { bdd::check_protocol(broken); }, self + c.message + "\n", c.message);
    }
}

} // namespace
