// BApplication: the application's looper. Run() dispatches on the calling thread.
#pragma once

#include <Looper.h>
#include <Messenger.h>

class BApplication : public BLooper {
public:
    // Sets be_app and be_app_messenger. The application is locked by the constructing
    // thread until Run().
    explicit BApplication(const char* signature);
    BApplication(const char* signature, status_t* error);
    ~BApplication() override;   // quits the windows still open; never delete a running application

    // Calling thread: posts B_READY_TO_RUN, runs the loop and returns when it has quit.
    thread_id Run() override;
    // Any thread, returns at once: the loop handles what is already queued, takes nothing
    // new and ends, so Run() returns. The object is not deleted.
    void Quit() override;
    // Asks every window to quit; true when all agreed (each is then quit).
    bool QuitRequested() override;

    virtual void ReadyToRun();       // after the loop starts
    virtual void AboutRequested();   // B_ABOUT_REQUESTED aimed at the application
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;

    const char* Signature() const;
    status_t InitCheck() const;

private:
    void Init(const char* signature, status_t* error);

    BString fSignature;
    status_t fInitStatus;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
