// The input method thread: XIM on a connection of its own (see X11InputMethod.h).
#include "display/x11/X11InputMethod.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/eventfd.h>

#include <OS.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <variant>

namespace kit::display::x11 {

namespace {

struct AddCommand { WindowId window; ::Window xid; };
struct RemoveCommand { WindowId window; };
struct FocusCommand { WindowId window; bool focused; };
struct SpotCommand { WindowId window; int32 x, baseline, lineHeight; };
struct KeyCommand { WindowId window; XKeyEvent key; };
using Command = std::variant<AddCommand, RemoveCommand, FocusCommand, SpotCommand, KeyCommand>;

void Signal(int fd)
{
    uint64 one = 1;
    ssize_t ignored = write(fd, &one, sizeof(one));
    (void)ignored;
}

void Drain(int fd)
{
    uint64 value;
    while (read(fd, &value, sizeof(value)) > 0) {
    }
}

} // namespace

std::string InputMethodServerName(const char* modifiers)
{
    if (modifiers == nullptr)
        return {};
    const char* at = strstr(modifiers, "@im=");
    if (at == nullptr)
        return {};
    at += 4;
    size_t length = strcspn(at, "@");
    std::string name(at, length);
    return name == "none" ? std::string() : name;
}

struct InputMethod::Shared {
    std::mutex lock;                   // guards everything below but the descriptors
    std::deque<Command> commands;
    InputMethodNews news;
    bool open = false;
    bool opening = true;               // until the first attempt to open has returned
    bool abandoned = false;
    bool finished = false;
    std::condition_variable finishedChanged;

    int wakeFd = -1;                   // commands for the thread
    int notifyFd = -1;                 // news for the display thread
    // Set after notifyFd is written: the display thread reads the descriptor when there is news
    // or its wait saw the descriptor ready, not on every pass of its loop.
    std::atomic<bool> newsSignalled{false};

    ~Shared()
    {
        if (wakeFd >= 0)
            close(wakeFd);
        if (notifyFd >= 0)
            close(notifyFd);
    }

    void Publish(const std::function<void(InputMethodNews&)>& change)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            change(news);
        }
        Signal(notifyFd);
        newsSignalled.store(true);
    }
};

namespace {

// Everything the thread owns; Xlib's callbacks reach it through their client data.
class MethodThread {
public:
    MethodThread(std::shared_ptr<InputMethod::Shared> shared, Display* display)
        : fShared(std::move(shared)), fDisplay(display)
    {
    }

    void Run();

private:
    struct Client {
        ::Window xid = None;
        XIC ic = nullptr;
        bool focused = false;
        bool hasSpot = false;
        XPoint spot{};
        int lineSpace = 0;
    };

    void Open();                       // the named server's method, else Xlib's local one
    void ChooseStyle();
    void CloseMethod();                // the server is alive: say goodbye
    void ForgetMethod();               // the server is gone: the method may not be used again
    void MakeContext(Client& client);
    void ApplySpot(Client& client);
    void Handle(Command& command);
    void ReadEvents();                 // everything queued on this connection
    void Lookup(WindowId window, XKeyEvent& key);
    void SetOpen(bool open, ::Window server);
    ::Window ServerWindow();

    static void Destroyed(XIM im, XPointer data, XPointer);
    static void Instantiated(Display* display, XPointer data, XPointer);

    static void ConnectionLost(Display*, void* data);

    std::shared_ptr<InputMethod::Shared> fShared;
    Display* fDisplay;
    bool fLost = false;                // the connection broke: no more Xlib calls but closing it
    std::string fServerName = InputMethodServerName(getenv("XMODIFIERS"));
    XIM fIM = nullptr;
    bool fLocal = false;               // the compose-only method, standing in until a server comes
    bool fWaiting = false;             // an instantiate callback is registered
    // Set by Xlib's callbacks, acted on once Xlib has returned: it is not safe to open a method
    // from inside them.
    bool fDied = false;
    bool fInstantiated = false;
    XIMStyle fStyle = XIMPreeditNothing | XIMStatusNothing;
    XFontSet fFontSet = nullptr;
    std::unordered_map<WindowId, Client> fClients;
    std::unordered_map<::Window, WindowId> fByXid;
};

// Xlib calls this instead of ending the process when this thread's connection breaks (a dead
// server can leave Xlib's wait for it that way); the thread then stops.
void MethodThread::ConnectionLost(Display*, void* data)
{
    reinterpret_cast<MethodThread*>(data)->fLost = true;
}

void MethodThread::ReadEvents()
{
    while (!fLost && XPending(fDisplay) > 0) {
        XEvent event;
        XNextEvent(fDisplay, &event);
        // Protocol traffic, server death, instantiation: Xlib's filters take them.
        bool filtered = XFilterEvent(&event, None);
        if (fDied) {
            fDied = false;
            Open();   // the local method at once, the server again when it returns
        }
        if (fInstantiated) {
            fInstantiated = false;
            if (fLocal || fIM == nullptr) {
                CloseMethod();   // the local stand-in
                Open();
            }
        }
        if (filtered)
            continue;
        // This connection keeps a keymap of its own for the lookups.
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        // What comes out is a key the server handed back or text it committed.
        if (event.type == KeyPress || event.type == KeyRelease) {
            auto it = fByXid.find(event.xkey.window);
            if (it != fByXid.end())
                Lookup(it->second, event.xkey);
        }
    }
}

void MethodThread::Run()
{
    XSetIOErrorExitHandler(fDisplay, ConnectionLost, this);
    Open();
    int connection = ConnectionNumber(fDisplay);
    for (;;) {
        std::deque<Command> commands;
        bool abandoned;
        {
            std::lock_guard<std::mutex> guard(fShared->lock);
            abandoned = fShared->abandoned;
            commands.swap(fShared->commands);
        }
        if (abandoned || fLost)
            break;
        // What Xlib put back on the queue for one key (the server handing it back) must be read
        // before the next key is filtered: Xlib takes the next key it filters for that one.
        // Read first too: a keymap change the server sent before the key must be known.
        for (Command& command : commands) {
            ReadEvents();
            if (fLost)
                break;
            Handle(command);
        }
        ReadEvents();
        if (fLost)
            continue;
        pollfd fds[2] = {{connection, POLLIN, 0}, {fShared->wakeFd, POLLIN, 0}};
        poll(fds, 2, -1);
        Drain(fShared->wakeFd);
    }
    if (fLost) {
        // Xlib answers at once on a broken connection: this only frees what the method holds.
        CloseMethod();
        SetOpen(false, None);
        fShared->Publish([](InputMethodNews& news) { news.ended = true; });
        XCloseDisplay(fDisplay);
        return;
    }
    // Let Xlib see a server death that is already queued, so it frees the method itself.
    XSync(fDisplay, False);
    while (XPending(fDisplay) > 0) {
        XEvent event;
        XNextEvent(fDisplay, &event);
        XFilterEvent(&event, None);
    }
    bool serverAlive = fIM != nullptr && (fLocal || ServerWindow() != None);
    if (serverAlive)
        CloseMethod();
    if (fWaiting)
        XUnregisterIMInstantiateCallback(fDisplay, nullptr, nullptr, nullptr, Instantiated,
            reinterpret_cast<XPointer>(this));
    if (fFontSet != nullptr)
        XFreeFontSet(fDisplay, fFontSet);
    XCloseDisplay(fDisplay);
}

// The server's window (the owner of its "@server=name" selection); None without a server.
::Window MethodThread::ServerWindow()
{
    if (fServerName.empty())
        return None;
    std::string name = "@server=" + fServerName;
    Atom atom = XInternAtom(fDisplay, name.c_str(), True);
    return atom != None ? XGetSelectionOwner(fDisplay, atom) : None;
}

// Xlib's input method opening and its locale modifiers are the process's, not a connection's:
// the method threads of two connections open and close one at a time. Recursive: an opening may
// call back into it.
std::recursive_mutex& MethodOpeningLock()
{
    static std::recursive_mutex* sLock = new std::recursive_mutex;   // threads may outlive exit
    return *sLock;
}

void MethodThread::Open()
{
    std::lock_guard<std::recursive_mutex> opening(MethodOpeningLock());
    XIM im = nullptr;
    if (XSetLocaleModifiers("") != nullptr)
        im = XOpenIM(fDisplay, nullptr, nullptr, nullptr);
    if (im == nullptr && XSetLocaleModifiers("@im=none") != nullptr)
        im = XOpenIM(fDisplay, nullptr, nullptr, nullptr);
    ::Window server = im != nullptr ? ServerWindow() : None;
    // Xlib stands in with its compose-only method when the named server is not there; take the
    // server when it comes.
    if (server == None && !fServerName.empty() && !fWaiting) {
        XSetLocaleModifiers("");
        fWaiting = XRegisterIMInstantiateCallback(fDisplay, nullptr, nullptr, nullptr, Instantiated,
            reinterpret_cast<XPointer>(this));
    }
    if (server != None && fWaiting) {
        XUnregisterIMInstantiateCallback(fDisplay, nullptr, nullptr, nullptr, Instantiated,
            reinterpret_cast<XPointer>(this));
        fWaiting = false;
    }
    if (im == nullptr) {
        SetOpen(false, None);   // keys are looked up plainly
        return;
    }
    fIM = im;
    fLocal = server == None;
    XIMCallback destroy{reinterpret_cast<XPointer>(this), Destroyed};
    XSetIMValues(fIM, XNDestroyCallback, &destroy, nullptr);
    ChooseStyle();
    for (auto& [id, client] : fClients)
        MakeContext(client);
    SetOpen(true, server);
}

// Over the spot when the method offers it, so the composition shows at the caret.
void MethodThread::ChooseStyle()
{
    fStyle = XIMPreeditNothing | XIMStatusNothing;
    XIMStyles* styles = nullptr;
    if (XGetIMValues(fIM, XNQueryInputStyle, &styles, nullptr) == nullptr && styles != nullptr) {
        for (unsigned short i = 0; i < styles->count_styles; i++) {
            if (styles->supported_styles[i] == (XIMPreeditPosition | XIMStatusNothing))
                fStyle = XIMPreeditPosition | XIMStatusNothing;
        }
        XFree(styles);
    }
    if ((fStyle & XIMPreeditPosition) == 0)
        return;
    if (fFontSet == nullptr) {
        char** missing = nullptr;
        int missingCount = 0;
        char* fallback = nullptr;
        fFontSet = XCreateFontSet(fDisplay, "-*-*-medium-r-normal--16-*-*-*-*-*-*-*,-*-*-*-*-*--16-*,*", &missing,
            &missingCount, &fallback);
        if (missing != nullptr)
            XFreeStringList(missing);
    }
    // The method draws the composition in our window with this font set; it has none of its own.
    if (fFontSet == nullptr)
        fStyle = XIMPreeditNothing | XIMStatusNothing;
}

void MethodThread::CloseMethod()
{
    if (fIM == nullptr)
        return;
    for (auto& [id, client] : fClients) {
        if (client.ic != nullptr)
            XDestroyIC(client.ic);
        client.ic = nullptr;
    }
    std::lock_guard<std::recursive_mutex> opening(MethodOpeningLock());
    XCloseIM(fIM);
    fIM = nullptr;
}

void MethodThread::ForgetMethod()
{
    for (auto& [id, client] : fClients)
        client.ic = nullptr;
    fIM = nullptr;
}

void MethodThread::Destroyed(XIM, XPointer data, XPointer)
{
    // Xlib frees the method and its contexts after this returns; none may be used again.
    auto* self = reinterpret_cast<MethodThread*>(data);
    self->ForgetMethod();
    self->SetOpen(false, None);
    self->fDied = true;
}

void MethodThread::Instantiated(Display*, XPointer data, XPointer)
{
    reinterpret_cast<MethodThread*>(data)->fInstantiated = true;
}

void MethodThread::SetOpen(bool open, ::Window server)
{
    fShared->Publish([&](InputMethodNews& news) {
        if (open) {
            news.opened = true;
            news.server = server;
        } else {
            news.died = true;
        }
    });
    std::lock_guard<std::mutex> guard(fShared->lock);
    fShared->open = open;
    fShared->opening = false;
}

void MethodThread::MakeContext(Client& client)
{
    if (fIM == nullptr || client.ic != nullptr)
        return;
    if (fStyle & XIMPreeditPosition) {
        XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &client.spot, XNFontSet, fFontSet, nullptr);
        client.ic = XCreateIC(fIM, XNInputStyle, fStyle, XNClientWindow, client.xid, XNFocusWindow, client.xid,
            XNPreeditAttributes, preedit, nullptr);
        XFree(preedit);
    }
    if (client.ic == nullptr) {
        client.ic = XCreateIC(fIM, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, client.xid,
            XNFocusWindow, client.xid, nullptr);
    }
    if (client.ic != nullptr && client.focused)
        XSetICFocus(client.ic);
}

void MethodThread::ApplySpot(Client& client)
{
    if (client.ic == nullptr || !client.hasSpot || (fStyle & XIMPreeditPosition) == 0)
        return;
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &client.spot, XNLineSpace, client.lineSpace,
        nullptr);
    XSetICValues(client.ic, XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
}

void MethodThread::Handle(Command& command)
{
    if (auto* add = std::get_if<AddCommand>(&command)) {
        Client& client = fClients[add->window];
        client.xid = add->xid;
        fByXid[add->xid] = add->window;
        MakeContext(client);
    } else if (auto* remove = std::get_if<RemoveCommand>(&command)) {
        auto it = fClients.find(remove->window);
        if (it == fClients.end())
            return;
        if (it->second.ic != nullptr)
            XDestroyIC(it->second.ic);
        fByXid.erase(it->second.xid);
        fClients.erase(it);
    } else if (auto* focus = std::get_if<FocusCommand>(&command)) {
        auto it = fClients.find(focus->window);
        if (it == fClients.end() || it->second.focused == focus->focused)
            return;
        Client& client = it->second;
        client.focused = focus->focused;
        if (client.ic != nullptr) {
            if (client.focused) {
                XSetICFocus(client.ic);
                ApplySpot(client);
            } else {
                XUnsetICFocus(client.ic);
            }
        }
    } else if (auto* spot = std::get_if<SpotCommand>(&command)) {
        auto it = fClients.find(spot->window);
        if (it == fClients.end())
            return;
        Client& client = it->second;
        client.spot.x = static_cast<short>(std::clamp(spot->x, -32768, 32767));
        client.spot.y = static_cast<short>(std::clamp(spot->baseline, -32768, 32767));
        client.lineSpace = spot->lineHeight;
        client.hasSpot = true;
        ApplySpot(client);
    } else if (auto* key = std::get_if<KeyCommand>(&command)) {
        XEvent event{};
        event.xkey = key->key;
        event.xkey.display = fDisplay;
        if (!XFilterEvent(&event, None))
            Lookup(key->window, event.xkey);
    }
}

void MethodThread::Lookup(WindowId window, XKeyEvent& key)
{
    TypedKey typed;
    typed.window = window;
    typed.key = key;
    auto it = fClients.find(window);
    XIC ic = it != fClients.end() ? it->second.ic : nullptr;
    // Releases and command keys are the display thread's to look up, as without a method.
    if (key.type == KeyPress && ic != nullptr && (key.state & ControlMask) == 0) {
        char buffer[64];
        Status status = 0;
        int n = Xutf8LookupString(ic, &key, buffer, sizeof(buffer), &typed.keysym, &status);
        if (status == XBufferOverflow && n > 0) {
            std::string big(static_cast<size_t>(n), '\0');
            n = Xutf8LookupString(ic, &key, big.data(), n, &typed.keysym, &status);
            if (n > 0)
                typed.text.assign(big.data(), static_cast<size_t>(n));
        } else if (n > 0 && (status == XLookupChars || status == XLookupBoth)) {
            typed.text.assign(buffer, static_cast<size_t>(n));
        }
        if (status == XLookupNone)
            return;
        if (status != XLookupKeySym && status != XLookupBoth)
            typed.keysym = NoSymbol;
        if (status != XLookupChars && status != XLookupBoth)
            typed.text.clear();
        typed.looked = true;
    }
    fShared->Publish([&](InputMethodNews& news) { news.keys.push_back(std::move(typed)); });
}

} // namespace

std::unique_ptr<InputMethod> InputMethod::Start(const std::string& displayName, BackendHost* timers)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
        return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    shared->notifyFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared->wakeFd < 0 || shared->notifyFd < 0) {
        XCloseDisplay(display);
        return nullptr;
    }
    std::thread([shared, display] {
        {
            MethodThread method(shared, display);
            method.Run();
        }
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->finished = true;
        shared->finishedChanged.notify_all();
    }).detach();
    return std::unique_ptr<InputMethod>(new InputMethod(shared, timers));
}

InputMethod::InputMethod(std::shared_ptr<Shared> shared, BackendHost* timers)
    : fShared(std::move(shared)), fTimers(timers)
{
    static constexpr bigtime_t kOpeningTime = 5000000;
    if (fTimers == nullptr)
        return;
    fOpeningTimer = fTimers->AddTimerAt(system_time() + kOpeningTime, [this](std::vector<Event>&) {
        fOpeningTimer = kNoTimer;
        fOpeningOver = true;
    });
}

InputMethod::~InputMethod()
{
    if (fOpeningTimer != kNoTimer)
        fTimers->CancelTimer(fOpeningTimer);
    {
        std::lock_guard<std::mutex> guard(fShared->lock);
        fShared->abandoned = true;
    }
    Signal(fShared->wakeFd);
}

void InputMethod::Finish()
{
    std::unique_lock<std::mutex> guard(fShared->lock);
    fShared->abandoned = true;
    Signal(fShared->wakeFd);
    fShared->finishedChanged.wait_for(guard, std::chrono::milliseconds(500), [&] { return fShared->finished; });
}

int InputMethod::NotifyFd() const
{
    return fShared->notifyFd;
}

InputMethodNews InputMethod::Take(bool signalled)
{
    InputMethodNews news;
    if (!fShared->newsSignalled.exchange(false) && !signalled)
        return news;
    Drain(fShared->notifyFd);
    std::lock_guard<std::mutex> guard(fShared->lock);
    std::swap(news, fShared->news);
    return news;
}

bool InputMethod::TakesKeys() const
{
    std::lock_guard<std::mutex> guard(fShared->lock);
    return fShared->open || (fShared->opening && !fOpeningOver);
}

static void Send(InputMethod::Shared& shared, Command command)
{
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.commands.push_back(std::move(command));
    }
    Signal(shared.wakeFd);
}

void InputMethod::AddWindow(WindowId window, ::Window xid) { Send(*fShared, AddCommand{window, xid}); }
void InputMethod::RemoveWindow(WindowId window) { Send(*fShared, RemoveCommand{window}); }
void InputMethod::SetFocus(WindowId window, bool focused) { Send(*fShared, FocusCommand{window, focused}); }
void InputMethod::SetSpot(WindowId window, int32 x, int32 baseline, int32 lineHeight)
{
    Send(*fShared, SpotCommand{window, x, baseline, lineHeight});
}
void InputMethod::Filter(WindowId window, const XKeyEvent& key) { Send(*fShared, KeyCommand{window, key}); }

} // namespace kit::display::x11
