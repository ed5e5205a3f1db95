/* The C interface between the translation kit and a translator add-on.
 *
 * A translator is a shared library (file name ending in ".so") that exports one function:
 *
 *     const glyphwise_translator* glyphwise_translator_info(const glyphwise_host* host);
 *
 * The roster calls it once, right after loading the library, and keeps the returned
 * description, which must stay valid and unchanged while the library is loaded. The roster
 * skips an add-on, with one line on standard error, when the symbol is missing, the function
 * returns NULL, abi_version differs from GLYPHWISE_TRANSLATOR_ABI_VERSION, name, info,
 * identify or translate is NULL, it has no input or no output format (or more than
 * GLYPHWISE_TRANSLATOR_MAX_FORMATS), or a format has a NULL or over-long MIME type or name.
 *
 * Streams are seekable byte streams handed over by the roster. Positions are relative to where
 * the caller's stream stood when the roster was called, so a translator always starts at 0.
 * Every function returns a status code of the kit (Errors.h): B_OK (0) or a negative value.
 * Translators keep no state between calls and may be called from several threads at once.
 */
#ifndef GLYPHWISE_TRANSLATOR_ADDON_H
#define GLYPHWISE_TRANSLATOR_ADDON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GLYPHWISE_TRANSLATOR_ABI_VERSION 1u
#define GLYPHWISE_TRANSLATOR_MAX_FORMATS 32
#define GLYPHWISE_TRANSLATOR_MAX_STRING 250    /* bytes of a MIME type or a format name */

/* Readers of image files refuse pictures of more pixels than this (8192 x 8192) or more than
 * 65535 pixels on a side, so that a damaged or hostile header cannot make them allocate without
 * bound; BBitmapStream applies the same bound to the bitmaps it makes. A 'bits' stream handed to
 * a writer must hold all of its data and may be larger (up to 2^28 pixels). */
#define GLYPHWISE_TRANSLATOR_MAX_PIXELS (1u << 26)

typedef struct glyphwise_stream {
    void* cookie;
    /* Bytes read (0 at the end of the stream) or a negative status. */
    int64_t (*read)(void* cookie, void* buffer, size_t size);
    /* Bytes written or a negative status; a short write is an error to the translator. */
    int64_t (*write)(void* cookie, const void* buffer, size_t size);
    /* whence is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position or a negative status. */
    int64_t (*seek)(void* cookie, int64_t offset, int whence);
    /* Length of the stream from position 0, or a negative status. */
    int64_t (*size)(void* cookie);
} glyphwise_stream;

typedef struct glyphwise_format {
    uint32_t type;        /* type code, e.g. 'bits' or 'PNG ' */
    uint32_t group;       /* 'bits' for images */
    float quality;        /* 0 to 1 */
    float capability;     /* 0 to 1 */
    const char* mime;     /* e.g. "image/png" */
    const char* name;     /* e.g. "PNG image" */
} glyphwise_format;

typedef struct glyphwise_host {
    uint32_t abi_version;
    /* The kit's 256-entry B_CMAP8 palette as R, G, B, A; index 255 is transparent. */
    const uint8_t (*cmap8_palette)[4];
} glyphwise_host;

typedef struct glyphwise_translator {
    uint32_t abi_version;          /* GLYPHWISE_TRANSLATOR_ABI_VERSION */
    const char* name;              /* short name shown to users, e.g. "PNG images" */
    const char* info;              /* one line about the translator */
    int32_t version;               /* the translator's own version, e.g. 100 for 1.0.0 */
    const glyphwise_format* inputs;
    int32_t input_count;
    const glyphwise_format* outputs;
    int32_t output_count;

    /* Looks at the source from position 0. Returns the index into inputs of the format found
     * (>= 0), B_NO_TRANSLATOR when the data is not for this translator or it cannot produce
     * wantType (0: any of its outputs), or another negative status. The hints may be 0/NULL. */
    int32_t (*identify)(glyphwise_stream* source, uint32_t typeHint, const char* mimeHint,
                        uint32_t wantType);

    /* Converts the source, which identify recognised as inputs[inputIndex], into wantType (0:
     * the translator's own choice) written to destination from position 0. */
    int32_t (*translate)(glyphwise_stream* source, int32_t inputIndex, uint32_t wantType,
                         glyphwise_stream* destination);
} glyphwise_translator;

typedef const glyphwise_translator* (*glyphwise_translator_info_function)(const glyphwise_host* host);

#define GLYPHWISE_TRANSLATOR_INFO_SYMBOL "glyphwise_translator_info"

/* Optional but expected: the add-on's description as text in a section of its file, so that a
 * roster can list the add-on, its formats and its version without loading it; the add-on is
 * then loaded when it is first asked to identify or translate. One line per item, fields
 * separated by tabs:
 *
 *     translator <TAB> name <TAB> version <TAB> info
 *     input <TAB> 'type' <TAB> 'group' <TAB> quality <TAB> capability <TAB> MIME <TAB> name
 *     output <TAB> (the same fields)
 *
 * in the order of the format tables. Build it from the same literals as the description with
 * the macros below, so that the two cannot drift: a roster refuses an add-on, when it loads it,
 * whose note differs from what glyphwise_translator_info returns. Shorter notes of one
 * "reads 'type'" or "writes MIME" line per format only spare a roster looking for one format
 * the loading of add-ons without it; an add-on without a note is loaded to be asked. */
#define GLYPHWISE_TRANSLATOR_FORMAT_SECTION "glyphwise_formats"
#define GLYPHWISE_TRANSLATOR_FORMAT_NOTE(text)                                                  \
    __attribute__((section(GLYPHWISE_TRANSLATOR_FORMAT_SECTION), used))                         \
    static const char glyphwise_translator_format_note[] = text
/* The arguments pass through one more macro, so that macros among them are expanded first. */
#define GLYPHWISE_NOTE_TRANSLATOR(...) GLYPHWISE_NOTE_TRANSLATOR_LINE(__VA_ARGS__)
#define GLYPHWISE_NOTE_TRANSLATOR_LINE(name, version, info)                                     \
    "translator\t" name "\t" #version "\t" info "\n"
#define GLYPHWISE_NOTE_FORMAT(kind, type, group, quality, capability, mime, name)                \
    kind "\t" #type "\t" #group "\t" #quality "\t" #capability "\t" mime "\t" name "\n"
#define GLYPHWISE_NOTE_INPUT(...) GLYPHWISE_NOTE_FORMAT("input", __VA_ARGS__)
#define GLYPHWISE_NOTE_OUTPUT(...) GLYPHWISE_NOTE_FORMAT("output", __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
