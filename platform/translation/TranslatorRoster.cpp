// The roster: loads translator add-ons, answers questions about them and runs them on streams.
#include <TranslatorRoster.h>

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <TranslatorAddOn.h>

#include "support/private/Executable.h"
#include "translation/private/FormatNote.h"
#include "translation/private/Palette.h"
#include "translation/private/StreamAdapter.h"

namespace kit::translation {

// A translator of the roster. Its description is known from the start, from its file's note
// or from the add-on itself; an add-on listed from its note is loaded when first used.
struct LoadedTranslator {
    // Failed is final: AddOnOf tries a load in the NotLoaded state alone, so a broken add-on is
    // neither opened nor reported again. Loaded is final too, and Translate relies on that.
    enum class State { NotLoaded, Loaded, Failed };

    translator_id id = 0;
    std::string path;
    std::string name;   // copies, so that the roster never reads an add-on's strings twice
    std::string info;
    int32 version = 0;
    std::vector<translation_format> inputs;
    std::vector<translation_format> outputs;

    // Guarded by RosterData::loadLock.
    State state = State::NotLoaded;
    // Owned by hand, since the struct has no destructor: whoever drops an entry holding a handle
    // must dlclose it first. Null while the add-on is unloaded or failed, which the roster's
    // destructor checks.
    void* handle = nullptr;
    const glyphwise_translator* addOn = nullptr;
};

// Entries are added to the list but not removed or replaced before the roster dies. Apart from the
// three fields under loadLock, an entry does not change once listed, so its strings and format
// tables can be read without a lock and handed out as pointers.
class RosterData {
public:
    // Nothing here takes one of the two mutexes while holding the other. Keep it so: loading runs
    // add-on code under loadLock, and listing must not have to wait for it.
    std::mutex lock;       // the list
    std::mutex loadLock;   // the add-ons' states, handles and functions
    std::vector<std::unique_ptr<LoadedTranslator>> translators;
    std::set<std::string> loadedNames;   // file names, so a later folder cannot load one twice
    // Ids start at 1 and rise in list order, so a zeroed translator_id matches no entry.
    translator_id nextId = 1;

    // The pointer outlives the guard because the vector holds unique_ptrs: growing the vector
    // moves those pointers, not the entries they point to.
    LoadedTranslator* Find(translator_id id)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& t : translators) {
            if (t->id == id)
                return t.get();
        }
        return nullptr;
    }

    // Copies the list so that Identify can run slow add-on code without holding the lock.
    // Translators added meanwhile are missing from the copy, but the entries in it stay valid.
    std::vector<LoadedTranslator*> Snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<LoadedTranslator*> list;
        for (auto& t : translators)
            list.push_back(t.get());
        return list;
    }
};

namespace {

// The info line has no fixed-size field to fit, so it gets its own, larger bound; exactly 4096
// bytes still pass.
constexpr size_t kMaxInfoLength = 4096;

void Skip(const std::string& path, const char* why)
{
    fprintf(stderr, "translation: skipping add-on %s: %s\n", path.c_str(), why);
}

// strnlen stops after 251 bytes, so a string without a terminator is not read further. A length of
// 250 passes and fills a 251-byte field together with its NUL; 251 is refused. The strcpy calls in
// CopyFormats depend on this check.
bool ValidString(const char* text)
{
    return text != nullptr && strnlen(text, GLYPHWISE_TRANSLATOR_MAX_STRING + 1) <= GLYPHWISE_TRANSLATOR_MAX_STRING;
}

// Copies an add-on's format table, refusing what a well-behaved add-on never reports.
bool CopyFormats(const glyphwise_format* formats, int32_t count, std::vector<translation_format>& out)
{
    // An empty table is refused like an oversized one: a translator needs at least one input and
    // one output. On a false return, out may already hold some formats, so the caller has to
    // discard it.
    if (formats == nullptr || count <= 0 || count > GLYPHWISE_TRANSLATOR_MAX_FORMATS)
        return false;
    for (int32_t i = 0; i < count; i++) {
        const glyphwise_format& f = formats[i];
        if (!ValidString(f.mime) || !ValidString(f.name))
            return false;
        translation_format copy = {};
        copy.type = f.type;
        copy.group = f.group;
        copy.quality = f.quality;
        copy.capability = f.capability;
        strcpy(copy.MIME, f.mime);
        strcpy(copy.name, f.name);
        out.push_back(copy);
    }
    return true;
}

// Opens the library, asks it for its description and checks that before copying it. The result has
// no id and is in no list yet; the caller assigns the id, or closes the handle if it rejects the
// add-on. Every failure is reported here, so callers just move on when they get nullptr.
std::unique_ptr<LoadedTranslator> LoadAddOn(const std::string& path)
{
    // RTLD_NOW makes unresolved functions fail here, where the add-on can be skipped, instead of
    // in the middle of a translation. RTLD_LOCAL keeps the add-ons' symbols apart, as they all
    // export a function of the same name.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        Skip(path, error != nullptr ? error : "not a loadable library");
        return nullptr;
    }
    auto info = reinterpret_cast<glyphwise_translator_info_function>(
        dlsym(handle, GLYPHWISE_TRANSLATOR_INFO_SYMBOL));
    const char* why = nullptr;
    const glyphwise_translator* addOn = nullptr;
    auto loaded = std::make_unique<LoadedTranslator>();
    if (info == nullptr) {
        why = "no " GLYPHWISE_TRANSLATOR_INFO_SYMBOL " function";
    } else {
        glyphwise_host* host = HostServices();
        addOn = info(host);
        // The order of the tests matters: abi_version comes before the other members, because the
        // layout of the rest is known for the matching version alone. The format tables come last,
        // as checking them also copies them into loaded.
        if (addOn == nullptr)
            why = "it describes no translator";
        else if (addOn->abi_version != GLYPHWISE_TRANSLATOR_ABI_VERSION)
            why = "made for another version of the translator interface";
        else if (!ValidString(addOn->name) || addOn->info == nullptr
                 || strnlen(addOn->info, kMaxInfoLength + 1) > kMaxInfoLength)
            why = "no name or description";
        else if (addOn->identify == nullptr || addOn->translate == nullptr)
            why = "missing identify or translate function";
        else if (!CopyFormats(addOn->inputs, addOn->input_count, loaded->inputs)
                 || !CopyFormats(addOn->outputs, addOn->output_count, loaded->outputs))
            why = "bad format table";
    }
    // The message goes out before the library is closed. Dropping loaded frees the copies but not
    // the handle, hence the explicit dlclose.
    if (why != nullptr) {
        Skip(path, why);
        dlclose(handle);
        return nullptr;
    }
    loaded->handle = handle;
    loaded->addOn = addOn;
    loaded->state = LoadedTranslator::State::Loaded;
    loaded->name = addOn->name;
    loaded->info = addOn->info;
    loaded->version = addOn->version;
    loaded->path = path;
    return loaded;
}

// Builds the same structure CopyFormats makes from a loaded add-on, so that SameFormats can
// compare the two field by field.
translation_format FormatFromNote(const NoteFormat& f)
{
    translation_format format = {};
    format.type = f.type;
    format.group = f.group;
    format.quality = f.quality;
    format.capability = f.capability;
    strcpy(format.MIME, f.mime.c_str());   // the note's strings are checked against the same bounds
    strcpy(format.name, f.name.c_str());
    return format;
}

// A translator described by its add-on's full note, not loaded yet.
std::unique_ptr<LoadedTranslator> DescribeFromNote(const std::string& path, const FormatNote& note)
{
    // State stays NotLoaded and both pointers stay null; AddOnOf fills them in on first use.
    auto described = std::make_unique<LoadedTranslator>();
    described->path = path;
    described->name = note.name;
    described->info = note.info;
    described->version = note.version;
    for (const NoteFormat& f : note.inputs)
        described->inputs.push_back(FormatFromNote(f));
    for (const NoteFormat& f : note.outputs)
        described->outputs.push_back(FormatFromNote(f));
    return described;
}

// The four-iterator std::equal also compares the lengths, and order counts, because identify
// returns an index into this table. Quality and capability must match exactly, without tolerance.
// strcmp ignores whatever follows the NUL in the fixed-size fields.
bool SameFormats(const std::vector<translation_format>& a, const std::vector<translation_format>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const translation_format& x, const translation_format& y) {
            return x.type == y.type && x.group == y.group && x.quality == y.quality
                && x.capability == y.capability && strcmp(x.MIME, y.MIME) == 0
                && strcmp(x.name, y.name) == 0;
        });
}

// What the roster already told its callers from the note must be what the add-on says.
bool SameDescription(const LoadedTranslator& listed, const LoadedTranslator& loaded)
{
    return listed.name == loaded.name && listed.info == loaded.info
        && listed.version == loaded.version && SameFormats(listed.inputs, loaded.inputs)
        && SameFormats(listed.outputs, loaded.outputs);
}

// Empty items are dropped: "/a::/b" gives "/a" (0 to 2), nothing (3 to 3) and "/b" (4 to 6), then
// start becomes 7, past the size of 6, and the loop ends. An empty list gives no paths.
std::vector<std::string> SplitPaths(const char* list)
{
    std::vector<std::string> paths;
    std::string rest(list);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        if (end > start)
            paths.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

// The order decides which copy wins when two folders hold an add-on of the same file name, since
// the first one listed keeps the name. Folders that do not exist may be returned; ListAddOns
// passes over them.
std::vector<std::string> DefaultFolders()
{
    const char* custom = getenv("GLYPHWISE_TRANSLATORS");
    // Set but empty counts as set, so the test is for NULL and not for an empty string.
    if (custom != nullptr)
        return SplitPaths(custom);

    std::vector<std::string> folders;
    const char* dataHome = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead; otherwise the folder searched
    // would depend on the current directory.
    if (dataHome != nullptr && dataHome[0] == '/') {
        folders.push_back(std::string(dataHome) + "/glyphwise/translators");
    } else {
        const char* home = getenv("HOME");
        if (home != nullptr && home[0] == '/')
            folders.push_back(std::string(home) + "/.local/share/glyphwise/translators");
    }
    std::string exeDir = kit::support::ExecutableDirectory();
    char resolved[PATH_MAX];
    // /proc/self/exe is a resolved path, so compare it with the resolved build folder.
    const std::string buildDir = std::string(realpath(GLYPHWISE_BUILD_DIR, resolved) != nullptr
        ? resolved : GLYPHWISE_BUILD_DIR) + "/";
    // The slash ending buildDir makes this a match on whole folder names: with a build folder
    // /src/build, a program in /src/build2/bin does not match "/src/build/". If realpath failed,
    // the configured path is compared as it stands.
    if (exeDir.compare(0, buildDir.size(), buildDir) == 0) {
        // The program and the tests run from the build tree use the translators built with them.
        folders.push_back(buildDir + "translators");
    } else if (!exeDir.empty()) {
        // An installed tree that was moved, or installed under another prefix than configured.
        folders.push_back(exeDir + "/../" GLYPHWISE_TRANSLATOR_LIBDIR "/glyphwise/translators");
    }
    // This may be the same folder as the one relative to the executable. That does no harm,
    // because file names already taken are skipped.
    folders.push_back(GLYPHWISE_TRANSLATOR_DIR);
    return folders;
}

// The size test comes first so that size() - 3 cannot wrap around. "a.so" passes; ".so", hidden
// files and "a.so.1" do not.
bool IsAddOnName(const std::string& name)
{
    return name.size() > 3 && name[0] != '.' && name.compare(name.size() - 3, 3, ".so") == 0;
}

// The add-on files of the folders or files named, in loading order: folder by folder, each in
// file-name order. *missing is set when a path does not exist.
std::vector<std::string> ListAddOns(const std::vector<std::string>& paths, bool* missing)
{
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        struct stat info;
        // stat follows symbolic links, so a linked folder or add-on counts as its target. A
        // missing path does not stop the scan; the caller decides whether it is an error.
        if (stat(path.c_str(), &info) != 0) {
            *missing = true;
            continue;
        }
        // A file named directly is taken whatever it is called; the ".so" rule applies to folder
        // contents alone.
        if (S_ISREG(info.st_mode)) {
            files.push_back(path);
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            continue;
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            continue;
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (IsAddOnName(name))
                names.push_back(name);
        }
        closedir(dir);
        // readdir promises no order, and translator ids and ties in Identify follow this one. The
        // comparison is by bytes, so "B.so" comes before "a.so".
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string full = path + "/" + name;
            struct stat fileInfo;
            if (stat(full.c_str(), &fileInfo) == 0 && S_ISREG(fileInfo.st_mode))
                files.push_back(full);
        }
    }
    return files;
}

// Without a slash, rfind returns npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string FileName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Input is matched by type code but output by MIME type, compared case-sensitively. Any input may
// pair with any output, as a translator declares its two tables independently.
bool ReadsAndWrites(const LoadedTranslator& t, uint32 inputType, const char* outputMIME)
{
    bool reads = false;
    for (const translation_format& f : t.inputs)
        reads |= f.type == inputType;
    bool writes = false;
    for (const translation_format& f : t.outputs)
        writes |= strcmp(f.MIME, outputMIME) == 0;
    return reads && writes;
}

} // namespace

// The add-on's functions, loading it on first use; nullptr when it cannot be used. An add-on
// that fails to load, or that describes itself otherwise than its note did, is skipped with
// one line on standard error, once: it stays listed and fails every use.
const glyphwise_translator* AddOnOf(RosterData& roster, LoadedTranslator& t)
{
    // Held during the whole load, so two threads using the same add-on for the first time load it
    // once and the second waits for the outcome. Loads of different add-ons also wait for each
    // other.
    std::lock_guard<std::mutex> guard(roster.loadLock);
    if (t.state == LoadedTranslator::State::NotLoaded) {
        // Set before the attempt, so that each failing path below leaves the entry marked without
        // further code.
        t.state = LoadedTranslator::State::Failed;
        std::unique_ptr<LoadedTranslator> loaded = LoadAddOn(t.path);
        if (loaded && !SameDescription(t, *loaded)) {
            Skip(t.path, "it describes itself otherwise than its format note");
            dlclose(loaded->handle);
        } else if (loaded) {
            // Just the handle and the function table are taken over. The listed strings and
            // formats stay untouched, since callers may already hold pointers to them;
            // SameDescription has shown them to be equal.
            t.handle = loaded->handle;
            t.addOn = loaded->addOn;
            t.state = LoadedTranslator::State::Loaded;
        }
    }
    return t.state == LoadedTranslator::State::Loaded ? t.addOn : nullptr;
}

} // namespace kit::translation

using kit::translation::LoadedTranslator;
using kit::translation::StreamAdapter;

BTranslatorRoster::BTranslatorRoster()
    : fData(new kit::translation::RosterData)
{
}

// Closes the add-ons that were loaded; entries merely listed have a null handle. No lock is taken,
// so no other thread may still be using the roster, and pointers it handed out end with it.
BTranslatorRoster::~BTranslatorRoster()
{
    for (auto& t : fData->translators) {
        if (t->handle != nullptr)
            dlclose(t->handle);
    }
    delete fData;
}

BTranslatorRoster* BTranslatorRoster::Default()
{
    static std::once_flag once;
    static BTranslatorRoster* sDefault = nullptr;
    // Threads that arrive during the first call wait until the folders have been read, so none
    // sees a half-filled roster.
    std::call_once(once, [] {
        sDefault = new BTranslatorRoster;
        sDefault->AddTranslators(NULL);
    });
    return sDefault;
}

status_t BTranslatorRoster::AddTranslators(const char* loadPath)
{
    using namespace kit::translation;
    const bool explicitPaths = loadPath != NULL;
    bool missing = false;
    const std::vector<std::string> files
        = ListAddOns(explicitPaths ? SplitPaths(loadPath) : DefaultFolders(), &missing);
    for (const std::string& file : files) {
        const std::string name = FileName(file);
        {
            // The guard ends with this block, so reading the note and loading the add-on happen
            // without the list lock.
            std::lock_guard<std::mutex> guard(fData->lock);
            if (fData->loadedNames.count(name) != 0)
                continue;
        }
        // Listed from its note when it has a full one, loaded only when first used; else
        // loaded now to be asked.
        FormatNote note;
        std::unique_ptr<LoadedTranslator> loaded = ReadFormatNote(file, &note) && note.complete
            ? DescribeFromNote(file, note) : LoadAddOn(file);
        // The name is not recorded on failure, so a file of the same name in a later folder still
        // gets its chance.
        if (!loaded)
            continue;
        // The id is assigned and the entry appended under one lock, which keeps ids in list order.
        std::lock_guard<std::mutex> guard(fData->lock);
        loaded->id = fData->nextId++;
        fData->loadedNames.insert(name);
        fData->translators.push_back(std::move(loaded));
    }
    // Default folders are often absent, so that is no error. For named paths the add-ons that were
    // found have been added even when this error is returned.
    if (explicitPaths && missing)
        return B_ENTRY_NOT_FOUND;
    return B_OK;
}

status_t BTranslatorRoster::AddTranslatorFor(uint32 inputType, const char* outputMIME,
                                             const char* loadPath)
{
    using namespace kit::translation;
    if (outputMIME == NULL)
        return B_BAD_VALUE;
    bool missing = false;
    const std::vector<std::string> files
        = ListAddOns(loadPath != NULL ? SplitPaths(loadPath) : DefaultFolders(), &missing);
    // Names an earlier folder already gave, as AddTranslators skips them. An add-on passed over
    // by its note counts as given: it would have loaded.
    std::set<std::string> seen;
    {
        std::lock_guard<std::mutex> guard(fData->lock);
        // A private copy, because passed-over names must not enter the roster's own set: a later
        // call for another format has to be able to consider those files.
        seen = fData->loadedNames;
    }
    for (const std::string& file : files) {
        const std::string name = FileName(file);
        if (seen.count(name) != 0)
            continue;
        FormatNote note;
        // A short note is enough to rule an add-on out. Without any note nothing is known, so the
        // add-on is loaded and asked.
        if (ReadFormatNote(file, &note) && !(note.Reads(inputType) && note.Writes(outputMIME))) {
            seen.insert(name);
            continue;
        }
        std::unique_ptr<LoadedTranslator> loaded = LoadAddOn(file);
        if (!loaded)
            continue;
        // Recorded before the checks below: an add-on that loads but is then rejected still hides
        // its namesakes in later folders, whereas one that failed to load does not.
        seen.insert(name);
        if (note.complete && !SameDescription(*DescribeFromNote(file, note), *loaded)) {
            Skip(file, "it describes itself otherwise than its format note");
            dlclose(loaded->handle);
            continue;
        }
        // The note only spares loading; what an add-on that is loaded says is what counts.
        if (!ReadsAndWrites(*loaded, inputType, outputMIME)) {
            dlclose(loaded->handle);
            continue;
        }
        std::lock_guard<std::mutex> guard(fData->lock);
        loaded->id = fData->nextId++;
        fData->loadedNames.insert(name);
        fData->translators.push_back(std::move(loaded));
        return B_OK;
    }
    return B_NO_TRANSLATOR;
}

status_t BTranslatorRoster::GetAllTranslators(translator_id** list, int32* count)
{
    if (list == NULL || count == NULL)
        return B_BAD_VALUE;
    // Count and ids come from one snapshot, so they agree even if another thread adds translators
    // meanwhile.
    std::vector<LoadedTranslator*> all = fData->Snapshot();
    *count = static_cast<int32>(all.size());
    *list = NULL;
    if (all.empty())
        return B_OK;
    *list = new translator_id[all.size()];
    for (size_t i = 0; i < all.size(); i++)
        (*list)[i] = all[i]->id;
    return B_OK;
}

status_t BTranslatorRoster::GetTranslatorInfo(translator_id id, const char** name, const char** info,
                                              int32* version)
{
    // Answered from the listed copies, so asking does not load the add-on. Each output pointer may
    // be NULL when the caller does not want that value.
    LoadedTranslator* t = fData->Find(id);
    if (t == nullptr)
        return B_NO_TRANSLATOR;
    if (name != NULL)
        *name = t->name.c_str();
    if (info != NULL)
        *info = t->info.c_str();
    if (version != NULL)
        *version = t->version;
    return B_OK;
}

status_t BTranslatorRoster::GetInputFormats(translator_id id, const translation_format** formats,
                                            int32* count)
{
    if (formats == NULL || count == NULL)
        return B_BAD_VALUE;
    LoadedTranslator* t = fData->Find(id);
    if (t == nullptr)
        return B_NO_TRANSLATOR;
    *formats = t->inputs.data();
    *count = static_cast<int32>(t->inputs.size());
    return B_OK;
}

status_t BTranslatorRoster::GetOutputFormats(translator_id id, const translation_format** formats,
                                             int32* count)
{
    if (formats == NULL || count == NULL)
        return B_BAD_VALUE;
    LoadedTranslator* t = fData->Find(id);
    if (t == nullptr)
        return B_NO_TRANSLATOR;
    *formats = t->outputs.data();
    *count = static_cast<int32>(t->outputs.size());
    return B_OK;
}

namespace {

// Asks one translator about the source; the index of the input format it found, or a status.
// Only a translator that writes wantType is loaded to be asked.
int32 IdentifyWith(kit::translation::RosterData& roster, LoadedTranslator* t, StreamAdapter& source,
                   uint32 typeHint, const char* mimeHint, uint32 wantType)
{
    // The outputs are known from the listing, so this filter costs no loading. A wantType of 0
    // skips it.
    if (wantType != 0) {
        bool writes = false;
        for (const translation_format& f : t->outputs)
            writes |= f.type == wantType;
        if (!writes)
            return B_NO_TRANSLATOR;
    }
    const glyphwise_translator* addOn = kit::translation::AddOnOf(roster, *t);
    if (addOn == nullptr)
        return B_NO_TRANSLATOR;
    // The previous translator asked may have left the stream anywhere, and identify expects to
    // start at 0.
    if (source.Rewind() != B_OK)
        return B_IO_ERROR;
    int32 index = addOn->identify(source.Stream(), typeHint, mimeHint, wantType);
    if (index >= 0 && index >= static_cast<int32>(t->inputs.size()))
        return B_NO_TRANSLATOR;   // an add-on pointing outside its own table is not believed
    return index;
}

// The index must already be checked against inputs, as IdentifyWith does. The strings fit because
// both structures use fields of the same length.
void FillInfo(const LoadedTranslator* t, int32 index, translator_info* info)
{
    const translation_format& f = t->inputs[index];
    info->type = f.type;
    info->translator = t->id;
    info->group = f.group;
    info->quality = f.quality;
    info->capability = f.capability;
    strcpy(info->name, f.name);
    strcpy(info->MIME, f.MIME);
}

} // namespace

status_t BTranslatorRoster::Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
                                     uint32 typeHint, const char* mimeHint, uint32 wantType)
{
    if (source == NULL || outInfo == NULL)
        return B_BAD_VALUE;
    StreamAdapter adapter(source);
    if (adapter.InitCheck() != B_OK)
        return adapter.InitCheck();

    LoadedTranslator* best = nullptr;
    int32 bestIndex = -1;
    // Below any product of values from 0 to 1, so a recognised format scoring 0 can still be
    // chosen.
    float bestScore = -1;
    for (LoadedTranslator* t : fData->Snapshot()) {
        int32 index = IdentifyWith(*fData, t, adapter, typeHint, mimeHint, wantType);
        // A translator that fails for whatever reason just drops out. If none is left the result
        // is B_NO_TRANSLATOR, not the individual status.
        if (index < 0)
            continue;
        float score = t->inputs[index].quality * t->inputs[index].capability;
        // For example, 0.9 x 0.8 = 0.72 beats 1.0 x 0.7 = 0.7. The strict comparison keeps the
        // earlier translator on a tie.
        if (score > bestScore) {
            best = t;
            bestIndex = index;
            bestScore = score;
        }
    }
    adapter.Rewind();
    if (best == nullptr)
        return B_NO_TRANSLATOR;
    FillInfo(best, bestIndex, outInfo);
    return B_OK;
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* info,
                                      BMessage* ioExtension, BPositionIO* destination, uint32 wantType,
                                      uint32 typeHint, const char* mimeHint)
{
    if (source == NULL || destination == NULL)
        return B_BAD_VALUE;
    translator_info found;
    if (info == NULL) {
        status_t status = Identify(source, ioExtension, &found, typeHint, mimeHint, wantType);
        if (status != B_OK)
            return status;
        info = &found;
    }
    // Just the translator id is used from info; the overload below identifies the source again, so
    // the format recorded in info does not bind it.
    return Translate(info->translator, source, ioExtension, destination, wantType, typeHint, mimeHint);
}

status_t BTranslatorRoster::Translate(translator_id id, BPositionIO* source, BMessage* ioExtension,
                                      BPositionIO* destination, uint32 wantType, uint32 typeHint,
                                      const char* mimeHint)
{
    if (source == NULL || destination == NULL)
        return B_BAD_VALUE;
    LoadedTranslator* t = fData->Find(id);
    if (t == nullptr)
        return B_NO_TRANSLATOR;
    StreamAdapter in(source);
    if (in.InitCheck() != B_OK)
        return in.InitCheck();
    StreamAdapter out(destination);
    if (out.InitCheck() != B_OK)
        return out.InitCheck();

    // Repeated even when the caller has just identified the source, because translate needs the
    // index of the input format and the caller passes none. It also loads the add-on if necessary.
    // A negative status goes back to the caller unchanged.
    int32 index = IdentifyWith(*fData, t, in, typeHint, mimeHint, wantType);
    if (index < 0)
        return index;
    // identify has moved the stream, and translate must read from position 0 again.
    if (in.Rewind() != B_OK)
        return B_IO_ERROR;
    // Identify loaded it; from then on it stays loaded.
    return kit::translation::AddOnOf(*fData, *t)->translate(in.Stream(), index, wantType, out.Stream());
}
