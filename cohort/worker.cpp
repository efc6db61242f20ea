#include "worker.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "failure.h"
#include "files.h"
#include "gzip.h"
#include "long_rows.h"
#include "profile.h"
#include "read_once.h"
#include "series.h"

namespace cohort {

namespace {

// The profiles finished, told to the parent in bytes of counts: at most every report_interval (a
// byte per profile would wake it for each), and at the end of every task, which it then joins.
class ProgressReport {
public:
    explicit ProgressReport(int fd) : fd_(fd) {}

    void profile_done()
    {
        ++pending_;
        const auto now = std::chrono::steady_clock::now();
        if (pending_ == 255 || now - last_ >= report_interval) send(now);
    }
    void task_done() { send(std::chrono::steady_clock::now()); }

private:
    static constexpr std::chrono::milliseconds report_interval{20};

    void send(std::chrono::steady_clock::time_point now)
    {
        const auto count = static_cast<unsigned char>(pending_);
        while (::write(fd_, &count, 1) < 0 && errno == EINTR) {
        }
        pending_ = 0;
        last_ = now;
    }

    int fd_;
    unsigned pending_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Where the worker stands, for the message of a failure.
struct Position {
    std::uint64_t surgery = 0;
    std::uint64_t profile = 0;
};

// Rows written by the task in progress.
struct Rows {
    std::uint64_t events = 0;
    std::uint64_t series = 0;
};

class LongLayoutWriter {
public:
    explicit LongLayoutWriter(const std::string& folder) : folder_(folder) {}

    void begin(std::size_t task)
    {
        chunks_.emplace(folder_, task);
        rows_ = {};
    }

    void surgery(const Surgery& surgery)
    {
        chunks_->surgeries.write(surgery_row(surgery.number, surgery.seed, surgery.events, surgery.sequence));
    }

    void profile(const Model& model, const Surgery& surgery, ArchiveReader& archive, Patient& patient)
    {
        chunks_->profiles.write(profile_row(surgery.number, patient.profile, patient.seed, patient.base_values,
                                            patient.begin_values));
        const std::string prefix = std::to_string(surgery.number) + "," + std::to_string(patient.profile) + ",";
        event_text_.clear();
        series_text_.clear();
        LongEventRows event_rows(event_text_, prefix);
        LongSeriesRows series_rows(series_text_, prefix);
        simulate_profile(model, surgery, archive, patient, event_rows, series_rows);
        rows_.events += event_rows.rows();
        rows_.series += series_rows.rows();
        chunks_->events.write(events_gzip_.compress(event_text_));
        chunks_->series.write(series_gzip_.compress(series_text_));
    }

    Rows end()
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
            : surgeries(chunk_path(folder, task, "surgeries"), OutFile::Use::chunk),
              profiles(chunk_path(folder, task, "profiles"), OutFile::Use::chunk),
              events(chunk_path(folder, task, "events"), OutFile::Use::chunk),
              series(chunk_path(folder, task, "series"), OutFile::Use::chunk)
        {
        }
        OutFile surgeries, profiles, events, series;
    };

    std::string folder_;
    std::optional<Chunks> chunks_;
    GzipMembers events_gzip_{coding_of("events")}, series_gzip_{coding_of("series")};
    std::string event_text_, series_text_;
    Rows rows_;
};

// The files of ordalys and vitalys, under <part>/surgery-NNNNNN/.
class FilesLayoutWriter {
public:
    explicit FilesLayoutWriter(const std::string& folder) : folder_(folder) {}

    void begin(std::size_t) { rows_ = {}; }

    void surgery(const Surgery& surgery)
    {
        const std::string dir = surgery_folder(surgery);
        write_file(dir + "/event_sequence.txt", surgery.sequence);
        write_file(dir + "/event_sequence.bin", surgery.archive);
    }

    void profile(const Model& model, const Surgery& surgery, ArchiveReader& archive, Patient& patient)
    {
        const std::string folder = surgery_folder(surgery) + "/";
        const auto profile = static_cast<long long>(patient.profile);
        const std::string events_file = profile_file_name(folder, model.parameters(), "events", profile);
        const std::string series_file = profile_file_name(folder, model.parameters(), "series", profile);
        EventsFile event_rows(events_file);
        CountingSeriesFile series_rows(series_file);
        simulate_profile(model, surgery, archive, patient, event_rows, series_rows);
        if (!event_rows.written()) throw std::runtime_error("cannot write the events file " + events_file);
        rows_.events += event_rows.rows();
        rows_.series += series_rows.rows;
    }

    Rows end() { return rows_; }

private:
    struct CountingSeriesFile : SeriesFile {
        using SeriesFile::SeriesFile;
        void begin_values(const std::vector<float>& values) override
        {
            SeriesFile::begin_values(values);
            ++rows;
        }
        void sample(long long time, const std::vector<float>& values) override
        {
            SeriesFile::sample(time, values);
            ++rows;
        }
        std::uint64_t rows = 0;
    };

    std::string surgery_folder(const Surgery& surgery) const
    {
        const std::string dir = folder_ + "/" + surgery_name(surgery.number);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make the folder " + dir + ": " + std::strerror(errno));
        return dir;
    }

    std::string folder_;
    Rows rows_;
};

// Takes tasks until none is left. `current` is the task in progress, for the board when it fails.
template <class Writer>
void run_tasks(const Model& model, const WorkerTask& task, Position& position, std::size_t& current)
{
    Writer writer(task.folder);
    Surgery surgery;
    ArchiveReader archive;
    ProgressReport progress(task.progress_fd);
    const std::uint64_t first_surgery = model.shape.first_surgery(task.part);
    while ((current = task.board->take()) != TaskBoard::none) {
        const UnitRange range = (*task.tasks)[current];
        writer.begin(current);
        for (std::uint64_t unit = range.first; unit < range.last; ++unit) {
            position.surgery = first_surgery + unit / model.shape.profiles;
            position.profile = 0;
            if (surgery.number != position.surgery) surgery = draw_surgery(model, position.surgery);
            const std::uint64_t profile = unit % model.shape.profiles + 1;
            if (profile == 1) writer.surgery(surgery);
            position.profile = profile;
            Patient patient = draw_patient(model, surgery.number, profile);
            writer.profile(model, surgery, archive, patient);
            progress.profile_done();
        }
        position = {};
        const Rows rows = writer.end();
        task.board->finish(current, rows.events, rows.series);
        progress.task_done();
    }
}

}  // namespace

std::string chunk_path(const std::string& folder, std::size_t task, const std::string& what)
{
    return folder + "/task-" + std::to_string(task) + "." + what;
}

int run_worker(const Model& model, const WorkerTask& task)
{
    Position position;
    std::size_t current = TaskBoard::none;
    try {
        if (model.shape.layout == "files")
            run_tasks<FilesLayoutWriter>(model, task, position, current);
        else
            run_tasks<LongLayoutWriter>(model, task, position, current);
        return 0;
    } catch (const std::exception& error) {
        if (current != TaskBoard::none) task.board->fail(current, task.index);
        const std::string message = error_message(
            position.surgery != 0 ? unit_context(model, position.surgery, position.profile) : std::string(), error);
        const std::string text = message.substr(0, max_error_message);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t wrote = ::write(task.error_fd, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;  // the parent reports the worker's status instead
            done += static_cast<std::size_t>(wrote);
        }
        return 2;
    }
}

}  // namespace cohort
