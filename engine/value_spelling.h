// The spellings of one value. A desktop spreadsheet that opens a CSV file reads texts that look
// like numbers, dates, percentages or amounts as values and saves them in its own spelling:
// "007" comes back as "7", "1e5" as "100000", "15%" as "0.15", "$5.00" as "5", a date as its
// serial number. These functions tell such a change from an edit, so that a conversion with the
// database that the CSV file was made from at hand can name the cells and give back their texts.
//
// Texts are in the internal form of the sheet database ("." as decimal point, "," between
// thousands). What counts as a spelling of a value:
//   number      optional sign, digits with an optional "." and fraction (digits on at least one
//               side), an optional exponent (e or E, optional sign, digits); digits may be
//               grouped by "," in threes before the point ("1,234.5"); spaces around
//   percentage  a number followed by "%" (a space between allowed): the number / 100
//   amount      a number with one currency sign before or after it ($, the Windows-1252 euro
//               0x80, pound 0xA3, yen 0xA5, or the UTF-8 forms of the last three), a sign
//               before the currency sign or in parentheses around the amount ("($5.00)")
//   date        year-month-day with "-" or "/" (four-digit year), month/day/year and
//               day/month/year with "/", day.month.year with "."; a two-digit year is 1930 to
//               2029, as spreadsheets read it. Its value is the spreadsheet's serial day number
//               (1 for 1900-01-01, 61 for 1900-03-01: the spreadsheets' 1900-02-29 counted), so
//               that a date and its serial number are one value. A date from 1900-01-01 to
//               9999-12-31 only.
// Two texts spell the same value when one of the values of the first (a date like 1/2/2026 has
// two) equals one of the second's to the 15 significant digits that spreadsheets keep
// ("12345678901234567890" and "1.23456789012346E+019").
#pragma once

#include <string_view>

namespace tabrel {

// True when before and now are different texts that spell the same value.
bool SameValueOtherSpelling(std::string_view before, std::string_view now);

}  // namespace tabrel
