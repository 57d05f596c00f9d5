/*
 * Turns row and column numbers into cell names and back. Both naming functions that return a
 * string go through the appending ones, so letters are formed in one place; parsing takes letters,
 * then digits, and sets its results only after every check.
 */
#include "engine/cell_names.h"

#include <array>
#include <charconv>

namespace tabrel {
namespace {

constexpr int kLetters = 26;
constexpr size_t kMostLetters = 3;  // XFD

void AppendColumnName(int column, std::string& out) {
    std::array<char, 8> letters{};
    size_t count = 0;
    // Taking 1 off before each division makes up for the missing zero: 28 gives B (27 % 26 = 1),
    // then n = 1 gives A, reversed below to "AB".
    for (int n = column; n > 0; n = (n - 1) / kLetters) {
        letters[count++] = static_cast<char>('A' + (n - 1) % kLetters);
    }
    while (count > 0) {
        out.push_back(letters[--count]);
    }
}

}  // namespace

std::string ColumnName(int column) {
    std::string name;
    AppendColumnName(column, name);
    return name;
}

std::string CellName(int row, int column) {
    std::string name;
    AppendCellName(row, column, name);
    return name;
}

void AppendCellName(int row, int column, std::string& out) {
    AppendColumnName(column, out);
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), row).ptr;
    out.append(digits.data(), end);
}

bool ParseCellReference(std::string_view ref, int& row, int& column) {
    size_t at = 0;
    long letters = 0;
    while (at < ref.size() && ref[at] >= 'A' && ref[at] <= 'Z' && at < kMostLetters) {
        letters = letters * kLetters + (ref[at] - 'A' + 1);
        ++at;
    }
    if (at == 0 || at == ref.size() || ref[at] == '0') {
        return false;
    }
    long number = 0;
    for (; at < ref.size(); ++at) {
        // A fourth letter also ends up here and is refused. Checking number before it grows keeps
        // it at 10485769 or less, so long digit runs cannot overflow.
        if (ref[at] < '0' || ref[at] > '9' || number > kWorkbookMostRows) {
            return false;
        }
        number = number * 10 + (ref[at] - '0');
    }
    if (letters > kWorkbookMostColumns || number > kWorkbookMostRows) {
        return false;
    }
    row = static_cast<int>(number);
    column = static_cast<int>(letters);
    return true;
}

}  // namespace tabrel
