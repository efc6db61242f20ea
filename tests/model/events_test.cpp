// The event hierarchy: construction checks, event types, text forms and deep copies.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/Gesture.h"
#include "bdd/ImpactDrug.h"
#include "bdd/ImpactGest.h"
#include "test_support.h"

namespace
{

// The root class with a type of our choice (no event class of the system passes "R").
class PlainEvent : public Event
{
  public:
    // Hands the type unchecked to the base constructor, which lets the tests try valid and invalid
    // types directly on Event.
    PlainEvent(std::string type, std::vector<Impact*> imp, std::vector<std::string> b_events)
        : Event("plain", std::move(type), "p01", std::move(imp), std::move(b_events), false)
    {
    }
    // The copying of the impacts is left to Event's copy constructor, which is what the copy tests
    // below exercise.
    PlainEvent(const PlainEvent& other) = default;
    std::unique_ptr<Event> clone() const override { return std::make_unique<PlainEvent>(*this); }
    std::string get_event_type() const override { return "P"; }
};

// An impact of a third kind, copied as itself; `refuse_copy` makes its copy fail.
class OtherImpact : public ImpactDrug
{
  public:
    // Built like an ordinary drug impact. The flag has no effect on construction, only on a later
    // clone.
    explicit OtherImpact(bool refuse_copy = false)
        : ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 0, 1), refuse_copy_(refuse_copy)
    {
    }
    std::string get_impact_type() const override { return "Other"; }
    Impact* clone() const override
    {
        // Throws before allocating anything for this impact, so a leak could only come from what
        // the event had copied earlier.
        if (refuse_copy_) bdd::fail("ERROR: this impact cannot be copied\n");
        // Without this override the clone would not be an OtherImpact, and the copied event would
        // report the wrong kind.
        return new OtherImpact(*this);
    }

  private:
    bool refuse_copy_;
};

// One impact of each kind, allocated with new. The event that receives them owns them and deletes
// them, so each call's result may go to one event only.
std::vector<Impact*> two_impacts()
{
    return {new ImpactDrug("FC", 1, 2, "mn", 3, 4, "mn", 0, 1),
            new ImpactGest("PAS", 0, 5, "s", 0, 10, "s", 5, 1, 0.1f, 0.2f, 0.0f, 0.0f)};
}

Drug sample_drug(std::vector<Impact*> impacts = {})
{
    return Drug("sufe01", "Sufentanil", std::move(impacts), 0.5f, 1.0f, "mg", "kg", {"a", "b"}, true, 10, 20,
                "mn");
}

TEST(Events, TypesAndAccessors)
{
    const Drug drug = sample_drug();
    const Gesture gesture("insci01", "incision", {}, {}, false);
    const Descriptor descriptor("stop_sevo", "stop sevoflurane", "end", true);
    // The event type joins the two parts checked below, "A" and "DG"; a descriptor has the first
    // part alone.
    EXPECT_EQ(drug.get_event_type(), "A-DG");
    EXPECT_EQ(gesture.get_event_type(), "A-GE");
    EXPECT_EQ(descriptor.get_event_type(), "D");
    EXPECT_EQ(drug.get_typeE(), "A");
    EXPECT_EQ(drug.get_typeA(), "DG");
    EXPECT_EQ(descriptor.get_typeE(), "D");
    EXPECT_EQ(drug.get_id(), "sufe01");
    EXPECT_EQ(drug.get_name(), "Sufentanil");
    EXPECT_TRUE(drug.is_unique());
    // The constructor takes only the bounds of the dose; the dose itself stays at -1 until
    // set_dose is called.
    EXPECT_EQ(drug.get_dose(), -1.0f);
    EXPECT_EQ(drug.get_frequency_sup(), 20);
    EXPECT_EQ(drug.get_used_weight(), "kg");
}

TEST(Events, ConstructionChecks)
{
    struct Case {
        const char* what;
        std::function<void()> build;
        // An empty message means that construction must succeed, and "precondition" stands for a
        // precondition report without giving its exact text.
        std::string message;
    };
    const std::string dose_message =
        "ERROR: class Drug: constructor, dose_inf must be less than or equal to dose_sup!\n";
    const std::string frequency_message =
        "ERROR: class Drug: constructor, frequency_inf must be less than or equal to frequency_sup!\n";
    // When both pairs of bounds are reversed, the dose is reported, which fixes the order of the
    // checks. In the negative cases the bounds are in order, so only the sign can be at fault. NaN
    // has its own row because comparisons with it are false, and a test for dose_inf > dose_sup
    // alone would let it through.
    const Case cases[] = {
        {"type R", [] { PlainEvent("R", {}, {}); }, ""},
        {"type a", [] { PlainEvent("a", two_impacts(), {}); },
         "ERROR: class Event: undefined Event type a !\n"},
        {"empty type", [] { PlainEvent("", {}, {}); }, "ERROR: class Event: undefined Event type  !\n"},
        {"equal bounds", [] { Drug("d", "n", {}, 1, 1, "mg", "kg", {}, false, 3, 3, "h"); }, ""},
        {"dose bounds", [] { Drug("d", "n", two_impacts(), 2, 1, "mg", "kg", {}, false, 3, 3, "h"); },
         dose_message},
        {"frequency bounds", [] { Drug("d", "n", {}, 1, 2, "mg", "kg", {}, false, 4, 3, "h"); },
         frequency_message},
        {"dose before frequency", [] { Drug("d", "n", {}, 2, 1, "mg", "kg", {}, false, 4, 3, "h"); },
         dose_message},
        {"negative dose", [] { Drug("d", "n", two_impacts(), -1, 1, "mg", "kg", {}, false, 3, 3, "h"); },
         "precondition"},
        {"NaN dose", [] { Drug("d", "n", {}, 0, std::nanf(""), "mg", "kg", {}, false, 3, 3, "h"); },
         "precondition"},
        {"negative frequency", [] { Drug("d", "n", {}, 0, 1, "mg", "kg", {}, false, -3, 3, "h"); },
         "precondition"},
    };
    for (const Case& c : cases) {
        expect_error(c.build, c.message, c.what);  // the impacts given are released either way (ASan)
    }
}

TEST(Events, TextForms)
{
    const Descriptor descriptor(
        "stop_sevo", "stop sevoflurane",
        "this is an event of type descriptor that marks the end of sevoflurane drug administration", true);
    EXPECT_EQ(
        descriptor.toString(),
        "Descriptor: comment = this is an event of type descriptor that marks the end of sevoflurane drug "
        "administration\n"
        "Class Event fields: stop sevoflurane, type = D, id = stop_sevo, uniqueness = 1\n"
        " \n"
        "Break Event Ids: \n");

    std::vector<Impact*> impacts{new ImpactDrug("FC", 1, 2, "mn", 3, 4, "mn", 0, 1)};
    // Taking the text from the impact itself keeps this test independent of how impacts are
    // written.
    const std::string impact_text = impacts[0]->toString();
    // The vector of pointers is copied, not the impact: from here on the drug owns it, and the
    // test must not delete it.
    const Drug drug = sample_drug(impacts);
    EXPECT_EQ(drug.toString(),
              "Drug: dose = [0.500000,1.000000] -1.000000 mg kg || injection frequency = [10,20] mn\n"
              "Class Event fields: Sufentanil, type = A, id = sufe01, uniqueness = 1\n \n" +
                  impact_text + "\nBreak Event Ids: a, b, \n");

    const Gesture gesture("insci01", "incision", {}, {"x"}, false);
    EXPECT_EQ(gesture.toString(),
              "Gesture: no fields \nClass Event fields: incision, type = A, id = insci01, uniqueness = 0\n \n"
              "Break Event Ids: x, \n");
}

TEST(Events, SetDose)
{
    Drug drug = sample_drug();
    // 7.5 lies outside the drug's bounds of 0.5 to 1 and is stored unchanged, so set_dose does not
    // clamp.
    drug.set_dose(7.5f);
    EXPECT_EQ(drug.get_dose(), 7.5f);
}

TEST(Events, DeepCopySurvivesTheSource)
{
    // Held by pointer so that the source can be destroyed while the copy lives on.
    auto source = std::make_unique<Drug>(sample_drug(two_impacts()));
    std::vector<std::string> texts;
    // The texts are recorded now because the source's impacts are gone by the time they are
    // compared.
    for (const Impact* impact : source->impacts)
        texts.push_back(impact->toString());
    const Drug copy(*source);
    ASSERT_EQ(copy.impacts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy.impacts[i], source->impacts[i]);
        EXPECT_EQ(copy.impacts[i]->get_impact_type(), source->impacts[i]->get_impact_type());
    }
    // If the copy shared any impact with the source, the reads below would touch freed memory.
    source.reset();
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(copy.impacts[i]->toString(), texts[i]);
    EXPECT_EQ(copy.toString().substr(0, 20), "Drug: dose = [0.5000");
    EXPECT_EQ(copy.break_events, (std::vector<std::string>{"a", "b"}));
}

TEST(Events, CopyKeepsTheKindOfEveryImpactAndLeaksNothingWhenOneFails)
{
    // Copying through the base class must go by each impact's own clone, or the second would lose
    // its kind.
    const PlainEvent source("A", {new ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 0, 1), new OtherImpact()}, {});
    const PlainEvent copy(source);
    EXPECT_EQ(copy.impacts[1]->get_impact_type(), "Other");

    // Building this event works, as refusal only concerns copying. The refusing impact comes
    // second, so a copy made in list order already holds a clone of the first and has to release
    // it when the exception passes.
    const PlainEvent refused("A", {new ImpactDrug("FC", 0, 0, "s", 0, 0, "s", 0, 1), new OtherImpact(true)}, {});
    EXPECT_EQ(error_of([&] { PlainEvent again(refused); }),
              "ERROR: this impact cannot be copied\n"); // and nothing leaks (ASan)
}

TEST(Events, DestroyedThroughTheBase)
{
    // Deleting through Event pointers relies on a virtual destructor, and each event here releases
    // whatever impacts it was given.
    std::vector<Event*> events{new Drug(sample_drug(two_impacts())),
                               new Gesture("g", "g", two_impacts(), {}, true),
                               new Descriptor("d", "d", "c", false)};
    for (Event* event : events)
        delete event; // each as its own kind, with its impacts (ASan)
}

} // namespace
