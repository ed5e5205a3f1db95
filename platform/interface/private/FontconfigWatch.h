// Says on standard error why a program waits when fontconfig holds it: scanning a font folder,
// fontconfig reads every file in it, and one that never answers (a FIFO named like a font)
// holds it for as long as nobody writes to it. The wait goes on; the line tells the user why.
#pragma once

namespace kit::interface {

// Seconds a scan may take before the line is printed.
constexpr int kFontconfigPatience = 5;

// The font service's scan observer: a thread of its own, started on the first scan, prints the
// line once for each scan that lasts past the patience.
void WatchFontconfigScan(bool scanning);

} // namespace kit::interface
