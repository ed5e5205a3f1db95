// Where the command line's exported picture goes, and the format its name asks for.
//
// A regular file (or a new one) is written whole: the picture goes into a new file beside it
// that is renamed over it. Standard output ("-", or a name for the file standard output is,
// such as /dev/stdout) and named pipes are streams: the picture is made in memory and written
// out in order, as a pipe takes it. Folders, devices and links that lead nowhere are refused.
#pragma once

#include <string>

#include <Entry.h>

#include "PictureExport.h"

class ExportTarget {
public:
    enum class Kind { File, StandardOutput, Pipe };

    ExportTarget() = default;
    ~ExportTarget();
    ExportTarget(const ExportTarget&) = delete;
    ExportTarget& operator=(const ExportTarget&) = delete;

    // Checks the -o value before anything is drawn: kCommandDone, or the status of a refusal
    // that was reported on standard error.
    int Resolve(const std::string& output);

    // Translates the picture into the target; kCommandDone, or kCommandFailed after one line
    // on standard error.
    int Write(PictureWriter* picture, const PictureTranslator& translator, const char* mimeType);

    Kind kind() const { return fKind; }
    // How messages name the target: the name given, or "standard output".
    const std::string& shown_name() const { return fShownName; }

private:
    int WriteFile(PictureWriter* picture, const PictureTranslator& translator, const char* mimeType);
    int WriteStream(PictureWriter* picture, const PictureTranslator& translator);

    Kind fKind = Kind::File;
    std::string fPath;
    std::string fShownName;
    BEntry fFile;           // File: the regular file itself, a link to it followed
    int fStandardOutput = -1;   // StandardOutput: our own copy, kept while stdout is silenced
};

// The MIME type the output name's extension stands for ("x.JPG": "image/jpeg"), or "" when
// it has none or one that no known or installed format has. Well-known extensions need no
// translator loaded; any other is looked for among the types the installed translators write.
std::string type_named_by(const std::string& output);
