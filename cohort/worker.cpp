#include "worker.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "failure.h"
#include "files.h"
#include "gzip.h"
#include "long_rows.h"
#include "profile.h"
#include "series.h"

namespace cohort {

namespace {

void report_progress(int fd)
{
    const char done = 1;
    while (::write(fd, &done, 1) < 0 && errno == EINTR) {
    }
}

// Where the worker stands, for the message of a failure.
struct Position {
    std::uint64_t surgery = 0;
    std::uint64_t profile = 0;
};

class LongLayoutWriter {
public:
    LongLayoutWriter(const std::string& folder, unsigned index)
        : surgeries_(chunk_path(folder, index, "surgeries")), profiles_(chunk_path(folder, index, "profiles")),
          events_(chunk_path(folder, index, "events")), series_(chunk_path(folder, index, "series")),
          counts_path_(chunk_path(folder, index, "counts"))
    {
    }

    void surgery(const Surgery& surgery)
    {
        surgeries_.write(surgery_row(surgery.number, surgery.seed, surgery.events, surgery.sequence));
    }

    void profile(const Model& model, const Surgery& surgery, const Patient& patient)
    {
        profiles_.write(profile_row(surgery.number, patient.profile, patient.seed, patient.base_values,
                                    patient.begin_values));
        const std::string prefix = std::to_string(surgery.number) + "," + std::to_string(patient.profile) + ",";
        event_text_.clear();
        series_text_.clear();
        LongEventRows event_rows(event_text_, prefix);
        LongSeriesRows series_rows(series_text_, prefix);
        simulate_profile(model, surgery, patient, event_rows, series_rows);
        event_rows_ += event_rows.rows();
        series_rows_ += series_rows.rows();
        packed_.clear();
        gzip_.compress(event_text_, packed_);
        events_.write(packed_);
        packed_.clear();
        gzip_.compress(series_text_, packed_);
        series_.write(packed_);
    }

    void close()
    {
        surgeries_.close(false);
        profiles_.close(false);
        events_.close(false);
        series_.close(false);
        write_file(counts_path_, std::to_string(event_rows_) + " " + std::to_string(series_rows_) + "\n");
    }

private:
    OutFile surgeries_, profiles_, events_, series_;
    std::string counts_path_;
    GzipMembers gzip_;
    std::string event_text_, series_text_, packed_;
    std::uint64_t event_rows_ = 0, series_rows_ = 0;
};

// The files of ordalys and vitalys, under <part>/surgery-NNNNNN/.
class FilesLayoutWriter {
public:
    FilesLayoutWriter(const std::string& folder, unsigned index)
        : folder_(folder), counts_path_(chunk_path(folder, index, "counts"))
    {
    }

    void surgery(const Surgery& surgery)
    {
        const std::string dir = surgery_folder(surgery);
        write_file(dir + "/event_sequence.txt", surgery.sequence);
        write_file(dir + "/event_sequence.bin", surgery.archive);
    }

    void profile(const Model& model, const Surgery& surgery, const Patient& patient)
    {
        const std::string folder = surgery_folder(surgery) + "/";
        const auto profile = static_cast<long long>(patient.profile);
        const std::string events_file = profile_file_name(folder, "events", profile);
        const std::string series_file = profile_file_name(folder, "series", profile);
        EventsFile event_rows(events_file);
        CountingSeriesFile series_rows(series_file);
        simulate_profile(model, surgery, patient, event_rows, series_rows);
        if (!event_rows.written()) throw std::runtime_error("cannot write the events file " + events_file);
        event_rows_ += event_rows.rows();
        series_rows_ += series_rows.rows;
    }

    void close()
    {
        write_file(counts_path_, std::to_string(event_rows_) + " " + std::to_string(series_rows_) + "\n");
    }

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
    std::string counts_path_;
    std::uint64_t event_rows_ = 0, series_rows_ = 0;
};

template <class Writer>
void run_units(const Model& model, const WorkerTask& task, Position& position)
{
    Writer writer(task.folder, task.index);
    Surgery surgery;
    const std::uint64_t first_surgery = model.shape.first_surgery(task.part);
    for (std::uint64_t unit = task.first_unit; unit < task.last_unit; ++unit) {
        position.surgery = first_surgery + unit / model.shape.profiles;
        position.profile = 0;
        if (surgery.number != position.surgery) surgery = draw_surgery(model, position.surgery);
        const std::uint64_t profile = unit % model.shape.profiles + 1;
        if (profile == 1) writer.surgery(surgery);
        position.profile = profile;
        const Patient patient = draw_patient(model, surgery.number, profile);
        writer.profile(model, surgery, patient);
        report_progress(task.progress_fd);
    }
    position = {};
    writer.close();
}

}  // namespace

std::string chunk_path(const std::string& folder, unsigned index, const std::string& what)
{
    return folder + "/worker-" + std::to_string(index) + "." + what;
}

int run_worker(const Model& model, const WorkerTask& task)
{
    Position position;
    try {
        if (model.shape.layout == "files")
            run_units<FilesLayoutWriter>(model, task, position);
        else
            run_units<LongLayoutWriter>(model, task, position);
        return 0;
    } catch (const std::exception& error) {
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
