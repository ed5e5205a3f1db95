// Open menus: the menu window, the tracking of pointer and keys in it, and the waits of the
// threads that opened them (see MenuPrivate.h for who locks what).

#include <ctype.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <Window.h>

#include "display/DisplayServer.h"
#include "interface/private/MenuPrivate.h"
#include "interface/private/ModalWait.h"
#include "interface/private/WindowPrivate.h"

namespace kit::interface {

namespace {

// A press and release closer than this is a click, not a drag into the menu.
constexpr float kClickSlop = 3;

class MenuWindow;

// One open menu and how it is tracked. Set up by the opener before the menu window shows;
// from then on touched only on the menu window's thread, but for the result and the wait.
class MenuTracker {
public:
    struct Title {
        BMenu* menu;   // null for a plain item in the bar
        BRect frame;   // screen coordinates
    };

    std::vector<Title> titles;   // a bar's; empty for a pop-up
    int32 title = -1;            // the bar's title whose menu is shown
    BMenu* menu = nullptr;       // the menu in the window
    MenuWindow* window = nullptr;
    BRect screen;

    bool initialPress = false;   // the press that opened the menu is still held
    BPoint pressPoint;           // screen coordinates
    BPoint lastPoint;
    bool moved = false;          // the pointer went further than a click since the press
    BRect stayOpen;              // a release here keeps the menu open (screen; invalid: none)
    bool asynchronous = false;
    bool deliversMessage = false;

    ModalWait wait;
    std::atomic<int32> shownTitle{-1};   // for the opener, to highlight the bar

    // The menu window's thread, its window locked.
    void Mouse(BMessage* message);
    void Key(BMessage* message);
    void ShowMenu(BMenu* newMenu, BPoint topLeft);   // the window shows newMenu there
    void SwitchTo(int32 index, bool selectFirst);
    void End(BMenuItem* chosen);     // takes the menu out of the window and answers the opener
    void Close(BMenuItem* chosen);   // ends and quits the window
    void MoveSelection(int32 step);

    BMenuItem* Chosen()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fChosen;
    }

private:
    int32 TitleAt(BPoint point) const;
    void Hover(int32 index);

    std::mutex fLock;   // guards the two below
    bool fEnded = false;
    BMenuItem* fChosen = nullptr;
};

// A menu's own window: above everything, never focused, holding the grab while it is open.
class MenuWindow : public BWindow {
public:
    MenuWindow(std::shared_ptr<MenuTracker> tracker, const char* title)
        : BWindow(BRect(0, 0, 10, 10), title, B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
              kMenuWindowFlag | B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_AVOID_FOCUS),
          fTracker(std::move(tracker))
    {
    }

    void DispatchMessage(BMessage* message, BHandler* handler) override
    {
        switch (message->what) {
            case B_MOUSE_DOWN:
            case B_MOUSE_UP:
            case B_MOUSE_MOVED:
                fTracker->Mouse(message);
                return;
            case B_KEY_DOWN:
                fTracker->Key(message);
                return;
            case B_KEY_UP:
            case B_MOUSE_WHEEL_CHANGED:
            case B_MODIFIERS_CHANGED:
                return;
            default:
                BWindow::DispatchMessage(message, handler);
        }
    }

    bool QuitRequested() override
    {
        fTracker->End(nullptr);
        return true;
    }

    // However the window goes, the menu leaves it first: the menu belongs to its owner.
    void Quit() override
    {
        fTracker->End(nullptr);
        BWindow::Quit();
    }

private:
    std::shared_ptr<MenuTracker> fTracker;
};

void MenuTracker::ShowMenu(BMenu* newMenu, BPoint topLeft)
{
    if (menu != nullptr) {
        MenuAccess::Select(menu, -1);
        window->RemoveChild(menu);
    }
    menu = newMenu;
    menu->MoveTo(0, 0);
    menu->ResizeToPreferred();
    BRect bounds = menu->Bounds();
    // Kept on the screen: moved left, or up, as far as it must.
    float x = std::min(topLeft.x, screen.right - bounds.Width());
    float y = std::min(topLeft.y, screen.bottom - bounds.Height());
    window->AddChild(menu);
    window->SetTitle(menu->Name());
    window->ResizeTo(bounds.Width(), bounds.Height());
    window->MoveTo(std::max(x, screen.left), std::max(y, screen.top));
}

void MenuTracker::SwitchTo(int32 index, bool selectFirst)
{
    if (index < 0 || index >= int32(titles.size()) || titles[index].menu == nullptr)
        return;
    title = index;
    ShowMenu(titles[index].menu, BPoint(titles[index].frame.left, titles[index].frame.bottom + 1));
    if (selectFirst) {
        MenuAccess::Select(menu, -1);
        MoveSelection(1);
    }
    shownTitle = index;
    wait.Wake();   // the opener highlights the new title
}

int32 MenuTracker::TitleAt(BPoint point) const
{
    for (size_t i = 0; i < titles.size(); i++) {
        if (titles[i].menu != nullptr && titles[i].frame.Contains(point))
            return int32(i);
    }
    return -1;
}

void MenuTracker::Hover(int32 index)
{
    MenuAccess::Select(menu, MenuAccess::IsChoosable(menu->ItemAt(index)) ? index : -1);
}

void MenuTracker::MoveSelection(int32 step)
{
    int32 count = menu->CountItems();
    int32 index = MenuAccess::Selected(menu);
    if (index < 0)
        index = step > 0 ? -1 : count;
    for (int32 tries = 0; tries < count; tries++) {
        index += step;
        if (index >= count)
            index = 0;
        else if (index < 0)
            index = count - 1;
        if (MenuAccess::IsChoosable(menu->ItemAt(index))) {
            MenuAccess::Select(menu, index);
            return;
        }
    }
}

void MenuTracker::Mouse(BMessage* message)
{
    if (menu == nullptr)
        return;
    BPoint where;
    int32 buttons = 0;
    message->FindPoint("where", &where);
    message->FindInt32("buttons", &buttons);
    BPoint point = window->ConvertToScreen(where);   // the grab reports points outside the window
    bool inMenu = window->Bounds().Contains(where);
    int32 index = inMenu ? MenuAccess::IndexAt(menu, where) : -1;
    int32 titleThere = TitleAt(point);

    switch (message->what) {
        case B_MOUSE_MOVED: {
            if (point == lastPoint)
                return;   // a crossing, not a move: keep what the keyboard selected
            lastPoint = point;
            BPoint d = point - pressPoint;
            if (fabsf(d.x) > kClickSlop || fabsf(d.y) > kClickSlop)
                moved = true;
            if (titleThere >= 0 && titleThere != title)
                SwitchTo(titleThere, false);
            else if (inMenu)
                Hover(index);
            else
                MenuAccess::Select(menu, -1);
            return;
        }
        case B_MOUSE_DOWN:
            initialPress = false;
            pressPoint = lastPoint = point;
            moved = false;
            if (inMenu)
                Hover(index);
            else if (titleThere >= 0 && titleThere != title)
                SwitchTo(titleThere, false);
            else
                Close(nullptr);   // elsewhere, or the open title again
            return;
        case B_MOUSE_UP: {
            if (buttons != 0)
                return;
            bool first = initialPress;
            initialPress = false;
            if (first && !moved)
                return;   // a quick click opens the menu and leaves it open
            if (inMenu) {
                BMenuItem* item = menu->ItemAt(index);
                if (MenuAccess::IsChoosable(item))
                    Close(item);
                return;
            }
            if (titleThere >= 0 || (stayOpen.IsValid() && stayOpen.Contains(point)))
                return;
            Close(nullptr);
            return;
        }
    }
}

void MenuTracker::Key(BMessage* message)
{
    if (menu == nullptr)
        return;
    const char* bytes = nullptr;
    if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr || bytes[0] == 0 || bytes[1] != 0)
        return;
    int32 count = int32(titles.size());
    switch (bytes[0]) {
        case B_ESCAPE:
            Close(nullptr);
            return;
        case B_UP_ARROW:
            MoveSelection(-1);
            return;
        case B_DOWN_ARROW:
            MoveSelection(1);
            return;
        case B_ENTER:
        case B_SPACE: {
            BMenuItem* item = menu->ItemAt(MenuAccess::Selected(menu));
            if (MenuAccess::IsChoosable(item))
                Close(item);
            return;
        }
        case B_LEFT_ARROW:
        case B_RIGHT_ARROW: {
            int32 step = bytes[0] == B_LEFT_ARROW ? -1 : 1;
            for (int32 i = 1; i < count; i++) {
                int32 next = ((title + step * i) % count + count) % count;
                if (titles[next].menu != nullptr) {
                    SwitchTo(next, true);
                    return;
                }
            }
            return;
        }
        default:
            return;
    }
}

void MenuTracker::End(BMenuItem* chosen)
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fEnded)
            return;
        fEnded = true;
        fChosen = chosen;
    }
    WindowAccess::GrabPointer(window, false);
    if (menu != nullptr) {
        MenuAccess::Select(menu, -1);
        window->RemoveChild(menu);
        menu = nullptr;
    }
    if (asynchronous && chosen != nullptr) {
        // Nobody waits for the answer: the item acts now.
        if (deliversMessage)
            chosen->Invoke();
        else
            MenuAccess::MarkChosen(chosen);
    }
    wait.Finish();
}

void MenuTracker::Close(BMenuItem* chosen)
{
    End(chosen);
    window->Quit();   // on its own thread: the loop ends after this message
}

BRect ScreenFrame(display::DisplayServer* server)
{
    display::ScreenInfo info = server->Screen();
    return BRect(0, 0, float(info.width - 1), float(info.height - 1));
}

// The opener's side: makes the window, shows menu there and grabs. Null when there is no
// screen to show a menu on.
// Opened from the keyboard, the first item is selected, ready for Enter.
std::shared_ptr<MenuTracker> Open(std::shared_ptr<MenuTracker> tracker, BMenu* menu, BPoint topLeft, bool selectFirst)
{
    display::DisplayServer* server = display::DisplayServer::Shared();
    if (server == nullptr || menu->Window() != nullptr)
        return nullptr;
    tracker->screen = ScreenFrame(server);
    auto* window = new MenuWindow(tracker, menu->Name() != nullptr ? menu->Name() : "menu");
    tracker->window = window;
    WindowData& d = WindowAccess::Data(window);
    if (d.server == nullptr) {
        window->Quit();
        return nullptr;
    }
    tracker->ShowMenu(menu, topLeft);
    if (selectFirst)
        tracker->MoveSelection(1);
    display::WindowId id = d.id;
    window->Show();   // from here on the window is its thread's
    server->GrabPointer(id, true);
    return tracker;
}

// The thread that is handling a press: the menu follows that press to its release.
bool PressUnderWay()
{
    BLooper* looper = BLooper::LooperForThread(find_thread(nullptr));
    BMessage* current = looper != nullptr ? looper->CurrentMessage() : nullptr;
    return current != nullptr && current->what == B_MOUSE_DOWN;
}

BMenuItem* FindShortcut(BMenu* menu, uint32 key, uint32 modifiers)
{
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = FindShortcut(item->Submenu(), key, modifiers))
                return found;
            continue;
        }
        uint32 itemModifiers = 0;
        char shortcut = item->Shortcut(&itemModifiers);
        if (shortcut != 0 && uint32(tolower(static_cast<unsigned char>(shortcut))) == key
            && (itemModifiers & kShortcutModifiers) == (modifiers & kShortcutModifiers))
            return item;
    }
    return nullptr;
}

} // namespace

BMenuItem* TrackPopUp(BPopUpMenu* menu, BPoint where, bool deliversMessage, bool openAnyway,
    BRect clickToOpen, bool asynchronous)
{
    // What the caller drew for the menu (a highlighted row) shows before the menu takes over.
    UpdateBeforeBlocking();
    auto tracker = std::make_shared<MenuTracker>();
    tracker->initialPress = !openAnyway && PressUnderWay();
    tracker->pressPoint = tracker->lastPoint = where;
    tracker->stayOpen = clickToOpen;
    tracker->asynchronous = asynchronous;
    tracker->deliversMessage = deliversMessage;
    if (Open(tracker, menu, where, openAnyway) == nullptr)
        return nullptr;
    if (asynchronous)
        return nullptr;
    tracker->wait.Wait();
    BMenuItem* chosen = tracker->Chosen();
    if (chosen != nullptr) {
        if (deliversMessage)
            chosen->Invoke();
        else
            MenuAccess::MarkChosen(chosen);
    }
    return chosen;
}

void TrackMenuBar(BMenuBar* bar, int32 index, const BPoint* press)
{
    BWindow* owner = bar->Window();
    BMenuItem* item = bar->ItemAt(index);
    if (owner == nullptr || item == nullptr || item->Submenu() == nullptr)
        return;
    auto tracker = std::make_shared<MenuTracker>();
    for (int32 i = 0; i < bar->CountItems(); i++) {
        BRect frame = bar->ItemAt(i)->Frame();
        bar->ConvertToScreen(&frame);
        tracker->titles.push_back({bar->ItemAt(i)->Submenu(), frame});
    }
    tracker->title = index;
    tracker->shownTitle = index;
    tracker->initialPress = press != nullptr && PressUnderWay();
    if (press != nullptr)
        tracker->pressPoint = tracker->lastPoint = bar->ConvertToScreen(*press);
    MenuAccess::Select(bar, index);
    UpdateBeforeBlocking();
    BRect title = tracker->titles[index].frame;
    if (Open(tracker, item->Submenu(), BPoint(title.left, title.bottom + 1), press == nullptr) == nullptr) {
        MenuAccess::Select(bar, -1);
        return;
    }
    // The bar follows the menus the pointer opens along it.
    tracker->wait.Wait([&] { MenuAccess::Select(bar, tracker->shownTitle.load()); });
    MenuAccess::Select(bar, -1);
    if (BMenuItem* chosen = tracker->Chosen())
        chosen->Invoke();
}

bool RunMenuShortcut(BMenuBar* bar, uint32 key, uint32 modifiers)
{
    BMenuItem* item = FindShortcut(bar, key, modifiers);
    if (item == nullptr)
        return false;
    item->Invoke();   // a disabled item claims its key and does nothing
    return true;
}

} // namespace kit::interface
