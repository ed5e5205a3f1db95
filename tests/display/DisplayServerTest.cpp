// The display server against a backend made to measure: each request reaches the backend method
// the table names, in the order sent; requests the server carries out itself stay out of the
// backend's way.
#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/DisplayServer.h"

using namespace kit::display;

namespace {

// Writes down every request it is given, as "Method window".
class LoggingBackend : public Backend {
public:
    explicit LoggingBackend(std::vector<std::string>& log, std::mutex& lock) : fLog(log), fLock(lock) {}

    status_t Open() override { return B_OK; }
    ScreenInfo Screen() const override { return ScreenInfo{640, 480}; }
    void WaitEvents(std::vector<Event>&, int wakeFd, bigtime_t timeout) override
    {
        if (timeout != 0) {
            pollfd fd{wakeFd, POLLIN, 0};
            poll(&fd, 1, timeout < 0 ? -1 : static_cast<int>(timeout / 1000));
        }
    }
    void CreateWindow(const CreateWindowRequest& r) override { Note("CreateWindow", r.window); }
    void DestroyWindow(const DestroyWindowRequest& r) override { Note("DestroyWindow", r.window); }
    void Present(const PresentRequest& r) override { Note("Present", r.window); }
    void SetTitle(const SetTitleRequest& r) override { Note("SetTitle", r.window); }
    void Show(const ShowWindowRequest& r) override { Note("Show", r.window); }
    void Hide(const HideWindowRequest& r) override { Note("Hide", r.window); }
    void Move(const MoveWindowRequest& r) override
    {
        Note("Move", r.window, " " + std::to_string(r.x) + "," + std::to_string(r.y));
    }
    void Resize(const ResizeWindowRequest& r) override { Note("Resize", r.window); }
    void SetSizeLimits(const SetSizeLimitsRequest& r) override { Note("SetSizeLimits", r.window); }
    void Activate(const ActivateWindowRequest& r) override { Note("Activate", r.window); }
    void GrabPointer(const GrabPointerRequest& r) override { Note("GrabPointer", r.window); }
    void Beep(const BeepRequest&) override { Note("Beep", 0); }

private:
    void Note(const char* what, WindowId window, const std::string& more = "")
    {
        std::lock_guard<std::mutex> hold(fLock);
        fLog.push_back(std::string(what) + " " + std::to_string(window) + more);
    }

    std::vector<std::string>& fLog;
    std::mutex& fLock;
};

} // namespace

TEST(DisplayServerRequests, EachRequestReachesItsBackendMethodInOrder)
{
    std::vector<std::string> log;
    std::mutex lock;
    DisplayServer server(std::make_unique<LoggingBackend>(log, lock));
    ASSERT_EQ(server.Start(), B_OK);

    WindowSpec spec;
    spec.frame = IntRect{10, 10, 20, 20};
    WindowId w = server.CreateWindow(spec, nullptr);
    kit::render::PixelBuffer pixels(20, 20);
    server.SetTitle(w, "title");
    server.Show(w);
    server.Hide(w);
    server.MoveTo(w, 5, 6);
    server.ResizeTo(w, 30, 40);
    server.SetSizeLimits(w, SizeLimits{});
    server.Activate(w);
    server.Present(w, pixels.View(), {IntRect{0, 0, 20, 20}});
    server.GrabPointer(w, true);
    server.Send(BeepRequest{});
    // The server keeps the follower under the pointer itself (at 0, 0 here) by moving it.
    server.FollowPointer(w, 3, 4);
    server.Send(TestRequest{[](auto&, auto&) { ADD_FAILURE() << "a test request reached a live backend"; }});
    server.DestroyWindow(w);
    ASSERT_TRUE(server.Sync());

    std::string id = std::to_string(w);
    std::vector<std::string> expected = {"CreateWindow " + id, "SetTitle " + id, "Show " + id, "Hide " + id,
        "Move " + id + " 5,6", "Resize " + id, "SetSizeLimits " + id, "Activate " + id, "Present " + id,
        "GrabPointer " + id, "Beep 0", "Move " + id + " -3,-4", "DestroyWindow " + id};
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(log, expected);
}
