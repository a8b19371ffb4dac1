// Gregorian date arithmetic of the calendar pages and the holidays of a
// month: the calendar definition file's holiday definitions when they apply
// to the year, else built-in rules for the public holidays of Japan from
// 1980 to 2037. Holiday names are code page 932 byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 28 or 29 for February, 30 for April, June, September and November, 31 for
// every other month number (also outside 1..12).
int32_t DaysInMonth(int32_t year, int32_t month);
// 0 = Sunday .. 6 = Saturday; -1 for years before 1900.
int32_t DayOfWeek(int32_t year, int32_t month, int32_t day);
// The day of the month's second Monday; -1 for years before 1900. The third
// Monday is this plus 7.
int32_t SecondMonday(int32_t year, int32_t month);
// Fills both arrays (emptied first) with the month's holidays in the order
// the rules add them; the sizing name, when asked, gets the text that sizes
// holiday names. False, changing nothing, when either array is missing.
bool GetMonthHolidays(int32_t year, int32_t month, std::vector<int32_t>* days, std::vector<std::string>* names,
                      std::string* sizingName);
