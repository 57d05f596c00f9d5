/*
 * Pins the number and the two message texts of the conversion statuses listed in one table. The
 * test walks that table and passes each status to StatusNumber, StatusMessage and
 * WorkbookStatusMessage, then compares the answers with the literals of its row. After the loop it
 * asks for texts of two values that no row has and expects them empty. A changed number or letter
 * in a text fails here.
 */
#include "engine/status.h"

#include <gtest/gtest.h>

#include <string>

namespace tabrel {
namespace {

// The numbers and texts that the dialog's message table and stored scripts know: a status
// under a new name keeps both, and a workbook's failures of its own file name a workbook.
struct StatusCase {
    // Several statuses may share one number, as the two rows with 1, the two with 7 and the two
    // with 11 do, so a number alone does not lead back to a status.
    ConvStatus status;
    int number;
    const char* message;
    const char* workbookMessage;
};

TEST(Status, NumbersAndWordsStayWhateverTheName) {
    const StatusCase cases[] = {
        {kStatusOk, 0, "", ""},
        {kStatusInputCannotOpen, 1, "CSV input file: can not open",
         "workbook input file: can not open"},
        {kStatusWorkbookRefused, 1, "CSV input file: can not open",
         "workbook input file: can not open"},
        {kStatusUnmatchedQuote, 2, "CSV input file: unmatched quotation mark",
         "CSV input file: unmatched quotation mark"},
        {kStatusTooManyColumns, 3, "CSV input file: Too many columns",
         "CSV input file: Too many columns"},
        {kStatusTooManyRows, 4, "CSV input file: Too many rows", "CSV input file: Too many rows"},
        {kStatusToPdbOutOfMemory, 5, "Not enough memory", "Not enough memory"},
        {kStatusPdbCannotCreate, 6, "PDB output file: can not open",
         "PDB output file: can not open"},
        {kStatusLineTooLong, 7, "CSV input file: line too long", "CSV input file: line too long"},
        {kStatusCellTextTooLong, 7, "CSV input file: line too long",
         "CSV input file: line too long"},
        {kStatusPdbCannotOpen, 10, "PDB input file: can not open", "PDB input file: can not open"},
        {kStatusOutputCannotCreate, 11, "CSV output file: can not open",
         "workbook output file: can not open"},
        {kStatusWorkbookCannotCreate, 11, "CSV output file: can not open",
         "workbook output file: can not open"},
        {kStatusNotTbRl, 12, "PDB input file: not a TbRl file", "PDB input file: not a TbRl file"},
        {kStatusFromPdbOutOfMemory, 13, "Not enough memory", "Not enough memory"},
        {kStatusBadRecordList, 14, "PDB input file: currupted rec1",
         "PDB input file: currupted rec1"},
        {kStatusBadRecord1, 16, "PDB input file: currupted rec3", "PDB input file: currupted rec3"},
        {kStatusBadRecord2, 17, "PDB input file: currupted rec4", "PDB input file: currupted rec4"},
        {kStatusBadCellRecord, 18, "PDB input file: currupted rec5",
         "PDB input file: currupted rec5"},
        {kStatusObsolete, 19, "PDB input file: obsolete", "PDB input file: obsolete"},
    };
    for (const StatusCase& c : cases) {
        // Adds the row's number to a failure; for a shared number, the compared texts or the order
        // of the rows must tell which row it was.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(StatusNumber(c.status), c.number);
        // Made a std::string so that the characters are compared; two plain pointers would be
        // compared by address.
        EXPECT_EQ(std::string(StatusMessage(c.status)), c.message);
        EXPECT_EQ(std::string(WorkbookStatusMessage(c.status)), c.workbookMessage);
    }
    // A number outside the table has no words in either form.
    EXPECT_EQ(std::string(StatusMessage(static_cast<ConvStatus>(20))), "");
    // One value above the table's numbers and one below zero, so that a lookup has to check both
    // ends.
    EXPECT_EQ(std::string(WorkbookStatusMessage(static_cast<ConvStatus>(-1))), "");
}

}  // namespace
}  // namespace tabrel
