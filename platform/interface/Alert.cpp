// BAlert: lays out icon, text and buttons, then waits in Go() for the panel to be answered.
// The answer travels through a small shared record, because the alert deletes itself before
// the thread waiting in Go() reads it; the wait itself is the kit's modal wait.

#include <Alert.h>

#include <AppDefs.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include <Button.h>
#include <Catalog.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Invoker.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <TextView.h>

#include "display/DisplayServer.h"
#include "interface/private/ModalWait.h"

namespace kit::interface {

// Shared by the alert and by a thread waiting in Go(), each through its own shared_ptr, so it
// outlives the alert. The first of Finish() and QuitRequested() to set finished decides the
// answer; whichever comes later leaves which alone. Apart from the setup before Show(), the fields
// below are read and written under lock.
struct AlertResult {
    std::mutex lock;
    ModalWait wait;
    bool finished = false;
    // Stays -1 unless a button is recorded, so -1 is what Go() returns for an alert that was quit.
    int32 which = -1;
    std::unique_ptr<BMessage> message;   // for the asynchronous form
    BMessenger target;
};

} // namespace kit::interface

using kit::interface::AlertResult;

namespace {

enum { kButtonPressed = '_ALB' };

constexpr float kMargin = 12;
constexpr float kIconSize = 32;
constexpr float kIconGap = 14;
constexpr float kButtonGap = 8;
constexpr float kMinTextWidth = 200;
constexpr float kMaxTextWidth = 480;
constexpr float kUsualButtonWidth = 75;

// The alert's background: panel grey with the type's icon at the top left.
class AlertMasterView : public BView {
public:
    AlertMasterView(BRect frame, alert_type type)
        : BView(frame, "_master_", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fType(type)
    {
        // The view colour fills the background, so Draw() has only the icon to paint.
        SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    }

    void Draw(BRect) override
    {
        if (fType == B_EMPTY_ALERT)
            return;
        SetDrawingMode(B_OP_COPY);
        rgb_color fill, edge;
        switch (fType) {
        case B_WARNING_ALERT:
            fill = {255, 196, 0, 255};
            edge = {160, 110, 0, 255};
            break;
        case B_STOP_ALERT:
            fill = {208, 32, 32, 255};
            edge = {120, 0, 0, 255};
            break;
        case B_IDEA_ALERT:
            fill = {255, 230, 80, 255};
            edge = {150, 120, 0, 255};
            break;
        default:
            fill = {48, 110, 220, 255};
            edge = {16, 50, 130, 255};
            break;
        }
        // A disc as a polygon, then the glyph in white.
        BPoint disc[40];
        // With a margin of 12 and a size of 32 the centre is 27.5 and the radius 15.5, so the disc
        // runs from 12 to 43, which is exactly 32 pixels counting both ends.
        float cx = kMargin + kIconSize / 2 - 0.5f, cy = kMargin + kIconSize / 2 - 0.5f;
        float radius = kIconSize / 2 - 0.5f;
        for (int32 i = 0; i < 40; i++) {
            double a = 2 * M_PI * i / 40;
            disc[i] = BPoint(cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
        SetHighColor(fill);
        FillPolygon(disc, 40);
        SetHighColor(edge);
        StrokePolygon(disc, 40, true);
        SetHighColor(255, 255, 255);
        float left = kMargin, top = kMargin;
        // Info and idea alerts share the "i"; warning and stop alerts get the exclamation mark.
        // The offsets are pixels within the 32-pixel icon square and do not scale with kIconSize.
        if (fType == B_INFO_ALERT || fType == B_IDEA_ALERT) {
            FillRect(BRect(left + 14, top + 6, left + 17, top + 9));     // the dot of the i
            FillRect(BRect(left + 14, top + 12, left + 17, top + 25));   // its stem
            FillRect(BRect(left + 12, top + 12, left + 14, top + 13));
            FillRect(BRect(left + 12, top + 24, left + 19, top + 25));
        } else {
            FillRect(BRect(left + 14, top + 6, left + 17, top + 19));    // an exclamation mark
            FillRect(BRect(left + 14, top + 22, left + 17, top + 25));
        }
    }

private:
    alert_type fType;
};

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
    const char* button2, button_width width, alert_type type)
    : BAlert(title, text, button0, button1, button2, width, B_EVEN_SPACING, type)
{
}

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
    const char* button2, button_width width, button_spacing spacing, alert_type type)
    : BWindow(BRect(100, 100, 409, 199), title != nullptr ? title : B_TRANSLATE("Alert"), B_MODAL_WINDOW_LOOK,
          B_MODAL_APP_WINDOW_FEEL,
          B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
              | B_ASYNCHRONOUS_CONTROLS),
      fTextView(nullptr),
      fButtons{nullptr, nullptr, nullptr},
      fShortcuts{0, 0, 0},
      fButtonCount(0),
      fType(type),
      fButtonWidth(width),
      fSpacing(spacing),
      fMaster(nullptr),
      fResult(std::make_shared<AlertResult>())
{
    // The member initialisers must have run by now: Init() ends in Layout(), which reads fType,
    // fButtonWidth and fSpacing rather than the arguments. The frame given to BWindow is only a
    // starting size that Layout() replaces.
    const char* labels[3] = {button0, button1, button2};
    Init(text, labels, width, spacing, type);
}

BAlert::~BAlert() = default;

void BAlert::Init(const char* text, const char* const labels[3], button_width, button_spacing,
    alert_type type)
{
    fMaster = new AlertMasterView(Bounds(), type);
    AddChild(fMaster);

    fTextView = new BTextView(BRect(0, 0, 10, 10), "_tv_", BRect(0, 0, 10, 10), B_FOLLOW_NONE,
        B_WILL_DRAW);
    fTextView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    fTextView->SetText(text);
    fTextView->MakeEditable(false);
    fTextView->MakeSelectable(false);
    fTextView->SetWordWrap(true);
    fMaster->AddChild(fTextView);

    static const char* const kNames[3] = {"_b0_", "_b1_", "_b2_"};
    // Stops at the first null label, so a third label after a null second one is ignored. This
    // keeps each fButtons entry below fButtonCount non-null, which the loops in Layout() and
    // DispatchMessage() rely on.
    for (int32 i = 0; i < 3 && labels[i] != nullptr; i++) {
        BMessage* message = new BMessage(kButtonPressed);
        // The index travels in the button's message; MessageReceived() reads it back to learn
        // which button was pressed.
        message->AddInt32("which", i);
        fButtons[i] = new BButton(BRect(0, 0, 10, 10), kNames[i], labels[i], message);
        fMaster->AddChild(fButtons[i]);
        fButtonCount = i + 1;
    }
    if (fButtonCount > 0)
        fButtons[fButtonCount - 1]->MakeDefault(true);
    Layout();
}

// Sizes the panel to its text (in the text view's current font) and its buttons.
void BAlert::Layout()
{
    // Text starts at 12 without an icon, or at 12 + 32 + 14 = 58 beside one. Both forms of Go()
    // run the layout again before Show(), so changes made through TextView() or ButtonAt() after
    // construction are taken into account.
    float textLeft = fType == B_EMPTY_ALERT ? kMargin : kMargin + kIconSize + kIconGap;
    float textWidth = std::clamp(fTextView->LongestLineWidth() + 2, kMinTextWidth, kMaxTextWidth);
    // The width has to be set before the height is read, since wrapping at that width decides how
    // many lines there are. A longest line of 600 is clamped to 480 and wraps.
    fTextView->ResizeTo(textWidth, 10);
    fTextView->SetTextRect(BRect(0, 0, textWidth, 10));
    // Empty text still takes up one line.
    float textHeight = std::max(fTextView->TextHeight(), fTextView->LineHeight());
    fTextView->ResizeTo(textWidth, textHeight);
    fTextView->SetTextRect(BRect(0, 0, textWidth, textHeight));
    fTextView->MoveTo(textLeft, kMargin);

    BFont font;
    if (fButtonCount > 0)
        fButtons[0]->GetFont(&font);
    font_height fh;
    font.GetHeight(&fh);
    float buttonHeight = std::ceil(fh.ascent + fh.descent) + 12;
    float widths[3] = {0, 0, 0};
    float widest = 0;
    for (int32 i = 0; i < fButtonCount; i++) {
        // A label 40.3 wide becomes 41 + 20 = 61.
        widths[i] = std::ceil(fButtons[i]->StringWidth(fButtons[i]->Label())) + 20;
        widest = std::max(widest, widths[i]);
    }
    float rowWidth = 0;
    for (int32 i = 0; i < fButtonCount; i++) {
        // B_WIDTH_AS_USUAL and B_WIDTH_FIXED are treated alike: 75 is a minimum, and a longer
        // label still widens its button. Natural widths of 61 and 90 become 75 and 90 as usual, 90
        // and 90 from the widest, and stay 61 and 90 from the label.
        if (fButtonWidth == B_WIDTH_FROM_WIDEST)
            widths[i] = widest;
        else if (fButtonWidth != B_WIDTH_FROM_LABEL)
            widths[i] = std::max(widths[i], kUsualButtonWidth);
        rowWidth += widths[i] + (i > 0 ? kButtonGap : 0);
    }
    // Room for the extra gap after the first button. It must match the shift in the placement loop
    // below, or the first button would run into the left margin.
    if (fSpacing == B_OFFSET_SPACING && fButtonCount > 1)
        rowWidth += 2 * kButtonGap;

    float width = std::max(textLeft + textWidth + kMargin, rowWidth + 2 * kMargin);
    // Short text beside an icon still reserves the icon's 32 pixels, so the buttons never overlap
    // the icon.
    float contentBottom = kMargin + std::max(textHeight, fType == B_EMPTY_ALERT ? 0 : kIconSize);
    float buttonTop = contentBottom + kMargin;
    float height = buttonTop + buttonHeight + kMargin;
    // Sizes here count pixels; a frame's width is one less.
    ResizeTo(std::ceil(width) - 1, std::ceil(height) - 1);
    fMaster->ResizeTo(std::ceil(width) - 1, std::ceil(height) - 1);

    // Buttons are placed from the right edge leftwards. In a panel 270 wide, widths of 75 and 90
    // put the last button at 258 - 90 = 168 and the first at 168 - 8 - 75 = 85, or at 69 with
    // offset spacing.
    float x = std::ceil(width) - kMargin;
    for (int32 i = fButtonCount - 1; i >= 0; i--) {
        x -= widths[i];
        if (fSpacing == B_OFFSET_SPACING && i == 0 && fButtonCount > 1)
            x -= 2 * kButtonGap;
        fButtons[i]->ResizeTo(widths[i] - 1, buttonHeight - 1);
        fButtons[i]->MoveTo(x, buttonTop);
        x -= kButtonGap;
    }
}

BPoint BAlert::AlertPosition(float width, float height)
{
    // Used when no display server is running or it reports no usable size.
    int32 screenWidth = 1024, screenHeight = 768;
    if (kit::display::DisplayServer* server = kit::display::DisplayServer::SharedIfRunning()) {
        kit::display::ScreenInfo screen = server->Screen();
        if (screen.width > 0 && screen.height > 0) {
            screenWidth = screen.width;
            screenHeight = screen.height;
        }
    }
    // Centred across, a little above the middle, as people expect of a question.
    float x = std::floor((screenWidth - width) / 2);
    // A third of the free height goes above the panel: on a 768-pixel screen a height of 91 gives
    // 677 / 3, so 225. A panel larger than the screen is held at 0, keeping its top left corner
    // visible.
    float y = std::floor((screenHeight - height) / 3);
    return BPoint(std::max(0.0f, x), std::max(0.0f, y));
}

int32 BAlert::Go()
{
    // This copy must be taken before Show(): fResult is a member and goes away with the alert,
    // while the copy keeps the record alive until the answer has been read.
    std::shared_ptr<AlertResult> result = fResult;
    Layout();
    BRect frame = Frame();
    MoveTo(AlertPosition(frame.Width(), frame.Height()));

    kit::interface::UpdateBeforeBlocking();
    Show();
    // From here on the alert may be gone at any moment: only the shared record is touched.
    result->wait.Wait();
    std::lock_guard<std::mutex> lock(result->lock);
    return result->which;
}

status_t BAlert::Go(BInvoker* invoker)
{
    // Stored before Show(), because after that a button press may use them at once. The message is
    // copied, so the invoker need not outlive this call. Without an invoker or message the alert
    // still appears, but its answer is sent nowhere.
    if (invoker != nullptr && invoker->Message() != nullptr) {
        fResult->message = std::make_unique<BMessage>(*invoker->Message());
        fResult->target = invoker->Messenger();
    }
    Layout();
    BRect frame = Frame();
    MoveTo(AlertPosition(frame.Width(), frame.Height()));
    Show();
    return B_OK;
}

void BAlert::SetShortcut(int32 index, char key)
{
    // An index outside 0 to 2 is ignored. A key of 0 means no shortcut, and DispatchMessage()
    // skips it.
    if (index >= 0 && index < 3)
        fShortcuts[index] = key;
}

char BAlert::Shortcut(int32 index) const
{
    return index >= 0 && index < 3 ? fShortcuts[index] : 0;
}

BButton* BAlert::ButtonAt(int32 index) const
{
    return index >= 0 && index < fButtonCount ? fButtons[index] : nullptr;
}

BTextView* BAlert::TextView() const
{
    return fTextView;
}

alert_type BAlert::Type() const
{
    return fType;
}

void BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
    // Keys are examined before normal dispatch, so they answer the alert whichever view has the
    // focus.
    if (message->what == B_KEY_DOWN && fButtonCount > 0) {
        const char* bytes = nullptr;
        // Only single-byte keys count; a character of several UTF-8 bytes goes on to BWindow.
        if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr && bytes[0] != 0
            && bytes[1] == 0) {
            char key = bytes[0];
            // Shortcuts come first, so one set to Enter or Escape overrides the handling below.
            // The comparison is exact: 'y' does not match 'Y'.
            for (int32 i = 0; i < fButtonCount; i++) {
                if (fShortcuts[i] != 0 && fShortcuts[i] == key) {
                    // Finish() closes the alert, so return at once without touching it again.
                    Finish(i);
                    return;
                }
            }
            if (key == B_ENTER) {
                Finish(fButtonCount - 1);
                return;
            }
            if (key == B_ESCAPE) {
                // Escape answers with the button marked for it, or closes a one-button panel.
                if (fButtonCount == 1) {
                    Finish(0);
                    return;
                }
            }
        }
    }
    BWindow::DispatchMessage(message, handler);
}

void BAlert::MessageReceived(BMessage* message)
{
    if (message->what == kButtonPressed) {
        int32 which = -1;
        // An index that is missing or names no existing button is dropped without closing the
        // alert.
        if (message->FindInt32("which", &which) == B_OK && which >= 0 && which < fButtonCount)
            Finish(which);
        return;
    }
    BWindow::MessageReceived(message);
}

bool BAlert::QuitRequested()
{
    std::lock_guard<std::mutex> lock(fResult->lock);
    // An answer already recorded by Finish() is kept; only an unanswered alert is marked as quit.
    if (!fResult->finished) {
        fResult->finished = true;
        fResult->which = -1;
        fResult->message.reset();   // a quit answers nothing
    }
    fResult->wait.Finish();
    return true;
}

// Alert thread, alert locked: records the answer, wakes Go() and closes the panel.
void BAlert::Finish(int32 which)
{
    // Message and target are taken out under the lock but used after it is released, so sending
    // never happens while the record is locked.
    std::unique_ptr<BMessage> message;
    BMessenger target;
    {
        std::lock_guard<std::mutex> lock(fResult->lock);
        // A second press or key arriving after the first answer has no effect.
        if (fResult->finished)
            return;
        fResult->finished = true;
        fResult->which = which;
        message = std::move(fResult->message);
        target = fResult->target;
    }
    if (message != nullptr) {
        message->AddInt32("which", which);
        target.SendMessage(message.get());
    }
    // The answer is already stored, so a woken Go() reads the right index. Quit() comes last
    // because it ends the alert, and no member may be used after it.
    fResult->wait.Finish();
    Quit();
}
