// Every HRESULT the tool raises, maps a database failure to, or shows a
// meaning for, each named once. The component's callers know the codes of the
// data-access facility (0x80040Exxx) and of its objects (0x800A0xxx); the
// generic ones (0x8000xxxx, 0x8007xxxx) are the system's. The codes sit at the
// bottom of the layers because the platform's table of system texts names
// them too.
#pragma once

#include <cstdint>
#include <string>

namespace vardocket {

using HRESULT = std::int32_t;

constexpr HRESULT HresultFrom(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

// Generic codes.
inline constexpr HRESULT kS_OK = 0;                                   // success
inline constexpr HRESULT kE_NOTIMPL = HresultFrom(0x80004001u);       // operation not implemented
inline constexpr HRESULT kE_NOINTERFACE = HresultFrom(0x80004002u);   // no such interface
inline constexpr HRESULT kE_POINTER = HresultFrom(0x80004003u);       // a call through a missing object
inline constexpr HRESULT kE_ABORT = HresultFrom(0x80004004u);         // operation aborted
inline constexpr HRESULT kE_FAIL = HresultFrom(0x80004005u);          // unspecified failure
inline constexpr HRESULT kE_UNEXPECTED = HresultFrom(0x8000FFFFu);    // catastrophic failure
inline constexpr HRESULT kE_ACCESSDENIED = HresultFrom(0x80070005u);  // access denied
inline constexpr HRESULT kE_OUTOFMEMORY = HresultFrom(0x8007000Eu);   // out of memory
inline constexpr HRESULT kE_INVALIDARG = HresultFrom(0x80070057u);    // a parameter out of its range

// The data-access facility: what a database failure maps to.
inline constexpr HRESULT kCommandTextError = HresultFrom(0x80040E14u);     // a wrong statement text
inline constexpr HRESULT kIntegrityViolation = HresultFrom(0x80040E2Fu);   // a unique/NOT NULL/CHECK rule said no
inline constexpr HRESULT kTimeoutExpired = HresultFrom(0x80040E31u);       // a connection or command ran out of time
inline constexpr HRESULT kTableNotFound = HresultFrom(0x80040E37u);        // the table or view does not exist
inline constexpr HRESULT kAuthenticationFailed = HresultFrom(0x80040E4Du); // unknown user or wrong password
inline constexpr HRESULT kDataTooLong = HresultFrom(0x80040E57u);          // a text longer than its column

// The facility's codes whose meaning is shown as "IDispatch error #n", n
// counted from 1 at the first.
inline constexpr HRESULT kFirstDispatchError = HresultFrom(0x80040201u);
inline constexpr HRESULT kLastDispatchError = HresultFrom(0x8004FFFFu);

// The component's objects asked for what their state does not allow.
inline constexpr HRESULT kObjectClosed = HresultFrom(0x800A0E78u);       // the object is closed
inline constexpr HRESULT kObjectOpen = HresultFrom(0x800A0E79u);         // the object is open already
inline constexpr HRESULT kInvalidConnection = HresultFrom(0x800A0E7Du);  // connection closed or not usable here
inline constexpr HRESULT kNoCurrentRecord = HresultFrom(0x800A0BCDu);    // BOF or EOF: no current record
inline constexpr HRESULT kItemNotFound = HresultFrom(0x800A0CC1u);       // no field of that name or number

// `code` as the tool's messages show it: eight lower-case hexadecimal digits,
// such as "80004005".
std::string FormatErrorCode(HRESULT code);

}  // namespace vardocket
