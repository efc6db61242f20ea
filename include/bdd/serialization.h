#pragma once
// Archive files of events: the database files (one Drug, Gesture or Descriptor each) and the event
// sequence file (a std::vector<Event*>).
//
// Usage:
//   Drug drug;                                   // default-constructed object
//   getFromFile(drug, path);                     // fills it
//   std::vector<Event*> sequence;                // or bdd::EventSequence::events()
//   getFromFile(sequence, "event_sequence.bin"); // appends the events read, now owned by the caller
//   saveIntoFile(sequence, "event_sequence.bin");
//
// Errors. getFromFile and saveIntoFile report any failure (a file that cannot be opened, a damaged,
// truncated or hostile archive, a file of another class, a write error) through
// bdd::library_failure: "ERROR: cannot read archive <file>: <the library's words>\n" (or "cannot
// write archive") on stderr, then a bdd::Error with status 2. bdd::read_archive_file and
// bdd::write_archive_file do the same work and throw the underlying std::exception without writing
// anything, for callers that report problems themselves (the database tool).
//
// Format: Boost.Serialization binary archives, library version 17 in the header (written by hand,
// see write_archive_header), classes registered by register_classes in every archive, reading and
// writing. Reading goes through bdd::CheckedIArchive, over the whole file held in memory; the whole
// file must be consumed by the object read (a Drug file read as a Gesture leaves bytes over and is
// refused).

#include <cstddef>
#include <exception>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/Event.h"
#include "bdd/EventSequence.h"
#include "bdd/Gesture.h"
#include "bdd/Impact.h"
#include "bdd/ImpactDrug.h"
#include "bdd/ImpactGest.h"
#include "bdd/checked_iarchive.h"
#include "bdd/errors.h"

// Makes the classes known to an archive, before its first object. The order gives the class
// numbers of the files (ImpactDrug 0, ImpactGest 1, Drug 2, Gesture 3, Descriptor 4) and must never
// change.
template <class Archive> void register_classes(Archive& ar)
{
    ar.template register_type<ImpactDrug>();
    ar.template register_type<ImpactGest>();
    ar.template register_type<Drug>();
    ar.template register_type<Gesture>();
    ar.template register_type<Descriptor>();
    boost::serialization::void_cast_register(static_cast<ImpactDrug*>(nullptr),
                                             static_cast<Impact*>(nullptr));
    boost::serialization::void_cast_register(static_cast<ImpactGest*>(nullptr),
                                             static_cast<Impact*>(nullptr));
    boost::serialization::void_cast_register(static_cast<Descriptor*>(nullptr), static_cast<Event*>(nullptr));
    boost::serialization::void_cast_register(static_cast<Action*>(nullptr), static_cast<Event*>(nullptr));
    boost::serialization::void_cast_register(static_cast<Drug*>(nullptr), static_cast<Action*>(nullptr));
    boost::serialization::void_cast_register(static_cast<Gesture*>(nullptr), static_cast<Action*>(nullptr));
}

namespace bdd
{

// The classes an archive file may hold at top level.
template <class T>
inline constexpr bool is_archived_type =
    std::is_same_v<T, Drug> || std::is_same_v<T, Gesture> || std::is_same_v<T, Descriptor> ||
    std::is_same_v<T, std::vector<Event*>>;

// Files larger than this are refused (database files hold a few kilobytes, a sequence file a few
// hundred); it bounds the memory that reading any file may take.
inline constexpr std::size_t max_archive_size = 16u * 1024u * 1024u;

// The 40 header bytes of a release-1.72 binary archive (library version 17).
void write_archive_header(std::ostream& out);

// The whole content of `file`; throws std::runtime_error when it cannot be read or is too large.
std::string read_file_bytes(const std::string& file);

// Throws std::runtime_error when bytes are left over after the top-level object.
void require_fully_read(const CheckedIArchive& ar);

// The bytes of an archive file holding `event`: the release-1.72 header, then the archive.
template <class T> std::string archive_bytes(const T& event)
{
    static_assert(is_archived_type<T>,
                  "archive files hold a Drug, Gesture, Descriptor or std::vector<Event*>");
    std::ostringstream out(std::ios::binary);
    write_archive_header(out);
    {
        // no_codecvt: the stream already holds the header; no locale is imbued on it.
        boost::archive::binary_oarchive ar(out, boost::archive::no_header | boost::archive::no_codecvt);
        register_classes(ar);
        ar << event;
    }
    return std::move(out).str();
}

// Replaces `file` with `bytes` as a whole: they are written beside it under a temporary name that
// is then renamed over it, so that a failed write (a full disk, a size limit) leaves an earlier
// file as it was. Throws std::runtime_error naming the system's reason.
void replace_file(const std::string& file, const std::string& bytes);

// Writes `event` into `file`, replacing it. Throws the library's exception on failure.
template <class T> void write_archive_file(const T& event, const std::string& file)
{
    replace_file(file, archive_bytes(event));
}

// Fills `event` (default-constructed, or a vector to which the events read are appended) from the
// bytes of an archive file. Throws the library's exception, or std::runtime_error for the checks of
// this system, on failure; a vector is left unchanged then.
template <class T> void read_archive_bytes(T& event, const std::string& bytes)
{
    static_assert(is_archived_type<T>,
                  "archive files hold a Drug, Gesture, Descriptor or std::vector<Event*>");
    MemoryBuffer buffer(bytes.data(), bytes.size());
    CheckedIArchive ar(buffer);
    register_classes(ar);
    if constexpr (std::is_same_v<T, std::vector<Event*>>) {
        EventSequence loaded;
        ar >> loaded.events();
        require_fully_read(ar);
        std::vector<Event*> events = loaded.release();
        event.insert(event.end(), events.begin(), events.end());
    } else {
        ar >> event;
        require_fully_read(ar);
    }
}

// The same, from `file`.
template <class T> void read_archive_file(T& event, const std::string& file)
{
    read_archive_bytes(event, read_file_bytes(file));
}

} // namespace bdd

// Writes one archive file holding `event`. Archive: boost::archive::binary_oarchive (the only one).
template <class Archive = boost::archive::binary_oarchive, class T>
void saveIntoFile(const T& event, const std::string& file)
{
    static_assert(std::is_same_v<Archive, boost::archive::binary_oarchive>, "archives are written in binary");
    try {
        bdd::write_archive_file(event, file);
    } catch (const bdd::Error&) {
        throw;
    } catch (const std::exception& e) {
        bdd::library_failure("cannot write archive " + file, e);
    }
}

// Fills `event` from one archive file. Archive: bdd::CheckedIArchive (the only one; it reads what
// boost::archive::binary_iarchive reads, with the checks above).
template <class Archive = bdd::CheckedIArchive, class T> void getFromFile(T& event, const std::string& file)
{
    static_assert(std::is_same_v<Archive, bdd::CheckedIArchive>,
                  "archives are read through bdd::CheckedIArchive");
    try {
        bdd::read_archive_file(event, file);
    } catch (const bdd::Error&) {
        throw;
    } catch (const std::exception& e) {
        bdd::library_failure("cannot read archive " + file, e);
    }
}
