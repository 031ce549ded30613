// Calendar dates and document times.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {

// A UTC time in RFC 3339 form with the offset "+00:00" and the fraction of the second written with 0, 3,
// 6 or 9 digits, the fewest that show the time exactly ("2025-01-31T10:00:00.120+00:00").
std::string rfc3339_utc(std::chrono::system_clock::time_point when);

// Whether the text is exactly "YYYY-MM-DD" naming a day that exists (leap years counted).
bool is_calendar_date(std::string_view text);

// Today's date in the computer's local time zone, "YYYY-MM-DD".
std::string local_date_today();

}  // namespace pelto
