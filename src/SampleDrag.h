// Dragging a sample out of a view: the wait for the pointer to move, the drag message's head,
// the capped and framed drag image, and where it lies under the pointer. The list's rows
// (FontView::MouseDownToDrag) and the waterfall's lines drag alike.
#pragma once

#include <string>

#include <Bitmap.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>
#include <View.h>

class PictureExport;

// Polls the pointer every 40 ms until it leaves where (true) or every button is up (false).
bool wait_for_drag_movement(BView* view, BPoint where);

// The drag image's rectangle: the picture's image rectangle, cut to bounds (0, 0, 300, 100).
BRect drag_image_rect(BRect image);

// A drag message's types (PictureExport::AddOfferedTypes with format), actions, clip name and
// "glyphwise:rect" = image; the caller adds what says which sample it is.
void start_sample_drag_message(BMessage* message, const PictureExport& pictures,
    const std::string& format, BRect image);

// Grey edges round the drag image, red where the picture was cut: on the right for a long
// sample, on top for a tall one (the text keeps its baseline and descenders at the bottom).
void frame_drag_image(BBitmap* bitmap, BRect drag, BRect image);

// Where the pointer at where lies in the drag image, so that the image covers the sample as the
// view draws it: textLeft is where the view draws the text, imageTop the image's top in the view.
BPoint drag_image_offset(BPoint where, float textLeft, BPoint edgeOffset, float imageTop, BRect drag);

// One line of sample text that another view shows (the waterfall), dragged out as a row of the
// list is: the font at its size, the text in its colour, the line's frame in that view and
// where its text starts.
struct SampleLine {
    const BFont* font;
    const char* text;
    float size;
    rgb_color color;
    BRect frame;
    float text_left;
    int32 index;   // the line's number in its view, sent as "glyphwise:line"
};
// The row's drag for such a line, from a primary press at where in view: waits for the pointer
// to move, then drags the line's picture offering format ("auto": every catalogue format), with
// view as the reply handler, which answers with PictureExport::AnswerDrop. Besides the row's
// fields the message holds "glyphwise:line" and "glyphwise:size" (float) in place of the row
// index. False when no drag started. Window locked.
bool drag_sample_line(BView* view, const PictureExport& pictures, const SampleLine& line, BPoint where,
    const std::string& format);
