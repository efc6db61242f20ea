#include "rows.h"

#include <charconv>

#include "general_text.h"

void append_events_header(std::string& text)
{
    text += "Time,Event\n";
}

void append_event_row(std::string& text, int time, const std::string& event)
{
    text += std::to_string(time);
    text += ',';
    text += event;
    text += '\n';
}

void append_series_header(std::string& text, const std::vector<std::string>& parameters)
{
    text += "Time";
    for (const std::string& parameter : parameters) {
        text += ',';
        text += parameter;
    }
    text += '\n';
}

void append_series_row(std::string& text, long long time, const std::vector<float>& values)
{
    char number[24];
    const std::to_chars_result end = std::to_chars(number, number + sizeof number, time);
    text.append(number, end.ptr);
    for (float value : values) {
        text += ',';
        append_value(text, value);
    }
    text += '\n';
}

void append_value(std::string& text, float value)
{
    char number[general_text_room];
    text.append(number, write_general(number, value));
}
