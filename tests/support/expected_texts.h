// Texts the tool must show exactly, written out once for every test that
// checks them, independent of the code that produces them.
#pragma once

#include <string>
#include <vector>

namespace vardocket::testing {

// The answer to a call with a wrong number of arguments.
inline const std::string kUsage =
    "Wrong number of arguments, correct usage of software is:\n\n"
    "Vardocket.exe \"FirmCode\" \"DocType\" \"DocNumber\" \"FileName\" [\"UserName\"] [\"Description\"] "
    "[\"LineNumber\"] [\"/rollback\"]\n"
    "where [\"username\"] and [\"description\"] and [\"/rollback\"] are optional\n"
    "/rollback parameter will reverse insertion of last attached file (assuming same parameters were "
    "used), /rollback flag must be last paramater.\n\nor:\n"
    "Vardocket.exe test\n"
    "just to test the connection to the database\n";

// The exit status of every failure: the tool ends with -1, which a Linux
// parent (and one of Wine) sees as 255.
inline constexpr int kFailureExitStatus = 255;

// The worked example: a registration of scan.pdf for document 12345 of type
// 323, line 7, its rollback, and the statements the tool shows for them.
inline const std::vector<std::string> kWorkedExampleRegistration = {"1",    "323",          "12345", "scan.pdf",
                                                                    "anna", "invoice copy", "7"};
inline const std::vector<std::string> kWorkedExampleRollback = {"1", "323", "12345", "scan.pdf", "anna", "/rollback", "7"};
inline const std::string kWorkedExampleInsert =
    "INSERT INTO DOCUMENTS_MNG (FIRM_CODE, PRMY_TRNS_CLSS, ENT_CODE_VAL, FILE_NAME, USER_NAME, LAST_UPD_DATE, RMRK) "
    "VALUES (1, 323, '0000123450007', 'scan.pdf', 'anna', SYSDATE, 'invoice copy')";
inline const std::string kWorkedExampleDelete =
    "DELETE FROM DOCUMENTS_MNG WHERE FIRM_CODE = 1 AND PRMY_TRNS_CLSS = 323 and ENT_CODE_VAL = '0000123450007' "
    "AND FILE_NAME = 'scan.pdf'";
inline const std::string kWorkedExampleSelect = "SELECT * FROM DOCUMENTS_MNG WHERE FILE_NAME = 'scan.pdf'";

}  // namespace vardocket::testing
