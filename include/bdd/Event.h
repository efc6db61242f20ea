#pragma once
// Root of the event hierarchy: a drug given, a gesture performed or a marker on the time line.
// An event owns its impacts; copies are deep; destruction goes through Event pointers.

#include <string>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "bdd/Impact.h"

class Event
{
  public:
    // Owned: deleted with the event.
    std::vector<Impact*> impacts;
    std::vector<std::string> break_events;

    Event& operator=(const Event&) = delete;
    virtual ~Event();

    virtual std::string toString() const;
    // "A-DG", "A-GE" or "D".
    virtual std::string get_event_type() const = 0;

    std::string get_name() const { return name; }
    std::string get_typeE() const { return typeE; }
    std::string get_id() const { return id; }
    bool is_unique() const { return unique; }

  protected:
    Event();
    // Deep copy: every impact is copied as its own kind.
    Event(const Event& other);
    // `type` must be "A", "R" or "D". The event owns `imp` from the call on: if construction
    // fails, those impacts are deleted.
    Event(std::string name_, std::string type, std::string num, std::vector<Impact*> imp,
          std::vector<std::string> b_events, bool uniqueness);

  private:
    friend class boost::serialization::access;

    template <class Archive> void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& name& typeE& id& unique& impacts& break_events;
    }

    std::string name;
    std::string typeE;
    std::string id;
    bool unique = false;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Event)
