// The titles of the program's message boxes, one home for the program and its tests. Every box
// the program shows carries one of them.
#pragma once

namespace tabrel::ui {

// A field that the Transfer command needs is empty.
inline constexpr char kErrorTitle[] = "Error";
// The target lies outside the install folder: go on? And, with the warning icon, whether to keep
// a result that came with warnings.
inline constexpr char kQuestionTitle[] = "Question";
// A conversion failed; the text is its status message or its file error.
inline constexpr char kConversionErrorTitle[] = "Conversion Error";
// A conversion succeeded.
inline constexpr char kDoneTitle[] = "Done";
// No Palm user, or a failure that no handler caught.
inline constexpr char kFatalTitle[] = "Fatal Error";

}  // namespace tabrel::ui
