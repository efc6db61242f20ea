// The long layout: four tables per part, surgeries.csv, profiles.csv, events.csv.gz and
// series.csv.gz (long_rows.h). Each task writes chunks of its own into the part's temporary folder
// (task-<task>.<table>, the gzip files as whole members); the parent joins them after each file's
// header, in task order, and removes them.

#include <array>
#include <filesystem>
#include <optional>

#include "files.h"
#include "format.h"
#include "gzip.h"
#include "long_rows.h"

namespace cohort {

namespace {

// The files of a part, in the order of the record, with the name of their chunks and their header.
using Parameters = std::vector<std::string>;
struct Table {
    const char* file;
    const char* chunk;
    std::string (*header)(const Parameters& parameters);
};
constexpr std::array<Table, 4> tables = {{
    {"surgeries.csv", "surgeries", [](const Parameters&) { return surgeries_header(); }},
    {"profiles.csv", "profiles", profiles_header},
    {"events.csv.gz", "events", [](const Parameters&) { return events_header(); }},
    {"series.csv.gz", "series", series_header},
}};

std::string chunk_path(const std::string& folder, std::size_t task, const char* chunk)
{
    return folder + "/task-" + std::to_string(task) + "." + chunk;
}

class LongTaskWriter : public TaskWriter {
public:
    explicit LongTaskWriter(const std::string& folder) : folder_(folder) {}

    void begin(std::size_t task) override
    {
        chunks_.emplace(folder_, task);
        rows_ = {};
    }

    void surgery(const Surgery& surgery) override
    {
        chunks_->surgeries.write(surgery_row(surgery.number, surgery.seed, surgery.events, surgery.sequence));
    }

    void profile(const Model& model, const Surgery& surgery, ArchiveReader& archive, Patient& patient) override
    {
        chunks_->profiles.write(
            profile_row(surgery.number, patient.profile, patient.seed, patient.base_values, patient.begin_values));
        event_text_.clear();
        series_text_.clear();
        LongEventRows event_rows(event_text_, surgery.number, patient.profile);
        LongSeriesRows series_rows(series_text_, surgery.number, patient.profile);
        simulate_profile(model, surgery, archive, patient, event_rows, series_rows);
        rows_.events += event_rows.rows();
        rows_.series += series_rows.rows();
        chunks_->events.write(events_gzip_.compress(event_text_));
        chunks_->series.write(series_gzip_.compress(series_text_));
    }

    TaskRows end() override
    {
        for (OutFile* file : {&chunks_->surgeries, &chunks_->profiles, &chunks_->events, &chunks_->series})
            file->close(false);
        chunks_.reset();
        return rows_;
    }

private:
    // The chunks of a task; read again by the parent, so without digests.
    struct Chunks {
        Chunks(const std::string& folder, std::size_t task)
            : surgeries(chunk_path(folder, task, tables[0].chunk), OutFile::Use::chunk),
              profiles(chunk_path(folder, task, tables[1].chunk), OutFile::Use::chunk),
              events(chunk_path(folder, task, tables[2].chunk), OutFile::Use::chunk),
              series(chunk_path(folder, task, tables[3].chunk), OutFile::Use::chunk)
        {
        }
        OutFile surgeries, profiles, events, series;
    };

    std::string folder_;
    std::optional<Chunks> chunks_;
    GzipMembers events_gzip_{coding_of(tables[2].file)}, series_gzip_{coding_of(tables[3].file)};
    std::string event_text_, series_text_;
    TaskRows rows_;
};

// The four files, made of their header and the chunks of every task.
class LongPartFiles : public PartFiles {
public:
    LongPartFiles(const Parameters& parameters, const std::string& folder) : folder_(folder)
    {
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const std::string name = tables[t].file;
            files_[t].emplace(folder + "/" + name);
            if (name.ends_with(".gz"))
                files_[t]->write(GzipMembers(coding_of(name)).compress(tables[t].header(parameters)));
            else
                files_[t]->write(tables[t].header(parameters));
        }
    }

    void join(std::size_t task) override
    {
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const std::string chunk = chunk_path(folder_, task, tables[t].chunk);
            files_[t]->append_file(chunk);
            std::filesystem::remove(chunk);
        }
    }

    nlohmann::json finish() override
    {
        nlohmann::json files = nlohmann::json::object();
        for (std::size_t t = 0; t < tables.size(); ++t) {
            files_[t]->close();
            files[tables[t].file] = {{"bytes", files_[t]->bytes()}, {"sha256", files_[t]->sha256()}};
        }
        return files;
    }

private:
    std::string folder_;
    std::array<std::optional<OutFile>, tables.size()> files_;
};

class LongFormat : public Format {
public:
    std::unique_ptr<TaskWriter> task_writer(const std::string& folder) const override
    {
        return std::make_unique<LongTaskWriter>(folder);
    }
    std::unique_ptr<PartFiles> part_files(const Model& model, const std::string& folder) const override
    {
        return std::make_unique<LongPartFiles>(model.parameters(), folder);
    }
    std::vector<std::string> required_files() const override
    {
        std::vector<std::string> names;
        for (const Table& table : tables) names.push_back(table.file);
        return names;
    }
    bool is_file_of_part(const Shape&, std::uint64_t, const std::string& name) const override
    {
        for (const Table& table : tables)
            if (name == table.file) return true;
        return false;
    }
};

}  // namespace

std::unique_ptr<Format> make_long_format()
{
    return std::make_unique<LongFormat>();
}

}  // namespace cohort
