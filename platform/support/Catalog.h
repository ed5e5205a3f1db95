// The user interface's texts in the user's language, through gettext's catalogues of the text
// domain "glyphwise". Code writes the English text where it is used:
//
//     new BMenuItem(B_TRANSLATE("Quit"), ...)
//
// and the catalogue of the user's language gives its translation, or the English text itself
// where it has none. A text kept in a table is marked where it stands, so that xgettext finds
// it, and translated where it is used:
//
//     const char* const kLabels[] = {B_TRANSLATE_MARK("Red:"), ...};
//     ... B_TRANSLATE_NOCOLLECT(kLabels[i]) ...
//
// xgettext collects the texts of B_TRANSLATE and B_TRANSLATE_MARK (po/make-pot.sh).
#pragma once

// The catalogue's text for text, in UTF-8; text itself when the catalogue has none.
const char* translate_text(const char* text) __attribute__((format_arg(1)));

#define B_TRANSLATE(text) translate_text(text)
#define B_TRANSLATE_MARK(text) (text)
#define B_TRANSLATE_NOCOLLECT(text) translate_text(text)

// Takes the user's language and character set from the environment (LC_ALL, LC_MESSAGES, LANG,
// then LANGUAGE for the catalogue), once per process, keeping the C locale's numbers: settings,
// reports and diagnostics read and print "1.5" in every language. BApplication calls it; a
// program that works without one calls it before its first message.
void use_user_locale();
