#pragma once

#include <optional>
#include <string>

// Entry fields of the text screens, at a text column and row. They return when Enter is pressed.
// When the program is killed they give an empty text or the minimum.
namespace nivora {

/// Up to 79 letters, digits and . / + - : \ _
std::string enter_file_name(int column, int row);

/// Up to 78 characters.
std::string enter_text(int column, int row);

/// A time of day as hh.mm.ss: digits and points. X leaves at once, with nothing.
std::optional<std::string> enter_clock_time(int column, int row);

/// An IPv4 address as typed: up to 15 digits and points. X, or Enter on an empty field, gives nothing: the
/// old address is to stay.
std::optional<std::string> enter_ip_address(int column, int row);

/// The value is kept within the limits. F1 and '!' give the minimum and stay in `nvr_inkey`.
int enter_int(int column, int row, int width, int minimum, int maximum);

double enter_float(int column, int row, int width, double minimum, double maximum);

/// As `enter_int`, but X, or Enter on an empty field, gives nothing: the old value is to stay.
std::optional<int> enter_int_or_keep(int column, int row, int width, int minimum, int maximum);

} // namespace nivora
