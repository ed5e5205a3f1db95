// The picture export: which installed translators write the sample picture in which formats
// (the translator catalogue), and the one writer that puts a picture into a file, a drop
// target's data message, the clipboard or the command line's output.
#pragma once

#include <map>
#include <string>
#include <utility>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <File.h>
#include <Message.h>
#include <TranslationDefs.h>
#include <TranslatorRoster.h>

// Output MIME type -> (translator id, output type code), kept in byte order of the type; a type
// written by two translators holds both, in the order they were found.
typedef std::multimap<std::string, std::pair<uint32, int32>> TranslatorCatalogue;

// Records every output format of every translator that reads the standard bitmap format.
void fill_translator_catalogue(TranslatorCatalogue* catalogue);

// One translator writing one format: the roster that holds it, its id and the output type code.
struct PictureTranslator {
    BTranslatorRoster* roster = nullptr;
    translator_id id = 0;
    int32 code = 0;
};

// The first translator of the catalogue (in the default roster) that writes exactly this type.
// A type the catalogue does not hold gets nothing: the bytes of a neighbouring format would
// pass for it.
bool find_catalogue_translator(const TranslatorCatalogue& catalogue, const char* type,
    PictureTranslator* translator);

// A picture in the standard bitmap format, translated as often as it is asked for.
class PictureWriter {
public:
    explicit PictureWriter(BBitmap* picture);   // takes the picture
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // The whole picture into destination; a failure prints "translation error : code = ...".
    status_t Write(const PictureTranslator& translator, BPositionIO* destination);
    // The same into file, which then gets mimeType as its type.
    status_t WriteFile(const PictureTranslator& translator, BFile* file, const char* mimeType);

private:
    BBitmapStream fStream;
};

// The export of the window's sample pictures: the catalogue, filled once at start-up and then
// only read (by the window threads as well), the types a drag offers, and the deliveries.
class PictureExport {
public:
    TranslatorCatalogue& Catalogue() { return fCatalogue; }
    const TranslatorCatalogue& Catalogue() const { return fCatalogue; }

    // A drag's "be:types", the generic file type first, and "be:filetypes": the catalogue's
    // entry for format, or for "auto" (or no format) every entry from the last to the first.
    void AddOfferedTypes(BMessage* drag, const std::string& format) const;
    // Answers a drop target's B_COPY_TARGET request with picture (taken): written into the file
    // the target named, or sent back in a data message of the type it chose.
    void AnswerDrop(BMessage* request, BBitmap* picture) const;
    // Puts picture (taken) on the clipboard once in each type of the catalogue, converted now:
    // the clipboard holds what was copied, and a paste never waits for this program.
    void CopyToClipboard(BBitmap* picture) const;

private:
    void ReplyByFile(BMessage* request, PictureWriter* picture) const;
    void ReplyByMessage(BMessage* request, const char* type, PictureWriter* picture) const;

    TranslatorCatalogue fCatalogue;
};
