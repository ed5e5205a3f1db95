// A window that keeps every control message it receives, for tests that ask what went out when.
#pragma once

#include <ostream>
#include <utility>
#include <vector>

#include <Message.h>
#include <Window.h>

namespace controls_test {

class MessageLogWindow : public BWindow {
public:
    struct Entry {
        uint32 what;
        int32 value;   // "be:value"
    };

    // Content area width x height at screen (100, 100); messages whose code is in codes are kept.
    MessageLogWindow(float width, float height, std::vector<uint32> codes)
        : BWindow(BRect(100, 100, 100 + width - 1, 100 + height - 1), "log", B_TITLED_WINDOW, 0),
          fCodes(std::move(codes))
    {
    }
    void MessageReceived(BMessage* message) override
    {
        for (uint32 code : fCodes) {
            if (message->what == code) {
                int32 value = 0;
                message->FindInt32("be:value", &value);
                fLog.push_back({message->what, value});
                return;
            }
        }
        BWindow::MessageReceived(message);
    }
    // What arrived since the last call, in order (window locked by the caller or not).
    std::vector<Entry> Take()
    {
        Lock();
        std::vector<Entry> taken;
        taken.swap(fLog);
        Unlock();
        return taken;
    }

private:
    std::vector<uint32> fCodes;
    std::vector<Entry> fLog;
};

inline bool operator==(const MessageLogWindow::Entry& a, const MessageLogWindow::Entry& b)
{
    return a.what == b.what && a.value == b.value;
}

inline std::ostream& operator<<(std::ostream& out, const MessageLogWindow::Entry& e)
{
    return out << "{'" << char(e.what >> 24) << char(e.what >> 16) << char(e.what >> 8) << char(e.what) << "', "
               << e.value << "}";
}

} // namespace controls_test
