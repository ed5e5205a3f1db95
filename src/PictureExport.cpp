// The picture export: the translator catalogue, the writer, and the drop, clipboard deliveries.
#include "PictureExport.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <AppDefs.h>
#include <Clipboard.h>
#include <Directory.h>
#include <Entry.h>
#include <NodeInfo.h>
#include <StorageDefs.h>
#include <TranslatorFormats.h>

namespace {

void print_translator(const PictureTranslator& translator)
{
    printf("translator_id = %ld\n", long(translator.id));
    printf("translator_code = %ld\n", long(translator.code));
}

// The drop target made the file before it answered; it is only opened, never created, and
// only when its name is one plain name right in the folder and it is a regular file there (a
// symbolic link could point anywhere). Answers come from any looper of this process, not only
// from the display's direct save, which holds names to the same rule.
void open_target_file(const BDirectory& directory, const char* name, BFile* file)
{
    if (directory.InitCheck() != B_OK || !is_plain_file_name(name))
        return;
    BEntry entry(&directory, name);
    if (entry.InitCheck() != B_OK || !entry.IsFile())
        return;
    file->SetTo(&directory, name, B_READ_WRITE | B_ERASE_FILE);
}

} // namespace

void fill_translator_catalogue(TranslatorCatalogue* catalogue)
{
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    translator_id* ids = nullptr;
    int32 count = 0;
    if (roster != nullptr && roster->GetAllTranslators(&ids, &count) >= 0) {
        for (int32 i = 0; i < count; i++) {
            const translation_format* formats = nullptr;
            int32 n = 0;
            if (roster->GetInputFormats(ids[i], &formats, &n) < 0)
                continue;
            bool readsBitmaps = false;
            for (int32 j = 0; j < n; j++) {
                if (formats[j].type == B_TRANSLATOR_BITMAP)
                    readsBitmaps = true;
            }
            if (!readsBitmaps)
                continue;
            if (roster->GetOutputFormats(ids[i], &formats, &n) < 0)
                continue;
            for (int32 j = 0; j < n; j++) {
                printf("format = %s\n", formats[j].MIME);
                // A new entry goes after those with the same key: translators keep their order.
                catalogue->insert({formats[j].MIME, {uint32(ids[i]), int32(formats[j].type)}});
                printf("translator_id = %ld\n", long(ids[i]));
                printf("translator_code = %ld\n", long(int32(formats[j].type)));
            }
        }
    }
    delete[] ids;
    for (const auto& entry : *catalogue)
        printf("translator: %s\n", entry.first.c_str());
}

bool find_catalogue_translator(const TranslatorCatalogue& catalogue, const char* type,
    PictureTranslator* translator)
{
    auto entry = catalogue.lower_bound(type);
    if (entry == catalogue.end() || entry->first != type)
        return false;
    translator->roster = BTranslatorRoster::Default();
    translator->id = entry->second.first;
    translator->code = entry->second.second;
    return true;
}

// --- the writer ---

PictureWriter::PictureWriter(BBitmap* picture)
    : fStream(picture)
{
}

PictureWriter::~PictureWriter()
{
    BBitmap* picture = nullptr;
    fStream.DetachBitmap(&picture);
    delete picture;
}

status_t PictureWriter::Write(const PictureTranslator& translator, BPositionIO* destination)
{
    fStream.Seek(0, SEEK_SET);
    const status_t status = translator.roster->Translate(translator.id, &fStream, nullptr, destination,
        uint32(translator.code));
    if (status != B_OK)
        printf("translation error : code = %lx\n", static_cast<unsigned long>(uint32(status)));
    return status;
}

status_t PictureWriter::WriteFile(const PictureTranslator& translator, BFile* file, const char* mimeType)
{
    const status_t status = Write(translator, file);
    if (status == B_OK) {
        BNodeInfo info(file);
        info.SetType(mimeType);   // a file system without attributes keeps the file untyped
    }
    return status;
}

// --- the deliveries ---

void PictureExport::AddOfferedTypes(BMessage* drag, const std::string& format) const
{
    drag->AddString("be:types", B_FILE_MIME_TYPE);
    if (format != "auto" && !format.empty()) {
        auto entry = fCatalogue.lower_bound(format);
        if (entry != fCatalogue.end()) {
            drag->AddString("be:types", entry->first.c_str());
            drag->AddString("be:filetypes", entry->first.c_str());
            return;
        }
    }
    for (auto entry = fCatalogue.rbegin(); entry != fCatalogue.rend(); ++entry) {
        drag->AddString("be:types", entry->first.c_str());
        drag->AddString("be:filetypes", entry->first.c_str());
    }
}

void PictureExport::AnswerDrop(BMessage* request, BBitmap* picture) const
{
    const char* type;
    if (picture == nullptr || request->FindString("be:types", &type) != B_OK) {
        delete picture;
        return;
    }
    PictureWriter writer(picture);
    if (strcasecmp(type, B_FILE_MIME_TYPE) == 0)
        ReplyByFile(request, &writer);
    else
        ReplyByMessage(request, type, &writer);
}

void PictureExport::ReplyByFile(BMessage* request, PictureWriter* picture) const
{
    printf("reply by file \n");
    const char* fileType;
    const char* name;
    entry_ref ref;
    if (request->FindString("be:filetypes", &fileType) != B_OK
        || request->FindString("name", &name) != B_OK || request->FindRef("directory", &ref) != B_OK)
        return;
    printf("type : %s\n", fileType);
    PictureTranslator translator;
    if (!find_catalogue_translator(fCatalogue, fileType, &translator))
        return;
    printf("write to this file!\n");
    print_translator(translator);

    BDirectory directory(&ref);
    BFile file;
    open_target_file(directory, name, &file);
    if (picture->WriteFile(translator, &file, fileType) != B_OK && file.InitCheck() == B_OK) {
        // A half-written picture must not pass for a whole one: the target finds the file empty.
        file.SetSize(0);
    }
}

void PictureExport::ReplyByMessage(BMessage* request, const char* type, PictureWriter* picture) const
{
    printf("reply by message \n");
    printf("type : %s\n", type);
    PictureTranslator translator;
    if (!find_catalogue_translator(fCatalogue, type, &translator))
        return;
    print_translator(translator);

    BMallocIO buffer;
    // No data reply after a failure: the target hears that nothing came rather than taking a
    // broken picture.
    if (picture->Write(translator, &buffer) != B_OK)
        return;
    BMessage data(B_MIME_DATA);
    data.AddData(type, B_MIME_TYPE, buffer.Buffer(), ssize_t(buffer.BufferLength()), true, 1);
    request->SendReply(&data, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void PictureExport::CopyToClipboard(BBitmap* picture) const
{
    if (picture == nullptr)
        return;
    PictureWriter writer(picture);
    BMessage images;
    const std::string* previous = nullptr;
    for (const auto& entry : fCatalogue) {
        const std::string& type = entry.first;
        // A type written by two translators goes once, by the first, as a drop's lookup picks.
        if (type.empty() || (previous != nullptr && *previous == type))
            continue;
        previous = &type;
        PictureTranslator translator;
        BMallocIO buffer;
        if (!find_catalogue_translator(fCatalogue, type.c_str(), &translator)
            || writer.Write(translator, &buffer) != B_OK)
            continue;
        images.AddData(type.c_str(), B_MIME_TYPE, buffer.Buffer(), ssize_t(buffer.BufferLength()));
    }
    if (images.IsEmpty() || !be_clipboard->Lock())
        return;
    be_clipboard->Clear();
    *be_clipboard->Data() = images;
    be_clipboard->Commit();
    be_clipboard->Unlock();
}
