// What a face's file says about itself: where it is, its format, its name records, its
// coverage, its OpenType features and its variations. Read from the face the font engine
// opens; for a window that shows a font's details, not for drawing.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

#include "TextRun.h"

namespace kit::render {

struct FaceAxis {
    uint32 tag = 0;              // 'wght', 'wdth' ...
    std::string name;
    float minimum = 0;
    float defaultValue = 0;
    float maximum = 0;
};

struct FaceInstance {
    std::string name;
    std::vector<float> coordinates;   // one per axis, in the axes' order
};

struct FaceFileInfo {
    std::string file;
    int32 faceIndex = 0;         // in a collection; 0 for a single face
    int32 faceCount = 1;         // faces in the file
    int32 instance = 0;          // the named instance the face stands for, from 1; 0 for none
    std::string format;          // "TrueType", "CFF", "Bitmap (BDF)" ...
    bool scalable = true;
    bool variable = false;
    std::string version;
    std::string designer;
    std::string designerUrl;
    std::string vendor;          // the manufacturer's name, else the OS/2 vendor id
    std::string vendorUrl;
    std::string copyright;
    std::string license;
    std::string licenseUrl;
    int32 glyphs = 0;
    std::vector<std::string> scripts;     // English names, most characters first
    std::vector<uint32> substitutions;    // GSUB feature tags, sorted, each once
    std::vector<uint32> positionings;     // GPOS feature tags
    std::vector<FaceAxis> axes;
    std::vector<FaceInstance> instances;
};

enum class FaceFileStatus { Read, NotListed, CannotOpen };

// Fills out for the listed face of the asked family and style. CannotOpen still gives the
// file's path, so that a damaged file can be found.
FaceFileStatus ReadFaceFileInfo(const FontSpec& fontSpec, FaceFileInfo* out);

// A script counts as covered once the face maps this many of its characters: a few borrowed
// letters or symbols do not make a face one for that script.
inline constexpr int32 kMinScriptCharacters = 10;

// The English name of an ISO 15924 script tag ('Latn' -> "Latin"); the tag itself when unknown.
std::string ScriptName(uint32 tag);

} // namespace kit::render
