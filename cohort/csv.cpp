#include "csv.h"

#include "rows.h"

namespace cohort {

std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

CsvRow& CsvRow::text(std::string_view field)
{
    separate();
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        text_ += field;
    else
        text_ += csv_field(field);
    return *this;
}

CsvRow& CsvRow::value(float value)
{
    separate();
    append_value(text_, value);
    return *this;
}

}  // namespace cohort
