// Resource ids of the dialog program, shared by the resource script and the code. Plain
// macros, because the resource compiler reads this file too. Resource ids are unique per
// resource type; control ids are unique within their dialog (resource_ids_test.cc checks both).
#pragma once

// Resources.
#define IDD_CONVERTER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_USER_SELECT 131

// Controls of the main dialog, IDD_CONVERTER_DIALOG.
#define IDC_BROWSE_PDB_OUT 1000
#define IDC_BROWSE_CSV_IN 1001
#define IDC_TRANSFER 1003
#define IDC_PDB_OUT 1004
#define IDC_CSV_IN 1005
#define IDC_LABEL_CSV_TO_PDB 1008
#define IDC_DIRECTION 1010
#define IDC_BROWSE_PDB_IN 1011
#define IDC_BROWSE_CSV_OUT 1012
#define IDC_PDB_IN 1013
#define IDC_CSV_OUT 1014
#define IDC_LABEL_PDB_TO_CSV 1015
#define IDC_HOME_FOLDER 1017
#define IDC_LABEL_SOURCE 1018
#define IDC_LABEL_TARGET 1019

// Controls of the "Pilot Users" dialog, IDD_USER_SELECT. Its hidden default button is the
// system's cancel command (IDCANCEL, 2), so Enter and Escape both end the dialog.
#define IDC_USER_LIST 1005

// Static texts that the code never addresses.
#define IDC_STATIC (-1)
