#pragma once
// The archives that vitalys reads for every profile, the event sequence and the maintenance
// templates, read once per run.
//
// While a ReadOnceArchives object lives, read_sequence and read_maintenance_template read each file
// at its first use, keep what they read, and give a deep copy of it at every use; without one, they
// read the file at every call. Either way a file is first read where a profile needs it, so a file
// that cannot be read is reported at the same point of the run, with the same message. A failed read
// keeps nothing: the next use reads the file again. A file changed during the run is not read again.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bdd/Drug.h"
#include "bdd/Event.h"
#include "bdd/EventSequence.h"

class ReadOnceArchives {
public:
    // Becomes the store of the calls below until it is destroyed (the one before it comes back then).
    ReadOnceArchives();
    ~ReadOnceArchives();
    ReadOnceArchives(const ReadOnceArchives&) = delete;
    ReadOnceArchives& operator=(const ReadOnceArchives&) = delete;

    // What was read from `file`: read now if it was not yet.
    const std::vector<Event*>& sequence(const std::string& file);
    const Drug& maintenance_template(const std::string& file);

private:
    ReadOnceArchives* previous_;
    std::map<std::string, bdd::EventSequence> sequences_;
    std::map<std::string, std::unique_ptr<Drug>> templates_;
};

// Appends the events of the sequence archive `file` to `events`, which own them from then on.
void read_sequence(std::vector<Event*>& events, const std::string& file);

// Appends a deep copy of every event of `sequence` to `events`, which own the copies from then on.
void copy_sequence(const std::vector<Event*>& sequence, std::vector<Event*>& events);

// The drug of the maintenance template archive `file`.
std::unique_ptr<Drug> read_maintenance_template(const std::string& file);
