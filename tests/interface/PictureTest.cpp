#include <gtest/gtest.h>

#include <string.h>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Picture.h>
#include <View.h>

namespace {

uint32 RawPixel(const BBitmap& bitmap, int x, int y)
{
    uint32 p;
    memcpy(&p, static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4, 4);
    return p;
}

// A bevelled face with an arrow, as the size buttons draw theirs.
void DrawFace(BView* view, BRect rect)
{
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    view->SetHighColor(panel);
    view->FillRect(rect.InsetByCopy(2, 2));
    view->SetHighColor(255, 255, 255);
    view->StrokeLine(rect.LeftBottom(), rect.LeftTop());
    view->StrokeLine(rect.LeftTop(), rect.RightTop());
    view->SetHighColor(tint_color(panel, B_DARKEN_3_TINT));
    view->StrokeLine(rect.RightTop(), rect.RightBottom());
    view->StrokeLine(rect.RightBottom(), rect.LeftBottom());
    view->SetHighColor(0, 0, 0);
    const BPoint arrow[] = {BPoint(7, 3), BPoint(4, 6), BPoint(10, 6)};
    view->FillPolygon(arrow, 3);
}

struct Canvas {
    Canvas() : bitmap(BRect(0, 0, 39, 29), B_RGB32, true)
    {
        view = new BView(bitmap.Bounds(), "canvas", B_FOLLOW_NONE, B_WILL_DRAW);
        bitmap.Lock();
        bitmap.AddChild(view);
        view->SetLowColor(10, 20, 30);
        view->FillRect(view->Bounds(), B_SOLID_LOW);
    }
    ~Canvas() { bitmap.Unlock(); }

    BBitmap bitmap;
    BView* view;
};

TEST(PictureTest, RecordingDrawsNothingAndPlaybackMatchesDirectDrawingAtAnOffset)
{
    const BRect face(0, 0, 14, 9);

    // Record on a view in a palette bitmap, as the program does; its pixels stay as they were.
    BBitmap recorder(face, B_CMAP8, true);
    BView* recordingView = new BView(face, "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW);
    ASSERT_TRUE(recorder.Lock());
    recorder.AddChild(recordingView);
    BPicture* picture = new BPicture;
    recordingView->BeginPicture(picture);
    DrawFace(recordingView, face);
    EXPECT_EQ(recordingView->EndPicture(), picture);
    recorder.RemoveChild(recordingView);
    recorder.Unlock();
    delete recordingView;
    const uint8* indices = static_cast<const uint8*>(recorder.Bits());
    for (int32 i = 0; i < recorder.BitsLength(); i++)
        ASSERT_EQ(indices[i], 0) << i;

    Canvas direct;
    direct.view->SetOrigin(BPoint(12, 7));
    DrawFace(direct.view, face);

    Canvas played;
    // The picture keeps its own state: the view's colours and mode do not leak in, nor out.
    played.view->SetHighColor(1, 2, 3);
    played.view->SetDrawingMode(B_OP_INVERT);
    played.view->DrawPicture(picture, BPoint(12, 7));
    EXPECT_EQ(played.view->HighColor(), (rgb_color{1, 2, 3, 255}));
    EXPECT_EQ(played.view->DrawingMode(), B_OP_INVERT);

    const BPoint probes[] = {
        {12, 7}, {12, 16}, {26, 7}, {26, 16},       // the four corners: light and dark edges
        {13, 8},                                     // the ring left undrawn
        {14, 9}, {19, 11}, {16, 13}, {22, 13},      // inside the face, the arrow's points
        {19, 10}, {11, 7}, {27, 17},                 // above the arrow, outside the face
    };
    for (BPoint p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(RawPixel(played.bitmap, int(p.x), int(p.y)), RawPixel(direct.bitmap, int(p.x), int(p.y)));
    }
    // And the face really is there: black arrow apex, panel grey inside.
    EXPECT_EQ(RawPixel(played.bitmap, 19, 10) & 0xffffff, 0u);
    EXPECT_EQ(RawPixel(played.bitmap, 15, 10) & 0xffffff, 0xd8d8d8u);

    // A copy plays the same, and the original can go.
    BPicture copy(*picture);
    delete picture;
    Canvas again;
    again.view->DrawPicture(&copy, BPoint(12, 7));
    EXPECT_EQ(RawPixel(again.bitmap, 19, 11), RawPixel(direct.bitmap, 19, 11));
}

TEST(PictureTest, NestedPicturesAndStateOpsReplay)
{
    Canvas canvas;
    BPicture inner;
    canvas.view->BeginPicture(&inner);
    canvas.view->SetHighColor(255, 0, 0);
    canvas.view->FillRect(BRect(0, 0, 1, 1));
    canvas.view->EndPicture();

    BPicture outer;
    canvas.view->BeginPicture(&outer);
    canvas.view->PushState();
    canvas.view->SetOrigin(BPoint(5, 0));
    canvas.view->DrawPicture(&inner, BPoint(1, 1));
    canvas.view->PopState();
    canvas.view->PopState();     // unbalanced: ignored on playback too
    canvas.view->SetHighColor(0, 255, 0);
    canvas.view->FillRect(BRect(0, 0, 0, 0));
    canvas.view->EndPicture();

    canvas.view->DrawPicture(&outer, BPoint(10, 10));
    EXPECT_EQ(RawPixel(canvas.bitmap, 16, 11), 0xffff0000u);
    EXPECT_EQ(RawPixel(canvas.bitmap, 17, 12), 0xffff0000u);
    EXPECT_EQ(RawPixel(canvas.bitmap, 10, 10), 0xff00ff00u);
    EXPECT_EQ(RawPixel(canvas.bitmap, 15, 11), 0xff0a141eu);
    EXPECT_EQ(canvas.view->Origin(), BPoint());

    // Appending keeps what was there and carries on in the view's state of the moment.
    canvas.view->SetHighColor(0, 0, 255);
    canvas.view->AppendToPicture(&inner);
    canvas.view->FillRect(BRect(3, 0, 3, 0));
    canvas.view->EndPicture();
    canvas.view->DrawPicture(&inner, BPoint(30, 20));
    EXPECT_EQ(RawPixel(canvas.bitmap, 30, 20), 0xffff0000u);
    EXPECT_EQ(RawPixel(canvas.bitmap, 33, 20), 0xff0000ffu);
}

} // namespace
