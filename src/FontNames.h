// Family and style names as a person types them: folded to one case, matched the way fontconfig
// matches them (families ignoring case and blanks, styles ignoring case), and, for a name that is
// not installed, the installed families it most resembles.
#pragma once

#include <string>
#include <vector>

// Lower case of UTF-8 text, character by character (Unicode simple case mapping), so that a
// typed prefix meets family names whatever their case and script. A malformed sequence becomes
// U+FFFD, as the kit reads it.
std::string fold_case_utf8(const std::string& text);

// The keys two names are equal by: a family's case-folded with its blanks left out, a style's
// case-folded.
std::string family_key(const std::string& name);
std::string style_key(const std::string& name);

// The edit distance (insertions, deletions, substitutions) between two byte strings.
size_t edit_distance(const std::string& a, const std::string& b);

// At most count names of candidates that resemble requested, the closest first: names that
// hold it come before the others, then by edit distance of their keys, then in list order.
// A name farther than about half its length from requested is not counted as resembling it.
std::vector<std::string> nearest_families(const std::string& requested,
    const std::vector<std::string>& candidates, size_t count);
