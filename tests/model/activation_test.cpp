// The active impacts of one parameter: activation by events, the ending of open-ended plateaus,
// their vanish entries, deactivation and the parameter update.

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/draws.h"
#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/Gesture.h"
#include "bdd/ImpactDrug.h"
#include "bdd/ImpactGest.h"
#include "bdd/protocol.h"
#include "test_support.h"

// The stream the tests of this file draw from, seeded by each test that depends on its values.
namespace {
// Follows the impacts of one parameter from activation by an event, through evaluation at each
// sample, to their removal. Activating an event appends its impact to the active list and may take
// others off it, each leaving an entry in the vanish list; updates then move the value, and
// finished curves are dropped. The list operations are invoked on a placeholder impact and work on
// the vectors passed to them. Those vectors hold plain pointers, so the events or smart pointers
// that own the impacts have to outlive them. Helpers set the values that would otherwise be drawn,
// which lets the expected numbers be worked out by hand.
bdd::Draws draws;
}  // namespace

namespace
{

using Vanish = std::vector<std::pair<int, float>>;

// A drawn curve impact of trend 4 or 5 on `parameter`; trendE 0 gives the infinite plateau.
template <class Kind>
Impact* curve_impact(const std::string& parameter, int trend, int trendE, int delay, const char* delay_unity,
                     int plateau = 1000, float quant = 0.25f, float objective = 0.0f)
{
    // For trendE 0 both plateau bounds are 1000; otherwise the range starts at 0, so the short
    // plateaus some tests set, such as 1 or 30, lie within it.
    const int plateau_inf = trendE == 0 ? 1000 : 0;
    auto* impact = new Kind(parameter, 0, 1000, delay_unity, plateau_inf, 1000, "mn", trend, trendE, 0.0f,
                            1.0f, 0.0f, 200.0f);
    impact->set_delay(delay);
    impact->set_plateauDur(plateau);
    // quant is a share of the value at activation: 0.25 of 80 is a change of 20, upwards for trend
    // 4 and downwards for trend 5.
    impact->set_quant(quant);
    // An objective is a value to reach instead of a share: from 80, an objective of 100 also gives
    // a change of 20. The tests set one of the two and leave the other at 0.
    impact->set_objective(objective);
    return impact;
}

Impact* gesture_impact(const std::string& parameter, int trendE = 0, int delay = 3)
{
    // With the defaults this is an open-ended plateau reached after 3 mn, that is, three samples
    // at the 60 s step used below.
    return curve_impact<ImpactGest>(parameter, 4, trendE, delay, "mn");
}

// A drawn linear gesture impact (trend 2, infinite plateau).
Impact* linear_gesture()
{
    auto* impact = new ImpactGest("FC", 0, 0, "s", 1000, 1000, "mn", 2, 0, 0.1f, "mn");
    impact->set_delay(0);
    impact->set_plateauDur(1000);
    impact->set_quant(0.0f);
    impact->set_objective(0.0f);
    return impact;
}

// The placeholder on which the simulator invokes the list operations.
const ImpactDrug placeholder("FC", 0, 0, "s", 0, 0, "s", 0, 1);

// Holds the two lists that activation changes and the protocol it obeys. The impacts in active
// still belong to their events, and the protocol is only pointed to, so both must live as long as
// this object is used.
struct ActiveList {
    std::vector<Impact*> active;
    Vanish vanish;
    const bdd::Protocol* protocol = &bdd::hernia_protocol();

    void activate(Event& event, const std::string& parameter = "FC", float value = 80.0f)
    {
        // The value passed becomes the begin value of the new impact, from which its later change
        // is computed.
        placeholder.activate_impacts_of_event(parameter, &event, active, vanish, 0, value, 60, "s", *protocol);
    }
};

TEST(Activation, EventWithoutImpactOnTheParameterChangesNothing)
{
    Gesture gesture("g01", "g", {gesture_impact("PAS")}, {}, false);
    ActiveList list;
    list.activate(gesture);
    EXPECT_TRUE(list.active.empty());
    EXPECT_TRUE(list.vanish.empty());
    // An index of -1 marks an impact that was never activated; activation sets it to 0, as the
    // next test checks.
    EXPECT_EQ(gesture.impacts[0]->get_sample_index(), -1);
}

TEST(Activation, WhichEventsEndTheOpenEndedPlateaus)
{
    // Another surgery names its own gestures and parameter.
    bdd::Protocol other;
    // On an ordinary parameter a gesture with an open plateau ends the earlier ones unless it is
    // listed here. On the restricted parameter the rule is reversed: only gestures in that
    // parameter's own list end them.
    other.gestures_keeping_open_plateaus = {"trocar01", "cam01"};
    other.restricted_parameter = "SpO2";
    other.gestures_ending_restricted_plateaus = {"oxy01"};
    const bdd::Protocol& hernia = bdd::hernia_protocol();

    struct Case {
        const char* what;
        const bdd::Protocol* protocol;
        std::string first_kind; // the event whose impact is active already: "gesture" or "drug"
        std::string second_id;
        std::string second_kind; // "gesture", "gesture-ending" (trendE 1) or "drug"
        std::string parameter;
        bool first_ended;
    };
    // The same id can change sides with the protocol or the parameter: depne01 keeps open plateaus
    // under the hernia protocol and ends them under the other, and insci01 ends them on FC but not
    // on temp.
    const Case cases[] = {
        {"a gesture replaces an open plateau", &hernia, "gesture", "insci01", "gesture", "FC", true},
        {"of a drug too", &hernia, "drug", "insci01", "gesture", "FC", true},
        {"depne01 never does", &hernia, "gesture", "depne01", "gesture", "FC", false},
        {"on temp, another gesture does not", &hernia, "gesture", "insci01", "gesture", "temp", false},
        {"on temp, baihu01 does", &hernia, "gesture", "baihu01", "gesture", "temp", true},
        {"a gesture whose effect ends does not", &hernia, "gesture", "insci01", "gesture-ending", "FC", false},
        {"a drug does not", &hernia, "gesture", "prop01", "drug", "FC", false},
        {"elsewhere depne01 does", &other, "gesture", "depne01", "gesture", "FC", true},
        {"any listed gesture never does", &other, "gesture", "cam01", "gesture", "FC", false},
        {"elsewhere on temp any gesture does", &other, "gesture", "insci01", "gesture", "temp", true},
        {"on the restricted parameter, another gesture does not", &other, "gesture", "baihu01", "gesture", "SpO2", false},
        {"on the restricted parameter, a listed gesture does", &other, "gesture", "oxy01", "gesture", "SpO2", true},
    };
    // Builds new events for each case, because activation changes the state of their impacts. The
    // caller takes ownership of the returned pointer.
    auto make = [](const std::string& kind, const std::string& id, const std::string& parameter) -> Event* {
        if (kind == "drug")
            return new Drug(id, id, {curve_impact<ImpactDrug>(parameter, 4, 0, 3, "mn")}, 0, 1, "mg", "kg",
                            {}, false, 0, 0, "h");
        return new Gesture(id, id, {gesture_impact(parameter, kind == "gesture-ending" ? 1 : 0)}, {}, false);
    };
    for (const Case& c : cases) {
        std::unique_ptr<Event> first(make(c.first_kind, "first01", c.parameter));
        std::unique_ptr<Event> second(make(c.second_kind, c.second_id, c.parameter));
        ActiveList list;
        list.protocol = c.protocol;
        list.activate(*first, c.parameter);
        // The order matters: the second event can only end an impact that is already in the list.
        list.activate(*second, c.parameter);
        // An ended impact leaves the list before the new one is appended, so the result is either
        // the second impact alone or both in order of activation.
        const std::vector<Impact*> expected =
            c.first_ended ? std::vector<Impact*>{second->impacts[0]}
                          : std::vector<Impact*>{first->impacts[0], second->impacts[0]};
        EXPECT_EQ(list.active, expected) << c.what;
        EXPECT_EQ(list.vanish.size(), c.first_ended ? 1u : 0u) << c.what;
        EXPECT_EQ(second->impacts[0]->get_sample_index(), 0) << c.what;
        EXPECT_EQ(second->impacts[0]->get_begin_value(), 80.0f) << c.what;
    }
}

TEST(Activation, StopSevoEndsEveryLongPlateauThatDecays)
{
    // Under a protocol whose marker is "start", "stop_sevo" is a marker like any other.
    bdd::Protocol renamed;
    // The stop marker is recognised by the id in the protocol, so swapping the ids must swap which
    // descriptor has an effect.
    renamed.sevoflurane_stop.id = "start";
    const struct {
        const bdd::Protocol* protocol;
        std::string ignored, stop;
    } cases[] = {{&bdd::hernia_protocol(), "start", "stop_sevo"}, {&renamed, "stop_sevo", "start"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        Drug sevo("sevo01", "sevo", {curve_impact<ImpactDrug>("FC", 5, 1, 2, "mn")}, 0, 1, "mg", "kg", {}, false,
                  0, 0, "h");
        Drug sevo2("sevo02", "sevo", {curve_impact<ImpactDrug>("FC", 5, 1, 2, "mn")}, 0, 1, "mg", "kg", {}, false,
                   0, 0, "h");
        // This impact decays but its plateau is only 30, while the open gesture impact below has a
        // long plateau that does not decay. Each misses one of the two conditions, so both must
        // survive the stop.
        Drug short_one("x01", "x", {curve_impact<ImpactDrug>("FC", 4, 1, 2, "mn", 30)}, 0, 1, "mg", "kg", {},
                       false, 0, 0, "h");
        Gesture open("g01", "g", {gesture_impact("FC")}, {}, false);
        Descriptor stop(c.stop, "stop", "", true);
        Descriptor other(c.ignored, "other", "", true);

        ActiveList list;
        list.protocol = c.protocol;
        for (Event* event : std::vector<Event*>{&open, &sevo, &sevo2, &short_one})
            list.activate(*event);
        // The marker that means nothing under this protocol must leave all four impacts in place.
        list.activate(other);
        EXPECT_EQ(list.active.size(), 4u);
        list.activate(stop);
        // The two ended impacts stood between the survivors, so this also checks that the order of
        // the rest is kept.
        EXPECT_EQ(list.active, (std::vector<Impact*>{open.impacts[0], short_one.impacts[0]}));
        EXPECT_EQ(list.vanish, (Vanish{{0, 0.0f}, {0, 0.0f}})); // ended at activation: nothing to take back
    }
}

TEST(Activation, AtMostOneImpactPerParameter)
{
    Gesture twice("g01", "g", {gesture_impact("FC"), gesture_impact("FC")}, {}, false);
    ActiveList list;
    // The gesture itself can be built with two impacts on FC; it is the activation that refuses
    // it, rather than picking one of them.
    EXPECT_TRUE(is_precondition_report(error_of([&] { list.activate(twice); })));
}

// Activates `impact` at value 80 with a step of 60 s and evaluates it `samples` times.
std::pair<int, float> vanish_after(Impact* impact, int samples, float begin_value = 80.0f)
{
    // Takes ownership, so the impact is released on return and also when a precondition throws.
    std::unique_ptr<Impact> owned(impact);
    impact->activate_impact(0, begin_value, 60, "s");
    for (int i = 0; i < samples; ++i)
        impact->quantify_impact(begin_value, false, draws);
    return impact->infinite_plateau_deactivate_impacts();
}

TEST(Activation, VanishEntries)
{
    struct Case {
        const char* what;
        Impact* impact;
        int samples;
        // The number of samples over which the effect is taken back, then the change at each of
        // them.
        std::pair<int, float> expected;
    };
    // The entry undoes what has been reached so far. On the plateau, 20 gained in 3 steps gives 3
    // times -20/3. After 2 steps of a 5-step ramp, only 2 x 4 = 8 has been gained, so the entry is
    // 2 times -4. A 30 s delay still takes one whole step of 60 s, hence 1 time -20.
    const Case cases[] = {
        {"on its plateau after a 3 mn ramp",
         curve_impact<ImpactGest>("FC", 4, 0, 3, "mn"),
         5,
         {3, -20.0f / 3.0f}},
        {"trend 5 on its plateau", curve_impact<ImpactGest>("FC", 5, 0, 3, "mn"), 5, {3, 20.0f / 3.0f}},
        {"on its ramp after 2 of 5 steps", curve_impact<ImpactGest>("FC", 4, 0, 5, "mn"), 2, {2, -4.0f}},
        {"with an objective",
         curve_impact<ImpactGest>("FC", 4, 0, 4, "mn", 1000, 0.0f, 100.0f),
         6,
         {4, -5.0f}},
        {"a delay shorter than a step", curve_impact<ImpactGest>("FC", 4, 0, 30, "s"), 3, {1, -20.0f}},
        {"ended at activation", curve_impact<ImpactGest>("FC", 4, 0, 3, "mn"), 0, {0, 0.0f}},
        {"a linear gesture keeps its drift", linear_gesture(), 4, {0, 0.0f}},
    };
    for (const Case& c : cases) {
        const std::pair<int, float> entry = vanish_after(c.impact, c.samples);
        EXPECT_EQ(entry.first, c.expected.first) << c.what;
        EXPECT_FLOAT_EQ(entry.second, c.expected.second) << c.what;
    }
    // EXPECT_FLOAT_EQ above tolerates a few units in the last place; this comparison demands the
    // exact float.
    EXPECT_EQ(vanish_after(curve_impact<ImpactGest>("FC", 4, 0, 3, "mn"), 5).second, -(20.0f / 3.0f));
}

TEST(Activation, VanishPreconditions)
{
    // A finite plateau, and a stationary drug trend, cannot be ended this way.
    EXPECT_TRUE(is_precondition_report(
        error_of([] { vanish_after(curve_impact<ImpactDrug>("FC", 4, 1, 3, "mn", 30), 5); })));
    EXPECT_TRUE(is_precondition_report(
        error_of([] { vanish_after(new ImpactDrug("FC", 0, 0, "s", 1000, 1000, "mn", 0, 0), 2); })));
}

TEST(Activation, DeactivateDropsFinishedCurvesInOrder)
{
    std::vector<std::unique_ptr<Impact>> owned;
    std::vector<Impact*> active;
    // Finished impacts stand before and after the one still on its 5 mn ramp, and two of them are
    // neighbours. A removal that skipped the entry after an erased one would leave an impact
    // behind.
    for (int delay : {0, 5, 0, 0}) {
        owned.emplace_back(curve_impact<ImpactDrug>("FC", 4, 1, delay, "mn", 1));
        owned.back()->activate_impact(0, 80.0f, 60, "s");
        active.push_back(owned.back().get());
    }
    // Each update moves the sample index of the active impacts on by one; the returned value does
    // not matter here.
    for (int i = 0; i < 2; ++i)
        placeholder.update_parameter(80.0f, 80.0f, active, draws); // index 2: past the first plateau
    placeholder.update_parameter(80.0f, 80.0f, active, draws);     // index 3: deactivated
    placeholder.deactivate_impacts(active);
    EXPECT_EQ(active, (std::vector<Impact*>{owned[1].get()}));
}

// The update reports a deactivation as due exactly at the samples where deactivate_impacts removes
// the impact, whatever the units and a sampling period that does not divide the durations.
TEST(Activation, UpdateTellsWhenDeactivationIsDue)
{
    struct Case {
        int delay;
        const char* delay_unity;
        int plateau_minutes;
        int period_seconds;
    };
    // At a period of 45 s, a 2 mn delay lasts 2.67 periods; at 7 s, a 1 mn plateau lasts 8.57; and
    // a 50 s delay is shorter than its 60 s period. Rounding that differed between the update and
    // the removal would show in such cases.
    for (const Case c : {Case{0, "mn", 1, 60}, Case{5, "mn", 1, 60}, Case{2, "mn", 3, 45}, Case{7, "s", 1, 7},
                         Case{50, "s", 0, 60}, Case{1, "h", 2, 600}}) {
        // Seeding again for each case makes its draws independent of the cases before it.
        draws.seed(3);
        std::unique_ptr<Impact> impact(
            curve_impact<ImpactDrug>("FC", 4, 1, c.delay, c.delay_unity, c.plateau_minutes));
        impact->activate_impact(0, 80.0f, c.period_seconds, "s");
        std::vector<Impact*> active{impact.get()};
        int sample = 0;
        while (!active.empty()) {
            ASSERT_LT(++sample, 10000) << "never deactivated";
            // Starts as true, so at each sample where the impact stays, the update has to clear it
            // itself.
            bool due = true;
            placeholder.update_parameter(80.0f, 80.0f, active, due, draws);
            // The removal works on a copy, and its result becomes the list for the next sample,
            // which ends the loop once the impact is gone.
            std::vector<Impact*> scanned = active;
            placeholder.deactivate_impacts(scanned);
            EXPECT_EQ(due, scanned.empty()) << c.delay << " " << c.delay_unity << ", sample " << sample;
            active = scanned;
        }
    }
}

TEST(Activation, UpdateParameter)
{
    std::vector<Impact*> none;
    EXPECT_EQ(placeholder.update_parameter(72.5f, 80.0f, none, draws), 72.5f);

    // Two impacts on their plateau: only the first in list order receives the oscillation flag.
    draws.seed(5);
    std::unique_ptr<Impact> a(curve_impact<ImpactDrug>("FC", 4, 1, 0, "mn", 100));
    std::unique_ptr<Impact> b(curve_impact<ImpactDrug>("FC", 4, 1, 0, "mn", 100));
    std::vector<Impact*> active{a.get(), b.get()};
    for (Impact* impact : active)
        impact->activate_impact(0, 80.0f, 60, "s");
    // With a delay of 0 each impact adds its whole 0.25 x 80 = 20 at the first evaluation: 80 + 20
    // + 20 = 120.
    EXPECT_EQ(placeholder.update_parameter(80.0f, 80.0f, active, draws), 120.0f); // both jump to their plateau
    EXPECT_EQ(a->get_prev_oscillation_val(), 0.0f);                        // no flag at the first evaluation
    const float next = placeholder.update_parameter(120.0f, 80.0f, active, draws);
    // The seed above fixes this draw, so the check that it is not zero gives the same result on
    // each run.
    EXPECT_NE(a->get_prev_oscillation_val(), 0.0f);
    EXPECT_EQ(b->get_prev_oscillation_val(), 0.0f);
    EXPECT_EQ(next, 120.0f + a->get_prev_oscillation_val());

    // A sum below 0 fails; exactly 0 is accepted.
    std::unique_ptr<Impact> down(curve_impact<ImpactDrug>("FC", 5, 1, 0, "mn", 100, 1.0f));
    down->activate_impact(0, 80.0f, 60, "s");
    std::vector<Impact*> falling{down.get()};
    // A quant of 1 with trend 5 takes away the whole begin value: 80 - 80 = 0.
    EXPECT_EQ(placeholder.update_parameter(80.0f, 80.0f, falling, draws), 0.0f);
    // A new impact is needed, since the first has already made its jump. Starting from 79, the
    // same drop of 80 gives -1.
    std::unique_ptr<Impact> more(curve_impact<ImpactDrug>("FC", 5, 1, 0, "mn", 100, 1.0f));
    more->activate_impact(0, 80.0f, 60, "s");
    std::vector<Impact*> too_far{more.get()};
    EXPECT_EQ(error_of([&] { placeholder.update_parameter(79.0f, 80.0f, too_far, draws); }),
              "ERROR: class Impact: in function update_parameter, negative parameter value!\n");
}

} // namespace
