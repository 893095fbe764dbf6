#include "platform/system_log.h"

#include <windows.h>

#include <string>

#include "platform/windows/event_messages.h"
#include "platform/windows/narrow_code_page.h"

namespace vardocket {
namespace {

constexpr wchar_t kEventSource[] = L"Vardocket";

// Owns an event source handle (RegisterEventSourceW).
class EventSource {
 public:
  explicit EventSource(HANDLE handle) noexcept : handle(handle) {}
  ~EventSource() {
    if (handle != nullptr) DeregisterEventSource(handle);
  }
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;
  HANDLE Get() const noexcept { return handle; }

 private:
  HANDLE handle;
};

}  // namespace

// The installer registers the source with Vardocket.exe as its message
// file, whose one message is the line itself ("%1"), so the Event Viewer
// shows the line as it stands. Without that registration (a copied
// Vardocket.exe) the system still takes the event and shows the line
// beneath its note that the source is unknown.
bool SendToSystemLog(std::string_view message, bool failure) {
  const DWORD savedError = GetLastError();
  bool reported = false;
  const EventSource source(RegisterEventSourceW(nullptr, kEventSource));
  if (source.Get() != nullptr) {
    const std::u16string wide = CodePageToWide(CP_UTF8, message);
    const std::wstring text(wide.begin(), wide.end());
    const wchar_t* strings[] = {text.c_str()};
    reported = ReportEventW(source.Get(), failure ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
                            VARDOCKET_MSG_AUDIT_LINE, nullptr, 1, 0, strings, nullptr) != FALSE;
  }
  SetLastError(savedError);
  return reported;
}

}  // namespace vardocket
