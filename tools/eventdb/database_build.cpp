/*
 * Turns a JSON source into archive files on disk. The source is parsed and all its events are
 * built in memory before the output folder is touched, so a refused source writes nothing. The
 * archives then go out in two passes, first under temporary names and then by renaming. Failures
 * end in a bdd error call that names the source file or the output folder.
 */
#include "database_build.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <vector>

#include "bdd/errors.h"
#include "bdd/serialization.h"
#include "event_source.h"

namespace eventdb {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse_source(const std::string& source_file, const SourceError& e)
{
    std::string message = "ERROR: " + source_file + ": " + (e.where().empty() ? "" : e.where() + ": ") + e.what();
    // A reason passed on from the model may already end its line, so the newline is added only
    // when missing.
    if (message.back() != '\n') message += '\n';
    bdd::fail(message);
}

// Throws std::runtime_error with the reason of a failure.
void write_archive(const ArchiveFile& file, const std::string& path)
{
    try {
        std::visit([&](const auto& content) {
            // A sequence is held by value and saved through its event list; the other contents are
            // pointers, so the object they point to is saved.
            if constexpr (std::is_same_v<std::decay_t<decltype(content)>, bdd::EventSequence>)
                saveIntoFile(content.events(), path);
            else
                saveIntoFile(*content, path);
        }, file.content);
    } catch (const bdd::Error& e) {
        throw std::runtime_error(bdd::archive_failure_reason(e.what(), path));
    }
}

}  // namespace

Json read_source_file(const std::string& source_file)
{
    std::ifstream in(source_file);
    if (!in) bdd::precondition(source_file + ": cannot be opened");

    // The members met so far in each object being parsed.
    std::vector<std::set<std::string>> members;
    // Keeps one set of names per open object. {"a": {"a": 1}} passes because the inner object has
    // its own set, while {"a": 1, "a": 2} fails at the second insert.
    const Json::parser_callback_t refuse_repeated = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) members.emplace_back();
        else if (event == Json::parse_event_t::object_end) members.pop_back();
        else if (event == Json::parse_event_t::key && !members.back().insert(parsed.get<std::string>()).second)
            throw SourceError("", "the member \"" + parsed.get<std::string>() + "\" appears twice in one object");
        return true;
    };
    try {
        return Json::parse(in, refuse_repeated, true, true);
    } catch (const SourceError& e) {
        refuse_source(source_file, e);
    } catch (const std::exception& e) {
        bdd::library_failure(source_file, e);
    }
}

void build_database(const std::string& source_file, const std::string& out_dir)
{
    const Json document = read_source_file(source_file);
    std::vector<ArchiveFile> files;
    try {
        files = read_source(document);
    } catch (const SourceError& e) {
        refuse_source(source_file, e);
    }

    // A file name taken by a folder would stop the renames half-way.
    for (const ArchiveFile& file : files) {
        const fs::path target = fs::path(out_dir) / file.name;
        std::error_code error;
        // symlink_status does not follow links, so a link to a folder passes. A missing target
        // also passes, as its status is not that of a folder.
        if (fs::is_directory(fs::symlink_status(target, error)))
            bdd::precondition(target.string() + ": is a folder; nothing was written");
    }

    std::vector<fs::path> written;  // temporary files, renamed at the end
    try {
        fs::create_directories(out_dir);
        for (const ArchiveFile& file : files) {
            // The path is recorded before the write, so that a partly written file is also removed
            // on failure.
            written.push_back(fs::path(out_dir) / (file.name + ".eventdb-tmp"));
            write_archive(file, written.back());
        }
        // written[i] belongs to files[i]; both lists must keep the same order.
        for (std::size_t i = 0; i < files.size(); ++i) fs::rename(written[i], fs::path(out_dir) / files[i].name);
    } catch (const std::exception& e) {
        std::error_code ignored;
        // Uses the overload that reports through an error code, so a temporary file that is
        // already gone does not hide the first failure.
        for (const fs::path& path : written) fs::remove(path, ignored);
        bdd::library_failure(out_dir, e);
    }
    std::cout << files.size() << (files.size() == 1 ? " archive" : " archives") << " written into " << out_dir
              << '\n';
}

}  // namespace eventdb
