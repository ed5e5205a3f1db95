// BTranslatorRoster: the installed translators and the way to use them. Translators are add-ons
// (TranslatorAddOn.h) found in folders when the roster is filled. An add-on whose file carries
// its description (a full format note) is listed from it and loaded only when it is first asked
// to identify or translate, so that listing the translators and their formats costs no
// loading; an add-on without one is loaded when the roster is filled.
//
// Where the default roster looks, in this order (an add-on whose file name was already loaded
// from an earlier folder is not loaded again):
//   - when the environment variable GLYPHWISE_TRANSLATORS is set, only the folders it lists
//     (colon-separated; an empty value means no folder at all, hence an empty roster);
//   - otherwise the user's folder ($XDG_DATA_HOME/glyphwise/translators, else
//     ~/.local/share/glyphwise/translators); then, for an executable that lies inside the build
//     tree, the build's own translators (<build>/translators), otherwise
//     <exe dir>/../<libdir>/glyphwise/translators (an installed tree, wherever it was put); then
//     the installed folder compiled into the kit (<prefix>/<libdir>/glyphwise/translators).
// Within a folder, add-ons load in file-name order, so translator ids and the order of
// GetAllTranslators are the same on every run.
#pragma once

#include <DataIO.h>
#include <SupportDefs.h>
#include <TranslationDefs.h>
#include <TranslatorFormats.h>

class BMessage;

namespace kit::translation {
class RosterData;
}

class BTranslatorRoster {
public:
    BTranslatorRoster();             // an empty roster; fill it with AddTranslators
    virtual ~BTranslatorRoster();    // unloads its add-ons

    // The shared roster, filled from the default folders on first use. Any thread; never deleted.
    static BTranslatorRoster* Default();

    // Adds the add-ons of a colon-separated list of folders or files; NULL: the default
    // folders. Add-ons that fail to load or describe themselves wrongly are skipped with one
    // line on standard error; one listed from its note that fails to load later, or describes
    // itself otherwise than its note, says so at its first use, stays listed and fails every
    // use with B_NO_TRANSLATOR. B_ENTRY_NOT_FOUND when a named path does not exist.
    virtual status_t AddTranslators(const char* loadPath = NULL);
    // The kit's own addition, for a program that needs one format only: loads, from the same
    // folders in the same order, just the first add-on that reads inputType and writes
    // outputMIME, the one a full roster would list first for them. Add-ons that declare their
    // formats in their file (TranslatorAddOn.h) are passed over without being loaded.
    // B_NO_TRANSLATOR when none does.
    status_t AddTranslatorFor(uint32 inputType, const char* outputMIME,
                              const char* loadPath = NULL);

    // Every translator id in roster order. *list is a new array the caller frees with
    // delete[] (NULL when there is none).
    virtual status_t GetAllTranslators(translator_id** list, int32* count);
    // The strings stay owned by the roster. B_NO_TRANSLATOR for an unknown id.
    virtual status_t GetTranslatorInfo(translator_id id, const char** name, const char** info,
                                       int32* version);
    // The arrays stay owned by the roster and live as long as it does.
    virtual status_t GetInputFormats(translator_id id, const translation_format** formats,
                                     int32* count);
    virtual status_t GetOutputFormats(translator_id id, const translation_format** formats,
                                      int32* count);

    // Finds the translator that best reads the source (highest quality x capability of the
    // recognised input format; the earlier translator on a tie) and can write wantType (0: any).
    // The source is read from its current position and left there. B_NO_TRANSLATOR if none.
    // ioExtension is accepted for the interface's sake; translators take no settings.
    virtual status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
                              uint32 typeHint = 0, const char* mimeHint = NULL,
                              uint32 wantType = 0);

    // Converts the source (from its current position) into wantType, written into the
    // destination from its current position. With info NULL the translator is found with
    // Identify first. Errors: B_BAD_VALUE, B_NO_TRANSLATOR, B_ILLEGAL_DATA for damaged data,
    // B_NO_MEMORY, or the destination's own error when writing fails.
    virtual status_t Translate(BPositionIO* source, const translator_info* info,
                               BMessage* ioExtension, BPositionIO* destination, uint32 wantType,
                               uint32 typeHint = 0, const char* mimeHint = NULL);
    virtual status_t Translate(translator_id id, BPositionIO* source, BMessage* ioExtension,
                               BPositionIO* destination, uint32 wantType, uint32 typeHint = 0,
                               const char* mimeHint = NULL);

private:
    BTranslatorRoster(const BTranslatorRoster&) = delete;
    BTranslatorRoster& operator=(const BTranslatorRoster&) = delete;

    kit::translation::RosterData* fData;
};
